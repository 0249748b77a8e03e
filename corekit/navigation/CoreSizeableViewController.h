#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corekit/base/CorePanGestureRecognizer.h"
#include "corekit/navigation/CoreBarItemDelegate.h"
#include "corekit/tables/CoreKitViewController.h"
#include "platform/ui/Event.h"

namespace tarvel::corekit::nav {

class CoreNavigationViewController;

// A column of a navigation controller: its id, its widths, and the notices of pins, pans and layouts. Bar items,
// bar links and Return come from the base controller. The optional notices answer whether the column responds;
// the defaults answer false ("does not respond"). Thread: main.
class CoreSizeableViewController : public tables::CoreKitViewController, public CoreBarItemDelegate {
public:
    using Group = std::vector<std::shared_ptr<CoreSizeableViewController>>;

    // The width of a flexible column, which takes the room left over.
    static constexpr double kFlexibleWidth = std::numeric_limits<double>::max();

    // The id every lookup compares ("streams", "items", "article").
    virtual std::string id() const = 0;
    virtual double width() const = 0;
    virtual void setWidth(double width) = 0; // the separator drag writes it
    virtual double minWidth() const = 0;
    virtual double maxWidth() const = 0;
    bool isFlexible() const { return width() == kFlexibleWidth; }

    virtual bool validate() { return false; }
    // A veto of a navigation pan starting over the column; none when it has no opinion.
    virtual std::optional<bool> panShouldBegin(CorePanGestureRecognizer& /*pan*/, const ui::Event& /*event*/) {
        return std::nullopt;
    }
    virtual bool navigationControllerWillBeginPan(CoreNavigationViewController& /*navigation*/,
                                                  CorePanGestureRecognizer& /*pan*/) {
        return false;
    }
    // `group` is the whole pin group of the column being pinned.
    virtual bool navigationControllerWillPin(CoreNavigationViewController& /*navigation*/,
                                             const std::shared_ptr<CoreSizeableViewController>& /*pinned*/,
                                             const Group& /*group*/) {
        return false;
    }
    virtual bool navigationControllerDidPin(CoreNavigationViewController& /*navigation*/,
                                            const std::shared_ptr<CoreSizeableViewController>& /*pinned*/,
                                            const Group& /*group*/) {
        return false;
    }
    // Sent by the apply pass; the layout is the navigation controller's layouter.
    virtual bool navigationControllerDidLayout(CoreNavigationViewController& /*navigation*/) { return false; }
};

} // namespace tarvel::corekit::nav
