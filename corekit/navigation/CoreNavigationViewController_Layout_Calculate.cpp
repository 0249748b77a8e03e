#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "corekit/navigation/CoreNavigationViewController_Layout.h"
#include "corekit/navigation/CoreNavigationViewController_Layout_Bar.h"
#include "corekit/windows/CoreWindow.h"
#include "platform/ui/View.h"

namespace tarvel::corekit::nav {
namespace {

using Layout = CoreNavigationViewController::Layout;
using Record = Layout::Data::Controller;

constexpr double kParallax = 0.618; // columns off to the left keep 0.382 of the scrolling speed
constexpr double kHiddenButtonsX = -999;

bool isHiddenIn(const Layout::Pin& pin, const CoreNavigationViewController::Child& c) {
    return std::find(pin.hiddenViewControllers.begin(), pin.hiddenViewControllers.end(), c) !=
           pin.hiddenViewControllers.end();
}

} // namespace

void Layout::calculate(double progress) {
    auto nav = navigationViewController.lock();
    if (!nav)
        return;
    Data& d = *data;
    const double t = nav->translation();
    d.translation = t;
    d.progress = progress;
    const double vw = d.visibleWidth;
    const double left = -t;
    const double right = vw - t;
    const double scale = nav->view()->screenScale();
    const auto snapped = [scale](double v) { return std::round(v * scale) / scale; };

    if (!nav->pinned()) {
        nav->setPinned(pinnableViewControllers.empty() ? nullptr : pinnableViewControllers.front());
        nav->updateUserInteractionEnabled();
    }
    const Children& children = nav->viewControllers();
    if (children.empty())
        return; // nothing to place, and no last column to keep still
    // The records are in child order; a child added since the update has none and is left where it is.
    const auto record = [&](std::size_t i) -> Record* {
        if (i < d.controllersArray.size() && d.controllersArray[i]->ctrl == children[i])
            return d.controllersArray[i].get();
        return d.controller(*children[i]);
    };
    const auto recordOf = [&](const Child& c) { return d.controller(*c); };

    double running = 0;
    for (std::size_t i = 0; i < children.size(); ++i)
        if (Record* r = record(i)) {
            if (r->fullWidth > 0) // the last pass's cut to the right edge is undone
                r->width = r->fullWidth;
            r->x = running;
            running += r->width;
        }

    // The hidden column of the next pin slides right while the strip moves towards that pin, so that it lies under
    // the pin's first column when the strip rests there.
    const Pin* next = nullptr;
    const Pin* before = nullptr;
    for (const auto& pin : pins) {
        auto offset = pin.viewControllers.empty() ? std::nullopt : pinOffset(pin.viewControllers.front());
        if (offset && *offset >= left) {
            next = &pin;
            break;
        }
        before = &pin;
    }
    if (next && !next->hiddenViewControllers.empty()) {
        std::size_t shifted = 0; // the controllers up to the first hidden one
        double hRight = 0, hWidth = 0, after = 0;
        bool seenHidden = false;
        for (const auto& c : next->allViewControllers) {
            Record* r = recordOf(c);
            if (!r)
                continue;
            if (seenHidden) {
                after += r->width;
                continue;
            }
            ++shifted;
            if (isHiddenIn(*next, c)) {
                seenHidden = true;
                hRight = r->x + r->width;
                hWidth = r->width;
            }
        }
        // Nothing after the hidden column: there is no room to slide through.
        const double shift = after > 0 ? snapped(hWidth * (right - hRight) / after) : 0;
        for (std::size_t i = 0; i < shifted; ++i)
            if (Record* r = recordOf(next->allViewControllers[i]))
                r->x += shift;
        if (before)
            for (const auto& c : before->allViewControllers) {
                if (c == next->viewControllers.front())
                    break;
                if (Record* r = recordOf(c))
                    r->x += shift;
            }
    } else if (!next && !pins.empty()) {
        // Past the last pin: its hidden columns collapse to the place of the column after them.
        const Pin& last = pins.back();
        double x = pinOffset(last.viewControllers.front()).value_or(0);
        for (const auto& c : last.allViewControllers)
            if (Record* r = recordOf(c)) {
                r->x = x;
                if (!isHiddenIn(last, c))
                    x += r->width;
            }
    }

    double offset = 0;
    for (std::size_t i = 0; i + 1 < children.size(); ++i) { // the last column never moves
        Record* r = record(i);
        if (!r)
            continue;
        const bool pinnable = std::find(pinnableViewControllers.begin(), pinnableViewControllers.end(), children[i]) !=
                              pinnableViewControllers.end();
        if (pinnable) {
            if (r->x + t >= 0) {
                offset = 0;
                continue;
            }
            offset = snapped(std::abs(r->x + t) * kParallax);
        } else {
            offset = snapped(offset * kParallax);
        }
        r->x += offset;
    }

    const double p = std::clamp(progress, 0.0, 1.0);
    if (d.insertingViewController || d.removingViewController) {
        const bool inserting = d.insertingViewController != nullptr;
        const double threshold = d.target ? -*d.target : 1;
        double shift = 0;
        for (std::size_t i = 0; i < children.size(); ++i) {
            Record* r = record(i);
            if (!r)
                continue;
            if (shift != 0)
                r->x += shift;
            if (inserting && children[i] == d.insertingViewController)
                shift = snapped((1 - p) * -r->width);
            else if (!inserting && children[i] == d.removingViewController && r->x > threshold)
                shift = snapped(p * -r->width);
        }
    }

    // A flexible column that would run past the window's right edge where the strip rests ends at that edge
    // instead: a column shown left of its pin (the accounts column) leaves the last one less room. On the way
    // between pins it follows the edge, and one that only slides in or out at full width keeps its width.
    if (!d.insertingViewController && !d.removingViewController && nav->pinned())
        if (const auto pinned = pinOffset(nav->pinned())) {
            const double restRight = *pinned + vw;
            for (std::size_t i = children.size(); i-- > 0;) {
                Record* r = record(i);
                if (!r || r->x >= restRight || r->x >= right)
                    continue;
                const double edge = std::max(right, restRight);
                if (!children[i]->isFlexible() || r->x + r->width <= edge)
                    break; // only the rightmost column on screen gives way
                r->width = std::max(children[i]->minWidth(), snapped(edge - r->x));
                // At its minimum and still past the edge: the columns left of it, back to the pinned one, give
                // way to their own minimums, the nearest first, and those after each one move left with it.
                double excess = r->x + r->width - edge;
                std::vector<std::pair<std::size_t, double>> given; // what each column gave, to be taken back
                std::size_t neighbour = i; // the nearest column left of this one, from the pinned one on
                for (std::size_t j = i; j-- > 0;) {
                    Record* n = record(j);
                    if (!n)
                        continue;
                    if (n->x < *pinned)
                        break;
                    if (neighbour == i)
                        neighbour = j;
                    const double part = std::min(excess, n->width - children[j]->minWidth());
                    if (excess <= 0 || part <= 0)
                        continue;
                    n->width -= part;
                    excess -= part;
                    given.emplace_back(j, part);
                    for (std::size_t k = j + 1; k < children.size(); ++k)
                        if (Record* after = record(k))
                            after->x -= part;
                }
                // Even then past the edge: the column stands aside beyond the edge, the others take their widths
                // back, and the one left of it reaches to the edge, so nothing on screen is cut.
                if (excess > 0 && neighbour != i) {
                    for (const auto& [j, part] : given) {
                        record(j)->width += part;
                        for (std::size_t k = j + 1; k < children.size(); ++k)
                            if (Record* after = record(k))
                                after->x += part;
                    }
                    Record* reaching = record(neighbour);
                    const double shift = edge - r->x;
                    for (std::size_t k = i; k < children.size(); ++k)
                        if (Record* after = record(k))
                            after->x += shift;
                    reaching->width = std::max(reaching->width, edge - reaching->x);
                }
                break;
            }
        }

    // From the right: a column shows where it is inside the viewport and left of the column after it; once one
    // starts at or left of the viewport's edge, every column further left is hidden.
    double nextX = std::numeric_limits<double>::max();
    bool offLeft = false;
    for (std::size_t i = children.size(); i-- > 0;) {
        Record* r = record(i);
        if (!r)
            continue;
        const auto& c = children[i];
        auto listed = std::find(visibleViewControllers.begin(), visibleViewControllers.end(), c);
        const bool wasVisible = listed != visibleViewControllers.end();
        const double x = r->x;
        const double w = r->width;
        bool hide = offLeft;
        if (!offLeft) {
            if (x >= nextX) {
                // Fully covered: the flag of the previous pass stands.
            } else if (x + w > left && x < right) {
                r->visible = true;
                r->covered = {snapped(std::max(left - x, 0.0)), snapped(std::max(x + w - nextX, 0.0))};
                if (!wasVisible) {
                    visibleViewControllers.push_back(c);
                    r->becomeVisible = true;
                }
            } else {
                hide = true;
            }
            nextX = x;
            offLeft = x <= left;
        }
        if (hide) {
            r->visible = false;
            r->covered = {};
            if (wasVisible) {
                visibleViewControllers.erase(listed);
                r->becomeHidden = true;
            }
        }
    }
    Children ordered;
    ordered.reserve(visibleViewControllers.size());
    for (const auto& c : children)
        if (std::find(visibleViewControllers.begin(), visibleViewControllers.end(), c) != visibleViewControllers.end())
            ordered.push_back(c);
    visibleViewControllers = std::move(ordered);
    for (const auto& bar : d.navigationBars)
        bar->layout(*this);
    for (const auto& bar : d.toolbars)
        bar->layout(*this);

    auto window = nav->view()->window();
    if (!window)
        return;
    if (nav->alwaysHidesNSWindowButtons()) {
        d.windowButtonsAlpha = 0;
        d.windowButtonsX = kHiddenButtonsX;
        for (const auto& r : d.controllersArray)
            r->showsWindowButtons = false;
        return;
    }
    const auto& lastShowing = nav->hideNSWindowButtonsAfterController();
    const auto h = lastShowing ? d.controllers.find(*lastShowing) : d.controllers.end();
    if (h == d.controllers.end()) {
        d.windowButtonsX = 0;
        d.windowButtonsAlpha = 1;
        return;
    }
    bool shows = true;
    for (const auto& r : d.controllersArray) {
        r->showsWindowButtons = shows;
        if (r == h->second)
            shows = false;
    }
    const Record& hr = *h->second;
    // Once every column up to that one has left the window, the leftmost column left takes the buttons: they are
    // the only way to close or move a window that draws its own title bar.
    // It is the frontmost column over the window's left edge, not one it covers. The columns after it make room
    // as well: one sliding in over it shares its bar, and the bars of the others start right of the buttons.
    if (!hr.visible)
        for (auto c = visibleViewControllers.rbegin(); c != visibleViewControllers.rend(); ++c) {
            Record* front = recordOf(*c);
            if (!front || !front->visible || front->x > left)
                continue;
            if (front->showsWindowButtons)
                break;
            const auto at = std::find_if(d.controllersArray.begin(), d.controllersArray.end(),
                                         [&](const auto& r) { return r.get() == front; });
            for (auto r = at; r != d.controllersArray.end(); ++r)
                (*r)->showsWindowButtons = true;
            d.windowButtonsX = 0;
            d.windowButtonsAlpha = 1;
            return;
        }
    if (hr.x >= right) {
        d.windowButtonsX = 0;
        d.windowButtonsAlpha = 1;
        return;
    }
    const auto* toolkitWindow = dynamic_cast<const CoreWindow*>(window.get());
    const double buttons = toolkitWindow ? toolkitWindow->windowButtonsWidth(true) : 0;
    if (!hr.visible) {
        d.windowButtonsX = -buttons;
        return;
    }
    const double shown = hr.width > 0 ? hr.uncoveredWidth() / hr.width : 1;
    d.windowButtonsX = -(1 - shown) * buttons;
}

} // namespace tarvel::corekit::nav
