/*
 * Creates the controllers for a bar's columns and derives the text that sets their cached items
 * apart. make hands its arguments to the installed factory, or builds a plain controller when
 * there is none. The constructor joins the ids of bar and columns into m_identifer, and
 * itemCacheKeySuffix later puts the navigation controller's uuid in front of it.
 */
#include "corekit/navigation/CoreNavigationViewController-BarViewController.h"

#include "corekit/navigation/CoreNavigationViewController-Layout_Bar.h"

namespace tarvel::corekit::nav {
namespace {

using BarViewController = CoreNavigationViewController::BarViewController;

BarViewController::Factory& factory() {
    static BarViewController::Factory installed; // main
    return installed;
}

} // namespace

// Setting an empty factory brings back the plain controller, because make tests it on each call.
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
    // A bar "main" with columns "a" and "b" gives "main-a-b"; a null bar gives "-a-b". The columns
    // themselves must not be null.
    m_identifer = bar ? bar->identifier() : std::string();
    for (const auto& column : viewControllers)
        m_identifer.append("-").append(column->id());
}

const std::string& BarViewController::itemCacheKeySuffix() {
    // Stays empty and is tried again on the next call until the bar has a navigation controller.
    // Once built it is kept, even if the bar moves to another one.
    if (m_itemCacheKeySuffix.empty())
        if (auto barView = bar())
            if (auto navigation = navigationViewController(*barView))
                m_itemCacheKeySuffix.append("-").append(navigation->uuid()).append("-").append(m_identifer);
    return m_itemCacheKeySuffix;
}

void BarViewController::relayoutItems() {
    auto engine = layout();
    // Does nothing once the layout or the bar's record is gone.
    auto record = barData.lock();
    if (engine && record)
        record->layout(*engine);
}

CoreNavigationViewController::Children BarViewController::viewControllers() const {
    // The columns are held weakly, so this list can be shorter than the one m_identifer was built
    // from; the order is kept.
    Children alive;
    for (const auto& weak : m_viewControllers)
        if (auto c = weak.lock())
            alive.push_back(std::move(c));
    return alive;
}

} // namespace tarvel::corekit::nav
