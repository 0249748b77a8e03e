/*
 * Construction only: the frame goes to the Unhittable base, and create returns the view under
 * shared ownership.
 */
#include "corekit/base/CoreColorOverlayView.h"

namespace tarvel::corekit {

std::shared_ptr<CoreColorOverlayView> CoreColorOverlayView::create(ui::Rect frame) {
    return std::make_shared<CoreColorOverlayView>(frame);
}

CoreColorOverlayView::CoreColorOverlayView(ui::Rect frame) : CoreKitView::Unhittable(frame) {
}

} // namespace tarvel::corekit
