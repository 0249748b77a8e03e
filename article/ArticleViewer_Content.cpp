#include <string>
#include <utility>

#include "article/ArticleContent.h"
#include "article/ArticleViewController.h"
#include "article/ArticleViewer.h"
#include "platform/http/URL.h"
#include "platform/text/TextScanner.h"
#include "platform/webkit/WebPage.h"

namespace tarvel {

namespace {

bool isBlank(std::string_view text) {
    return platform::TextScanner::trimmingWhitespace(text).empty();
}

const ArticleContent::Record& emptyRecord() {
    static const ArticleContent::Record empty;
    return empty;
}

} // namespace

// The title block reads the title record, which a page change sets ahead of the shown one.
bool ArticleViewer::isTweet() const {
    return ArticleContent::isTweet(m_content ? *m_content : emptyRecord(),
                                   m_titleContent ? *m_titleContent : emptyRecord(), m_readerMode);
}

std::string ArticleViewer::title() const {
    return ArticleContent::title(m_titleContent ? *m_titleContent : emptyRecord(), m_readerMode, isTweet(),
                                 m_readerTitle);
}

std::string ArticleViewer::author() const {
    return ArticleContent::titleValue(m_titleContent ? *m_titleContent : emptyRecord(), ArticleContent::Key::author,
                                      m_readerMode, isTweet());
}

std::string ArticleViewer::feedTitle() const {
    return ArticleContent::titleValue(m_titleContent ? *m_titleContent : emptyRecord(), ArticleContent::Key::feedTitle,
                                      m_readerMode, isTweet());
}

std::string ArticleViewer::subtitle() const {
    bool locked = false;
    for (auto view = superview(); view && !locked; view = view->superview())
        if (auto controller = std::dynamic_pointer_cast<ArticleViewController>(view->viewController()))
            locked = controller->lockedInReaderMode();
    // U+1D306 marks a page shown in reader view.
    const std::string prefix = m_readerMode || locked ? "\xF0\x9D\x8C\x86 " : "";
    // In reader view the page's site stands where the feed would, below the article's author.
    if (m_readerMode)
        if (const auto address = link())
            if (const auto url = platform::URL::make(*address); url && !url->host().empty()) {
                std::string host = url->host();
                if (host.starts_with("www."))
                    host.erase(0, 4);
                const std::string a = author();
                return isBlank(a) || a == host ? prefix + host : prefix + a + "\n" + host;
            }
    const auto& record = m_titleContent ? *m_titleContent : emptyRecord();
    const auto found = record.find(ArticleContent::Key::title);
    const std::string titleText = isTweet() || found == record.end() ? std::string() : found->second;
    const std::string a = author();
    const std::string f = feedTitle();
    if (!isBlank(titleText)) {
        if (!isBlank(a) && !isBlank(f) && a != f)
            return prefix + a + "\n" + f;
        return isBlank(f) ? prefix + a : prefix + f;
    }
    return isBlank(a) ? prefix : prefix + f;
}

std::optional<std::string> ArticleViewer::link() const {
    return m_content ? ArticleContent::link(*m_content) : std::nullopt;
}

void ArticleViewer::articleContentScript(const Content& content) {
    m_content = content;
    m_titleContent = content;
    pageTextChanged();
    m_shownHTML.reset();
    const std::string html = content.contains(ArticleContent::Key::html) ? content.at(ArticleContent::Key::html) : "";
    const auto object = ArticleContent::pageContentObject(content, html, link(), m_titleHeight, false);
    page()->callFunction("tarvel.articleContent = content;", nlohmann::json{{"content", object}}, kScriptWorld,
                         [](Result<nlohmann::json>) {});
}

void ArticleViewer::openLink() {
    const auto address = link();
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
