#include "corekit/controls/CoreControl.h"

#include <algorithm>

#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {

const std::vector<std::uint64_t>& CoreControl::Event::all() {
    static const std::vector<std::uint64_t> events = {
        touchDown,      touchDownRepeat, touchDragInside,     touchDragOutside, touchDragEnter,         touchDragExit,
        touchUpInside,  touchUpOutside,  touchCancel,         valueChanged,     primaryActionTriggered, editingDidBegin,
        editingChanged, editingDidEnd,   editingDidEndOnExit,
    };
    return events;
}

std::optional<CoreControl::ContentVerticalAlignment> CoreControl::contentVerticalAlignmentFromRaw(int raw) {
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<ContentVerticalAlignment>(raw);
}

std::optional<CoreControl::ContentHorizontalAlignment> CoreControl::contentHorizontalAlignmentFromRaw(int raw) {
    if (raw < 0 || raw > 5)
        return std::nullopt;
    return static_cast<ContentHorizontalAlignment>(raw);
}

std::shared_ptr<CoreControl> CoreControl::create(ui::Rect frame) {
    return std::make_shared<CoreControl>(frame);
}

CoreControl::CoreControl(ui::Rect frame) : CoreKitView(frame) {
}

void CoreControl::setEnabled(bool enabled) {
    if (enabled) {
        if (m_state & State::disabled) {
            m_state &= ~State::disabled;
            setNeedsDisplay();
        }
        return;
    }
    if (m_state & State::disabled)
        return;
    m_state |= State::disabled;
    setNeedsDisplay();
    if (m_state & State::highlighted) {
        m_state &= ~State::highlighted;
        setNeedsDisplay();
    }
}

void CoreControl::setHighlighted(bool on) {
    if (!isEnabled() || isHighlighted() == on)
        return;
    m_state = on ? (m_state | State::highlighted) : (m_state & ~State::highlighted);
    setNeedsDisplay();
}

void CoreControl::setSelected(bool on) {
    if (isSelected() == on)
        return;
    m_state = on ? (m_state | State::selected) : (m_state & ~State::selected);
    setNeedsDisplay();
}

void CoreControl::setNeedsDisplay() {
    CoreKitView::setNeedsDisplay();
}

void CoreControl::addTarget(const std::shared_ptr<ui::Responder>& target, ui::Action action, std::uint64_t events) {
    for (const std::uint64_t event : Event::all()) {
        if ((events & event) == 0)
            continue;
        auto handler = std::make_shared<ActionHandler>();
        if (target)
            handler->target = std::weak_ptr<ui::Responder>(target);
        handler->action = action;
        m_handlers[event].push_back(std::move(handler));
    }
}

void CoreControl::removeTarget(const ui::Responder* target, ui::Action action, std::uint64_t events) {
    for (const std::uint64_t event : Event::all()) {
        if ((events & event) == 0)
            continue;
        auto found = m_handlers.find(event);
        if (found == m_handlers.end())
            continue;
        std::erase_if(found->second, [&](const std::shared_ptr<ActionHandler>& handler) {
            const ui::Responder* held = handler->target ? handler->target->lock().get() : nullptr;
            return held == target && (action.isEmpty() || handler->action == action);
        });
        if (found->second.empty())
            m_handlers.erase(found);
    }
}

std::size_t CoreControl::handlerCount(std::uint64_t event) const {
    const auto found = m_handlers.find(event);
    return found == m_handlers.end() ? 0 : found->second.size();
}

void CoreControl::sendActions(std::uint64_t events) {
    const auto self = shared_from_this(); // an action may let the control go
    for (const std::uint64_t event : Event::all()) {
        if ((events & event) == 0)
            continue;
        const auto found = m_handlers.find(event);
        if (found == m_handlers.end())
            continue;
        const auto handlers = found->second; // handlers added by an action take effect from the next send
        for (const auto& handler : handlers) {
            if (handler->target) {
                if (auto target = handler->target->lock()) {
                    target->performAction(handler->action, this);
                    continue;
                }
            }
            // No target, or it is gone: the first responder that handles the action takes it.
            if (const auto host = window())
                host->firstResponder()->tryToPerform(handler->action, this);
        }
    }
}

bool CoreControl::beginTracking(const CoreTouchMouse& /*touch*/, const ui::Event& /*event*/) {
    return isEnabled();
}

bool CoreControl::continueTracking(const CoreTouchMouse& /*touch*/, const ui::Event& /*event*/) {
    return isEnabled();
}

void CoreControl::mouseDown(const ui::Event& event) {
    const auto host = window();
    if (!host)
        return;
    // A double click counts only when it lands on this very control, not on a subview or a neighbour.
    if (event.clickCount >= 2 && host->hitTest(event.locationInWindow).get() != this)
        return;
    const auto self = shared_from_this();
    if (!beginTracking(CoreTouchMouse(event), event))
        return;
    m_isTracking = true;
    m_isTouchInside = true;
    setHighlighted(true);
    sendActions(Event::touchDown);
    if (m_handlers.empty() || (m_handlers.size() == 1 && m_handlers.begin()->first == Event::touchDown)) {
        // Nothing listens past the press: end at once, so no release is ever reported.
        endTracking(CoreTouchMouse(event), event);
        stopTracking();
    }
}

void CoreControl::mouseDragged(const ui::Event& event) {
    if (!m_isTracking)
        return;
    const auto self = shared_from_this();
    const bool wasInside = m_isTouchInside;
    m_isTouchInside = layerContainsWindowPoint(event.locationInWindow);
    setHighlighted(m_isTouchInside);
    if (!continueTracking(CoreTouchMouse(event), event)) {
        cancelTracking(event);
        stopTracking();
        return;
    }
    if (wasInside)
        sendActions(m_isTouchInside ? Event::touchDragInside : Event::touchDragExit);
    else
        sendActions(m_isTouchInside ? Event::touchDragEnter : Event::touchDragOutside);
}

void CoreControl::mouseUp(const ui::Event& event) {
    if (!m_isTracking)
        return;
    const auto self = shared_from_this();
    m_isTouchInside = layerContainsWindowPoint(event.locationInWindow);
    setHighlighted(m_isTouchInside);
    sendActions(m_isTouchInside ? Event::touchUpInside : Event::touchUpOutside);
    endTracking(CoreTouchMouse(event), event);
    stopTracking();
}

void CoreControl::stopTracking() {
    m_isTracking = false;
    m_isTouchInside = false;
    setHighlighted(false);
}

bool CoreControl::layerContainsWindowPoint(ui::Point locationInWindow) const {
    // Inside means inside the layer as drawn, which an animation may have moved away from the frame.
    const ui::Point point = convertPointFromView(locationInWindow, nullptr);
    const auto& backing = layer();
    if (!backing)
        return bounds().contains(point);
    const ui::Rect placed = frame();
    const ui::Rect seen = backing->frame();
    return backing->bounds().contains({point.x + placed.minX() - seen.minX(), point.y + placed.minY() - seen.minY()});
}

} // namespace tarvel::corekit
