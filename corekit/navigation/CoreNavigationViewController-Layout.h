#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "corekit/navigation/CoreNavigationViewController.h"

namespace tarvel::ui {
class Layer;
}

namespace tarvel::corekit::nav {

// The column engine of one navigation controller: the id map, the widths, the pins (the offsets at which the strip
// rests), the bar controllers per segment, each column's decorations and the record of the current pass. Its fields
// are the engine's working state, written by its passes and read by the navigation controller. Made through create
// (the pass record points back at it weakly). Thread: main.
class CoreNavigationViewController::Layout final : public std::enable_shared_from_this<Layout> {
public:
    class Data;
    struct Pin;

    static std::shared_ptr<Layout> create(const std::shared_ptr<CoreNavigationViewController>& navigation);

    std::weak_ptr<CoreNavigationViewController> navigationViewController;
    Children visibleViewControllers;  // as the last geometry pass found them, in child order
    Children pinnableViewControllers; // the head of every pin, in child order
    std::vector<Pin> pins;            // one per pinnable controller
    std::vector<std::shared_ptr<BarViewController>> navigationBarControllers;
    std::vector<std::shared_ptr<BarViewController>> toolbarControllers;
    std::vector<std::string> previousViewControllerNames;
    IdGroups previousUnifiedNavgationBarSets; // sic: the design's name
    IdGroups previousNavigationBarItemIdentifiers;
    IdGroups previousUnifiedToolbarSets;
    IdGroups previousToolbarItemIdentifiers;
    std::map<double, Child> ctrlForPin;
    std::unordered_map<std::string, double> pinForCtrl;
    // Every child by id; a former child stays until its decorations are removed.
    std::unordered_map<std::string, Child> ctrlForId;
    std::shared_ptr<Data> data;
    std::unordered_map<std::string, std::shared_ptr<ui::View>> separator;
    std::unordered_map<std::string, std::shared_ptr<ui::Layer>> overlay;
    Child insertingViewControllerOnNextLayout;
    Child removingViewControllerOnNextLayout;

    bool isInsertingOrRemoving() const;
    // The pass that turns the children into widths, pins and bar controllers; the bar controllers are made again
    // only when force is set or the names, groups or item identifiers they depend on changed.
    void update(bool force, std::optional<double> target);
    // The geometry pass: every column's position at the current translation and the progress of a running pin,
    // insertion or removal (0 to 1), its visibility and cover, and the window buttons' place.
    void calculate(double progress);
    // The pass that makes the columns children on demand and runs the update.
    void layout(bool force, std::optional<double> target);
    // TODO(columns): the apply and after-layout passes arrive with the column layout pass.
    void apply(double progress);
    void finishLayout();
    // The column's overlay and separator go, and its id entry.
    void removeDecorations(const Child& child);
    std::optional<double> pinOffset(const Child& child) const;
    // The pinnable controller a pan moving in the action's direction settles on; the pinned controller when the
    // direction is 0 or the pins cannot answer. None once the navigation controller is gone.
    Child panTargetViewController(const anim::Animator::Action<double>& action) const;

private:
    Layout() = default;
    void rebuildBarsIfNeeded(bool force, const std::vector<std::string>& names, bool sameNames, bool navigationBars);
};

// One resting position of the strip: the group of columns shown together there.
struct CoreNavigationViewController::Layout::Pin {
    // From a group (its first controller heads the pin) and the children the navigation controller lists now.
    Pin(Children group, const Layout& layout);

    Children viewControllers;       // the group, in its order
    Children allViewControllers;    // the children from the group's first controller to its last
    Children hiddenViewControllers; // the children in that range the group leaves out
};

// The record of one layout: the pass's translation and progress, the strip's widths, one record per column and the
// bar segments.
class CoreNavigationViewController::Layout::Data final {
public:
    struct Controller {
        struct Covered {
            double left = 0;  // beyond the viewport's left edge
            double right = 0; // under the next column
        };
        bool showsWindowButtons = false;
        Child ctrl;
        double width = 0;
        double restingX = 0;
        double x = 0;
        bool visible = false;
        Covered covered;
        std::unordered_map<std::string, double> barOverlaps;
        bool becomeVisible = false;
        bool becomeHidden = false;
        // The width on screen: none while not visible.
        double uncoveredWidth() const { return visible ? width - covered.left - covered.right : 0; }
        // The share of the column that cannot be seen: 0 when fully shown (and for no width), 1 when hidden.
        double coveredFraction() const { return width <= 0 ? 0 : 1 - uncoveredWidth() / width; }
    };
    class Bar; // CoreNavigationViewController-Layout_Bar.h

    explicit Data(std::optional<double> pendingTarget) : target(pendingTarget) {}

    std::weak_ptr<Layout> layout;
    double progress = 0;
    std::optional<double> target;
    Child insertingViewController;
    Child removingViewController;
    double translation = 0;
    double width = 0;
    double visibleWidth = 0;
    double windowButtonsX = 0;
    double windowButtonsAlpha = 1;
    std::vector<std::shared_ptr<Controller>> controllersArray; // in child order
    std::unordered_map<std::string, std::shared_ptr<Controller>> controllers;
    std::vector<std::shared_ptr<Bar>> navigationBars;
    std::vector<std::shared_ptr<Bar>> toolbars;

    void addController(const Child& child);
    void addNavigationBar(std::shared_ptr<BarViewController> controller);
    void addToolbar(std::shared_ptr<BarViewController> controller);
    // The record of a child; none for a controller that is not one.
    Controller* controller(const ui::ViewController& child) const;
};

// What the apply pass does to one column: the width, the wrapper shown, the views moved to the strip position, the
// visibility notices.
void applyColumnLayout(ui::ViewController& controller, CoreNavigationViewController::Layout::Data::Controller& data);

} // namespace tarvel::corekit::nav
