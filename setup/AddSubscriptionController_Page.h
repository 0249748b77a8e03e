#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corekit/forms/FormViewController.h"
#include "corekit/navigation/CoreBarItemDelegate.h"
#include "corekit/navigation/CoreSizeableViewController.h"
#include "setup/AddSubscriptionController.h"

namespace tarvel::setup {

// What every form page of the flow shares: its column in the flow's navigation, the pinned test its bar actions
// need, closing the flow, going back, pushing the next page and re-enabling itself once it is covered. The column
// owns the page; the page holds its column weakly. Thread: main.
class AddSubscriptionController::Page : public forms::FormViewController, public corekit::nav::CoreBarItemDelegate {
public:
    class Column;

    // The delay after a push before the page is usable again, for when the user comes back.
    static constexpr double kRestoreDelay = 0.5;

    explicit Page(std::string name);

    // The page as a column of the navigation, made on first use.
    std::shared_ptr<corekit::nav::CoreSizeableViewController> column();
    std::shared_ptr<corekit::nav::CoreNavigationViewController> navigation() const;
    // Shown in the navigation's current pin group.
    bool isPinnedInNavigation() const;

    // Hides the panel the flow is in, else dismisses the flow from its presenter.
    void closeFlow();
    void goBack();
    // Pushes the page animated, then, kRestoreDelay later and only while this page exists, runs restore().
    void pushPage(const std::shared_ptr<Page>& page);
    virtual void restore() { enable(false); }

    // "close.*" and "navback.*" while pinned; the subclasses add their own.
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;

    // A title item for the bar, following this page's rows.
    std::shared_ptr<corekit::nav::CoreBarItem> titleItem(const std::string& identifier, const std::string& title,
                                                         bool centred);

protected:
    template <typename T> std::weak_ptr<T> weakSelf() { return std::dynamic_pointer_cast<T>(shared_from_this()); }

private:
    std::weak_ptr<corekit::nav::CoreSizeableViewController> m_column;
};

// Runs the closure on main after the delay (on the current clock), unless the page has gone by then.
void afterDelay(double seconds, std::function<void()> closure);

} // namespace tarvel::setup
