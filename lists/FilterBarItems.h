#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "appcore/AppState.h"
#include "corekit/base/CoreBackgroundView.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/base/CoreLabel.h"
#include "corekit/base/Shape.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/navigation/CoreBarItem.h"

namespace tarvel::lists {

// The article filter (1 starred, 2 unread, 3 all) as three round buttons in a bar: the selected one opaque with its
// name in capitals beside the icon on a tinted pill, the others dimmed, each button in a place of its own that a
// change of filter keeps. It writes the filter through the app state and follows every change made elsewhere, moving
// the pill with a spring. Thread: main.
class StateFilterBarItem final : public corekit::nav::CoreBarItem::View {
public:
    class Button;
    class Control;

    static constexpr double kButtonWidth = 56;
    static constexpr double kIconSize = 32;
    static constexpr double kPillHeight = 26;
    static constexpr double kHoverSide = 24;
    static constexpr double kDimmedAlpha = 0.85;

    static std::shared_ptr<StateFilterBarItem> create(std::string identifier);
    explicit StateFilterBarItem(std::string identifier);

    const std::shared_ptr<Control>& control() const { return m_control; }
    std::shared_ptr<ui::View> view() const override;
    void setView(std::shared_ptr<ui::View>) override {} // the control stays

private:
    std::shared_ptr<Control> m_control;
};

class StateFilterBarItem::Button final : public corekit::CoreButton {
public:
    static const ui::Action setFilterAction; // "setFilter:"

    static std::shared_ptr<Button> create(std::int64_t filter);
    explicit Button(std::int64_t filter);

    std::int64_t filter() const { return m_filter; }
    const std::shared_ptr<corekit::CoreLabel>& label() const { return m_label; }
    double labelWidth() const { return m_labelWidth; }
    // Icon, tooltip and label for the filter.
    void configure();
    void setSelected(bool on, bool animated);

    bool showsHoverState() const override { return true; }
    void setShowsHoverState(bool) override {}
    // A selected button is never highlighted.
    void setHighlighted(bool on) override;
    bool performAction(ui::Action action, ui::Responder* sender) override;
    void faceDidChange() override;
    // Read as a toggle, pressed while its filter is on: the pill alone shows which of the three it is.
    ui::AccessibilityRole accessibilityRole() const override { return ui::AccessibilityRole::toggleButton; }
    unsigned accessibilityStates() const override {
        return CoreButton::accessibilityStates() | (isSelected() ? ui::AccessibilityState::checked : 0u);
    }

private:
    std::int64_t m_filter;
    std::shared_ptr<corekit::CoreLabel> m_label;
    double m_labelWidth = 0;
    std::optional<corekit::Shape> m_shape;
};

class StateFilterBarItem::Control final : public corekit::CoreKitView {
public:
    static std::shared_ptr<Control> create(ui::Rect frame = {0, 0, 240, 34});
    explicit Control(ui::Rect frame);

    const std::shared_ptr<Button>& starred() const { return m_buttons[0]; }
    const std::shared_ptr<Button>& unread() const { return m_buttons[1]; }
    const std::shared_ptr<Button>& archived() const { return m_buttons[2]; }
    const std::shared_ptr<corekit::CoreBackgroundView>& selection() const { return m_selection; }
    // Buttons and pill where the current filter puts them; a jump while animations are off.
    void layout(bool animated);
    // The pill's place for the current filter, whatever a running spring shows.
    ui::Rect selectionTarget() const { return m_selectionTarget; }

    void setFrame(ui::Rect frame) override; // relaid out at once
    void faceDidChange() override;

private:
    void finishInit();

    std::array<std::shared_ptr<Button>, 3> m_buttons;
    std::shared_ptr<corekit::CoreBackgroundView> m_selection;
    ui::Rect m_selectionTarget;
    app::ObserverToken m_filterObserver; // removed with the control
};

// The segmented form: three icons spread across the item (left, centre, right), the selected one opaque and the
// others at a third; on a change the selected icon briefly gives way to the filter's title in capitals. Registered
// as "filter.segmented" for the bar-item preferences. Thread: main.
class SegmentedFilterBarItem final : public corekit::nav::CoreBarItem::View {
public:
    class Control;
    static constexpr std::string_view kIdentifier = "filter.segmented";
    static constexpr double kDimmedAlpha = 0.33;

    static std::shared_ptr<SegmentedFilterBarItem> create(std::string identifier = std::string(kIdentifier));
    explicit SegmentedFilterBarItem(std::string identifier);

    const std::shared_ptr<Control>& control() const { return m_control; }
    std::shared_ptr<ui::View> view() const override;
    void setView(std::shared_ptr<ui::View>) override {}
    bool canBeFlexibleIfNeeded() const override { return true; }

private:
    std::shared_ptr<Control> m_control;
};

class SegmentedFilterBarItem::Control final : public corekit::CoreKitView {
public:
    static const ui::Action selectStateAction; // "selectState:"

    static std::shared_ptr<Control> create(ui::Rect frame = {0, 0, 200, 34});
    explicit Control(ui::Rect frame);

    const std::shared_ptr<corekit::CoreButton>& button(std::int64_t filter) const;
    std::int64_t state() const { return m_state; }
    // The filter of the sender's button written and shown; the one already shown does nothing.
    void select(const corekit::CoreButton* sender);
    void update(bool animated);
    // The title label of the running flash, none between flashes.
    std::shared_ptr<corekit::CoreLabel> flashLabel() const { return m_flash.lock(); }

    bool performAction(ui::Action action, ui::Responder* sender) override;

private:
    void finishInit();

    std::array<std::shared_ptr<corekit::CoreButton>, 3> m_buttons;
    std::vector<corekit::Shape> m_shapes;
    std::int64_t m_state;
    std::weak_ptr<corekit::CoreLabel> m_flash;
    app::ObserverToken m_filterObserver;
};

} // namespace tarvel::lists
