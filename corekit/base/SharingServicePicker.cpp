#include "corekit/base/SharingServicePicker.h"

#include "platform/ui/MainThread.h"

namespace tarvel::corekit {

namespace {
std::shared_ptr<SharingServicePicker>& sharedPicker() {
    static std::shared_ptr<SharingServicePicker> picker;
    return picker;
}
} // namespace

std::shared_ptr<SharingServicePicker> SharingServicePicker::shared() {
    TARVEL_UI_ASSERT_MAIN();
    return sharedPicker();
}

void SharingServicePicker::setShared(std::shared_ptr<SharingServicePicker> picker) {
    TARVEL_UI_ASSERT_MAIN();
    sharedPicker() = std::move(picker);
}

} // namespace tarvel::corekit
