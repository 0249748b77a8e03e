/*
 * Places the title's four lines for the present scroll position and decides whether the bar's
 * title or the large one shows. A pass takes the header's height from the scroll view, lays out
 * the bar's lines and, if a header band is reserved, the large ones, then compares the large
 * title's top with the collapse line. Crossing that line starts switchTitles, which springs the
 * incoming lines from the place of the outgoing ones. Frames must be set before that, since the
 * morph is computed from them. A completed pass ends by handing the pull to the refresher.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/ContentSize.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/ResponderChain.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/tables/CoreKitViewController.h"
#include "corekit/tables/CoreScrollView.h"
#include "platform/text/TextScanner.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Transaction.h"

namespace tarvel::corekit::nav {
namespace {

using Labels = CoreBarItem::Title::Labels;

constexpr double kBarHeight = CoreBarItem::Title::kBarHeight;
constexpr double kMinimumInset = 15;
constexpr double kLargeTitleTop = 36; // the large title collapses when it reaches it
constexpr double kPullDamping = 0.55;
constexpr double kMaximumPullScale = 1.1;
constexpr std::string_view kEllipsis = "\u2026";

bool isBlankTitle(const std::optional<std::string>& text) {
    return !text || platform::TextScanner::trimmingWhitespace(*text).empty();
}

bool endsWithEllipsis(const std::optional<std::string>& text) {
    return text && text->ends_with(kEllipsis);
}

// Half the ellipsis, so that the text before a trailing one looks centred.
double ellipsisShift(const CoreBarItem::Title::TransformableLabel& caption) {
    if (!endsWithEllipsis(caption.text()))
        return 0;
    const ui::TextLayout layout(kEllipsis, *caption.font());
    // An ellipsis 10.4 wide is rounded up to 11 and gives a shift of 5.
    return std::floor(std::ceil(layout.widestLineWidth()) / 2);
}

double sumOfWidths(const std::vector<std::weak_ptr<CoreBarItem>>& items) {
    double sum = 0;
    // Items that no longer exist count as 0.
    for (const auto& weak : items)
        if (const auto item = weak.lock())
            sum += item->width();
    return sum;
}

// Scales by s about the anchor, then moves by dy.
ui::Transform3D pullTransform(double s, ui::Point anchor, double dy) {
    // The first move brings the anchor to the origin, so scaling leaves it in place. With s = 1.05
    // and an anchor at y 100, a point at y 80 goes to 79 + dy.
    return ui::Transform3D::makeTranslation(-anchor.x, -anchor.y, 0)
        .concat(ui::Transform3D::makeScale(s, s, 1))
        .concat(ui::Transform3D::makeTranslation(anchor.x, anchor.y + dy, 0));
}

void assignSublayerTransform(ui::View& view, const ui::Transform3D& transform) {
    // Layout runs on every scroll, so an unchanged transform is not set again.
    if (view.sublayerTransform3D() != transform)
        view.setSublayerTransform3D(transform);
}

void cancelAlpha(const std::shared_ptr<ui::View>& view) {
    anim::AnimatableViewAnimator(view).setAlpha(anim::cancelAnimationValue<double>());
}

} // namespace

double Labels::morphStiffness() const {
    // Up to 20 points per pass the stiffness is 1000; a change of 30 gives 1500.
    return std::max(currentVelocity * 50, 1000.0);
}

void Labels::layoutLabels() {
    const auto owner = item();
    const auto scrollView = owner ? owner->associatedScrollView() : nullptr;
    const auto controller = scrollView ? corekit::viewController(*scrollView) : nullptr;
    // Without an owner, a scroll view and its controller there is no header to measure, so the
    // labels stay as they are.
    if (!controller)
        return;
    const auto* kit = dynamic_cast<const tables::CoreKitViewController*>(controller.get());
    const double location = kit ? kit->largeTitleLocation() : tables::CoreKitViewController::kLargeTitleLocation;

    // S is the reserved band, H the header's present height with the bar and R its height at rest.
    // With S = 77, R is 129; H is 169 when the list is pulled 40 points and falls below 129 as it
    // scrolls up.
    const double S = scrollView->spacingTop();
    const double H = scrollView->visibleSpacingTop() + kBarHeight;
    const double R = S + kBarHeight;
    // The first pass has no earlier height to compare with, so the velocity stays as it was.
    if (previousHeight > 0)
        currentVelocity = std::abs(H - previousHeight);
    previousHeight = H;

    double overlap = 0;
    // Walks from the end to the last left item still alive; the title may reach under that one by
    // its overlap.
    for (auto it = leftItems.rbegin(); it != leftItems.rend(); ++it)
        if (const auto last = it->lock()) {
            overlap = last->titleOverlap();
            break;
        }
    const double W = bounds().width();
    const double L = std::max(leftMargin + sumOfWidths(leftItems) - overlap, kMinimumInset);
    const double Rt = std::max(sumOfWidths(rightItems), kMinimumInset);
    const double loc = std::max(location, L);
    // A centred title keeps the larger margin on both sides, or it would leave the middle. With W
    // = 320, L = 60 and Rt = 90 it gets 140 points.
    const double m = std::max(L, Rt);
    const bool leading = alignment == TextAlignment::left;

    // The bar's lines.
    fitRegularCaption(leading ? W - loc - Rt : W - 2 * m);
    // Read after the fitting above, which may have changed the caption's font and with it the line
    // height.
    const auto titleFont = regular->font();
    const auto captionFont = regularCaption->font();
    const double titleHeight = titleFont->lineHeight();
    ui::Rect title(0, 0, 0, titleHeight);
    ui::Rect caption(0, 0, 0, captionFont->lineHeight());
    if (leading) {
        title.origin.x = caption.origin.x = loc;
        title.size.width = std::min(regularTextWidth(), W - loc - Rt);
        caption.size.width = std::min(regularCaptionTextWidth(), W - loc - Rt);
    } else {
        title.size.width = std::min(regularTextWidth(), W - 2 * m);
        title.origin.x = std::floor((W - title.width()) / 2);
        caption.size.width = std::min(regularCaptionTextWidth(), W - 2 * m);
        caption.origin.x = std::floor((W - caption.width()) / 2) + ellipsisShift(*regularCaption);
    }
    const ui::Rect barRect(0, 0, W, kBarHeight);
    if (!isBlankTitle(regularCaption->text()) && !autohidesSubtitle) {
        title.origin.y = stackedTextRect({titleFont, captionFont}, std::nullopt, barRect).minY();
        caption.origin.y = title.maxY() + 1;
    } else {
        title.origin.y = stackedTextRect({titleFont}, std::nullopt, barRect).minY();
        caption.origin.y = title.maxY();
        // A subtitle that hides itself lines up with the title's right edge when it is the wider,
        // else with the left. A title from 100 to 180 and a caption 120 wide put the caption at
        // 60.
        if (autohidesSubtitle)
            caption.origin.x = title.width() < caption.width() ? title.maxX() - caption.width() : title.minX();
    }
    regular->setFrame(title);
    regularCaption->setFrame(caption);

    // The pull meets growing resistance: H = 200 and d = 100 give 200 * 55 / 255, about 43. A
    // height of 0 skips the division, which could be 0 / 0. The scale is 1.05 for the same pull
    // and stops at 1.1 from 200 points on.
    const double d = H - R;
    const double damped =
        H == 0 ? d : std::copysign(H * kPullDamping * std::abs(d) / (H + kPullDamping * std::abs(d)), d);
    const double s = std::min(1 + d / 2000, kMaximumPullScale);

    // With no band reserved the bar's title is the only one, so it is shown without a morph and
    // takes the pull's movement itself.
    if (S <= 0) {
        regular->setAlpha(1);
        regularCaption->setAlpha(1);
        large->setAlpha(0);
        largeCaption->setAlpha(0);
        largeTitleVisible = false;
        const ui::Rect placed = regular->frame();
        const ui::Point anchor(alignment == TextAlignment::center ? placed.midX() : placed.minX(), placed.maxY());
        assignSublayerTransform(*this, H > R ? pullTransform(s, anchor, damped) : ui::Transform3D::identity());
        updateRefresher(*scrollView, H, R);
        return;
    }

    // The header's lines, at its bottom.
    const double scale = screenScale();
    // Rounds to whole pixels rather than points: W = 321 and a width of 100 give 110.5 on a screen
    // of scale 2.
    const auto centred = [&](double width) { return std::round((W - width) / 2 * scale) / scale; };
    const bool expandedCentred = expandedAlignment == TextAlignment::center;
    const double room = expandedCentred ? W - 2 * kStandardSpacing : W - location - kMinimumInset;
    // Must come before the widths and line heights below are read, as it may change the large
    // title's font.
    fitLargeTitle(room);
    // Still too wide at its least size (a long address): two lines of that size, which take about the height of
    // one at the full size, rather than a lost end.
    const bool wraps = room > 0 && largeTextWidth() > room + 0.5;
    // The half point of tolerance above keeps rounding from wrapping a title that just fits.
    if (large->label()->isMultiLine() != wraps)
        large->label()->setMultiLine(wraps);
    const double h = large->font()->lineHeight() * (wraps ? 2 : 1);
    // A caption wider than its room (a sync's failure with the last good sync, in a narrowed column) takes the
    // spare line under it rather than losing its end.
    const bool captionWraps = !isBlankTitle(largeCaption->text()) && room > 0 && largeCaptionTextWidth() > room + 0.5;
    if (largeCaption->label()->isMultiLine() != captionWraps)
        largeCaption->label()->setMultiLine(captionWraps);
    const double captionLine = largeCaption->font()->lineHeight();
    // Caption and spare line together take two lines whether or not the caption wraps, so wrapping
    // does not move the title. Without a caption only the spare line is kept and the title sits
    // one line lower.
    const double c = isBlankTitle(largeCaption->text()) ? 0 : captionLine * (captionWraps ? 2 : 1);
    const double p = captionWraps ? 0 : captionLine;
    // With lines of 41 and 18 and a one-line caption, the regular header rests at H = 129 and the
    // title's top at 129 - 77 = 52, the bar's lower edge. After 16 points of scrolling it reaches
    // 36, where it is held and counts as collapsed.
    ui::Rect largeFrame(location, std::max(H - h - c - p, kLargeTitleTop), 0, h);
    ui::Rect largeCaptionFrame(location, largeFrame.minY() + h, 0, c);
    if (expandedCentred) {
        largeFrame.size.width = std::min(largeTextWidth(), W - 2 * kStandardSpacing);
        largeFrame.origin.x = centred(largeFrame.width());
        largeCaptionFrame.size.width = std::min(largeCaptionTextWidth(), W - 2 * kStandardSpacing);
        largeCaptionFrame.origin.x = centred(largeCaptionFrame.width()) + ellipsisShift(*largeCaption);
    } else {
        largeFrame.size.width = std::min(largeTextWidth(), W - location - kMinimumInset);
        largeCaptionFrame.size.width = std::min(largeCaptionTextWidth(), W - location - kMinimumInset);
    }
    large->setFrame(largeFrame);
    largeCaption->setFrame(largeCaptionFrame);
    {
        const ui::Rect placed = large->frame();
        // The frame follows H and so has already moved down by the whole pull; taking the damped
        // part back leaves its bottom edge 57 points lower for a pull of 100 at H = 200.
        const ui::Point anchor(expandedCentred ? placed.midX() : placed.minX(), placed.maxY());
        assignSublayerTransform(*this, H > R ? pullTransform(s, anchor, -damped) : ui::Transform3D::identity());
    }

    const bool collapsed = largeFrame.minY() <= kLargeTitleTop;
    const double a = collapsed ? 0 : 1;
    // Once a choice is made one title is at alpha 0, so both at 1 means that none has been made
    // yet. The first state is set directly, without a morph.
    if (large->alpha() == 1 && regular->alpha() == 1) {
        large->setAlpha(a);
        regular->setAlpha(1 - a);
        largeCaption->setAlpha(a);
        regularCaption->setAlpha(autohidesSubtitle ? 0 : 1 - a);
        largeTitleVisible = a == 1;
    } else if (collapsed && largeTitleVisible) {
        collapseLargeTitle();
    } else if (!collapsed && !largeTitleVisible) {
        expandLargeTitle();
    } else if (collapsed && !autohidesSubtitle) {
        // Brings the caption back if the title is already in the bar when autohidesSubtitle is
        // turned off.
        regularCaption->setAlpha(1);
    }
    updateRefresher(*scrollView, H, R);
}

// Sets the holder's starting pose, scaled about its top-left corner and moved, and springs it back to rest.
void Labels::morph(const std::shared_ptr<TransformableLabel>& holder, ui::Rect from, ui::Rect to, double sx,
                   double sy) {
    // A spring still running from an earlier switch would go on driving the transform, so it is
    // cancelled before the new starting pose is set.
    anim::AnimatableViewAnimator(holder).setSublayerTransform3D(anim::cancelAnimationValue<ui::Transform3D>());
    // The frame is already the final one and only the transform moves. Going from (120, 16) to
    // (20, 36) starts with a shift of 100 and -20.
    holder->setSublayerTransform3D(ui::Transform3D::makeScale(sx, sy, 1).concat(
        ui::Transform3D::makeTranslation(from.minX() - to.minX(), from.minY() - to.minY(), 0)));
    anim::AnimatableViewAnimator spring(holder);
    spring.stiffness = morphStiffness();
    // Critical damping for a unit mass, about 63 at a stiffness of 1000, so the line settles
    // without overshooting.
    spring.dampiness = 2 * std::sqrt(*spring.stiffness);
    spring.setSublayerTransform3D(ui::Transform3D::identity());
}

void Labels::expandLargeTitle() {
    switchTitles(true);
}

void Labels::collapseLargeTitle() {
    switchTitles(false);
}

// The title coming in starts over the other one's place and size and springs to its own; no cross-fade.
void Labels::switchTitles(bool expand) {
    ui::Transaction::begin();
    // Implicit animations are off so that the alphas and starting poses take effect at once
    // instead of fading in beside the springs.
    ui::Transaction::setDisableActions(true);
    largeTitleVisible = expand;
    const auto& title = expand ? large : regular;
    const auto& otherTitle = expand ? regular : large;
    const auto& caption = expand ? largeCaption : regularCaption;
    const auto& otherCaption = expand ? regularCaption : largeCaption;
    otherTitle->setAlpha(0);
    title->setAlpha(1);

    const double t = expand ? 1 / titleScale() : titleScale();
    const ui::Rect to = title->frame(), from = otherTitle->frame();
    // The width is scaled by the real text widths, so the incoming title covers the outgoing one
    // exactly, and the height by font size. An empty title has no width to divide by and uses the
    // font ratio for both.
    morph(title, from, to, to.width() != 0 ? from.width() / to.width() : t, t);

    // Both captions may still be fading from the last switch; without this the old fade could
    // override the alphas set next.
    cancelAlpha(regularCaption);
    cancelAlpha(largeCaption);
    otherCaption->setAlpha(0);
    caption->setAlpha(expand && autohidesSubtitle ? 0 : 1);
    const double cs = expand ? 1 / captionScale() : captionScale();
    const ui::Rect captionTo = caption->frame(), captionFrom = otherCaption->frame();
    morph(caption, captionFrom, captionTo, captionTo.width() != 0 ? captionFrom.width() / captionTo.width() : cs, cs);
    // A hidden subtitle comes in with the large title and follows the regular one into the bar as it fades.
    if (autohidesSubtitle) {
        anim::AnimatableViewAnimator fade(caption);
        fade.stiffness = morphStiffness();
        fade.dampiness = 2 * std::sqrt(*fade.stiffness);
        // The caption's alpha was set above to the opposite end, 0 before expanding and 1 before
        // collapsing, which gives the fade its start.
        fade.setAlpha(expand ? 1 : 0);
    }
    ui::Transaction::commit();
}

void Labels::updateRefresher(const tables::CoreScrollView& scrollView, double height, double restHeight) {
    const auto owner = item();
    // A spinning refresher whose delegate went away still gets its step, which winds it down.
    const bool spinning = m_refresherView && m_refresherView->displayLink();
    // Tested before refresherView() is called, so a title without a delegate does not create an
    // indicator.
    if (!(owner && !owner->delegate.expired()) && !spinning)
        return;
    // The pull is negative once the content has scrolled above its rest: H = 113 with R = 129
    // passes -16.
    if (const auto& refresher = refresherView())
        refresher->update(scrollView.isTracking(), height - restHeight);
}

} // namespace tarvel::corekit::nav
