#include "corekit/windows/CoreWindowBase.h"

#include <cmath>

#include "corekit/base/WindowRoles.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/MainThread.h"

namespace tarvel::corekit {
namespace {

// The text field whose editor the responder is.
std::shared_ptr<roles::TextField> textFieldOfEditor(const std::shared_ptr<ui::Responder>& responder) {
    auto* editor = dynamic_cast<roles::FieldEditor*>(responder.get());
    return editor ? editor->editedTextField() : nullptr;
}

} // namespace

CoreWindowBase::CoreWindowBase(ui::Rect contentRect, unsigned styleMask) : ui::Window(contentRect, styleMask) {
}

void CoreWindowBase::setFrame(ui::Rect frame) {
    const double scale = backingScaleFactor() > 0 ? backingScaleFactor() : 1;
    const auto snap = [scale](double value) { return std::round(value * scale) / scale; };
    const double minX = snap(frame.minX()), minY = snap(frame.minY());
    ui::Window::setFrame(ui::Rect(minX, minY, snap(frame.maxX()) - minX, snap(frame.maxY()) - minY));
}

bool CoreWindowBase::makeFirstResponder(const std::shared_ptr<ui::Responder>& responder) {
    return makeFirstResponderReporting(responder);
}

bool CoreWindowBase::makeFirstResponderReporting(const std::shared_ptr<ui::Responder>& responder) {
    TARVEL_UI_ASSERT_MAIN();
    const auto self = std::static_pointer_cast<CoreWindowBase>(shared_from_this());
    // The window holding the focus itself counts as nobody holding it.
    const auto asNobody = [&](std::shared_ptr<ui::Responder> r) { return r.get() == this ? nullptr : r; };
    const auto current = asNobody(firstResponder());
    const bool change = asNobody(responder) != current;
    if (change && dynamic_cast<roles::FieldEditor*>(current.get()))
        m_didResignTextField = textFieldOfEditor(current);
    if (!ui::Window::makeFirstResponder(responder))
        return false;
    const auto now = firstResponder();
    if (change && dynamic_cast<roles::FieldEditor*>(now.get()))
        m_didFocusTextField = textFieldOfEditor(now);
    platform::MainQueue::async([weak = std::weak_ptr<CoreWindowBase>(self)] {
        auto window = weak.lock();
        if (!window)
            return;
        if (auto resigned = std::move(window->m_didResignTextField))
            resigned->textFieldDidResignFirstResponder();
        if (auto focused = std::move(window->m_didFocusTextField))
            focused->textFieldDidBecomeFirstResponder();
    });
    platform::NotificationCenter::defaultCenter().post(
        std::string(kFirstResponderDidChange), platform::NotificationObject(std::shared_ptr<ui::Responder>(now)));
    return true;
}

} // namespace tarvel::corekit
