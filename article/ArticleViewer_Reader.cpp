#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "article/ArticleContent.h"
#include "article/ArticleViewer.h"
#include "article/Reader_ReadablePage.h"
#include "corekit/base/String.h"
#include "feeds/PageEncoding.h"
#include "feeds/StringHelpers.h"
#include "platform/html/HTMLContent.h"
#include "platform/http/URL.h"
#include "platform/http/URLRequest.h"
#include "platform/webkit/WebPage.h"
#include "sync/Read.h"

namespace tarvel {

namespace {

constexpr std::chrono::seconds kReaderFetchTimeout{60};

// The shown article's link as the article has it; a redirect is unwrapped only for the fetch.
std::optional<std::string> currentLink(const ArticleViewer& viewer) {
    const auto& content = viewer.content();
    if (!content)
        return std::nullopt;
    const auto found = content->find(ArticleContent::Key::link);
    return found == content->end() ? std::nullopt : std::optional(found->second);
}

bool isReaderWebLink(const std::string& link) {
    const auto url = platform::URL::lenient(link);
    return url && (url->scheme() == "http" || url->scheme() == "https");
}

// An image or video link shown as itself: the link goes into an attribute, so it is escaped as one.
std::string mediaMarkup(std::string_view element, const std::string& link) {
    return "<" + std::string(element) + " src=\"" + escapingHTML(link) + "\" />";
}

// The page's answer: a string "content" and a "title" that is a string, null or missing (a video page has none).
struct ReaderAnswer {
    std::string content;
    std::optional<std::string> title;
};

std::optional<ReaderAnswer> readerAnswer(const nlohmann::json& value) {
    if (!value.is_object())
        return std::nullopt;
    const auto content = value.find("content");
    if (content == value.end() || !content->is_string())
        return std::nullopt;
    ReaderAnswer answer{.content = content->get<std::string>()};
    if (const auto title = value.find("title"); title != value.end() && !title->is_null()) {
        if (!title->is_string())
            return std::nullopt;
        answer.title = title->get<std::string>();
    }
    return answer;
}

} // namespace

void ArticleViewer::toggleReader() {
    if (m_readerMode) {
        exitReader();
        return;
    }
    if (!m_readerLoading)
        enterReader(AnimationDirection::next);
}

void ArticleViewer::exitReader() {
    if (!m_readerMode)
        return;
    m_readerMode = false;
    pageTextChanged();
    std::weak_ptr<ArticleViewer> weak = std::static_pointer_cast<ArticleViewer>(shared_from_this());
    beginTransition(std::nullopt, AnimationDirection::previous, [weak](std::int64_t token) {
        if (auto viewer = weak.lock())
            viewer->runExitReaderScript(token);
    });
    if (auto delegate = this->delegate())
        delegate->articleViewerDidExitReader(*this);
}

void ArticleViewer::enterReader(AnimationDirection direction, ReaderCompletion completion) {
    auto delegate = this->delegate();
    if (!m_readerContent) {
        m_readerLoading = true;
        if (delegate)
            delegate->articleViewerWillFetchReader(*this);
        fetchReaderPage(currentLink(*this), direction, std::move(completion));
        return;
    }
    m_readerMode = true;
    pageTextChanged();
    updateTitleHeight(true);
    // Only UTF-8 text can be written out as the page's JSON argument.
    if (!isValidUTF8(*m_readerContent)) {
        if (completion)
            completion(false);
        m_readerMode = false;
        pageTextChanged();
        if (delegate)
            delegate->articleViewerDidFailReader(*this, std::nullopt);
        return;
    }
    const nlohmann::json reader{{"html", *m_readerContent}, {"titleHeight", std::to_string(m_titleHeight) + "px"}};
    std::weak_ptr<ArticleViewer> weak = std::static_pointer_cast<ArticleViewer>(shared_from_this());
    beginTransition(std::nullopt, direction,
                    [weak, reader, direction, completion = std::move(completion)](std::int64_t token) {
                        if (auto viewer = weak.lock())
                            viewer->runEnterReaderScript(token, reader, direction, completion);
                    });
    if (delegate)
        delegate->articleViewerDidEnterReader(*this);
}

void ArticleViewer::fetchReaderPage(const std::optional<std::string>& expectedLink, AnimationDirection direction,
                                    ReaderCompletion completion) {
    std::weak_ptr<ArticleViewer> weak = std::static_pointer_cast<ArticleViewer>(shared_from_this());
    // Every path ends here once; a viewer gone by then has no one to tell.
    auto finish = [weak, expectedLink, direction, completion = std::move(completion)](bool cancelled) {
        if (auto viewer = weak.lock())
            viewer->finishReaderFetch(cancelled, expectedLink, direction, completion);
    };
    const auto link = currentLink(*this);
    if (!link) {
        finish(true);
        return;
    }
    const auto address = Reader::unwrappingRedirect(*link);
    auto url = Read::url(address);
    // Only web pages are read: a "file:" link must not reach the disk, nor the fetched link an image's address.
    if (url && (!isReaderWebLink(address) || !isReaderWebLink(*link))) {
        finish(false);
        return;
    }
    std::optional<platform::URLRequest> request;
    if (url) {
        request.emplace(std::move(*url));
        request->timeoutInterval = kReaderFetchTimeout;
        request->maximumBodySize = kMaximumReaderPageSize;
    }
    Read::get.streaming(
        std::move(request), std::nullopt,
        [weak, link = *link, finish](const platform::HTTPURLResponse& response) {
            auto viewer = weak.lock();
            if (!viewer) {
                finish(false);
                return false;
            }
            const bool proceed = viewer->readerResponseHead(response, link);
            if (!proceed)
                finish(false);
            return proceed;
        },
        [weak, link = *link, address, finish](std::optional<std::string> data,
                                              std::optional<platform::HTTPURLResponse> response,
                                              std::optional<Error> error) {
            if (auto viewer = weak.lock())
                viewer->readerPageLoaded(std::move(data), std::move(response), error, link, address, finish);
        });
}

bool ArticleViewer::readerResponseHead(const platform::HTTPURLResponse& response, const std::string& link) {
    const auto type = Reader::pageMimeType(response);
    if (response.statusCode >= 400 && response.statusCode <= 499)
        return false;
    // Another article is shown now: the answer is not its content (the finish then stays silent).
    if (currentLink(*this) != link)
        return false;
    if (type.starts_with("image/")) {
        m_readerContent = mediaMarkup("img", link);
        return false;
    }
    if (type.starts_with("video/")) {
        m_readerContent = mediaMarkup("video", link);
        return false;
    }
    // Any other status is judged once the page is in: only 200 is read.
    return type.starts_with("text/");
}

void ArticleViewer::readerPageLoaded(std::optional<std::string> data, std::optional<platform::HTTPURLResponse> response,
                                     const std::optional<Error>& error, const std::string& link,
                                     const std::string& address, const std::function<void(bool)>& finish) {
    if (currentLink(*this) != link) {
        finish(true);
        return;
    }
    // A page past the size cap ends in an error with what had come so far: no part of a page is read.
    if (error || !data || !response || response->statusCode != 200) {
        finish(false);
        return;
    }
    const auto text = decodePageText(*data, platform::contentTypeCharset(response->headerFields));
    if (!text) {
        finish(false);
        return;
    }
    if (!isValidUTF8(*text) || !isValidUTF8(address)) {
        finish(false);
        return;
    }
    const nlohmann::json argument{{"html", replacingLineSeparators(*text)}, {"url", address}};
    std::weak_ptr<ArticleViewer> weak = std::static_pointer_cast<ArticleViewer>(shared_from_this());
    // The page reaches the reader function as a value, never as script text.
    page()->callFunction(std::string(kReaderFunction), nlohmann::json{{"page", argument}}, kScriptWorld,
                         [weak, link, finish](Result<nlohmann::json> result) {
                             if (auto viewer = weak.lock())
                                 viewer->readerResult(result, link, finish);
                         });
}

void ArticleViewer::readerResult(const Result<nlohmann::json>& result, const std::string& link,
                                 const std::function<void(bool)>& finish) {
    if (currentLink(*this) != link) {
        finish(true);
        return;
    }
    const auto answer = result ? readerAnswer(*result) : std::nullopt;
    if (!answer) {
        finish(false);
        return;
    }
    const auto cleaned = HTMLContent::create(answer->content);
    if (corekit::String::languageDirection(cleaned->text()) == corekit::TextAlignment::right)
        m_readerContent = "<div dir=\"rtl\">" + cleaned->html() + "</div>";
    else
        m_readerContent = cleaned->html();
    m_readerTitle = answer->title;
    finish(false);
}

void ArticleViewer::finishReaderFetch(bool cancelled, const std::optional<std::string>& expectedLink,
                                      AnimationDirection direction, const ReaderCompletion& completion) {
    // Another article is shown now: its state is not this fetch's to touch.
    if (currentLink(*this) != expectedLink)
        return;
    m_readerLoading = false;
    auto delegate = this->delegate();
    if (cancelled) {
        if (completion)
            completion(false);
        if (delegate)
            delegate->articleViewerDidCancelReader(*this);
        return;
    }
    if (m_readerContent) {
        enterReader(direction, completion);
        return;
    }
    if (completion)
        completion(false);
    if (delegate)
        delegate->articleViewerDidFailReader(*this, std::nullopt);
}

void ArticleViewer::runEnterReaderScript(std::int64_t token, const nlohmann::json& reader, AnimationDirection direction,
                                         const ReaderCompletion& completion) {
    // A newer page change or another article has taken the page since.
    if (token != transitionToken())
        return;
    if (completion)
        completion(true);
    scrollToPageOffset(0);
    if (!inTransaction())
        layoutPage(true, 0, true, false);
    std::weak_ptr<ArticleViewer> weak = std::static_pointer_cast<ArticleViewer>(shared_from_this());
    // The content reaches the page as a value, never as script text.
    m_contentScripts.enqueue(ContentScript{.script = "tarvel.enterReader(reader);",
                                           .handler =
                                               [weak, direction, token] {
                                                   if (auto viewer = weak.lock())
                                                       viewer->completeTransition(direction, token);
                                               },
                                           .arguments = nlohmann::json{{"reader", reader}}});
}

void ArticleViewer::runExitReaderScript(std::int64_t token) {
    // A newer page change or another article has taken the page since.
    if (token != transitionToken())
        return;
    scrollToPageOffset(0);
    if (!inTransaction())
        layoutPage(true, 0, true, false);
    std::weak_ptr<ArticleViewer> weak = std::static_pointer_cast<ArticleViewer>(shared_from_this());
    m_contentScripts.enqueue(ContentScript{.script = "tarvel.exitReader();", .handler = [weak, token] {
                                               if (auto viewer = weak.lock())
                                                   viewer->completeTransition(AnimationDirection::previous, token);
                                           }});
}

} // namespace tarvel
