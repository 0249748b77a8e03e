#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corekit/controls/CoreButton.h"
#include "corekit/navigation/CoreBarItem.h"

namespace tarvel::corekit::nav {

// A bar item shown by a button: back, close, share, reload and the other icon buttons. A plain CoreButton gets the
// icon its identifier names, chosen once here; a button of another class draws itself. Clicks go to the
// controllers of the item's bar unless the button is fading out. Thread: main.
class CoreBarItem::Button : public CoreBarItem::View {
public:
    class Back;
    // Makes the button; empty for a plain CoreButton.
    using ButtonClass = std::function<std::shared_ptr<CoreButton>()>;

    static constexpr std::string_view kCompactBack = "navback.compact";
    static constexpr double kCompactWidth = 34;
    static constexpr double kCompactShift = 20; // the compact back button starts this far before its slot

    static std::shared_ptr<Button> create(std::string identifier, ButtonClass buttonClass = {},
                                          std::uint64_t events = CoreControl::Event::touchUpInside);
    Button(std::string identifier, const ButtonClass& buttonClass);

    const std::shared_ptr<CoreButton>& button() const { return m_button; }
    void setButton(std::shared_ptr<CoreButton> button);
    // A contract for the owning controller: hide the button whenever it disables it.
    bool hiddenWhenDisabled() const { return m_hiddenWhenDisabled; }
    void setHiddenWhenDisabled(bool hidden) { m_hiddenWhenDisabled = hidden; }
    const std::optional<std::string>& notificationText() const { return m_notificationText; }
    void setNotificationText(std::optional<std::string> text) { m_notificationText = std::move(text); }

    // Flashes the notification text over the button, coming in from the bar's outer edge while the button makes
    // way; nothing when the button is hidden, nearly transparent, without text or outside a bar. A flash during
    // another adds a second label.
    void showNotificationText();
    // From the button's action: a button at alpha 0.5 or less is fading out and ignores clicks.
    virtual void touchUpInside(const std::any& sender);

    double titleOverlap() const override;
    void setX(double x) override;
    // Only a CoreButton of any class becomes the view (and the button); anything else is ignored.
    void setView(std::shared_ptr<ui::View> view) override;

protected:
    // After construction, when the item can be held weakly.
    void addTarget(std::uint64_t events);

private:
    class Target;

    std::shared_ptr<CoreButton> m_button;
    bool m_hiddenWhenDisabled = false;
    std::optional<std::string> m_notificationText;
    std::shared_ptr<Target> m_target; // the button's target, which holds the item weakly
};

// The close button of the browser controllers; the same button under a class of its own.
class CoreBarItem::Button::Back final : public CoreBarItem::Button {
public:
    static std::shared_ptr<Back> create(std::string identifier, ButtonClass buttonClass = {},
                                        std::uint64_t events = CoreControl::Event::touchUpInside);
    using Button::Button;
};

} // namespace tarvel::corekit::nav
