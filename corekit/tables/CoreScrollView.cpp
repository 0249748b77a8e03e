#include "corekit/tables/CoreScrollView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "corekit/base/ColorUtilities.h"
#include "corekit/base/ResponderChain.h"
#include "corekit/tables/CoreScrollLayer.h"
#include "corekit/tables/CoreScroller.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollerStyle.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit::tables {
namespace {

CoreScrollView::NavigationLookup& navigationLookup() {
    static CoreScrollView::NavigationLookup lookup; // main
    return lookup;
}

// Scroller and bar updates only move things: no action of the frame they run in may animate.
using ui::QuietTransaction;

} // namespace

std::optional<CoreScrollViewIndicatorStyle> indicatorStyleFromRawValue(int raw) {
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<CoreScrollViewIndicatorStyle>(raw);
}

void CoreScrollView::setNavigationLookup(NavigationLookup lookup) {
    navigationLookup() = std::move(lookup);
}

CoreScrollView::CoreScrollView(ui::Rect frame) : CoreKitView(frame) {
    auto layer = CoreScrollLayer::create();
    layer->setOpaque(false);
    layer->setContentsGravity(ui::ContentsGravity::resize);
    setLayer(std::move(layer));
    m_contentView = std::make_shared<ContentView>(ui::Rect(0, 0, frame.width(), 1));
    m_contentView->layer()->setMasksToBounds(false);
}

void CoreScrollView::finishInit() {
    addDirectSubview(m_contentView);
    setHasVerticalScroller(true);
    // The token goes with the view, so the handler never outlives it.
    m_scrollerStyleObservation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(ui::kPreferredScrollerStyleDidChange), [this](const platform::Notification&) {
            if (m_verticalScroller)
                setHasVerticalScroller(true);
        });
}

CoreScrollView::~CoreScrollView() {
    if (m_verticalScroller)
        m_verticalScroller->detachFromScrollView();
}

std::shared_ptr<CoreScrollView> CoreScrollView::sharedScrollView() {
    return std::static_pointer_cast<CoreScrollView>(shared_from_this());
}

std::weak_ptr<CoreScrollView> CoreScrollView::weakScrollView() {
    return std::static_pointer_cast<CoreScrollView>(weak_from_this().lock());
}

const std::shared_ptr<anim::Animator::Scroll>& CoreScrollView::scrollAnimator() {
    if (!m_scrollAnimator)
        m_scrollAnimator = anim::Animator::Scroll::create(std::weak_ptr<anim::Animator::Scroll::Owner>(
            std::shared_ptr<anim::Animator::Scroll::Owner>(sharedScrollView())));
    return m_scrollAnimator;
}

void CoreScrollView::addDirectSubview(std::shared_ptr<ui::View> view) {
    CoreKitView::addSubview(std::move(view));
}

void CoreScrollView::addSubview(std::shared_ptr<ui::View> view) {
    m_contentView->addSubview(std::move(view));
}

void CoreScrollView::addSubview(std::shared_ptr<ui::View> view, Ordering place, const ui::View* relativeTo) {
    m_contentView->addSubview(std::move(view), place, relativeTo);
}

// Geometry.

ui::Rect CoreScrollView::contentRect() const {
    const ui::EdgeInsets& i = m_adjustedContentInset;
    const ui::Rect b = bounds();
    const double w = m_contentSize.width > 0 ? m_contentSize.width : b.width() - i.left - i.right;
    const double h = m_contentSize.height > 0 ? m_contentSize.height : b.height() - i.top - i.bottom;
    return ui::Rect(-i.left, -i.top, w + i.left + i.right, h + i.top + i.bottom);
}

ui::Rect CoreScrollView::scrollRange() const {
    ui::Rect range = contentRect();
    range.size.height = std::max(range.size.height, bounds().height());
    return range;
}

ui::Rect CoreScrollView::constrainBoundsRect(ui::Rect rect) const {
    const ui::Rect range = scrollRange();
    double y = rect.minY();
    if (rect.minY() < range.minY())
        y = range.minY();
    else if (range.maxY() < rect.maxY())
        y = range.maxY() - bounds().height();
    return ui::Rect(rect.minX(), y, rect.width(), rect.height());
}

void CoreScrollView::setContentOffsetY(double y) {
    const double s = screenScale();
    const double y0 = std::round(y * s) / s;
    if (y0 == m_undampedY)
        return;
    m_undampedY = y0;
    double p = y0;
    const ui::Rect range = scrollRange();
    const double h = bounds().height();
    const double frameHeight = frame().height();
    double o = m_undampedY - range.minY();
    if (o < 0) {
        if (h != 0)
            o = -(kRubberBandFactor * std::abs(o) * h) / (kRubberBandFactor * std::abs(o) + h);
        p = std::round((range.minY() + o) * s) / s;
    }
    o = m_undampedY + frameHeight - range.maxY();
    if (o > 0) {
        if (h != 0)
            o = (kRubberBandFactor * std::abs(o) * h) / (kRubberBandFactor * std::abs(o) + h);
        p = std::round((range.maxY() - frameHeight + o) * s) / s;
    }
    ui::Rect b = bounds();
    b.origin.y = p;
    setBounds(b);
}

void CoreScrollView::scrollToY(double y, bool animated) {
    const ui::Rect b = bounds();
    scrollTo(ui::Rect(b.minX(), y, b.width(), b.height()), animated);
}

void CoreScrollView::scrollTo(ui::Rect rect, bool animated) {
    const ui::Rect b = bounds();
    const double y = constrainBoundsRect(ui::Rect(0, rect.minY(), b.width(), b.height())).minY();
    if (animated) {
        animateScroll(y, false);
        return;
    }
    scrollAnimator()->cancel();
    setContentOffsetY(y);
}

void CoreScrollView::animateScroll(double toY, bool interactive) {
    const auto& animator = scrollAnimator();
    animator->start(interactive ? std::nullopt : std::optional<double>(toY));
    if (const auto& action = animator->action())
        action->decelerationRate = m_decelerationRate;
    auto weak = weakScrollView();
    animator->tickHandler = [weak](anim::Animator::Action<double>& action) {
        if (auto self = weak.lock())
            self->setContentOffsetY(action.position.current);
    };
}

// Bounds and frame.

void CoreScrollView::setBounds(ui::Rect bounds) {
    const ui::Rect old = this->bounds();
    boundsWillChange(bounds);
    if (old.size != bounds.size)
        boundsSizeWillChange(bounds.size);
    CoreKitView::setBounds(bounds);
    if (this->bounds().size != old.size)
        boundsSizeDidChange(old.size);
    boundsDidChange(old);
}

void CoreScrollView::boundsDidChange(ui::Rect oldBounds) {
    const bool knobKept =
        m_frameKeepsKnob && bounds().origin == oldBounds.origin && bounds().height() == oldBounds.height();
    if (m_verticalScroller && !knobKept)
        m_verticalScroller->flash();
    updateScroller();
    if (bounds().origin != oldBounds.origin)
        didScroll();
    relayoutBars();
}

void CoreScrollView::relayoutBars() {
    auto controller = corekit::viewController(*this);
    auto* sizeable = dynamic_cast<ui::SizeableViewController*>(controller.get());
    if (!sizeable)
        return;
    for (const std::shared_ptr<ui::ViewController>& barController :
         {sizeable->navigationBarController(), sizeable->toolbarController()}) {
        auto* bar = dynamic_cast<BarController*>(barController.get());
        if (!bar || !barController->isViewLoaded()) // no bar shown: nothing to lay out, and nothing to load
            continue;
        const ui::Rect f = barController->view()->frame();
        QuietTransaction quiet;
        bar->layoutBar(f.minX(), f.minY(), f.width());
    }
}

void CoreScrollView::setFrame(ui::Rect frame) {
    if (frame == this->frame())
        return;
    // A new width or place alone scrolls nothing and leaves the knob as it was, so the scroller does not show for
    // it: columns given back their widths as the strip moves would otherwise flash theirs and fade a second later.
    const bool outer = m_frameKeepsKnob;
    m_frameKeepsKnob = frame.height() == this->frame().height();
    applyFrame(frame, this->frame().size);
    m_frameKeepsKnob = outer;
}

void CoreScrollView::applyFrame(ui::Rect frame, ui::Size oldSize) {
    boundsSizeWillChange(frame.size);
    scrollAnimator()->cancel();
    CoreKitView::setFrame(frame);
    updateAdditionalInsets(true);
    setBounds(constrainBoundsRect(bounds()));
    m_contentSize.width = bounds().width();
    contentSizeDidChange();
    m_undampedY = bounds().minY();
    boundsSizeDidChange(oldSize);
}

void CoreScrollView::setContentSize(ui::Size size) {
    m_contentSize = size;
    contentSizeDidChange();
}

void CoreScrollView::contentSizeDidChange() {
    updateScroller();
    ui::Rect f = m_contentView->frame();
    f.size.height = m_contentSize.height;
    m_contentView->setFrame(f);
    relayoutBars();
}

// Insets and the scroller.

void CoreScrollView::setAdditionalAdjustedContentInset(ui::EdgeInsets inset) {
    m_additionalAdjustedContentInset = inset;
    const ui::EdgeInsets& c = m_contentInset;
    m_adjustedContentInset = {c.top + inset.top + m_spacingTop, c.left + inset.left, c.bottom + inset.bottom,
                              c.right + inset.right};
    updateScroller();
}

void CoreScrollView::setSpacingTop(double spacingTop) {
    const double old = m_spacingTop;
    m_spacingTop = spacingTop;
    if (spacingTop == old)
        return;
    applyFrame(frame(), frame().size);
    auto controller = corekit::viewController(*this);
    auto navigation = controller && navigationLookup() ? navigationLookup()(*controller) : nullptr;
    if (navigation) {
        navigation->setNeedsLayout(true);
        std::weak_ptr<Navigation> weak = navigation;
        platform::MainQueue::async([weak] {
            auto pending = weak.lock();
            if (!pending || !pending->needsLayout())
                return;
            pending->setNeedsLayout(false);
            pending->layout();
        });
    }
    updateAdditionalInsets(true);
}

void CoreScrollView::updateAdditionalInsets(bool force) {
    auto window = this->window();
    if (!window || !m_automaticallyAdjustsContentInsets)
        return;
    // What the window's title bar covers; the host's content area starts below it, so this is 0 but in odd trees.
    const auto& windowContent = window->contentView();
    const ui::Rect inWindow = convertRectToView(bounds(), nullptr);
    const ui::Rect layoutRect = windowContent->convertRectToView(windowContent->bounds(), nullptr);
    double top = std::max(0.0, inWindow.maxY() - layoutRect.maxY());
    const double y0 = bounds().minY();
    const double m0 = scrollRange().minY();
    auto controller = corekit::viewController(*this);
    if (auto* column = dynamic_cast<Column*>(controller.get())) {
        const auto& controllerView = controller->view();
        const ui::Rect b = convertRectToView(bounds(), controllerView.get());
        if (column->hasNavigationBar())
            top = std::max(top, kBarHeight - b.minY());
        ui::EdgeInsets additional = m_additionalAdjustedContentInset;
        additional.bottom =
            column->hasToolbar() ? std::max(0.0, b.maxY() - (controllerView->bounds().maxY() - kBarHeight)) : 0;
        setAdditionalAdjustedContentInset(additional);
    }
    if (!force && m_additionalAdjustedContentInset.top == top)
        return;
    ui::EdgeInsets additional = m_additionalAdjustedContentInset;
    additional.top = top;
    setAdditionalAdjustedContentInset(additional);
    scrollToY(y0 - m0 + scrollRange().minY(), false);
}

double CoreScrollView::usableWidth() const {
    double width = bounds().width();
    if (m_verticalScroller && m_verticalScroller->style() == ui::ScrollerStyle::legacy)
        width -= m_verticalScroller->frame().width();
    return width;
}

void CoreScrollView::setHasVerticalScroller(bool has) {
    const ui::Rect before = bounds();
    const double widthBefore = usableWidth();
    if (m_verticalScroller) {
        m_verticalScroller->detachFromScrollView();
        m_verticalScroller->removeFromSuperview();
        m_verticalScroller = nullptr;
    }
    if (has) {
        m_verticalScroller = CoreScroller::create(*this);
        addDirectSubview(m_verticalScroller);
    }
    if (bounds() != before || usableWidth() != widthBefore)
        boundsDidChange(before);
    updateScroller();
}

void CoreScrollView::updateScroller() {
    QuietTransaction quiet;
    const ui::Rect b = bounds();
    const double d = m_spacingTop - (b.minY() + m_adjustedContentInset.top);
    m_visibleSpacingTop = d > 0 ? d : 0;
    visibleSpacingTopDidChange();

    ui::Rect contentFrame = m_contentView->frame();
    contentFrame.size.width = b.width();
    m_contentView->setFrame(contentFrame);

    if (!m_verticalScroller)
        return;
    const ui::EdgeInsets& indicator = m_scrollIndicatorInsets;
    const ui::EdgeInsets& additional = m_additionalAdjustedContentInset;
    ui::Rect scrollerFrame = m_verticalScroller->frame();
    scrollerFrame.origin.y = m_visibleSpacingTop + b.minY() + indicator.top + additional.top;
    scrollerFrame.size.height =
        b.height() - indicator.top - indicator.bottom - additional.top - additional.bottom - m_visibleSpacingTop;
    m_verticalScroller->setFrame(scrollerFrame);

    const ui::EdgeInsets& adjusted = m_adjustedContentInset;
    const double r = adjusted.top + adjusted.bottom + m_contentSize.height - b.height();
    m_verticalScroller->setDoubleValue(r == 0 ? 0 : (adjusted.top + b.minY()) / r);
    m_verticalScroller->setKnobProportion(b.intersection(scrollRange()).height() /
                                          (m_contentSize.height + adjusted.top + adjusted.bottom));
}

void CoreScrollView::updateIndicatorStyle() {
    const auto style = brightness(face()->background.color) < 0.5 ? CoreScrollViewIndicatorStyle::white
                                                                  : CoreScrollViewIndicatorStyle::black;
    if (style == m_indicatorStyle)
        return;
    m_indicatorStyle = style;
    if (m_verticalScroller)
        m_verticalScroller->updateColors();
}

void CoreScrollView::faceDidChange() {
    CoreKitView::faceDidChange();
    updateIndicatorStyle();
}

void CoreScrollView::viewDidMoveToWindow() {
    CoreKitView::viewDidMoveToWindow();
    if (window())
        updateAdditionalInsets(false);
}

} // namespace tarvel::corekit::tables
