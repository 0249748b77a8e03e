#include "corekit/navigation/CoreNavigationViewController-BarViewController.h"

namespace tarvel::corekit::nav {
namespace {

using BarViewController = CoreNavigationViewController::BarViewController;

BarViewController::Factory& factory() {
    static BarViewController::Factory installed; // main
    return installed;
}

} // namespace

void BarViewController::setFactory(Factory made) {
    factory() = std::move(made);
}

std::shared_ptr<BarViewController> BarViewController::make(const std::shared_ptr<CoreBar>& bar,
                                                           const Children& viewControllers, IdGroups barItemIdentifiers,
                                                           const std::shared_ptr<Layout>& layout) {
    if (factory())
        return factory()(bar, viewControllers, std::move(barItemIdentifiers), layout);
    return std::make_shared<BarViewController>(bar, viewControllers, std::move(barItemIdentifiers), layout);
}

BarViewController::BarViewController(const std::shared_ptr<CoreBar>& bar, const Children& viewControllers,
                                     IdGroups barItemIdentifiers, const std::shared_ptr<Layout>& layout)
    : m_bar(bar), m_viewControllers(viewControllers.begin(), viewControllers.end()),
      m_barItemIdentifiers(std::move(barItemIdentifiers)), m_layout(layout) {
}

CoreNavigationViewController::Children BarViewController::viewControllers() const {
    Children alive;
    for (const auto& weak : m_viewControllers)
        if (auto c = weak.lock())
            alive.push_back(std::move(c));
    return alive;
}

} // namespace tarvel::corekit::nav
