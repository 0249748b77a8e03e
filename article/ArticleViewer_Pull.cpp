/*
 * Turns the scroll view's movements into pulls past the top or bottom of the article and into page
 * changes. handleScroll measures the edges, moves the web view and the title by a damped share of
 * the overshoot and gives the indicator its drag; handlePullEnd then reads the distance left in
 * m_pullDiff and asks the delegate for the other article. That distance is negative for a pull at
 * the top and positive for one at the bottom. installPull has to run before the first scroll or
 * pull end, because both use m_pull unchecked.
 */
#include <cmath>
#include <memory>

#include "article/ArticleViewer.h"
#include "article/ArticleViewer_PullView.h"
#include "article/ArticleViewer_TitleView.h"
#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/Animator_View.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"
#include "store/Settings.h"

namespace tarvel {

namespace {

using Direction = ArticleViewer::PullView::Direction;

constexpr double kRubberBand = 0.55;
constexpr double kRetargetStiffness = 600;

// How far the page body follows a pull: less and less as the pull grows, never as far as the view is high.
double rubberBandOffset(double pull, double height) {
    // Without this a zero height would give 0 for any pull and 0/0 for a pull of 0.
    if (height == 0)
        return pull;
    // With a height of 800, a pull of 100 gives 55 * 800 / 855, about 51, and a pull of 800 gives
    // 440 * 800 / 1240, about 284.
    const double offset = kRubberBand * std::abs(pull) * height / (kRubberBand * std::abs(pull) + height);
    return pull < 0 ? -offset : offset;
}

// Stops every spring of the object where it stands.
void cancelSprings(const std::shared_ptr<ui::AnimatableView>& object) {
    using corekit::anim::cancelAnimationValue;
    corekit::anim::AnimatableViewAnimator spring(object);
    spring.setAlpha(cancelAnimationValue<double>());
    spring.setTransform3D(cancelAnimationValue<ui::Transform3D>());
    spring.setSublayerTransform3D(cancelAnimationValue<ui::Transform3D>());
    spring.setFrame(cancelAnimationValue<ui::Rect>());
}

// Readies the indicator for a new pull. Its springs are stopped before anything is set, or one
// left from the last pull would go on writing over the new values.
void prepare(ArticleViewer::PullView& pull, Direction direction, ui::Rect frame) {
    cancelSprings(std::static_pointer_cast<ui::Layer>(pull.shared_from_this()));
    pull.shapeLayer()->cancelDragSpring();
    pull.shapeLayer()->setDrag(0);
    pull.setDirection(direction);
    pull.setHidden(false);
    pull.setFrame(frame);
}

} // namespace

// With no stored value the pull is on; the stored flag is read only when there is one.
bool ArticleViewer::pullToNextPreviousEnabled() {
    return !Settings::hasValue(Settings::Key::articlePullToNextPrev) ||
           platform::UserDefaults::standard()->boolValue(Settings::rawValue(Settings::Key::articlePullToNextPrev));
}

void ArticleViewer::installPull() {
    m_pull = PullView::create();
    m_pull->setZPosition(1);
    m_pull->setHidden(true);
    scrollView()->layer()->addSublayer(m_pull);
}

// The window is missing while the view is in none, and the indicator until installPull has run.
void ArticleViewer::viewDidChangeBackingProperties() {
    ArticleViewerBase::viewDidChangeBackingProperties();
    if (auto shown = window(); shown && m_pull)
        m_pull->setContentsScale(shown->backingScaleFactor());
}

// Both distances are 0 at rest on an edge and negative past it. Without insets, 2000 of content
// seen from 1250 to 2050 gives a top of 1250 and a bottom of -50.
void ArticleViewer::measureScrollEdges(ui::Rect bounds, double contentHeight) {
    const ui::EdgeInsets inset = scrollView()->adjustedContentInset();
    m_scrollTop = bounds.minY() + inset.top;
    m_scrollBottom = contentHeight - bounds.maxY() + inset.bottom;
}

void ArticleViewer::handleScroll(ui::Rect bounds, double contentHeight) {
    const auto& scroller = *scrollView();
    measureScrollEdges(bounds, contentHeight);
    // The edges are fresh even in a transaction, but the stored bounds stay as they were, so the
    // next step is measured from the last scroll handled outside one.
    if (m_inTransaction)
        return;

    m_lastScrollBounds = m_scrollBounds;
    m_scrollBounds = bounds;
    const bool dragging = scroller.isTracking();
    const auto viewerDelegate = delegate();
    // Scrolling that belongs to a page change must not retarget its springs; only a finger gets
    // past this point.
    if (m_isAnimating && !dragging) {
        if (viewerDelegate)
            viewerDelegate->articleViewerDidScroll(*this);
        return;
    }
    if (!m_isAnimating && (dragging || scroller.isDecelerating())) {
        // Positive when moving down the article. A step under 1 is dropped, not saved up, since
        // the stored bounds have already moved on.
        const double dy = bounds.minY() - m_lastScrollBounds.minY();
        if (std::abs(dy) >= 1 && viewerDelegate)
            viewerDelegate->articleViewerDidScrollBy(*this, dy, m_scrollTop, m_scrollBottom,
                                                     scroller.isDecelerating() && !dragging);
    }
    ArticleViewer::retargetSublayerTransform(m_titleView, ui::Transform3D::identity());
    if (m_titleView) {
        // The running fade is stopped first, or its next step would overwrite the full alpha.
        corekit::anim::AnimatableViewAnimator(m_titleView).setAlpha(corekit::anim::cancelAnimationValue<double>());
        m_titleView->setAlphaValue(1);
    }
    // The finger takes the page from a page change: the old page's picture goes now, and the body's settling spring,
    // once a move below retargets it, ends the change through its own completion.
    if (dragging)
        removeOverlay(m_overlay);

    const bool enabled = pullToNextPreviousEnabled();
    const double height = this->bounds().height();
    const auto webView = wkWebView();
    // A page change without a finger has returned above, so one that gets here is being dragged.
    if (m_scrollTop < 0 || m_isAnimating) {
        // An indicator already shown for this side is not prepared again, or each scroll step
        // would put its line back to 0.
        if (enabled && m_scrollTop < 0 && dragging && (m_pull->isHidden() || m_pull->direction() == Direction::next) &&
            viewerDelegate && viewerDelegate->articleViewerHasPrevious(*this))
            prepare(*m_pull, Direction::previous,
                    ui::Rect{frame().minX(), this->bounds().minY() - kPullThreshold, frame().width(), kPullThreshold});
        m_pullDiff = m_scrollTop;
        // At a height of 800 an m_scrollTop of -100 gives about -51, so the body moves by 51 and
        // the title by half of that.
        const double offset = rubberBandOffset(m_pullDiff, height);
        ArticleViewer::retargetSublayerTransform(webView, ui::Transform3D::makeTranslation(0, -offset, 0));
        ArticleViewer::retargetSublayerTransform(m_titleView, ui::Transform3D::makeTranslation(0, -0.5 * offset, 0));
        // Must come before setDrag below, which ticks only while tracking.
        m_pull->setTracking(dragging);
    } else if (m_scrollBottom >= 0) {
        // A drag resting exactly on an edge keeps the indicator: the finger may pull on from there.
        if (!(dragging && (m_scrollTop == 0 || m_scrollBottom == 0))) {
            m_pullDiff = 0;
            cancelSprings(std::static_pointer_cast<ui::Layer>(m_pull));
            m_pull->setHidden(true);
        }
        ArticleViewer::retargetSublayerTransform(webView, ui::Transform3D::identity());
        if (!dragging)
            m_pullDiff = 0;
        if (viewerDelegate)
            viewerDelegate->articleViewerDidScroll(*this);
        return;
    } else {
        if (enabled && dragging && (m_pull->isHidden() || m_pull->direction() == Direction::previous) &&
            viewerDelegate && viewerDelegate->articleViewerHasNext(*this))
            prepare(*m_pull, Direction::next, ui::Rect{frame().minX(), contentHeight, frame().width(), kPullThreshold});
        // Negated to keep the sign rule: an m_scrollBottom of -60 is a pull of 60.
        m_pullDiff = -m_scrollBottom;
        const double offset = rubberBandOffset(m_pullDiff, height);
        ArticleViewer::retargetSublayerTransform(webView, ui::Transform3D::makeTranslation(0, -0.5 * offset, 0));
        m_pull->setTracking(dragging);
    }
    m_pull->setDrag(std::abs(m_pullDiff) / kPullThreshold);
    // Cleared only after setDrag has used it: content settling without a finger still shrinks the
    // line but no longer counts as a pull.
    if (!dragging)
        m_pullDiff = 0;
    if (viewerDelegate)
        viewerDelegate->articleViewerDidScroll(*this);
}

void ArticleViewer::handlePullEnd() {
    // The limit is the one at which setDrag receives 1, so the chevron and the page change go
    // together.
    const bool previous = m_pullDiff <= -kPullThreshold;
    const bool next = m_pullDiff >= kPullThreshold;
    if (!previous && !next)
        return; // the indicator stays until the content settles
    if (pullToNextPreviousEnabled())
        if (auto viewerDelegate = delegate()) {
            if (previous)
                viewerDelegate->articleViewerPrevious(*this);
            else
                viewerDelegate->articleViewerNext(*this);
        }
    // Past the threshold the pull is used up even when the setting is off or no delegate is left.
    m_pullDiff = 0;
    m_pull->setHidden(true);
}

} // namespace tarvel
