/*
 * Puts the ids of all children into one bar group and switches on the base controller's push-pop
 * setting once the view loads.
 */
#include "corekit/navigation/CoreNavigationViewController_PushPop.h"

namespace tarvel::corekit::nav {

std::shared_ptr<CoreNavigationViewController::PushPop> CoreNavigationViewController::PushPop::create() {
    return std::make_shared<PushPop>();
}

CoreNavigationViewController::IdGroups CoreNavigationViewController::PushPop::unifiedNavigationBarGroups() const {
    std::vector<std::string> ids;
    for (const auto& child : viewControllers())
        ids.push_back(child->id());
    // Children "a" and "b" give one group holding both; with no children there is no group at all,
    // not one empty group.
    return ids.empty() ? IdGroups{} : IdGroups{ids};
}

void CoreNavigationViewController::PushPop::viewDidLoad() {
    // The base load runs first, so these settings are applied on top of it.
    CoreNavigationViewController::viewDidLoad();
    setIsPushPop(true);
    setBounces(false);
}

std::shared_ptr<CoreNavigationViewController::ModalCancellablePushPop>
CoreNavigationViewController::ModalCancellablePushPop::create() {
    return std::make_shared<ModalCancellablePushPop>();
}

} // namespace tarvel::corekit::nav
