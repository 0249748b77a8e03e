/*
 * Builds the title item and keeps the texts, fonts and measured widths that its layout works from.
 * A new text is set on both the bar's label and the header's, measured into a cache and then laid
 * out, so the layout pass can read widths without measuring unchanged text. The two fit functions
 * are the layout's way to shrink a line that has too little room. Objects come from the create()
 * functions, because the back link to the item and the font observer need a shared_ptr that
 * already exists.
 */
#include "corekit/navigation/CoreBarItem_Title.h"

#include <algorithm>
#include <cmath>

#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "corekit/tables/CoreScrollView.h"
#include "platform/text/TextScanner.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::nav {
namespace {

using Title = CoreBarItem::Title;
using SizeMode = Title::SizeMode;

const ui::Rect kTitleViewFrame(0, 0, 320, 480);
constexpr double kLargeTitleInset = 96; // what the bar keeps free beside a large title

bool isCompact(SizeMode mode) {
    return mode == SizeMode::compact || mode == SizeMode::compactWithCaption;
}

fonts::FontRef largeTitleFont(SizeMode mode) {
    return isCompact(mode) ? fonts::title2Bold() : fonts::largeTitleBold();
}

fonts::FontRef largeCaptionFont(SizeMode mode) {
    return isCompact(mode) ? fonts::caption1Semibold() : fonts::subheadlineSemibold();
}

bool isBlank(const std::optional<std::string>& text) {
    return !text || platform::TextScanner::trimmingWhitespace(*text).empty();
}

} // namespace

std::shared_ptr<Title> Title::create(std::string identifier, SizeMode sizeMode) {
    auto item = std::make_shared<Title>(std::move(identifier), sizeMode);
    // Title's own setView ignores its argument, so the base version is called by name to install
    // the container.
    item->View::setView(item->m_container);
    // The link back is weak, since the item owns the container. Until it is set the labels find no
    // owner and layoutLabels does nothing.
    item->m_container->m_item = item;
    return item;
}

Title::Title(std::string identifier, SizeMode sizeMode)
    : ExtendedView(std::move(identifier)), m_container(Container::create(kTitleViewFrame, sizeMode)) {
}

double Title::headerHeight(SizeMode sizeMode) {
    // With line heights of 41 and 18, regular gives 41 + 2 * 18 = 77 and regularWithCaption 41 + 3
    // * 18 = 95.
    const double captionLines = sizeMode == SizeMode::regular || sizeMode == SizeMode::compact ? 2 : 3;
    return std::floor(largeTitleFont(sizeMode)->lineHeight() + captionLines * largeCaptionFont(sizeMode)->lineHeight());
}

const std::shared_ptr<Title::Labels>& Title::labels() const {
    return m_container->labels();
}

void Title::setSurroundingItems(std::vector<std::shared_ptr<CoreBarItem>> left,
                                std::vector<std::shared_ptr<CoreBarItem>> right, double leftMargin) {
    const auto& own = labels();
    own->leftMargin = leftMargin;
    // The neighbours are kept as weak pointers, so the title does not prolong their lives; the
    // layout skips those that are gone.
    own->leftItems.assign(left.begin(), left.end());
    own->rightItems.assign(right.begin(), right.end());
    own->layoutLabels();
}

void Title::faceDidChange() {
    labels()->faceDidChange();
}

std::shared_ptr<ui::View> Title::view() const {
    return m_container;
}

void Title::setView(std::shared_ptr<ui::View> /*view*/) {
}

std::optional<double> Title::contentWidth() const {
    const auto& own = labels();
    if (own->largeTitleVisible)
        return m_container->frame().width() - kLargeTitleInset;
    return own->regular->frame().width();
}

std::shared_ptr<Title::Container> Title::Container::create(ui::Rect frame, SizeMode sizeMode) {
    auto container = std::make_shared<Container>(frame);
    container->setAutoresizingMask(ui::View::Autoresizing::heightSizable);
    // The large title and the pull's transform can reach past the bounds, where clipping would cut
    // them off.
    container->layer()->setMasksToBounds(false);
    container->m_labels = Labels::create(sizeMode, kTitleViewFrame);
    container->addSubview(container->m_labels);
    return container;
}

void Title::Container::setFrame(ui::Rect frame) {
    Unhittable::setFrame(frame);
    // Uses bounds, not the frame, because the labels are placed in the container's own
    // coordinates. m_labels must be set by then, which create() sees to.
    m_labels->setFrame(bounds());
}

std::shared_ptr<Title::TransformableLabel> Title::TransformableLabel::create(ui::Rect frame) {
    auto made = std::make_shared<TransformableLabel>(frame);
    made->addSubview(made->label());
    return made;
}

std::shared_ptr<Title::Labels> Title::Labels::create(SizeMode sizeMode, ui::Rect frame) {
    auto labels = std::make_shared<Labels>(sizeMode, frame);
    for (const auto& label : {labels->large, labels->regular, labels->largeCaption, labels->regularCaption})
        labels->addSubview(label);
    // The labels own the observation, so a strong pointer in its callback would form a cycle and
    // they would never be freed.
    std::weak_ptr<Labels> weak = labels;
    labels->m_fontObservation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kFontDidChangeDefaults), [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->fontsDidChange();
        });
    return labels;
}

Title::Labels::Labels(SizeMode sizeMode, ui::Rect frame) : Unhittable(frame), m_sizeMode(sizeMode) {
    layer()->setMasksToBounds(false);
    // A sublayer transform works about the anchor point. The layout computes its transforms in
    // coordinates from the top-left corner, so with the default centre anchor the titles would
    // land elsewhere.
    layer()->setAnchorPoint({0, 0});
    pickLargeFonts();
    regular->setFont(fonts::semibold15());
    regularCaption->setFont(fonts::regular11());
}

void Title::Labels::pickLargeFonts() {
    // Kept apart from the label's font, which fitting may shrink, so that the full size can be
    // restored when room returns.
    m_largeFont = largeTitleFont(m_sizeMode);
    large->setFont(m_largeFont);
    largeCaption->setFont(largeCaptionFont(m_sizeMode));
}

void Title::Labels::fitLargeTitle(double room) {
    // Without a font, room or measured width there is nothing to fit, and the division by the
    // current size is not reached.
    const auto current = large->font();
    if (!m_largeFont || !current || room <= 0 || m_large.width <= 0)
        return;
    const double full = m_largeFont->pointSize();
    const double size = current->pointSize();
    // Widths grow with the size, so the title at full size is estimated from the current one; a shrunk title
    // stays while one point more would not fit, so layouts do not flip between two sizes.
    const double fullWidth = m_large.width * full / size;
    if (fullWidth <= room) {
        if (current != m_largeFont) {
            large->setFont(m_largeFont);
            measure(*large, m_large);
        }
        return;
    }
    // Example: a full size of 34 and a width of 340 in a room of 280 give floor(34 * 280 / 340) =
    // 28, with 17 as the least. On the next pass 29 points would need 290, so 28 stays; once the
    // room is 300 the size is worked out again as 30.
    const double least = std::ceil(full / 2);
    if (m_large.width <= room && (size <= least || m_large.width * (size + 1) / size > room))
        return;
    double next = std::max(std::floor(full * room / fullWidth), least);
    // The estimate can be slightly off, as glyph widths do not scale exactly, so each size is
    // measured and lowered by one until it fits. The loop ends at the least size even if the title
    // is still too wide; the layout then wraps it.
    for (;; --next) {
        large->setFont(fonts::systemFont(next, m_largeFont->weight(), true));
        measure(*large, m_large);
        if (m_large.width <= room || next <= least)
            break;
    }
}

void Title::Labels::fitRegularCaption(double room) {
    const auto full = fonts::regular11();
    const auto current = regularCaption->font();
    if (!current || room <= 0 || m_regularCaption.width <= 0)
        return;
    constexpr double kLeast = 9;
    const double size = current->pointSize();
    const double fullWidth = m_regularCaption.width * full->pointSize() / size;
    if (fullWidth <= room) {
        if (current != full) {
            regularCaption->setFont(full);
            measure(*regularCaption, m_regularCaption);
        }
        return;
    }
    // As for the large title: a smaller caption stays while one point more would not fit.
    if (m_regularCaption.width <= room && (size <= kLeast || m_regularCaption.width * (size + 1) / size > room))
        return;
    // Example: a caption 110 wide at 11 points in a room of 105 starts at floor(10.5) = 10. There
    // is no second line to fall back on: a caption too wide at 9 points is held to the room by the
    // layout.
    for (double next = std::max(std::floor(full->pointSize() * room / fullWidth), kLeast);; --next) {
        regularCaption->setFont(fonts::systemFont(next, full->weight(), false));
        measure(*regularCaption, m_regularCaption);
        if (m_regularCaption.width <= room || next <= kLeast)
            break;
    }
}

void Title::Labels::measure(const TransformableLabel& label, Measure& cache) {
    auto font = label.font();
    // Fonts are compared by pointer, so an equal font in another object is measured again. The
    // cache starts without a font, so the first call with one measures.
    if (cache.font == font && cache.text == label.text())
        return;
    cache.width = label.label()->textWidth();
    cache.text = label.text();
    cache.font = std::move(font);
}

void Title::Labels::setTitle(std::optional<std::string> title) {
    // The text is copied here and moved on the next line; the other order would pass on a
    // moved-from string.
    regular->setText(title);
    large->setText(std::move(title));
    measure(*regular, m_regular);
    measure(*large, m_large);
    layoutLabels();
}

void Title::Labels::setCaption(std::optional<std::string> caption) {
    // The caption decides the regular title's font, which is why that title is measured again
    // below although its text is unchanged.
    regular->setFont(isBlank(caption) ? fonts::semibold15() : fonts::barTitle());
    regularCaption->setText(caption);
    largeCaption->setText(std::move(caption));
    measure(*regular, m_regular);
    measure(*regularCaption, m_regularCaption);
    measure(*largeCaption, m_largeCaption);
    layoutLabels();
}

void Title::Labels::fontsDidChange() {
    pickLargeFonts();
    // Setting the same caption again picks the regular title's font anew and measures the lines; a
    // missing caption becomes an empty one, which also counts as blank.
    setCaption(regularCaption->text().value_or(""));
    measure(*large, m_large);
    measure(*largeCaption, m_largeCaption);
    const auto owner = item();
    const auto scrollView = owner ? owner->associatedScrollView() : nullptr;
    // The header band is sized from line heights, so it follows the new fonts. A list without a
    // band does not gain one.
    if (scrollView && scrollView->spacingTop() > 0)
        scrollView->setSpacingTop(headerHeight(m_sizeMode));
}

void Title::Labels::faceDidChange() {
    Unhittable::faceDidChange();
    const auto shown = face(); // held while its colours are read
    const auto& bar = shown->navigationBar;
    large->setTextColor(bar.title);
    regular->setTextColor(bar.title);
    largeCaption->setTextColor(bar.text);
    regularCaption->setTextColor(bar.text);
    layoutLabels();
}

void Title::Labels::setFrame(ui::Rect frame) {
    const ui::Rect old = this->frame();
    Unhittable::setFrame(frame);
    // The container sets the frame every time its own is set; comparing what was stored keeps a
    // repeated frame from starting a layout.
    if (this->frame() != old)
        layoutLabels();
}

std::shared_ptr<Title> Title::Labels::item() const {
    // The owner is reached through the superview, so labels outside a container have none.
    const auto container = std::dynamic_pointer_cast<Container>(superview());
    return container ? container->item() : nullptr;
}

double Title::Labels::titleScale() const {
    // Uses the fitted size, not the full one: a large title shrunk to 30 over a regular one of 15
    // gives 2.
    return large->font()->pointSize() / regular->font()->pointSize();
}

double Title::Labels::captionScale() const {
    return largeCaption->font()->pointSize() / regularCaption->font()->pointSize();
}

const std::shared_ptr<Title::RefresherView>& Title::Labels::refresherView() {
    // Outside a container this stays null and is tried again on the next call.
    if (!m_refresherView)
        if (const auto container = std::dynamic_pointer_cast<Container>(superview()))
            m_refresherView = RefresherView::create(container);
    return m_refresherView;
}

} // namespace tarvel::corekit::nav
