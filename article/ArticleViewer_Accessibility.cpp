#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <gtk/gtk.h>

#include "article/ArticleContent.h"
#include "article/ArticleViewer.h"
#include "platform/foundation/Localization.h"
#include "platform/html/HTMLOutline.h"
#include "platform/html/SafeMarkup.h"
#include "platform/http/URL.h"
#include "platform/text/TextScanner.h"
#include "platform/webkit/WebPage.h"

namespace tarvel {

namespace {

// GTK 4.14 plugs the web process's own tree into the window's; before it the page is published from the model.
constexpr bool kPublishesModel = !GTK_CHECK_VERSION(4, 14, 0);

bool readsAsNothing(std::string_view text) {
    return platform::TextScanner::trimmingWhitespace(text).empty();
}

// Only addresses a click in the page would follow anywhere: a link of another scheme stays words.
bool isFollowable(const std::string& address) {
    return address.starts_with("http://") || address.starts_with("https://") || address.starts_with("mailto:");
}

} // namespace

void ArticleViewer::hidePageFromAccessibility() const {
    if (!kPublishesModel)
        return;
    // WebKit's node would stand on the bus as a nameless filler beside the document published for it. GTK makes a
    // widget's accessible object again in a new window, so the state is set again there.
    GtkWidget* widget = page() ? page()->widget() : nullptr;
    const void* root = widget ? gtk_widget_get_root(widget) : nullptr;
    if (!widget || (root && root == m_pageHiddenIn))
        return;
    m_pageHiddenIn = root;
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

// A record with neither title nor text (the pane between articles) is no document to read.
ui::AccessibilityRole ArticleViewer::accessibilityRole() const {
    if (!kPublishesModel || !m_content)
        return ui::AccessibilityRole::none;
    const auto html = m_content->find(ArticleContent::Key::html);
    const bool empty = readsAsNothing(title()) && (html == m_content->end() || readsAsNothing(html->second));
    return empty ? ui::AccessibilityRole::none : ui::AccessibilityRole::document;
}

std::string ArticleViewer::accessibilityName() const {
    return title();
}

std::string ArticleViewer::accessibilityDescription() const {
    std::string out;
    const auto add = [&](std::string part) {
        if (readsAsNothing(part))
            return;
        out += out.empty() ? std::move(part) : ", " + part;
    };
    if (m_readerMode)
        add(platform::localizedString("Reader View"));
    if (m_titleContent)
        if (const auto date = m_titleContent->find(ArticleContent::Key::date); date != m_titleContent->end())
            add(date->second);
    if (const std::string a = author(), f = feedTitle(); a != f)
        add(a);
    add(feedTitle());
    return out;
}

// The page as it reads: the title as its heading, the line under it, then the article's (or the reader view's)
// blocks with their links; made when first asked for after the page changed.
std::shared_ptr<const ui::AccessibilityDocument> ArticleViewer::accessibilityDocument() const {
    if (!kPublishesModel || !m_content)
        return nullptr;
    hidePageFromAccessibility();
    if (m_accessibleDocument)
        return m_accessibleDocument;
    using Element = ui::AccessibilityDocument::Element;
    auto document = std::make_shared<ui::AccessibilityDocument>();
    m_accessibleLinks.clear();
    if (const std::string heading = title(); !readsAsNothing(heading))
        document->elements.push_back({Element::Kind::heading, 1, heading, -1, {}});
    if (const std::string byline = accessibilityDescription(); !readsAsNothing(byline))
        document->elements.push_back({Element::Kind::paragraph, 0, byline, -1, {}});
    // What the page shows: the reader view's markup, else the article's as cleaned for the page (cleaned here when
    // the page was handed the record as it came).
    const std::string* html = m_readerMode && m_readerContent ? &*m_readerContent : nullptr;
    std::string cleaned;
    if (!html && m_shownHTML) {
        html = &*m_shownHTML;
    } else if (!html) {
        if (const auto found = m_content->find(ArticleContent::Key::html); found != m_content->end())
            cleaned = removingActiveAndEmbeddingMarkup(found->second);
        html = &cleaned;
    }
    const std::string base = link().value_or(std::string());
    auto outline = HTMLOutline::of(*html);
    document->elements.reserve(document->elements.size() + outline.blocks.size());
    for (auto& block : outline.blocks) {
        using Kind = HTMLOutline::Block::Kind;
        Element element;
        element.kind = block.kind == Kind::heading    ? Element::Kind::heading
                       : block.kind == Kind::listItem ? Element::Kind::listItem
                       : block.kind == Kind::image    ? Element::Kind::image
                                                      : Element::Kind::paragraph;
        if (block.kind == Kind::heading)
            element.level = std::min(6, block.level + 1); // below the title
        element.text = std::move(block.text);
        for (auto& link : block.links) {
            // Most links are whole addresses already, which need no parse.
            const bool whole = link.href.starts_with("https://") || link.href.starts_with("http://");
            auto address = whole || base.empty() ? std::optional(std::move(link.href))
                                                 : platform::resolvingReference(base, link.href);
            if (!address || !isFollowable(*address))
                continue;
            element.children.push_back(
                {Element::Kind::link, 0, std::move(link.text), static_cast<int>(m_accessibleLinks.size()), {}});
            m_accessibleLinks.push_back(std::move(*address));
        }
        document->elements.push_back(std::move(element));
    }
    m_accessibleDocument = std::move(document);
    return m_accessibleDocument;
}

bool ArticleViewer::accessibilityOpenLink(int link) {
    auto delegate = this->delegate();
    if (link < 0 || static_cast<std::size_t>(link) >= m_accessibleLinks.size() || !delegate)
        return false;
    delegate->articleViewerNavigationAction(
        *this, platform::NavigationAction{.uri = m_accessibleLinks[static_cast<std::size_t>(link)],
                                          .type = platform::NavigationAction::Type::linkClicked,
                                          .isUserGesture = true});
    return true;
}

} // namespace tarvel
