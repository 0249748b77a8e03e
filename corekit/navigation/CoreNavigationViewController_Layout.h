#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "corekit/navigation/CoreNavigationViewController.h"

namespace tarvel::corekit::nav {

// The column engine of one navigation controller: the id map, the widths, the pins (the offsets at which the strip
// rests), the bar controllers per segment, each column's decorations and the record of the current pass. Its fields
// are the engine's working state, written by its passes and read by the navigation controller. Made through create
// (the pass record points back at it weakly). Thread: main.
class CoreNavigationViewController::Layout final : public std::enable_shared_from_this<Layout> {
public:
    class Data;
    struct Pin;
    class Drag;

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
    std::unordered_map<std::string, std::shared_ptr<Decoration::Separator>> separator; // every column but the first
    std::unordered_map<std::string, std::shared_ptr<Decoration::Overlayer>> overlay;   // every column but the last
    Child insertingViewControllerOnNextLayout;
    Child removingViewControllerOnNextLayout;

    bool isInsertingOrRemoving() const;
    // The pass that turns the children into widths, pins and bar controllers; the bar controllers are made again
    // only when force is set or the names, groups or item identifiers they depend on changed.
    void update(bool force, std::optional<double> target);
    // The geometry pass: every column's position at the current translation and the progress of a running pin,
    // insertion or removal (0 to 1), its visibility and cover, and the window buttons' place.
    void calculate(double progress);
    // The structural pass: makes the columns children on demand at full height, makes and sizes their decorations,
    // runs the update, keeps the pinned group on screen across it (only with force) and starts a pending insertion
    // or removal at progress 0.
    void layout(bool force, std::optional<double> target);
    // The per-frame pass: the geometry at the progress, then separators, overlays, columns, bars and the window's
    // buttons, in one transaction without actions.
    void apply(double progress);
    // After a layout has settled: columns not visible hide, the children validate on the next turn.
    void finishLayout();
    // The drag of a separator; none without visible columns or pins.
    std::shared_ptr<Drag> makeDrag(const std::shared_ptr<Decoration::Separator>& separator) const;
    // The column's overlay and separator go, and its id entry.
    void removeDecorations(const Child& child);
    std::optional<double> pinOffset(const Child& child) const;
    // The controller itself when it heads a pin, else the head of the first pin whose group holds it; none when
    // it is in no pin.
    Child pinnableViewController(const ui::ViewController& controller) const;
    // The pinnable controller a pan moving in the action's direction settles on; the pinned controller when the
    // direction is 0 or the pins cannot answer. None once the navigation controller is gone.
    Child panTargetViewController(const anim::Animator::Action<double>& action) const;

private:
    Layout() = default;
    // What the pins were made from: the resolved pin groups and the removal pending then.
    std::vector<Children> m_pinGroups;
    Child m_pinsRemoving;
    // The nodes of the last update's ctrlForPin, which take this update's heads: every update writes the map
    // again, and making its nodes anew allocates for every pin.
    std::vector<std::map<double, Child>::node_type> m_spareHeadNodes;
    // What one kind of bar controllers was last made from and what came of it: a forced update over the same
    // children, bars and lists builds the same controllers again in place, which needs no matching.
    struct BarsBuilt {
        std::vector<const CoreSizeableViewController*> columns;
        std::vector<bool> hasBar;
        std::vector<const BarViewController*> controllers;
        const CoreBar* bar = nullptr;
    };
    BarsBuilt m_navigationBarsBuilt;
    BarsBuilt m_toolbarsBuilt;
    void setHead(double offset, const Child& head);
    void rebuildBarsIfNeeded(const CoreNavigationViewController& nav, bool force, const std::vector<std::string>& names,
                             bool sameNames, bool navigationBars);
};

// One resting position of the strip: the group of columns shown together there.
struct CoreNavigationViewController::Layout::Pin {
    // From a group (its first controller heads the pin) and the children the navigation controller lists now.
    Pin(Children group, const Layout& layout);

    Children viewControllers;       // the group, in its order
    Children allViewControllers;    // the children from the group's first controller to its last
    Children hiddenViewControllers; // the children in that range the group leaves out

    // The width the pin lets its member take when asked for the proposed one: its own limits without a flexible
    // column, else also the room the others need in the navigation view (the low bound wins).
    double width(const CoreSizeableViewController& member, double proposedWidth) const;
};

// One separator drag, from the press to the release: the column it resizes, the pins that column is in, and the
// movement so far.
class CoreNavigationViewController::Layout::Drag final {
public:
    Drag(std::shared_ptr<Decoration::Separator> separator, Child resizingController, std::vector<Pin> pins);

    // The width for the movement so far: the most restrictive pin in the direction of the movement. None when the
    // column is in no pin, which leaves its width as it is.
    std::optional<double> width() const;

    std::shared_ptr<Decoration::Separator> separator;
    Child resizingController;
    std::vector<Pin> pins;
    double initial = 0;  // the column's width at the press
    double absolute = 0; // the movement since the press, positive to the right
    double relative = 0; // the movement of the last step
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
        // The width the update gave; `width` is less while the column is cut to the window's right edge.
        double fullWidth = 0;
        double restingX = 0;
        double x = 0;
        bool visible = false;
        Covered covered;
        std::unordered_map<std::string, double> barOverlaps;
        bool becomeVisible = false;
        bool becomeHidden = false;
        // The column's wrapper and decorations, looked up by the first apply of this record (none where the column
        // has none).
        bool decorationsFound = false;
        std::shared_ptr<Wrapper> wrapper;
        std::shared_ptr<Decoration::Separator> separator;
        std::shared_ptr<Decoration::Overlayer> overlay;
        // The width on screen: none while not visible.
        double uncoveredWidth() const { return visible ? width - covered.left - covered.right : 0; }
        // The share of the column that cannot be seen: 0 when fully shown (and for no width), 1 when hidden.
        double coveredFraction() const { return width <= 0 ? 0 : 1 - uncoveredWidth() / width; }
        // Back to the state of a new record of the same child. The overlap entries stay at 0, where the segments
        // have pointers to them.
        void renew();
    };
    class Bar; // CoreNavigationViewController_Layout_Bar.h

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
    std::vector<std::string> ids; // the key of each record of controllersArray
    std::vector<std::shared_ptr<Bar>> navigationBars;
    std::vector<std::shared_ptr<Bar>> toolbars;
    // Set by the update while the previous pass's data is held by nothing else: its bar records may then give
    // their item records away instead of copying them.
    bool previousPassReleased = false;

    // The update's way to make the record of a new pass: this one starts again as a new one would, when nothing
    // but the layout holds it and it has a record for exactly these children under these ids, in this order.
    // Its bar records wait in the previous lists for the bars to take them over.
    bool renew(const Children& children, const std::vector<std::string>& childIds, std::optional<double> pendingTarget);
    std::vector<std::shared_ptr<Bar>> previousNavigationBars;
    std::vector<std::shared_ptr<Bar>> previousToolbars;

    void addController(const Child& child);
    void addController(const Child& child, std::string id);
    void addNavigationBar(const std::shared_ptr<BarViewController>& controller);
    void addToolbar(const std::shared_ptr<BarViewController>& controller);
    // The record of a child; none for a controller that is not one.
    Controller* controller(const ui::ViewController& child) const;
    // Whether every record sits under its own id, in child order, as the update makes them.
    bool recordsInOrder() const { return ids.size() == controllersArray.size() && controllers.size() == ids.size(); }
    // The record filed under the id; none without one. In order, the ids are few and short: comparing them costs
    // less than hashing them.
    const std::shared_ptr<Controller>* record(const std::string& id) const;
};

// What the apply pass does to one column: the width, the wrapper shown, the views moved to the strip position, the
// visibility notices.
void applyColumnLayout(ui::ViewController& controller, CoreNavigationViewController::Layout::Data::Controller& data);
// The same for a column in its wrapper at the navigation controller's translation.
void applyColumnLayout(ui::ViewController& controller, CoreNavigationViewController::Layout::Data::Controller& data,
                       CoreNavigationViewController::Wrapper& wrapper, double translation);

} // namespace tarvel::corekit::nav
