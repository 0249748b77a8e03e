/*
 * Answers what the title block, the link command and the context menu need to know about the shown
 * record, and tells the page when its record changes without a new rendering. The title getters
 * pass m_content, or a shared empty record when nothing is shown, to ArticleContent's static
 * functions together with the reader-mode flag. articleContentScript() is the one writer: it
 * replaces m_content and then sends the page a value built from it. Addresses that leave through
 * openLink() or contextMenuArticle() first go through URL::lenient and are left out when that
 * gives none.
 */
#include <string>
#include <utility>

#include "article/ArticleContent.h"
#include "article/ArticleViewer.h"
#include "platform/http/URL.h"
#include "platform/text/TextScanner.h"
#include "platform/webkit/WebPage.h"

namespace tarvel {

namespace {

const ArticleContent::Record& emptyRecord() {
    static const ArticleContent::Record empty;
    return empty;
}

} // namespace

// TODO(article-transition): the title block reads the incoming record ahead of the shown one.
bool ArticleViewer::isTweet() const {
    const auto& record = m_content ? *m_content : emptyRecord();
    return ArticleContent::isTweet(record, record, m_readerMode);
}

std::string ArticleViewer::title() const {
    return ArticleContent::title(m_content ? *m_content : emptyRecord(), m_readerMode, isTweet(), m_readerTitle);
}

std::string ArticleViewer::author() const {
    return ArticleContent::titleValue(m_content ? *m_content : emptyRecord(), ArticleContent::Key::author,
                                      m_readerMode, isTweet());
}

std::string ArticleViewer::feedTitle() const {
    return ArticleContent::titleValue(m_content ? *m_content : emptyRecord(), ArticleContent::Key::feedTitle,
                                      m_readerMode, isTweet());
}

std::optional<std::string> ArticleViewer::link() const {
    return m_content ? ArticleContent::link(*m_content) : std::nullopt;
}

void ArticleViewer::articleContentScript(const Content& content) {
    // Assigned first because link() below reads m_content; the other way round the new record
    // would be sent with the previous article's address.
    m_content = content;
    const std::string html = content.contains(ArticleContent::Key::html) ? content.at(ArticleContent::Key::html) : "";
    // TODO(article-style): the title block's height.
    const auto object = ArticleContent::pageContentObject(content, html, link(), 0, false);
    page()->callFunction("tarvel.articleContent = content;", nlohmann::json{{"content", object}}, kScriptWorld,
                         [](Result<nlohmann::json>) {});
}

void ArticleViewer::openLink() {
    const auto address = link();
    // The viewer holds its delegate weakly, so this local pointer keeps it alive through the call
    // below.
    auto delegate = this->delegate();
    if (!address || !delegate)
        return;
    const auto url = platform::URL::lenient(*address);
    if (!url)
        return;
    delegate->articleViewerNavigationAction(
        *this, platform::NavigationAction{.uri = url->absoluteString(),
                                          .type = platform::NavigationAction::Type::linkClicked,
                                          .isUserGesture = true});
}

corekit::SharingServicePicker::Article ArticleViewer::contextMenuArticle() const {
    corekit::SharingServicePicker::Article article;
    if (const auto address = link())
        if (const auto url = platform::URL::lenient(*address))
            article.link = url->absoluteString();
    const auto& record = m_content ? *m_content : emptyRecord();
    const auto id = record.find(ArticleContent::Key::id);
    // Without a usable id the title is left out as well: a record with the id " " and a title
    // gives back the link alone.
    if (id == record.end() || platform::TextScanner::trimmingWhitespace(id->second).empty())
        return article;
    article.itemId = id->second;
    const auto title = record.find(ArticleContent::Key::title);
    article.itemTitle = m_readerMode && m_readerTitle ? *m_readerTitle
                        : title != record.end()       ? title->second
                                                      : std::string();
    return article;
}

} // namespace tarvel
