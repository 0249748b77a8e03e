/*
 * Runs the passes that turn a navigation controller's children into a strip of placed columns. The
 * structural pass, layout, attaches columns, makes their decorations, calls update for widths and
 * pins and keeps the pinned group in place; apply calculates the geometry at a progress and pushes
 * it to decorations, columns, window buttons and bars; finishLayout hides what ended up out of
 * view. They share the record in data and the decoration maps keyed by column id. Pin and Drag
 * bound the width during a separator drag. The navigation controller is held weakly, so a pass
 * does nothing once it is gone.
 */
#include "corekit/navigation/CoreNavigationViewController_Layout.h"

#include <algorithm>

#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"
#include "corekit/navigation/CoreNavigationViewController_Layout_Bar.h"
#include "corekit/navigation/CoreNavigationViewController_Views.h"
#include "corekit/windows/CoreWindow.h"
#include "corekit/windows/CoreWindow_Button.h"
#include "corekit/windows/CoreWindow_Overlay.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Transform3D.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit::nav {

using Layout = CoreNavigationViewController::Layout;

std::shared_ptr<Layout> Layout::create(const std::shared_ptr<CoreNavigationViewController>& navigation) {
    // The private constructor rules out make_shared. The layout must be owned by a shared pointer
    // before it is used, because the structural pass hands shared_from_this to the separators.
    std::shared_ptr<Layout> layout(new Layout());
    layout->navigationViewController = navigation;
    layout->data = std::make_shared<Data>(std::nullopt);
    layout->data->layout = layout;
    return layout;
}

bool Layout::isInsertingOrRemoving() const {
    // Counts both the change the current record is running and the one waiting for the next
    // layout, so callers need not know whether the update has taken it over yet.
    return data->insertingViewController || insertingViewControllerOnNextLayout || data->removingViewController ||
           removingViewControllerOnNextLayout;
}

namespace {

// Sets a frame only when it differs: the apply pass runs on every frame.
template <typename T> void place(T& object, ui::Rect frame) {
    if (object.frame() != frame)
        object.setFrame(frame);
}

template <typename T> void show(T& object, bool shown) {
    if (object.isHidden() == shown)
        object.setHidden(!shown);
}

// Hands the record to its bar controller, then shortens the separators and overlays of the bar's
// columns where the bar extends over them. With no extension, or with the bar hidden, they keep
// the frames they have.
void applyBar(Layout& layout, const std::shared_ptr<Layout::Data::Bar>& record, bool navigationBar) {
    const Layout::Data::Bar& bar = *record;
    if (!bar.barViewController)
        return;
    bar.barViewController->apply(record);
    if (bar.extended == 0 || bar.barViewController->view()->isHidden())
        return;
    const auto segment = bar.barViewController->viewControllers();
    if (segment.empty())
        return;
    double edge = 0;
    // A view without a layer (a model window's) stands where its frame says.
    const auto frameOf = [](const ui::View& view) { return view.layer() ? view.layer()->frame() : view.frame(); };
    if (navigationBar) {
        edge = frameOf(*bar.barViewController->view()).maxY();
    } else {
        auto ownBar = bar.barViewController->bar();
        // With its own bar starting at 560 and an extension of 20, the toolbar's edge is 540.
        edge = (ownBar ? frameOf(*ownBar) : frameOf(*bar.barViewController->view())).minY() - bar.extended;
    }
    // Decorations start below an extended navigation bar and end at the top of an extended toolbar.
    const auto trim = [&](auto& object) {
        // The side away from the bar stays put, so trimming again with the same or another edge
        // gives the right frame. Under a navigation bar with edge 60, a line from 40 to 640
        // becomes one from 60 to 640.
        if (object.isHidden())
            return;
        const ui::Rect f = object.frame();
        if (navigationBar)
            object.setFrame(ui::Rect(f.minX(), edge, f.width(), f.maxY() - edge));
        else
            object.setFrame(ui::Rect(f.minX(), f.minY(), f.width(), edge - f.minY()));
    };
    for (const auto& column : segment) {
        const std::string id = column->id();
        if (column != segment.back())
            if (auto found = layout.overlay.find(id); found != layout.overlay.end())
                trim(*found->second);
        // A separator stands at the left edge of its column, so the one of the segment's first
        // column lies between two segments and is left alone here.
        if (column != segment.front())
            if (auto found = layout.separator.find(id); found != layout.separator.end())
                trim(*found->second);
    }
}

void applyWindowButtons(CoreNavigationViewController& nav, ui::Window* anyWindow, const Layout::Data& data) {
    // The window's own buttons follow the columns of the controller that fills the window. One that always hides
    // them hides them from wherever it sits: a panel's columns inside another controller put their close item where
    // the buttons are.
    auto* window = dynamic_cast<CoreWindow*>(anyWindow);
    if (!window || (window->contentViewController().get() != &nav && !nav.alwaysHidesNSWindowButtons()))
        return;
    const auto transform = ui::Transform3D::makeTranslation(data.windowButtonsX, 0, 0);
    for (const auto& button : window->windowButtons()) {
        auto& layer = *button->layer();
        if (layer.transform() != transform)
            layer.setTransform(transform);
        // Compared as floats, the type given to the layer: a double such as 0.3 would differ from
        // its stored float and cause a write on each frame.
        if (layer.opacity() != static_cast<float>(data.windowButtonsAlpha))
            layer.setOpacity(static_cast<float>(data.windowButtonsAlpha));
    }
}

} // namespace

void Layout::layout(bool force, std::optional<double> target) {
    auto nav = navigationViewController.lock();
    if (!nav)
        return;
    ui::Transaction::begin();
    // The frames must jump to their new values; implicit layer animations would trail behind the
    // strip.
    ui::Transaction::setDisableActions(true);
    const auto& root = nav->view();
    const double height = root->frame().height();
    const double screenScale = root->screenScale();
    // One device pixel of the view whose layer the decorations sit in.
    const ui::View* delegate = root->layer()->delegate();
    const double lineScale = delegate ? delegate->screenScale() : root->layer()->contentsScale();
    const double lineWidth = 1 / (lineScale > 0 ? lineScale : 1);

    // Where the previous update broke the bars into segments.
    Children navFirsts, toolFirsts;
    // Gathered ahead of the update below, which can replace the bar controllers and with them
    // these segments.
    for (const auto& bars : {&navigationBarControllers, &toolbarControllers})
        for (const auto& controller : *bars) {
            auto columns = controller->viewControllers();
            if (!columns.empty())
                (bars == &navigationBarControllers ? navFirsts : toolFirsts).push_back(columns.front());
        }
    const auto isIn = [](const Children& list, const Child& c) {
        return std::find(list.begin(), list.end(), c) != list.end();
    };

    const Children columns = nav->viewControllers();
    Child previous;
    for (const auto& child : columns) {
        if (!child->view()->superview())
            nav->addColumn(child, previous);
        const auto& view = child->view();
        if (auto wrapper = std::dynamic_pointer_cast<CoreNavigationViewController::Wrapper>(view->superview())) {
            const ui::Rect bounds = root->bounds();
            const ui::Rect frame = wrapper->frame();
            place(*wrapper, ui::Rect(frame.minX(), frame.minY(), bounds.width(), bounds.height()));
            const ui::Rect own = view->frame();
            // Only the height is set here. The column's width comes from the update and reaches
            // the view through applyColumnLayout.
            place(*view, ui::Rect(own.minX(), own.minY(), own.width(), height));
        }
        const std::string id = child->id();
        if (child != columns.back() && !overlay.contains(id)) {
            auto layer = Decoration::Overlayer::create();
            // The layer is requested first, as the overlay is added straight to the root's layer.
            root->setWantsLayer(true);
            root->layer()->addSublayer(layer);
            overlay[id] = std::move(layer);
        }
        if (previous) {
            // The first column has no previous one and so gets no separator. The lookup adds an
            // empty entry for a new id, which is filled at once.
            auto& line = separator[id];
            if (!line) {
                line = Decoration::Separator::create(id, shared_from_this());
                // Hidden until apply has worked out its position and shows it.
                line->setHidden(true);
                root->addSubview(line);
            }
            // The bars break at a column without one and at the first column of a segment.
            const double top =
                !nav->usesSystemTitleBar() && (!child->hasNavigationBar() || isIn(navFirsts, child)) ? 0 : kBarHeight;
            const bool bottom = !child->hasToolbar() || isIn(toolFirsts, child);
            // With a height of 800 and kBarHeight taken as 40, a line under a bar is 720 high when
            // a toolbar continues below it, 760 when the toolbar breaks there, and 800 when both
            // bars break.
            const double lineHeight = height - top - kBarHeight + (bottom ? kBarHeight : 0);
            line->layer()->setContentsScale(screenScale);
            const ui::Rect frame = line->frame();
            place(*line, ui::Rect(frame.minX(), top, lineWidth, lineHeight));
            // The previous column's overlay meets this separator, so it takes the same top and
            // height.
            if (auto found = overlay.find(previous->id()); found != overlay.end()) {
                auto& dim = *found->second;
                const ui::Rect f = dim.frame();
                place(dim, ui::Rect(f.minX(), top, f.width(), lineHeight));
                dim.setContentsScale(screenScale);
            }
        }
        previous = child;
    }

    // Remembers the last column of the pinned group before the update replaces the pins. The
    // group's last column, not its head, identifies it afterwards, since regrouping can give it
    // another head.
    Child lastOfPinned;
    if (force && nav->pinned())
        for (const auto& pin : pins)
            if (!pin.viewControllers.empty() && pin.viewControllers.front() == nav->pinned())
                lastOfPinned = pin.viewControllers.back();

    update(force, target);
    nav->setWidth(data->width);

    // The group of columns that ended at the same column stays on screen when the pins regroup.
    if (force && !isInsertingOrRemoving()) {
        // A pending insertion or removal skips this, as its own pass moves the strip. Otherwise
        // the first new pin that holds the remembered column and has an offset wins; if there is
        // none, translation and pin stay as they were.
        if (lastOfPinned) {
            for (const auto& pin : pins) {
                const auto& group = pin.viewControllers;
                if (std::find(group.begin(), group.end(), lastOfPinned) == group.end())
                    continue;
                auto offset = pinOffset(group.front());
                if (!offset)
                    continue;
                // Offsets count to the right and translations to the left: a pin at 300 rests at
                // translation -300.
                nav->setStoredTranslation(-*offset);
                nav->setPinned(group.front());
                nav->updateUserInteractionEnabled();
                break;
            }
        } else {
            // With no pinned group to keep, the strip returns to its start with the first child
            // pinned, or nothing pinned when there are no children.
            nav->setStoredTranslation(0);
            nav->setPinned(nav->viewControllers().empty() ? nullptr : nav->viewControllers().front());
            nav->updateUserInteractionEnabled();
        }
    }
    // Puts the views in their starting positions, so the animation that follows begins from the
    // new structure.
    if (isInsertingOrRemoving())
        apply(0);
    nav->validateLater();

    // TODO(bars): navigation-bar items that follow a scroll view get their column's here, with the bar items.
    ui::Transaction::commit();
}

void Layout::apply(double progress) {
    auto nav = navigationViewController.lock();
    if (!nav)
        return;
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    // Must come first: everything below reads the positions, visibility and cover this writes into
    // the records.
    calculate(progress);
    const double t = data->translation;
    const double columnTranslation = nav->translation();
    for (const auto& record : data->controllersArray) {
        // The maps are searched once per record and the pointers kept for later frames. Renewing a
        // record clears the flag, so decorations made or removed by a structural pass are looked
        // up again.
        if (!record->decorationsFound) {
            record->decorationsFound = true;
            if (record->ctrl->isViewLoaded())
                record->wrapper = std::dynamic_pointer_cast<Wrapper>(record->ctrl->view()->superview());
            const std::string id = record->ctrl->id();
            if (auto found = separator.find(id); found != separator.end())
                record->separator = found->second;
            if (auto found = overlay.find(id); found != overlay.end())
                record->overlay = found->second;
        }
        double sw = 0;
        if (record->separator) {
            auto& line = *record->separator;
            // A column's place on screen is x plus the translation, so x 300 at translation -300
            // stands at the left edge, where a line would separate nothing.
            const bool shown = record->visible && record->x != -t; // none at the left edge
            show(line, shown);
            if (shown) {
                // The line lies just left of its column: x 400, translation -100 and a width of
                // 0.5 put it at 299.5. The width stays 0 for a hidden line, so the overlay below
                // does not reach out for it.
                sw = line.frame().width();
                const ui::Rect f = line.frame();
                place(line, ui::Rect(record->x + t - sw, f.minY(), f.width(), f.height()));
            }
        }
        if (record->overlay) {
            auto& dim = *record->overlay;
            // The overlay dims a column as it disappears. With width 300 and 60 covered on the
            // left, the fraction is 1 - 240 / 300, so the opacity is 0.2 and the overlay spans the
            // 240 still visible plus the separator.
            const double covered = record->coveredFraction();
            const bool shown = record->visible && record->width > 0 && covered > 0;
            show(dim, shown);
            if (shown) {
                const ui::Rect f = dim.frame();
                const double visibleWidth = record->width - record->covered.left - record->covered.right;
                place(dim,
                      ui::Rect(record->x + record->covered.left + t - sw, f.minY(), sw + visibleWidth, f.height()));
                if (dim.opacity() != static_cast<float>(covered))
                    dim.setOpacity(static_cast<float>(covered));
            }
        }
        if (record->wrapper) // only a column placed in its wrapper moves
            applyColumnLayout(*record->ctrl, *record, *record->wrapper, columnTranslation);
        // Cleared even for a column without a wrapper, so that a change found by this pass is not
        // announced by a later frame.
        record->becomeVisible = record->becomeHidden = false;
    }
    // The buttons first: a bar's room for them follows where they stand now, not where the last pass left them.
    const auto window = nav->view()->window();
    applyWindowButtons(*nav, window.get(), *data);
    // The bars come after the column loop because applyBar skips hidden decorations and trims the
    // frames set there.
    for (const auto& bar : data->navigationBars)
        applyBar(*this, bar, true);
    for (const auto& bar : data->toolbars)
        applyBar(*this, bar, false);
    // Told last, when columns, decorations, buttons and bars all have their new places.
    for (const auto& record : data->controllersArray)
        record->ctrl->navigationControllerDidLayout(*nav);
    // An overlay card over a sheet's column follows the columns; the overlay itself lives in this window.
    if (window && !window->childWindows().empty())
        if (auto overlayWindow = std::dynamic_pointer_cast<CoreWindow::Overlay>(window->childWindows().front()))
            overlayWindow->layoutSheet();
    ui::Transaction::commit();
}

void Layout::finishLayout() {
    auto nav = navigationViewController.lock();
    if (!nav)
        return;
    for (const auto& child : Children(nav->viewControllers())) {
        auto* record = data->controller(*child);
        // A child without a record counts as out of view too. Hiding waits for this point, since
        // the per-frame pass only unhides wrappers.
        if (!record || !record->visible)
            hideColumn(*child);
    }
    nav->validateLater();
    nav->stateDidChange();
}

std::shared_ptr<Layout::Drag> Layout::makeDrag(const std::shared_ptr<Decoration::Separator>& line) const {
    if (visibleViewControllers.empty() || !line)
        return nullptr;
    // The visible column left of the separator's, or the first visible column when that is the separator's own.
    Child resizing = visibleViewControllers.back();
    // With A, B and C visible, the separator of B resizes A, and that of A resizes A itself. A
    // separator whose column is not visible leaves the last visible column, C, as the one to
    // resize.
    Child remembered = visibleViewControllers.front();
    for (const auto& c : visibleViewControllers) {
        if (c->id() == line->id()) {
            resizing = remembered;
            break;
        }
        remembered = c;
    }
    if (pins.empty())
        return nullptr;
    std::vector<Pin> containing;
    // Pins are copied into the drag, so its limits hold even if an update replaces the layout's
    // pins meanwhile. A column in no pin still gets a drag, but one whose width() is none.
    for (const auto& pin : pins)
        if (std::find(pin.viewControllers.begin(), pin.viewControllers.end(), resizing) != pin.viewControllers.end())
            containing.push_back(pin);
    auto drag = std::make_shared<Drag>(line, resizing, std::move(containing));
    // A column narrowed for the window's edge is dragged from the width the update gave it.
    if (const auto* record = data ? data->controller(*resizing) : nullptr; record && record->fullWidth > record->width)
        drag->initial = record->fullWidth;
    return drag;
}

Layout::Drag::Drag(std::shared_ptr<Decoration::Separator> line, Child resizing, std::vector<Pin> containing)
    : separator(std::move(line)), resizingController(std::move(resizing)), pins(std::move(containing)) {
    const auto& view = resizingController->view();
    // Turns layer backing on before the layer's frame is read as the starting width.
    view->setWantsLayer(true);
    initial = view->layer()->frame().width();
}

std::optional<double> Layout::Drag::width() const {
    std::optional<double> result;
    // Works from the width at the press, not from the last step, so clamped steps do not add up to
    // an error.
    const double proposed = initial + absolute;
    for (const auto& pin : pins) {
        // Starting at 300 and moving by 100 asks for 400; pins that answer 350 and 380 give 350.
        // Moving by -100 asks for 200; answers of 220 and 250 give 250. Without movement the
        // smallest answer wins.
        const double w = pin.width(*resizingController, proposed);
        // The most restrictive pin in the direction of the movement wins.
        if (!result || (absolute < 0 ? w > *result : w < *result))
            result = w;
    }
    return result;
}

void Layout::removeDecorations(const Child& child) {
    const std::string id = child->id();
    if (auto found = overlay.find(id); found != overlay.end()) {
        // Taken out of the layer tree explicitly, because the current pass record may still hold a
        // pointer to it after the map entry is gone. The separator below is treated alike.
        found->second->removeFromSuperlayer();
        overlay.erase(found);
    }
    if (auto found = separator.find(id); found != separator.end()) {
        found->second->removeFromSuperview();
        separator.erase(found);
    }
    ctrlForId.erase(id);
}

std::optional<double> Layout::pinOffset(const Child& child) const {
    if (auto found = pinForCtrl.find(child->id()); found != pinForCtrl.end())
        return found->second;
    return std::nullopt;
}

CoreNavigationViewController::Child Layout::pinnableViewController(const ui::ViewController& controller) const {
    // Heads are tried first because groups can overlap: with pins A, B and B, C, asking for B must
    // give B, not A.
    for (const auto& head : pinnableViewControllers)
        if (head.get() == &controller)
            return head;
    for (const auto& pin : pins)
        for (const auto& member : pin.viewControllers)
            if (member.get() == &controller)
                return pin.viewControllers.front();
    return nullptr;
}

CoreNavigationViewController::Child
Layout::panTargetViewController(const anim::Animator::Action<double>& action) const {
    auto nav = navigationViewController.lock();
    if (!nav)
        return nullptr;
    // The translation turned into an offset, to compare it with the pins. Both searches stop at
    // the first pin past it, so they need the pinnable controllers in order of rising offset.
    const double offset = -nav->translation();
    const double direction = action.position.direction;
    if (direction == 0 || pinnableViewControllers.empty())
        return nav->pinned();
    // A pinnable controller without an offset cannot be placed: the pan settles where the strip is pinned now.
    for (const auto& c : pinnableViewControllers)
        if (!pinOffset(c))
            return nav->pinned();
    // With pins at 0, 300 and 600 and the strip at 450, a positive direction settles on 300 and a
    // negative one on 600. Exactly at 300 either direction stays there, and beyond the ends the
    // outermost pin is taken.
    if (direction > 0) {
        Child result = pinnableViewControllers.front();
        for (const auto& c : pinnableViewControllers) {
            if (*pinOffset(c) > offset)
                break;
            result = c;
        }
        return result;
    }
    Child result = pinnableViewControllers.back();
    for (auto c = pinnableViewControllers.rbegin(); c != pinnableViewControllers.rend(); ++c) {
        if (*pinOffset(*c) < offset)
            break;
        result = *c;
    }
    return result;
}

Layout::Pin::Pin(Children group, const Layout& layout) {
    auto nav = layout.navigationViewController.lock();
    // Without a navigation controller the pin stays empty; the group is not taken over.
    if (!nav)
        return;
    viewControllers = std::move(group);
    if (viewControllers.size() <= 1) {
        allViewControllers = viewControllers;
        return;
    }
    const auto& first = viewControllers.front();
    const auto& last = viewControllers.back();
    // Null when nothing is being removed, which matches no child. A column on its way out belongs
    // neither to the range nor to the hidden columns.
    const auto& removing = layout.data ? layout.data->removingViewController : nullptr;
    bool inside = false;
    // Walks the children from the group's first to its last. With children A, B, C, D and the
    // group A, C, the range is A, B, C and the hidden list holds B; D is not reached.
    for (const auto& child : nav->viewControllers()) {
        if (child == removing)
            continue;
        if (child == first) {
            allViewControllers.push_back(child);
            inside = true;
        } else if (child == last) {
            allViewControllers.push_back(child);
            break;
        } else if (inside) {
            allViewControllers.push_back(child);
            if (std::find(viewControllers.begin(), viewControllers.end(), child) == viewControllers.end())
                hiddenViewControllers.push_back(child);
        }
    }
}

double Layout::Pin::width(const CoreSizeableViewController& member, double proposedWidth) const {
    // A column not directly under a navigation controller looks for one along its responder chain.
    // If that fails too, the proposal passes through unlimited.
    auto nav = std::dynamic_pointer_cast<CoreNavigationViewController>(member.parent());
    if (!nav)
        nav = nav::navigationViewController(member);
    if (!nav)
        return proposedWidth;
    const bool anyFlexible =
        std::any_of(viewControllers.begin(), viewControllers.end(), [](const Child& c) { return c->isFlexible(); });
    // With fixed columns only, the others need not make room, so the member's own limits decide.
    if (!anyFlexible) {
        if (member.minWidth() > proposedWidth)
            return member.minWidth();
        return std::min(member.maxWidth(), proposedWidth);
    }
    // In a view of 1000 with a fixed column of 300 and a flexible one of 250 to 500, the member
    // can take 200 to 450: a proposal of 500 gives 450 and one of 100 gives 200, if its own limits
    // allow.
    const double bounds = nav->view()->bounds().width();
    double low = bounds, high = bounds;
    for (const auto& c : viewControllers) {
        if (c.get() == &member)
            continue;
        // Flexible columns at their widest leave the least the member must fill; at their
        // narrowest they leave the most it may take. If the member alone is flexible, both bounds
        // are equal and fix its width.
        low -= c->isFlexible() ? c->maxWidth() : c->width();
        high -= c->isFlexible() ? c->minWidth() : c->width();
    }
    low = std::max(low, member.minWidth());
    high = std::min(high, member.maxWidth());
    return low > proposedWidth ? low : std::min(high, proposedWidth);
}

void Layout::Data::addController(const Child& child) {
    addController(child, child->id());
}

void Layout::Data::addController(const Child& child, std::string id) {
    auto record = std::make_shared<Controller>();
    record->ctrl = child;
    controllersArray.push_back(record);
    // The array, the map and the ids must grow together. A duplicate id replaces the map entry
    // while the other two keep both, and the unequal sizes then make recordsInOrder false and
    // renew refuse.
    controllers[id] = std::move(record);
    ids.push_back(std::move(id));
}

// Keeps the child and the keys of its overlaps, and drops the decorations so that the next apply
// finds the current ones.
void Layout::Data::Controller::renew() {
    showsWindowButtons = false;
    width = fullWidth = restingX = x = 0;
    visible = false;
    covered = {};
    for (auto& [segment, overlap] : barOverlaps)
        overlap = 0;
    becomeVisible = becomeHidden = false;
    decorationsFound = false;
    wrapper = nullptr;
    separator = nullptr;
    overlay = nullptr;
}

bool Layout::Data::renew(const Children& children, const std::vector<std::string>& childIds,
                         std::optional<double> pendingTarget) {
    // Two children under one id share a map entry: such a record is made anew.
    if (controllersArray.size() != children.size() || controllers.size() != children.size() || ids != childIds)
        return false;
    // Equal ids are not enough: another controller may have come under the same id. Both checks
    // run before anything is changed, so after false the data is still that of the old pass.
    for (size_t i = 0; i < children.size(); ++i)
        if (controllersArray[i]->ctrl != children[i])
            return false;
    progress = 0;
    target = pendingTarget;
    insertingViewController = removingViewController = nullptr;
    translation = width = visibleWidth = windowButtonsX = 0;
    windowButtonsAlpha = 1;
    for (const auto& record : controllersArray)
        record->renew();
    // Swaps the two lists: the bars of the last pass become the previous ones, and the older
    // list's storage is used again for this pass.
    previousNavigationBars = std::exchange(navigationBars, std::move(previousNavigationBars));
    previousToolbars = std::exchange(toolbars, std::move(previousToolbars));
    navigationBars.clear(); // keeps the room of the earlier lists
    toolbars.clear();
    previousPassReleased = true;
    return true;
}

const std::shared_ptr<Layout::Data::Controller>* Layout::Data::record(const std::string& id) const {
    // The result points into the data's own containers, so it holds only until records are added
    // or replaced.
    if (recordsInOrder()) {
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id)
                return &controllersArray[i];
        return nullptr;
    }
    const auto found = controllers.find(id);
    return found == controllers.end() ? nullptr : &found->second;
}

Layout::Data::Controller* Layout::Data::controller(const ui::ViewController& child) const {
    const auto* sizeable = dynamic_cast<const CoreSizeableViewController*>(&child);
    if (!sizeable)
        return nullptr;
    auto found = controllers.find(sizeable->id());
    // The id alone does not decide. A controller that shares an id with a recorded child, but is
    // not that child, gets none.
    return found != controllers.end() && found->second->ctrl.get() == &child ? found->second.get() : nullptr;
}

} // namespace tarvel::corekit::nav
