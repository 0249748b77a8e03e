#include "article/ArticlePlaceholderView.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "article/ArticleLayout.h"
#include "article/ArticleViewerBase.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/String.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "store/Settings.h"

namespace tarvel {

namespace {

double articleFontSize() {
    return Settings::articleFontSize(corekit::fonts::preferredFont("title3")->pointSize());
}

std::optional<std::int64_t> maxWidthEms() {
    if (!Settings::hasValue(Settings::Key::articleMaxWidth))
        return std::nullopt;
    return platform::UserDefaults::standard()->integer(Settings::rawValue(Settings::Key::articleMaxWidth));
}

corekit::TextAlignment alignment() {
    const auto setting =
        platform::UserDefaults::standard()->integer(Settings::rawValue(Settings::Key::articleTitleAlignment));
    return setting == 1 ? corekit::TextAlignment::center : corekit::TextAlignment::left;
}

} // namespace

std::shared_ptr<ArticlePlaceholderView> ArticlePlaceholderView::create(ui::Rect frame) {
    auto view = std::make_shared<ArticlePlaceholderView>(frame);
    view->setBackgroundColor(ui::Color::clear());
    // Drawn again at every size: the column moves with the width.
    view->layer()->setContentsGravity(ui::ContentsGravity::resize);
    view->layer()->setNeedsDisplayOnBoundsChange(true);
    view->setIsUserInteractionEnabled(false);
    view->setAccessibilityRole(ui::AccessibilityRole::label);
    return view;
}

void ArticlePlaceholderView::setTexts(std::string title, std::string subtitle) {
    if (title == m_title && subtitle == m_subtitle)
        return;
    m_title = std::move(title);
    m_subtitle = std::move(subtitle);
    setNeedsDisplay();
}

ui::Rect ArticlePlaceholderView::textRect() const {
    const double width = bounds().width();
    const auto layout = ArticleLayout::compute(articleFontSize(), maxWidthEms(), width, width);
    // The page centres its column and keeps the padding on both sides of it.
    const double column = std::max(layout.contentWidth, 0.0);
    const double x = std::max((width - column) / 2, layout.minContentPadding);
    // The page starts below the bar's room and keeps as much again above its headings.
    const double top = 2 * ArticleViewerBase::kArticleWebViewInset;
    return ui::Rect{x, top, column, std::max(bounds().height() - top, 0.0)};
}

void ArticlePlaceholderView::draw(ui::GraphicsContext&, ui::Rect) {
    if (m_title.empty() && m_subtitle.empty())
        return;
    const auto viewFace = face();
    if (!viewFace)
        return;
    const double size = articleFontSize();
    ui::Rect text = textRect();
    // The page's first and second headings: twice the article's size, and the small system size, both bold.
    const auto titleFont = corekit::fonts::cachedSystemFont(2 * size, ui::FontWeight::bold, true);
    const auto drawn = corekit::String::draw(m_title, text, *titleFont, viewFace->content.head.title.normal,
                                             std::nullopt, Settings::articleLineHeight(), alignment());
    const double down = m_title.empty() ? 0 : drawn.height();
    text = ui::Rect{text.minX(), text.minY() + down, text.width(), std::max(text.height() - down, 0.0)};
    const auto subtitleFont = corekit::fonts::preferredFont("caption2", ui::FontWeight::bold);
    corekit::String::draw(m_subtitle, text, *subtitleFont, viewFace->content.head.text.normal, std::nullopt,
                          Settings::articleLineHeight(), alignment());
}

void ArticlePlaceholderView::faceDidChange() {
    CoreKitView::faceDidChange();
    setNeedsDisplay();
}

std::string ArticlePlaceholderView::accessibilityName() const {
    if (m_subtitle.empty())
        return m_title;
    return m_title.empty() ? m_subtitle : m_title + ", " + m_subtitle;
}

} // namespace tarvel
