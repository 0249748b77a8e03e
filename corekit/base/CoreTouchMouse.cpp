#include "corekit/base/CoreTouchMouse.h"

#include "platform/ui/View.h"

namespace tarvel::corekit {

ui::Point CoreTouchMouse::locationInView(const ui::View* view) const {
    if (!view)
        return m_event.locationInWindow;
    return view->convertPointFromView(m_event.locationInWindow, nullptr);
}

} // namespace tarvel::corekit
