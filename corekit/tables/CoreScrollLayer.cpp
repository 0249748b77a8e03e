#include "corekit/tables/CoreScrollLayer.h"

#include "corekit/tables/CoreScrollView.h"

namespace tarvel::corekit::tables {

std::shared_ptr<CoreScrollLayer> CoreScrollLayer::create() {
    return std::make_shared<CoreScrollLayer>();
}

void CoreScrollLayer::setBounds(ui::Rect bounds) {
    CoreLayer::setBounds(bounds);
    if (auto* view = dynamic_cast<CoreScrollView*>(delegate()))
        view->scrollLayerBoundsDidChange();
}

} // namespace tarvel::corekit::tables
