#include "platform/ui/TransformLayer.h"

namespace tarvel::ui {

std::shared_ptr<TransformLayer> TransformLayer::create() {
    return std::make_shared<TransformLayer>();
}

} // namespace tarvel::ui
