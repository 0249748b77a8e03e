#include "corekit/base/CoreLayer.h"

namespace tarvel::corekit {

std::shared_ptr<CoreLayer> CoreLayer::create() {
    return std::make_shared<CoreLayer>();
}

CoreLayer::CoreLayer() {
    setCornerCurve(CornerCurve::continuous);
}

} // namespace tarvel::corekit
