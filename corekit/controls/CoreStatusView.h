#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/CoreLabel.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace tarvel::corekit {

// One short line of status text that changes with a small spring: the old label slides and fades away while the
// new one comes in, from below (move) or from the right (pop). Leaving labels stay subviews until their fade ends,
// then remove themselves. While a pop is coming in the view is locked: changes made meanwhile wait, and only the
// last of them is applied once the pop has arrived. Labels may be drawn outside the bounds. Thread: main.
class CoreStatusView : public CoreKitView {
public:
    enum class Animation { none, move, pop };

    static std::shared_ptr<CoreStatusView> create(ui::Rect frame = {});
    explicit CoreStatusView(ui::Rect frame = {});

    const std::shared_ptr<CoreLabel>& label() const { return m_label; }
    void setLabel(std::shared_ptr<CoreLabel> label); // takes the view's text colour
    const std::shared_ptr<const ui::Font>& font() const { return m_font; }
    void setFont(std::shared_ptr<const ui::Font> font); // also the current label's
    const ui::Color& textColor() const { return m_textColor; }
    void setTextColor(ui::Color color); // also the current label's, not those on their way out
    // For labels made afterwards.
    TextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(TextAlignment alignment) { m_textAlignment = alignment; }
    CoreLabel::TextTransform textTransform() const { return m_textTransform; }
    void setTextTransform(CoreLabel::TextTransform transform) { m_textTransform = transform; }
    bool isLocked() const { return m_locked; }

    void setText(std::optional<std::string> text, Animation animation);
    // A label over the bounds in the view's font, alignment, transform and colour, added as a subview.
    std::shared_ptr<CoreLabel> makeLabel(std::optional<std::string> text);

    // The transitions; each does nothing without its first label.
    void moveIn(const std::shared_ptr<CoreLabel>& label);
    void moveOut(const std::shared_ptr<CoreLabel>& label);
    void popIn(const std::shared_ptr<CoreLabel>& label, const std::shared_ptr<CoreLabel>& replacing);
    void popOut(const std::shared_ptr<CoreLabel>& label, const std::shared_ptr<CoreLabel>& replacedBy);

private:
    std::weak_ptr<CoreStatusView> weakSelf();
    void unlock(); // the pop has arrived: the deferred change, if any, runs now

    std::shared_ptr<CoreLabel> m_label;
    std::shared_ptr<const ui::Font> m_font;
    TextAlignment m_textAlignment = TextAlignment::center;
    CoreLabel::TextTransform m_textTransform = CoreLabel::TextTransform::uppercase;
    ui::Color m_textColor;
    bool m_locked = false;
    std::function<void()> m_lockedHandler; // the change deferred while locked
};

} // namespace tarvel::corekit
