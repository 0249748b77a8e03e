/*
 * Makes a shared cube face that is not redrawn when only its bounds change and sets its edge
 * antialiasing.
 */
#include "corekit/controls/CoreCubeSideLayer.h"

namespace tarvel::corekit {

std::shared_ptr<CoreCubeSideLayer> CoreCubeSideLayer::create() {
    return std::make_shared<CoreCubeSideLayer>();
}

CoreCubeSideLayer::CoreCubeSideLayer() {
    setNeedsDisplayOnBoundsChange(false);
    setEdgeAntialiasingMask(15);
}

} // namespace tarvel::corekit
