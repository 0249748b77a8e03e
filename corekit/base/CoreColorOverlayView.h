#pragma once

#include <memory>

#include "corekit/base/CoreKitView.h"

namespace tarvel::corekit {

// Carries a background's overlay colour over its material (set with setBackgroundColor). Clicks pass through it to
// the views behind. Thread: main.
class CoreColorOverlayView final : public CoreKitView::Unhittable {
public:
    static std::shared_ptr<CoreColorOverlayView> create(ui::Rect frame = {});
    explicit CoreColorOverlayView(ui::Rect frame = {});
};

} // namespace tarvel::corekit
