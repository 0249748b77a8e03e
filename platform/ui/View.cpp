#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/TreePainter.h"
#include "platform/ui/TreeWalk.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace tarvel::ui {
namespace {

// The superview's coordinates from this view's, through the frame origin and the scroll position (and a bounds
// size that differs from the frame's, which scales).
Point toSuperview(const Rect& frame, const Rect& bounds, Point p) {
    if (bounds.size == frame.size)
        return {p.x - bounds.origin.x + frame.origin.x, p.y - bounds.origin.y + frame.origin.y};
    const double sx = bounds.size.width != 0 ? frame.size.width / bounds.size.width : 1;
    const double sy = bounds.size.height != 0 ? frame.size.height / bounds.size.height : 1;
    return {(p.x - bounds.origin.x) * sx + frame.origin.x, (p.y - bounds.origin.y) * sy + frame.origin.y};
}

Point fromSuperview(const Rect& frame, const Rect& bounds, Point p) {
    if (bounds.size == frame.size)
        return {p.x - frame.origin.x + bounds.origin.x, p.y - frame.origin.y + bounds.origin.y};
    const double sx = frame.size.width != 0 ? bounds.size.width / frame.size.width : 1;
    const double sy = frame.size.height != 0 ? bounds.size.height / frame.size.height : 1;
    return {(p.x - frame.origin.x) * sx + bounds.origin.x, (p.y - frame.origin.y) * sy + bounds.origin.y};
}

// One axis of an autoresize: the change shared among the flexible parts by their sizes (equally when those are all
// 0). Each set of flexible parts has its own straight-line copy: a resize runs this for every view of the tree, and
// with the parts chosen at run time the compiler left a branch around every part and every share.
template <bool MinFlexible, bool SizeFlexible, bool MaxFlexible>
[[gnu::always_inline]] inline void resizeAxisAs(double delta, double oldLength, double& origin, double& length) {
    double total = 0;
    double minPart = 0;
    double sizePart = 0;
    if constexpr (MinFlexible) {
        minPart = std::max(origin, 0.0);
        total = minPart;
    }
    if constexpr (SizeFlexible) {
        sizePart = std::max(length, 0.0);
        total = MinFlexible ? total + sizePart : sizePart;
    }
    if constexpr (MaxFlexible) {
        const double maxPart = std::max(oldLength - origin - length, 0.0);
        total = MinFlexible || SizeFlexible ? total + maxPart : maxPart;
    }
    constexpr int count = int(MinFlexible) + int(SizeFlexible) + int(MaxFlexible);
    const double minShare = MinFlexible ? (total > 0 ? delta * minPart / total : delta / count) : 0.0;
    const double sizeShare = SizeFlexible ? (total > 0 ? delta * sizePart / total : delta / count) : 0.0;
    origin += minShare;
    length = std::max(0.0, length + sizeShare);
}

// `flexible` holds the axis's bits (low margin, size, high margin) as the mask's lowest three.
[[gnu::always_inline]] inline void resizeAxis(double delta, unsigned flexible, double oldLength, double& origin,
                                              double& length) {
    if (delta == 0)
        return;
    switch (flexible) {
    case 1:
        return resizeAxisAs<true, false, false>(delta, oldLength, origin, length);
    case 2:
        return resizeAxisAs<false, true, false>(delta, oldLength, origin, length);
    case 3:
        return resizeAxisAs<true, true, false>(delta, oldLength, origin, length);
    case 4:
        return resizeAxisAs<false, false, true>(delta, oldLength, origin, length);
    case 5:
        return resizeAxisAs<true, false, true>(delta, oldLength, origin, length);
    case 6:
        return resizeAxisAs<false, true, true>(delta, oldLength, origin, length);
    case 7:
        return resizeAxisAs<true, true, true>(delta, oldLength, origin, length);
    default:
        return;
    }
}

// The face change under way: the view whose subviews are being told and the first controller on its responder
// chain, so a subview whose chain passes through its superview takes that controller without walking the chain.
struct FaceWalk {
    const View* view;
    ViewController* controller;
    SizeableViewController* sizeable;
};
const FaceWalk* s_faceWalk = nullptr; // main

// Contents waiting to be drawn by the host, with the rectangles to draw.
struct StaleContents {
    std::vector<std::pair<Layer*, Rect>> layers;
    std::vector<std::pair<View*, Rect>> views;

    void collect(Layer& layer) {
        if (!layer.contentsAreValid())
            layers.emplace_back(&layer, layer.dirtyRect().isNull() ? layer.bounds() : layer.dirtyRect());
        for (auto& sublayer : layer.sublayers())
            collect(*sublayer);
    }
    // A layer tree is collected from its top view: one whose superview has no layer, or the picture's own view.
    void collect(View& view, bool top) {
        if (view.layer() && (top || !view.superview()->layer()))
            collect(*view.layer());
        else if (!view.layer() && view.needsDisplay())
            views.emplace_back(&view, view.dirtyRect().isNull() ? view.bounds() : view.dirtyRect());
        for (auto& child : view.subviews())
            collect(*child, false);
    }
    void markAgain() {
        for (auto& [layer, rect] : layers)
            layer->setNeedsDisplayInRect(rect);
        for (auto& [view, rect] : views)
            view->setNeedsDisplayInRect(rect);
    }
};

} // namespace

std::shared_ptr<View> View::create(Rect frame) {
    auto view = std::make_shared<View>(frame);
    view->m_isPlainView = true;
    return view;
}

std::shared_ptr<View> View::initWith(Rect frame) {
    auto view = create(frame);
    view->setWantsLayer(true);
    return view;
}

View::View(Rect frame) : m_frame(frame), m_bounds(0, 0, frame.size.width, frame.size.height) {
    TARVEL_UI_ASSERT_MAIN();
}

View::~View() {
    if (m_layer && m_layer->delegate() == this)
        m_layer->setDelegate(nullptr);
    for (auto& child : m_subviews)
        child->m_parent = nullptr;
}

[[gnu::always_inline]] inline void View::assignFrame(const Rect& frame) {
    TARVEL_UI_ASSERT_MAIN();
    const Size oldSize = m_frame.size;
    m_frame = frame;
    if (frame.size != oldSize) {
        m_bounds.size = frame.size;
        m_needsLayout = true;
        if (m_autoresizesSubviews && !m_subviews.empty()) {
            if (m_isPlainView)
                View::resizeSubviewsWithOldSize(oldSize);
            else
                resizeSubviewsWithOldSize(oldSize);
        }
    }
    if (m_layer)
        syncLayerGeometry();
    noteChange();
}

void View::setFrame(Rect frame) {
    assignFrame(frame);
}

void View::setFrameOrigin(Point origin) {
    setFrame(Rect(origin, m_frame.size));
}

void View::setFrameSize(Size size) {
    setFrame(Rect(m_frame.origin, size));
}

void View::setBounds(Rect bounds) {
    TARVEL_UI_ASSERT_MAIN();
    m_bounds = bounds;
    if (m_layer)
        syncLayerGeometry();
    noteChange();
}

void View::setBoundsOrigin(Point origin) {
    setBounds(Rect(origin, m_bounds.size));
}

void View::setBoundsSize(Size size) {
    setBounds(Rect(m_bounds.origin, size));
}

std::shared_ptr<View> View::superview() const {
    return m_parent ? std::static_pointer_cast<View>(m_parent->shared_from_this()) : nullptr;
}

std::shared_ptr<ViewController> View::viewController() const {
    return m_extras ? m_extras->viewController.lock() : nullptr;
}

View::Extras& View::extras() {
    if (!m_extras)
        m_extras = std::make_unique<Extras>();
    return *m_extras;
}

Rect View::dirtyRect() const {
    return m_extras ? m_extras->dirtyRect : Rect::null();
}

std::shared_ptr<View> View::nextKeyView() const {
    return m_extras ? m_extras->nextKeyView.lock() : nullptr;
}

std::shared_ptr<View> View::previousKeyView() const {
    return m_extras ? m_extras->previousKeyView.lock() : nullptr;
}

const std::vector<std::shared_ptr<TrackingArea>>& View::trackingAreas() const {
    static const std::vector<std::shared_ptr<TrackingArea>> kNone;
    return m_extras ? m_extras->trackingAreas : kNone;
}

const std::string& View::cursorName() const {
    static const std::string kNone;
    return m_extras ? m_extras->cursorName : kNone;
}

void View::setCursorName(std::string name) {
    TARVEL_UI_ASSERT_MAIN();
    extras().cursorName = std::move(name);
}

const std::string& View::toolTip() const {
    static const std::string kNone;
    return m_extras ? m_extras->toolTip : kNone;
}

void View::setToolTip(std::string toolTip) {
    TARVEL_UI_ASSERT_MAIN();
    extras().toolTip = std::move(toolTip);
    noteAccessibilityChange(); // the name a view without one of its own publishes
}

std::string View::accessibilityName() const {
    if (m_extras && !m_extras->accessibilityName.empty())
        return m_extras->accessibilityName;
    return toolTip();
}

void View::setAccessibilityName(std::string name) {
    TARVEL_UI_ASSERT_MAIN();
    extras().accessibilityName = std::move(name);
    noteAccessibilityChange();
}

std::string View::accessibilityDescription() const {
    return m_extras ? m_extras->accessibilityDescription : std::string();
}

void View::setAccessibilityDescription(std::string description) {
    TARVEL_UI_ASSERT_MAIN();
    extras().accessibilityDescription = std::move(description);
    noteAccessibilityChange();
}

namespace {
std::uint64_t accessibilityRead = 1; // the current read's number; stamps of 0 were never changed
} // namespace

// Every superview of a stamped view carries the stamp too (a view that moves stamps its new superview), so the walk
// stops at the first one stamped.
void View::noteAccessibilityChange() {
    for (View* view = this; view && view->m_accessibilityChange != accessibilityRead; view = view->m_parent)
        view->m_accessibilityChange = accessibilityRead;
}

std::uint64_t View::beginAccessibilityRead() {
    return ++accessibilityRead;
}

void View::setAccessibilityRole(AccessibilityRole role) {
    m_accessibilityRole = role;
    noteAccessibilityChange();
}

std::shared_ptr<View> View::accessibilityLabelView() const {
    return m_extras ? m_extras->accessibilityLabelView.lock() : nullptr;
}

void View::setAccessibilityLabelView(const std::shared_ptr<View>& label) {
    TARVEL_UI_ASSERT_MAIN();
    extras().accessibilityLabelView = label;
    noteAccessibilityChange();
}

void View::addSubview(std::shared_ptr<View> view) {
    TARVEL_UI_ASSERT_MAIN();
    if (!view || view.get() == this)
        return;
    if (view->superview().get() == this) {
        const auto at = std::find(m_subviews.begin(), m_subviews.end(), view) - m_subviews.begin();
        moveSubview(static_cast<std::size_t>(at), m_subviews.size() - 1);
        return;
    }
    insertSubview(std::move(view), m_subviews.size());
}

void View::addSubview(std::shared_ptr<View> view, Ordering place, const View* relativeTo) {
    TARVEL_UI_ASSERT_MAIN();
    if (!view || view.get() == this)
        return;
    const bool isChild = view->superview().get() == this;
    std::vector<const View*> others; // the list without the view, which is where the index counts
    for (auto& child : m_subviews)
        if (child != view)
            others.push_back(child.get());
    const auto ref = std::find(others.begin(), others.end(), relativeTo);
    std::size_t index;
    if (relativeTo && relativeTo != view.get() && ref != others.end())
        index = static_cast<std::size_t>(ref - others.begin()) + (place == Ordering::above ? 1 : 0);
    else
        index = place == Ordering::above ? others.size() : 0;
    if (isChild) {
        const auto at = std::find(m_subviews.begin(), m_subviews.end(), view) - m_subviews.begin();
        moveSubview(static_cast<std::size_t>(at), index);
        return;
    }
    insertSubview(std::move(view), index);
}

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) {
    auto newWindow = m_window.lock();
    const bool windowChanges = view->m_window.lock() != newWindow;
    if (windowChanges)
        view->willMoveToWindowInSubtree(newWindow.get());
    view->viewWillMoveToSuperview(this);
    view->detachFromSuperview();
    index = std::min(index, m_subviews.size());
    view->m_parent = this;
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
    ++m_subviewsGeneration;
    noteAccessibilityChange(); // a view's facts may follow its subviews (a row's disclosure button)
    if (windowChanges)
        view->setWindowInSubtree(newWindow);
    view->linkLayerIntoSuperview();
    view->viewDidMoveToSuperview();
    didAddSubview(*view);
    noteChange();
}

void View::moveSubview(std::size_t from, std::size_t to) {
    auto view = m_subviews[from];
    m_subviews.erase(m_subviews.begin() + static_cast<std::ptrdiff_t>(from));
    to = std::min(to, m_subviews.size());
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(to), view);
    ++m_subviewsGeneration;
    // The other layers already follow their views' order: relinking the moved one alone keeps it, in linear time
    // (a table sends each of its rows to the back in turn while it updates).
    view->linkLayerIntoSuperview();
    noteChange();
}

void View::detachFromSuperview() {
    auto parent = superview();
    if (!parent)
        return;
    parent->willRemoveSubview(*this);
    auto& list = parent->m_subviews;
    const auto at = std::find_if(list.begin(), list.end(), [this](auto& v) { return v.get() == this; });
    if (at != list.end()) {
        TreeWalk::retire(*at);
        list.erase(at);
        ++parent->m_subviewsGeneration;
        parent->noteAccessibilityChange();
    }
    m_parent = nullptr;
    if (m_layer && parent->m_layer && m_layer->superlayer() == parent->m_layer)
        m_layer->removeFromSuperlayer();
    parent->noteChange();
}

void View::removeFromSuperview() {
    TARVEL_UI_ASSERT_MAIN();
    if (!superview())
        return;
    auto self = sharedSelf(); // the superview may hold the last reference
    const bool inWindow = !m_window.expired();
    if (inWindow)
        willMoveToWindowInSubtree(nullptr);
    viewWillMoveToSuperview(nullptr);
    detachFromSuperview();
    if (inWindow)
        setWindowInSubtree(nullptr);
    viewDidMoveToSuperview();
}

void View::setSubviews(std::vector<std::shared_ptr<View>> subviews) {
    TARVEL_UI_ASSERT_MAIN();
    std::vector<std::shared_ptr<View>> wanted;
    for (auto& view : subviews)
        if (view && view.get() != this && std::find(wanted.begin(), wanted.end(), view) == wanted.end())
            wanted.push_back(std::move(view));
    const auto current = m_subviews;
    for (auto& old : current)
        if (std::find(wanted.begin(), wanted.end(), old) == wanted.end())
            old->removeFromSuperview();
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (wanted[i]->superview().get() != this)
            insertSubview(wanted[i], i);
    if (m_subviews != wanted) {
        m_subviews = std::move(wanted);
        ++m_subviewsGeneration;
        noteAccessibilityChange();
        orderSublayersLikeSubviews();
        noteChange();
    }
}

bool View::isDescendantOf(const View& view) const {
    for (const View* node = this; node; node = node->m_parent)
        if (node == &view)
            return true;
    return false;
}

void View::willMoveToWindowInSubtree(Window* window) {
    viewWillMoveToWindow(window);
    if (auto controller = viewController()) {
        if (window)
            controller->viewWillAppear();
        else
            controller->viewWillDisappear();
    }
    TreeWalk::children(m_subviews, m_subviewsGeneration, false, [window](View& child) {
        child.willMoveToWindowInSubtree(window);
        return false;
    });
}

void View::setWindowInSubtree(const std::shared_ptr<Window>& window) {
    auto old = m_window.lock();
    if (old && old != window) {
        // The first responder does not stay behind in a window it left.
        auto* focused = dynamic_cast<View*>(old->firstResponder().get());
        if (focused && focused->isDescendantOf(*this))
            old->m_firstResponder = old;
    }
    m_window = window;
    TreeWalk::children(m_subviews, m_subviewsGeneration, false, [&window](View& child) {
        child.setWindowInSubtree(window);
        return false;
    });
    viewDidMoveToWindow();
    if (auto controller = viewController()) {
        if (window)
            controller->viewDidAppear();
        else
            controller->viewDidDisappear();
    }
    if (window)
        viewDidChangeBackingProperties();
}

void View::setHidden(bool hidden) {
    TARVEL_UI_ASSERT_MAIN();
    m_hidden = hidden;
    if (m_layer)
        m_layer->setHidden(hidden);
    noteAccessibilityChange();
    noteChange();
}

bool View::isHiddenOrHasHiddenAncestor() const {
    for (const View* node = this; node; node = node->m_parent)
        if (node->m_hidden)
            return true;
    return false;
}

void View::setAlphaValue(double alpha) {
    TARVEL_UI_ASSERT_MAIN();
    if ((m_alphaValue > 0) != (alpha > 0))
        noteAccessibilityChange(); // shown or hidden to a screen reader
    m_alphaValue = alpha;
    if (m_layer)
        m_layer->setOpacity(static_cast<float>(alpha));
    noteChange();
}

std::shared_ptr<AnimatableView> View::backingView() {
    if (usesViewAsBackingView())
        return sharedSelf();
    if (!m_layer)
        setWantsLayer(true);
    return m_layer;
}

AnimatableView* View::backingObject() {
    if (usesViewAsBackingView())
        return this;
    if (!m_layer)
        setWantsLayer(true);
    return m_layer.get();
}

Point View::center() const {
    const Rect f = m_layer ? m_layer->frame() : m_frame;
    return {f.midX(), f.midY()};
}

void View::setCenter(Point center) {
    setFrameOrigin({center.x - m_frame.size.width / 2, center.y - m_frame.size.height / 2});
}

double View::alpha() const {
    return m_layer ? m_layer->opacity() : m_alphaValue;
}

void View::setAlpha(double alpha) {
    if (m_layer)
        m_layer->setAlpha(alpha);
    setAlphaValue(alpha);
}

Transform3D View::transform3D() const {
    return m_layer ? m_layer->transform() : Transform3D::identity();
}

void View::setTransform3D(const Transform3D& transform) {
    if (m_layer)
        m_layer->setTransform(transform);
}

Transform3D View::sublayerTransform3D() const {
    return m_layer ? m_layer->sublayerTransform() : Transform3D::identity();
}

void View::setSublayerTransform3D(const Transform3D& transform) {
    if (m_layer)
        m_layer->setSublayerTransform(transform);
}

double View::screenScale() const {
    if (auto window = m_window.lock())
        return window->backingScaleFactor();
    return m_layer ? m_layer->contentsScale() : 1.0;
}

void View::setBackground(const std::any& background) {
    if (const auto* color = std::any_cast<Color>(&background))
        setBackgroundColor(*color);
    else if (const auto* optional = std::any_cast<std::optional<Color>>(&background))
        setBackgroundColor(*optional);
    else
        setBackgroundColor(std::nullopt);
}

std::optional<Color> View::backgroundColor() const {
    return m_layer ? m_layer->backgroundColor() : std::nullopt;
}

void View::setBackgroundColor(std::optional<Color> color) {
    if (m_layer)
        m_layer->setBackgroundColor(std::move(color));
}

void View::moveToBack() {
    TARVEL_UI_ASSERT_MAIN();
    if (!m_parent)
        return;
    const auto& list = m_parent->m_subviews;
    const auto at = std::find_if(list.begin(), list.end(), [this](auto& v) { return v.get() == this; });
    if (at != list.begin())
        m_parent->moveSubview(static_cast<std::size_t>(at - list.begin()), 0);
}

std::optional<Bitmap> View::snapshotImageWithScale(double /*scale*/) {
    TARVEL_UI_ASSERT_MAIN();
    // The platform picks the resolution for the view, not the caller: its screen's.
    const double scale = screenScale();
    const int width = static_cast<int>(std::ceil(m_bounds.size.width * scale));
    const int height = static_cast<int>(std::ceil(m_bounds.size.height * scale));
    if (width <= 0 || height <= 0)
        return std::nullopt;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    // The painter draws every content afresh and marks it drawn: what still waits for the host's next frame is
    // marked again, or the host would go on showing the copy it cached before the change.
    StaleContents stale;
    stale.collect(*this, true);
    cairo_t* cairo = cairo_create(surface);
    {
        GraphicsContext context(cairo);
        context.scale(scale, scale);
        // The bounds' origin at the picture's top left: the view is painted as its superview would place it.
        context.translate(-m_frame.origin.x, -m_frame.origin.y);
        TreePainter::paintView(context, *this);
    }
    cairo_destroy(cairo);
    stale.markAgain();
    Bitmap bitmap = bitmapOfSurface(surface);
    cairo_surface_destroy(surface);
    return bitmap;
}

View::ContentMode View::contentMode() const {
    if (!m_layer)
        return ContentMode::scaleToFill;
    switch (m_layer->contentsGravity()) {
    case ContentsGravity::center:
        return ContentMode::center;
    case ContentsGravity::top:
        return ContentMode::top;
    case ContentsGravity::bottom:
        return ContentMode::bottom;
    case ContentsGravity::left:
        return ContentMode::left;
    case ContentsGravity::right:
        return ContentMode::right;
    case ContentsGravity::topLeft:
        return ContentMode::topLeft;
    case ContentsGravity::topRight:
        return ContentMode::topRight;
    case ContentsGravity::bottomLeft:
        return ContentMode::bottomLeft;
    case ContentsGravity::bottomRight:
        return ContentMode::bottomRight;
    case ContentsGravity::resize:
        return m_layer->needsDisplayOnBoundsChange() ? ContentMode::redraw : ContentMode::scaleToFill;
    case ContentsGravity::resizeAspect:
        return ContentMode::scaleAspectFit;
    case ContentsGravity::resizeAspectFill:
        return ContentMode::scaleAspectFill;
    }
    return ContentMode::scaleToFill;
}

[[gnu::always_inline]] inline void View::tellOfFaceChange(ViewController* controller,
                                                          SizeableViewController* sizeable) {
    if (controller) {
        controller->faceDidChange();
        if (sizeable) [[unlikely]] {
            if (auto bar = sizeable->navigationBarController())
                bar->faceDidChange();
            if (auto bar = sizeable->toolbarController())
                bar->faceDidChange();
        }
    }
    faceDidChange();
}

[[gnu::always_inline]] inline void View::tellSubtreeOfFaceChange(ViewController* controller,
                                                                 SizeableViewController* sizeable) {
    tellOfFaceChange(controller, sizeable);
    if (!m_subviews.empty())
        postFaceDidChangeToSubviews(controller, sizeable);
}

void View::postFaceDidChange() {
    TARVEL_UI_ASSERT_MAIN();
    const FaceWalk* outer = s_faceWalk;
    // The chain of a subview passes through its superview, unless it is a controller's own view or was given a
    // next responder: most views take the superview's controller as it is, and most are leaves.
    if (outer && takesFaceControllerOf(outer->view)) [[likely]] {
        tellSubtreeOfFaceChange(outer->controller, outer->sizeable);
        return;
    }
    std::shared_ptr<ViewController> found = firstControllerOnChain(outer); // held while the subtree is walked
    ViewController* controller = found.get();
    SizeableViewController* sizeable = found ? dynamic_cast<SizeableViewController*>(controller) : nullptr;
    if (!found && outer && outer->view == m_parent && !hasExplicitNextResponder()) {
        controller = outer->controller;
        sizeable = outer->sizeable;
    }
    tellSubtreeOfFaceChange(controller, sizeable);
}

void View::postFaceDidChangeToSubviews(ViewController* controller, SizeableViewController* sizeable) {
    const FaceWalk* outer = s_faceWalk;
    FaceWalk walk{this, controller, sizeable};
    s_faceWalk = &walk;
    TreeWalk::children(m_subviews, m_subviewsGeneration, false, [this, controller, sizeable](View& child) {
        // What postFaceDidChange would do for a subview that takes this view's controller, without a call per view
        // of a large tree; the main thread was checked where the walk began.
        if (!child.m_extendsPostFaceDidChange && child.takesFaceControllerOf(this)) [[likely]]
            child.tellSubtreeOfFaceChange(controller, sizeable);
        else
            child.postFaceDidChange();
        return false;
    });
    s_faceWalk = outer;
}

std::shared_ptr<ViewController> View::firstControllerOnChain(const void* outerWalk) const {
    const auto* outer = static_cast<const FaceWalk*>(outerWalk);
    if (outer && outer->view == m_parent && !hasExplicitNextResponder())
        return viewController(); // none: the superview's, which the caller has
    for (auto next = nextResponder(); next; next = next->nextResponder())
        if (auto controller = std::dynamic_pointer_cast<ViewController>(next))
            return controller;
    return nullptr;
}

void View::setLayer(std::shared_ptr<Layer> layer) {
    TARVEL_UI_ASSERT_MAIN();
    if (layer == m_layer)
        return;
    if (m_layer) {
        if (m_layer->delegate() == this)
            m_layer->setDelegate(nullptr);
        m_layer->removeFromSuperlayer();
        for (auto& child : m_subviews)
            if (child->m_layer && child->m_layer->superlayer() == m_layer)
                child->m_layer->removeFromSuperlayer();
    }
    m_layer = std::move(layer);
    m_wantsLayer = m_layer != nullptr;
    if (!m_layer)
        return;
    m_layer->setDelegate(this);
    m_layer->setAnchorPoint({0, 0});
    m_layer->setOpacity(static_cast<float>(m_alphaValue));
    m_layer->setHidden(m_hidden);
    syncLayerGeometry();
    linkLayerIntoSuperview();
    for (auto& child : m_subviews)
        child->linkLayerIntoSuperview();
}

void View::setWantsLayer(bool wants) {
    TARVEL_UI_ASSERT_MAIN();
    if (wants && !m_layer)
        setLayer(makeBackingLayer());
    m_wantsLayer = wants;
}

std::shared_ptr<Layer> View::makeBackingLayer() {
    return Layer::create();
}

void View::syncLayerGeometry() {
    m_layer->setBounds(Rect(m_bounds.origin, m_frame.size));
    const Point anchor = m_layer->anchorPoint();
    m_layer->setPosition(
        {m_frame.origin.x + anchor.x * m_frame.size.width, m_frame.origin.y + anchor.y * m_frame.size.height});
}

void View::linkLayerIntoSuperview() {
    auto parent = superview();
    if (!m_layer || !parent || !parent->m_layer)
        return;
    // Just above the layer of the nearest subview behind this one, else just below the nearest in front.
    const auto& list = parent->m_subviews;
    const auto at = static_cast<std::size_t>(
        std::find_if(list.begin(), list.end(), [this](auto& v) { return v.get() == this; }) - list.begin());
    for (std::size_t j = at; j-- > 0;)
        if (list[j]->m_layer && list[j]->m_layer->superlayer() == parent->m_layer) {
            parent->m_layer->insertSublayerAbove(m_layer, list[j]->m_layer.get());
            return;
        }
    for (std::size_t j = at + 1; j < list.size(); ++j)
        if (list[j]->m_layer && list[j]->m_layer->superlayer() == parent->m_layer) {
            parent->m_layer->insertSublayerBelow(m_layer, list[j]->m_layer.get());
            return;
        }
    parent->m_layer->addSublayer(m_layer);
}

void View::orderSublayersLikeSubviews() {
    if (!m_layer)
        return;
    for (auto& child : m_subviews)
        child->linkLayerIntoSuperview();
}

void View::resizeSubviewsWithOldSize(Size oldSize) {
    TreeWalk::children(m_subviews, m_subviewsGeneration, false, [oldSize](View& child) {
        if (child.m_isPlainView)
            child.View::resizeWithOldSuperviewSize(oldSize);
        else
            child.resizeWithOldSuperviewSize(oldSize);
        return false;
    });
}

void View::resizeWithOldSuperviewSize(Size oldSize) {
    const unsigned mask = m_autoresizingMask;
    const View* parent = m_parent;
    if (mask == Autoresizing::notSizable || !parent)
        return;
    const Size now = parent->m_bounds.size;
    Rect frame = m_frame;
    static_assert(Autoresizing::minXMargin == 1 && Autoresizing::widthSizable == 2 && Autoresizing::maxXMargin == 4 &&
                  Autoresizing::minYMargin == 8 && Autoresizing::heightSizable == 16 && Autoresizing::maxYMargin == 32);
    resizeAxis(now.width - oldSize.width, mask & 7U, oldSize.width, frame.origin.x, frame.size.width);
    resizeAxis(now.height - oldSize.height, (mask >> 3) & 7U, oldSize.height, frame.origin.y, frame.size.height);
    if (frame == m_frame)
        return;
    if (m_isPlainView)
        assignFrame(frame);
    else
        setFrame(frame);
}

void View::setNeedsLayout(bool needsLayout) {
    TARVEL_UI_ASSERT_MAIN();
    m_needsLayout = needsLayout;
    if (needsLayout)
        noteChange();
}

void View::layoutSubtreeIfNeeded() {
    TARVEL_UI_ASSERT_MAIN();
    auto self = sharedSelf();
    struct Pass {
        static void layOut(View& view) {
            if (view.m_needsLayout) {
                view.m_needsLayout = false; // cleared first, so a layout may ask again
                if (!view.m_isPlainView)    // whose layout does nothing
                    view.layout();
            }
        }
        // Most views of a tree are leaves: each is laid out inside its superview's loop, without a call of its own.
        static void walkSubviews(View& view) {
            TreeWalk::children(view.m_subviews, view.m_subviewsGeneration, false, [](View& child) {
                layOut(child);
                if (!child.m_subviews.empty()) // read after the layout, which may have added them
                    walkSubviews(child);
                return false;
            });
        }
    };
    Pass::layOut(*this);
    if (!m_subviews.empty())
        Pass::walkSubviews(*this);
}

void View::setNeedsDisplay(bool needsDisplay) {
    if (needsDisplay) {
        setNeedsDisplayInRect(m_bounds);
        return;
    }
    TARVEL_UI_ASSERT_MAIN();
    m_needsDisplay = false;
    if (m_extras)
        m_extras->dirtyRect = Rect::null();
}

void View::setNeedsDisplayInRect(Rect rect) {
    TARVEL_UI_ASSERT_MAIN();
    m_needsDisplay = true;
    extras().dirtyRect = extras().dirtyRect.unionWith(rect);
    if (m_layer)
        m_layer->setNeedsDisplayInRect(rect);
    noteAccessibilityChange(); // what a view draws is what it publishes, mostly
    noteChange();
}

std::shared_ptr<View> View::hitTest(Point point) {
    TARVEL_UI_ASSERT_MAIN();
    if (m_hidden || !m_frame.contains(point))
        return nullptr;
    const Point local = fromSuperview(m_frame, m_bounds, point);
    std::shared_ptr<View> hit;
    TreeWalk::children(m_subviews, m_subviewsGeneration, true, [&](View& child) {
        hit = child.hitTest(local);
        return hit != nullptr;
    });
    return hit ? hit : sharedSelf();
}

Point View::toBase(Point point) const {
    const View* view = this;
    for (;;) {
        const Point up = toSuperview(view->m_frame, view->m_bounds, point);
        const View* parent = view->m_parent;
        if (!parent) {
            // The top view stands in the window's y-up space, its frame where it is in that space.
            const Rect& f = view->m_frame;
            return {up.x, 2 * f.origin.y + f.size.height - up.y};
        }
        point = up;
        view = parent;
    }
}

Point View::fromBase(Point point) const {
    std::vector<const View*> chain; // this view up to the top
    for (const View* view = this; view; view = view->m_parent)
        chain.push_back(view);
    const Rect& top = chain.back()->m_frame;
    point = {point.x, 2 * top.origin.y + top.size.height - point.y};
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        point = fromSuperview((*it)->m_frame, (*it)->m_bounds, point);
    return point;
}

Point View::convertPointFromView(Point point, const View* view) const {
    if (view == this)
        return point;
    return fromBase(view ? view->toBase(point) : point);
}

Point View::convertPointToView(Point point, const View* view) const {
    if (view == this)
        return point;
    const Point base = toBase(point);
    return view ? view->fromBase(base) : base;
}

Rect View::convertRectFromView(Rect rect, const View* view) const {
    if (rect.isNull())
        return rect;
    const Point a = convertPointFromView({rect.minX(), rect.minY()}, view);
    const Point b = convertPointFromView({rect.maxX(), rect.maxY()}, view);
    return Rect(a, Size{b.x - a.x, b.y - a.y}).standardized();
}

Rect View::convertRectToView(Rect rect, const View* view) const {
    if (rect.isNull())
        return rect;
    const Point a = convertPointToView({rect.minX(), rect.minY()}, view);
    const Point b = convertPointToView({rect.maxX(), rect.maxY()}, view);
    return Rect(a, Size{b.x - a.x, b.y - a.y}).standardized();
}

bool View::canBecomeKeyView() const {
    return acceptsFirstResponder() && !isHiddenOrHasHiddenAncestor();
}

void View::setNextKeyView(const std::shared_ptr<View>& view) {
    TARVEL_UI_ASSERT_MAIN();
    if (auto old = nextKeyView(); old && old->previousKeyView().get() == this)
        old->extras().previousKeyView.reset();
    extras().nextKeyView = view;
    if (view)
        view->extras().previousKeyView = sharedSelf();
}

namespace {

std::shared_ptr<View> firstKeyViewBelow(const View& view, bool clickableOnly) {
    if (view.canBecomeKeyView() && (!clickableOnly || view.takesFocusOnClick()))
        return std::static_pointer_cast<View>(std::const_pointer_cast<Responder>(view.shared_from_this()));
    for (const auto& subview : view.subviews()) {
        if (auto found = firstKeyViewBelow(*subview, clickableOnly))
            return found;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<View> View::firstKeyView() const {
    if (auto found = firstKeyViewBelow(*this, true))
        return found;
    return firstKeyViewBelow(*this, false);
}

bool View::isEmphasized() const {
    const auto window = m_window.lock();
    if (!window || !window->isKeyWindow())
        return false;
    const auto responder = window->emphasizedResponder();
    if (const auto* view = dynamic_cast<const View*>(responder.get()))
        return isDescendantOf(*view);
    if (auto* controller = dynamic_cast<ViewController*>(responder.get()))
        return controller->isViewLoaded() && isDescendantOf(*controller->view());
    return false;
}

std::shared_ptr<View> View::nextValidKeyView() const {
    std::vector<const View*> seen{this};
    for (auto view = nextKeyView(); view; view = view->nextKeyView()) {
        if (std::find(seen.begin(), seen.end(), view.get()) != seen.end())
            return nullptr;
        if (view->canBecomeKeyView())
            return view;
        seen.push_back(view.get());
    }
    return nullptr;
}

std::shared_ptr<View> View::previousValidKeyView() const {
    std::vector<const View*> seen{this};
    for (auto view = previousKeyView(); view; view = view->previousKeyView()) {
        if (std::find(seen.begin(), seen.end(), view.get()) != seen.end())
            return nullptr;
        if (view->canBecomeKeyView())
            return view;
        seen.push_back(view.get());
    }
    return nullptr;
}

void View::addTrackingArea(std::shared_ptr<TrackingArea> area) {
    TARVEL_UI_ASSERT_MAIN();
    if (area)
        extras().trackingAreas.push_back(std::move(area));
}

void View::removeTrackingArea(const TrackingArea* area) {
    TARVEL_UI_ASSERT_MAIN();
    if (m_extras)
        std::erase_if(m_extras->trackingAreas, [area](auto& a) { return a.get() == area; });
}

std::shared_ptr<Responder> View::naturalNextResponder() const {
    if (auto controller = viewController())
        return controller;
    if (auto parent = superview())
        return parent;
    return m_window.lock(); // the window's top view
}

void View::noteWindowChange() {
    if (auto window = m_window.lock())
        Transaction::noteChange(window);
}

} // namespace tarvel::ui
