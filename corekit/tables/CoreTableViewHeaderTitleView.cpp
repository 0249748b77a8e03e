/*
 * Draws a section title and styles its header for the pinned and unpinned states. Pinning,
 * unpinning and a face change all end in updateAppearance, which fades the separator line and
 * swaps the background, while draw reads the title, font and colour anew on each pass. The line is
 * a subview created with the object, placed in finishInit and placed again when the window
 * changes. headerLineRect is a free function, so other header-like views can share its geometry.
 */
#include "corekit/tables/CoreTableViewHeaderTitleView.h"

#include <cmath>
#include <limits>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/BackingScale.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/base/String.h"
#include "corekit/base/TextTransform.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit::tables {

CoreTableViewHeaderTitleView::CoreTableViewHeaderTitleView(std::optional<std::string> reuseIdentifier)
    : CoreTableViewHeaderFooterView(std::move(reuseIdentifier)) {
}

void CoreTableViewHeaderTitleView::finishInit() {
    CoreTableViewHeaderFooterView::finishInit();
    m_line->setFrame(lineRect());
    m_line->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::minYMargin);
    if (const auto& l = layer())
        l->setMasksToBounds(false); // the line hangs below the bottom edge
    m_line->setAlphaValue(0);
    addSubview(m_line);
}

void CoreTableViewHeaderTitleView::setTitle(std::optional<std::string> title) {
    m_title = std::move(title);
    setNeedsDisplay();
    noteAccessibilityChange();
}

// At a scale of 2, a view 300 wide and 28 high gives a line at x 10, y 28, 280 wide and 0.5 high.
// Without a window the scale comes from currentBackingScale().
ui::Rect headerLineRect(const ui::View& view) {
    if (platform::UserDefaults::standard()->boolValue("appearance.classic"))
        return {};
    const auto w = view.window();
    const double scale = w ? w->backingScaleFactor() : currentBackingScale();
    const ui::Rect b = view.bounds();
    return ui::Rect(10, b.maxY(), b.width() - 20, 1 / scale);
}

ui::Rect CoreTableViewHeaderTitleView::lineRect() const {
    return headerLineRect(*this);
}

double CoreTableViewHeaderTitleView::maxTitleWidth() const {
    return std::floor(fonts::cellTitle()->pointSize() * 45);
}

void CoreTableViewHeaderTitleView::animateLineAlpha(double alpha) {
    anim::AnimatableViewAnimator animator(m_line);
    animator.setAlpha(alpha);
}

void CoreTableViewHeaderTitleView::updateAppearance() {
    const auto f = face();
    if (isPinned()) {
        animateLineAlpha(1);
        m_line->setBackgroundColor(f->header.separator);
        setBackground(f->header.background);
    } else {
        // The separator colour is left alone, so the line fades out in the colour it had while
        // pinned.
        animateLineAlpha(0);
        applyPlainBackground();
    }
}

void CoreTableViewHeaderTitleView::resetForReuse() {
    setPinned(false); // didUnpin restyles
    // After the restyle, whose fade would otherwise go on writing the pooled line.
    animateLineAlpha(std::numeric_limits<double>::max());
    // Written directly, so the view is pooled with its line hidden, as finishInit left it.
    m_line->setAlphaValue(0);
    applyPlainBackground();
}

void CoreTableViewHeaderTitleView::faceDidChange() {
    CoreTableViewHeaderFooterView::faceDidChange();
    updateAppearance();
    // draw takes the title colour from the face, so the text needs a new pass too.
    setNeedsDisplay();
}

void CoreTableViewHeaderTitleView::viewDidMoveToWindow() {
    CoreTableViewHeaderFooterView::viewDidMoveToWindow();
    m_line->setFrame(lineRect()); // the backing scale may differ
}

void CoreTableViewHeaderTitleView::draw(ui::Rect /*dirtyRect*/) {
    if (!m_title)
        return;
    const auto font = titleFont();
    const ui::EdgeInsets insets = CoreTableViewCell::defaultContentInsets();
    const ui::Rect b = bounds();
    ui::Rect area(b.minX() + insets.left, b.minY(), b.width() - (insets.left + insets.right), b.height());
    const double maxWidth = maxTitleWidth();
    // Limits wide headers to a centred column: an area 785 wide with a limit of 585 moves right by
    // floor(200 * 0.5) = 100. The title inset is added after this, so it counts from the column's
    // edge.
    if (maxWidth < area.size.width) {
        area.origin.x += std::floor((area.size.width - maxWidth) * 0.5);
        area.size.width = maxWidth;
    }
    if (m_align == TextAlignment::left) {
        area.origin.x += titleInset();
        area.size.width -= titleInset();
    }
    const ui::Rect text = stackedTextRect({font}, std::nullopt, area);
    String::draw(transformed(*m_title, TextTransform::uppercase), text, *font, titleColor(), 1, std::nullopt, m_align);
}

} // namespace tarvel::corekit::tables
