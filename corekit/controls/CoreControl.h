#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/CoreTouchMouse.h"
#include "corekit/base/Roles.h"
#include "platform/ui/Action.h"
#include "platform/ui/Event.h"

namespace tarvel::corekit {

// The base of every interactive control: a state word, action handlers keyed by control event, and its own press
// tracking. The host's press, the drags and the release it keeps with the pressed view (GTK's implicit grab) feed a
// small state machine that sends down, drag inside or outside, enter, exit and up inside or outside. Actions are
// typed ids sent in code: a handler holds its target weakly, and one whose target is gone (or that has none) offers
// its action up the chain from the window's first responder. Thread: main.
class CoreControl : public CoreKitView, public virtual roles::Control {
public:
    struct State {
        static constexpr unsigned highlighted = roles::Control::highlighted;
        static constexpr unsigned disabled = roles::Control::disabled;
        static constexpr unsigned selected = roles::Control::selected;
    };
    struct Event {
        static constexpr std::uint64_t touchDown = 0x1;
        static constexpr std::uint64_t touchDownRepeat = 0x2;
        static constexpr std::uint64_t touchDragInside = 0x4;
        static constexpr std::uint64_t touchDragOutside = 0x8;
        static constexpr std::uint64_t touchDragEnter = 0x10;
        static constexpr std::uint64_t touchDragExit = 0x20;
        static constexpr std::uint64_t touchUpInside = 0x40;
        static constexpr std::uint64_t touchUpOutside = 0x80;
        static constexpr std::uint64_t touchCancel = 0x100;
        static constexpr std::uint64_t valueChanged = 0x1000;
        static constexpr std::uint64_t primaryActionTriggered = 0x2000;
        static constexpr std::uint64_t editingDidBegin = 0x10000;
        static constexpr std::uint64_t editingChanged = 0x20000;
        static constexpr std::uint64_t editingDidEnd = 0x40000;
        static constexpr std::uint64_t editingDidEndOnExit = 0x80000;
        // The known events in the order masks are split and handlers run; other bits are ignored.
        static const std::vector<std::uint64_t>& all();
    };
    enum class ContentVerticalAlignment { center = 0, top = 1, bottom = 2, fill = 3 };
    enum class ContentHorizontalAlignment { center = 0, left = 1, right = 2, fill = 3, leading = 4, trailing = 5 };
    static std::optional<ContentVerticalAlignment> contentVerticalAlignmentFromRaw(int raw);
    static std::optional<ContentHorizontalAlignment> contentHorizontalAlignmentFromRaw(int raw);

    // One registration for one event: the target (weak) when one was given, and the action sent.
    struct ActionHandler {
        std::optional<std::weak_ptr<ui::Responder>> target;
        ui::Action action;
    };

    static std::shared_ptr<CoreControl> create(ui::Rect frame = {});
    explicit CoreControl(ui::Rect frame = {});

    ContentVerticalAlignment contentVerticalAlignment = ContentVerticalAlignment::center;
    ContentHorizontalAlignment contentHorizontalAlignment = ContentHorizontalAlignment::center;

    unsigned state() const override { return m_state; }
    bool isTracking() const { return m_isTracking; }
    bool isTouchInside() const { return m_isTouchInside; }

    virtual bool isEnabled() const { return (m_state & State::disabled) == 0; }
    virtual void setEnabled(bool enabled);
    virtual bool isHighlighted() const { return (m_state & State::highlighted) != 0; }
    virtual void setHighlighted(bool on);
    virtual bool isSelected() const { return (m_state & State::selected) != 0; }
    virtual void setSelected(bool on);
    // Every state change redraws through here, so a subclass that draws with layers hooks it.
    using CoreKitView::setNeedsDisplay;
    virtual void setNeedsDisplay();

    // One handler per member event of the mask; the same registration twice runs twice.
    virtual void addTarget(const std::shared_ptr<ui::Responder>& target, ui::Action action, std::uint64_t events);
    void removeTarget(const ui::Responder* target, ui::Action action, std::uint64_t events);
    // Runs the handlers of each member event, in table order, over a copy of each list. The action's sender is
    // this control; the event is ui::Window::currentEvent().
    virtual void sendActions(std::uint64_t events);
    std::size_t handlerCount(std::uint64_t event) const;

    // The tracking hooks: begin and continue answer whether tracking goes on (base: when enabled).
    virtual bool beginTracking(const CoreTouchMouse& touch, const ui::Event& event);
    virtual bool continueTracking(const CoreTouchMouse& touch, const ui::Event& event);
    virtual void endTracking(const CoreTouchMouse& /*touch*/, const ui::Event& /*event*/) {}
    virtual void cancelTracking(const ui::Event& /*event*/) {}

    void mouseDown(const ui::Event& event) override;
    void mouseDragged(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;

private:
    void track(const ui::Event& event);
    void stopTracking();
    bool layerContainsWindowPoint(ui::Point locationInWindow) const;

    bool m_isTracking = false;
    bool m_isTouchInside = false;
    std::map<std::uint64_t, std::vector<std::shared_ptr<ActionHandler>>> m_handlers;
    unsigned m_state = 0;
};

} // namespace tarvel::corekit
