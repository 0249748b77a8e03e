/*
 * Fetches the page an article links to, turns it into readable HTML and stores that in the
 * article. fetchArticle hands the id and the unwrapped link to the main queue, fetchPage picks the
 * tweet, YouTube or general route, and articleDidLoad takes the result to the database writer,
 * where apply fills the article's fields. A completion gets either a result, whose content may be
 * an element standing for a failure, or no result, which leaves the article as it was. Several
 * callbacks of one fetch can reach the same completion, so fetchPage wraps it to run once.
 */
#include "article/Reader_ReadablePage.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "corekit/base/String.h"
#include "feeds/ArticleScriptEvaluator.h"
#include "feeds/PageEncoding.h"
#include "feeds/Reader_Endpoints.h"
#include "feeds/StringHelpers.h"
#include "lists/SnapshotCache.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/html/CharacterSet.h"
#include "platform/html/CoreKitScanner.h"
#include "platform/html/HTMLContent.h"
#include "platform/http/URL.h"
#include "platform/http/URLError.h"
#include "platform/objectdb/Database.h"
#include "platform/text/URLString.h"
#include "store/Item.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "sync/Read.h"
#include "sync/Reader_ArticleFetch.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceError.h"

namespace tarvel::Reader {
namespace {

using platform::HTTPURLResponse;

constexpr std::string_view kGoogleRedirect = "google.com/url";
constexpr std::string_view kTwitterHosts[] = {"twitter.com", "mobile.twitter.com"};
constexpr std::string_view kYouTubeHosts[] = {"youtube.com", "m.youtube.com"};
constexpr std::string_view kYouTubePlayerMarker = "var ytInitialPlayerResponse = {";

ReadLaterResult contentResult(std::string_view content) {
    return {{"content", std::string(content)}};
}

// The name has to end where the match ends: "youtube.com/watch" passes, while
// "youtube.community/watch" does not, since an "m" follows the match instead of a slash.
bool beginsWithHost(std::string_view hostAndPath, std::string_view host) {
    return hostAndPath.starts_with(host) && (hostAndPath.size() == host.size() || hostAndPath[host.size()] == '/');
}

// The script's value when it is an object of strings.
std::optional<ReadLaterResult> stringDictionary(const std::optional<nlohmann::json>& value) {
    if (!value || !value->is_object())
        return std::nullopt;
    ReadLaterResult result;
    for (const auto& [key, member] : value->items()) {
        // One member of another type rejects the whole object; a partial result is not returned.
        if (!member.is_string())
            return std::nullopt;
        result[key] = member.get<std::string>();
    }
    return result;
}

// A completion that runs once, however many of the fetch's paths reach it.
PageCompletion once(PageCompletion completion) {
    // Copies of the returned function share this one completion and its lock, so a call through
    // one copy uses it up for the others too.
    auto shared = std::make_shared<PageCompletion>(std::move(completion));
    auto lock = std::make_shared<std::mutex>();
    return [shared, lock](std::optional<ReadLaterResult> result, std::optional<Error> error) {
        PageCompletion taken;
        {
            // The lock covers only the exchange. The completion itself runs after it is released,
            // so it may call back into this function without a deadlock; later callers find an
            // empty function and do nothing.
            std::lock_guard guard(*lock);
            taken = std::exchange(*shared, nullptr);
        }
        if (taken)
            taken(std::move(result), std::move(error));
    };
}

void fetchTweet(const std::string& url, const PageCompletion& completion) {
    // The tweet is looked up without its query: "status/12?s=20" becomes "status/12". With no
    // question mark, find gives npos and the whole address is kept.
    const auto status = url.substr(0, url.find('?'));
    auto address = Read::url(endpoints().tweetEmbed, Read::Parameters{{"url", status}, {"omit_script", "1"}});
    std::optional<platform::URLRequest> request;
    if (address)
        request.emplace(std::move(*address));
    Read::get.json(
        std::move(request), std::nullopt,
        [completion](std::optional<nlohmann::json> json, std::optional<std::string>, std::optional<HTTPURLResponse>,
                     std::optional<Error>) {
            const auto isString = [&](const char* key) { return json->contains(key) && (*json)[key].is_string(); };
            // The order of the tests matters: isString dereferences json, so it may run only once
            // the value is known to be there and to be an object. The author fields just have to
            // be present as strings; only the HTML is used.
            if (json && json->is_object() && isString("author_name") && isString("author_url") && isString("html")) {
                completion(ReadLaterResult{{"content",
                                            "<div class=\"twitter\">" + (*json)["html"].get<std::string>() + "</div>"},
                                           {"title", ""}},
                           std::nullopt);
                return;
            }
            completion(contentResult(kNoContentElement), std::nullopt);
        });
}

void readPage(const std::string& text, const std::string& url, const PageCompletion& completion) {
    const auto view = latestArticleWebView();
    if (!view) {
        // The view may have gone since fetchPage checked for it, as the download lies in between.
        // Ending without a result leaves the article unchanged, so a later fetch can still fill
        // it.
        completion(std::nullopt, std::nullopt);
        return;
    }
    // The page text and its address travel as JSON arguments, not pasted into the script's source,
    // so quotes in the page cannot end a string early.
    const auto script =
        pageFunctionCall("tarvel.reader", nlohmann::json{{"html", replacingLineSeparators(text)}, {"url", url}});
    if (!script) {
        completion(contentResult(kNoContentElement), std::nullopt);
        return;
    }
    view->evaluateScript(*script, [completion](std::optional<nlohmann::json> value) {
        auto result = stringDictionary(value);
        // The script's object counts only with a "content" key, because articleDidLoad drops a
        // result that lacks it.
        if (result && result->contains("content"))
            completion(std::move(result), std::nullopt);
        else
            completion(contentResult(kNoContentElement), std::nullopt);
    });
}

// Sorts the end of a download into failures that are stored as content, failures that leave the
// article alone, and a body to read. A response that checkPageResponse refused has already used up
// the completion, so whatever this calls for it has no effect.
void pageDidLoad(std::optional<std::string> data, std::optional<HTTPURLResponse> response, std::optional<Error> error,
                 const std::string& url, bool isYouTube, const PageCompletion& completion) {
    if (error && platform::isURLError(*error, platform::URLErrorCode::cannotFindHost)) {
        completion(contentResult(kHostNotFoundElement), std::nullopt);
        return;
    }
    if (error && isOfflineError(*error)) {
        completion(std::nullopt, std::move(error)); // kept as a placeholder, tried again by a later sync
        return;
    }
    // The body outgrew the limit fetchPage put on the request. This is stored as an article
    // without content, unlike the failures below, which store nothing.
    if (error && platform::isURLError(*error, platform::URLErrorCode::dataLengthExceedsMaximum)) {
        completion(contentResult(kNoContentElement), std::nullopt);
        return;
    }
    // Success means exactly 200 here: a 204 or a 503 ends without a result even when there is no
    // error to pass on.
    if (!data || !response || response->statusCode != 200) {
        completion(std::nullopt, std::move(error));
        return;
    }
    const auto text = decodePageText(*data, platform::contentTypeCharset(response->headerFields));
    if (!text) {
        completion(contentResult(kNoContentElement), std::nullopt);
        return;
    }
    if (isYouTube) {
        completion(youtubeResult(*text), std::nullopt);
        return;
    }
    readPage(*text, url, completion);
}

// Stores a fetched result on the writer. Each path ends in done: at once when there is no content
// or only blank content, otherwise after the write.
void articleDidLoad(const std::optional<ReadLaterResult>& result, const std::string& itemId,
                    const std::shared_ptr<const std::string>& url, bool recordEdit, const std::function<void()>& done) {
    const auto content = result ? result->find("content") : ReadLaterResult::const_iterator();
    if (!result || content == result->end()) {
        done();
        return;
    }
    auto model = HTMLContent::create(content->second);
    if (trimmingCharacters(model->html(), HTMLContent::newlineWhiteSet()).empty()) {
        done();
        return;
    }
    // The work runs later, so the result is copied and the article is named by id. If it was
    // deleted during the fetch, nothing is written, but done still runs.
    Store::IO::writer()->perform(
        true, [result = *result, model, itemId, url, recordEdit, done](platform::Database& database) {
            if (auto item = database.object<Item>(itemId))
                apply(result, *model, *url, *item, database, recordEdit);
            done();
        });
}

std::string trimmed(std::string_view text) {
    return std::string(trimmingCharacters(text, HTMLContent::newlineWhiteSet()));
}

} // namespace

void installReadablePageFetch() {
    installArticleFetcher([](std::string itemId, bool recordEdit, std::function<void()> done) {
        // Across threads by id: the article is read again on the writer.
        Store::IO::writer()->perform(
            false, [itemId = std::move(itemId), recordEdit, done = std::move(done)](platform::Database& database) {
                // fetchArticle copes with an empty done itself; only the branch for a vanished
                // article has to test it.
                if (auto item = database.object<Item>(itemId))
                    fetchArticle(*item, recordEdit, done);
                else if (done)
                    done();
            });
    });
}

void fetchArticle(const Item& item, bool recordEdit, std::function<void()> done) {
    if (!done)
        done = [] {};
    const auto link = item.link();
    if (!link) {
        done();
        return;
    }
    auto url = std::make_shared<const std::string>(unwrappingRedirect(*link));
    // The item belongs to the caller's database context, so only its id and the link go along.
    // This function returns before the page is fetched; done marks the end.
    platform::MainQueue::async([itemId = item.id(), url, recordEdit, done = std::move(done)] {
        fetchPage(*url, [itemId, url, recordEdit, done](std::optional<ReadLaterResult> result, std::optional<Error>) {
            articleDidLoad(result, itemId, url, recordEdit, done);
        });
    });
}

// Reduces the header to a bare lower-case type: "Text/HTML; charset=utf-8" gives "text/html". A
// missing or blank header also gives "text/html", so such a response is read as a page.
std::string pageMimeType(const HTTPURLResponse& response) {
    auto type = response.value("Content-Type").value_or("");
    type = type.substr(0, type.find(';'));
    type = std::string(trimmingCharacters(type, HTMLContent::newlineWhiteSet()));
    // tolower is undefined for negative values, so the bytes are taken as unsigned char.
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type.empty() ? "text/html" : type;
}

// Gives the target of a redirect link, or the link itself when it is no redirect or names no
// target. The query "sa=t&url=x%2Fy#z" yields "x/y": the fragment is cut first, then each pair is
// split at its first equals sign and decoded. With several "url" keys the last one wins.
std::string unwrappingRedirect(std::string_view link) {
    std::string result(link);
    if (!removingSchemeAndWWW(link).starts_with(kGoogleRedirect))
        return result;
    const auto question = link.find('?');
    if (question == std::string_view::npos)
        return result;
    auto query = link.substr(question + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        const auto end = query.find('&');
        const auto item = query.substr(0, end);
        const auto equals = item.find('=');
        if (equals != std::string_view::npos && platform::percentDecoded(item.substr(0, equals)) == "url")
            result = platform::percentDecoded(item.substr(equals + 1));
        if (end == std::string_view::npos)
            break;
        query.remove_prefix(end + 1);
    }
    return result;
}

void fetchPage(const std::string& passedURL, PageCompletion pageCompletion) {
    auto completion = once(std::move(pageCompletion));
    // Checked before any download, since the general route needs the view to extract the content.
    if (!latestArticleWebView()) {
        completion(std::nullopt, std::nullopt);
        return;
    }
    const auto hostAndPath = removingSchemeAndWWW(passedURL);
    const auto url = unwrappingRedirect(passedURL);
    auto address = Read::url(url);
    // Only web pages are read: a "file:" link shared from outside must not reach the disk.
    if (address && address->scheme() != "http" && address->scheme() != "https") {
        completion(contentResult(kNotSupportedElement), std::nullopt);
        return;
    }
    const auto onHost = [&](const auto& hosts) {
        return std::any_of(std::begin(hosts), std::end(hosts),
                           [&](std::string_view host) { return beginsWithHost(hostAndPath, host); });
    };
    // The path decides as well as the host: a profile page on the same host takes the general
    // route.
    if (onHost(kTwitterHosts) && hostAndPath.find("/status/") != std::string::npos) {
        fetchTweet(url, completion);
        return;
    }
    const bool isYouTube = onHost(kYouTubeHosts) && hostAndPath.find("/watch?v=") != std::string::npos;
    std::optional<platform::URLRequest> request;
    if (address) {
        request.emplace(std::move(*address));
        request->maximumBodySize = kMaximumPageSize;
    }
    // The first callback judges the response by its headers, the second gets the body. Both hold
    // the same run-once completion, so whichever ends the fetch first settles it.
    Read::get.streaming(
        std::move(request), std::nullopt,
        [url, completion](const HTTPURLResponse& response) { return checkPageResponse(response, url, completion); },
        [url, isYouTube, completion](std::optional<std::string> data, std::optional<HTTPURLResponse> response,
                                     std::optional<Error> error) {
            pageDidLoad(std::move(data), std::move(response), std::move(error), url, isYouTube, completion);
        });
}

// True lets the body load; false means the completion has already been called with the final
// result. A 404 is stored as an error element with its code, while a 503 of a text type goes on
// and ends in pageDidLoad without a result.
bool checkPageResponse(const HTTPURLResponse& response, const std::string& url, const PageCompletion& completion) {
    const auto type = pageMimeType(response);
    if (response.statusCode >= 400 && response.statusCode <= 499) {
        completion(contentResult("<tarvel-read-later-error code=\"" + std::to_string(response.statusCode) + "\" />"),
                   std::nullopt);
        return false;
    }
    // An image or video is not downloaded as a page: the article becomes a tag pointing at the
    // address, escaped because it sits inside an attribute. The flag next to it tells apply which
    // name to use.
    if (type.starts_with("image/")) {
        completion(ReadLaterResult{{"is_image", "true"}, {"content", "<img src=\"" + escapingHTML(url) + "\" />"}},
                   std::nullopt);
        return false;
    }
    if (type.starts_with("video/")) {
        completion(ReadLaterResult{{"is_video", "true"}, {"content", "<video src=\"" + escapingHTML(url) + "\" />"}},
                   std::nullopt);
        return false;
    }
    // Any text type goes on to be read, plain text included; a type such as "application/pdf" ends
    // as not supported.
    if (type.starts_with("text/"))
        return true;
    completion(contentResult(kNotSupportedElement), std::nullopt);
    return false;
}

// Builds an article from the player data embedded in a watch page, without running the page's
// scripts. Each missing piece leads to the same no-content result.
ReadLaterResult youtubeResult(std::string_view pageText) {
    const auto noContent = contentResult(kNoContentElement);
    CoreKitScanner scanner{std::string(pageText)};
    scanner.scanUpToString(kYouTubePlayerMarker);
    if (!scanner.scanString(kYouTubePlayerMarker))
        return noContent;
    const auto player = scanner.scanUpToString("</script>");
    // Reaching the end means the closing tag was not found, so the data is cut off.
    if (!player || scanner.isAtEnd())
        return noContent;
    static const CharacterSet trimSet = HTMLContent::newlineWhiteSet().united(CharacterSet::fromCharacters(";"));
    const auto body = trimmingCharacters(*player, trimSet);
    if (body.empty())
        return noContent;
    // The marker includes the opening brace and the scanner has consumed it, so it is put back;
    // the trailing semicolon was trimmed above. With exceptions turned off, malformed text gives a
    // discarded value instead of a throw.
    const auto json = nlohmann::json::parse("{" + std::string(body), nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("videoDetails"))
        return noContent;
    const auto& details = json["videoDetails"];
    if (!details.is_object())
        return noContent;
    for (const char* key : {"shortDescription", "title", "videoId"})
        if (!details.contains(key) || !details[key].is_string())
            return noContent;
    const auto embed = endpoints().youtubeSite + "/embed/" + details["videoId"].get<std::string>();
    return {{"content", "<iframe src=\"" + escapingHTML(embed) + "\"></iframe><div class=\"tarvel-youtube\">" +
                            linkifyingURLs(details["shortDescription"].get<std::string>()) + "</div>"},
            {"title", details["title"].get<std::string>()}};
}

void apply(const ReadLaterResult& result, const HTMLContent& content, const std::string& url, Item& item,
           platform::Database& database, bool recordEdit) {
    const auto& text = content.text();
    item.setFullContent(text);
    if (corekit::String::languageDirection(text) == corekit::TextAlignment::right)
        item.setFullHtmlContent("<div dir=\"rtl\">" + content.html() + "</div>");
    else
        item.setFullHtmlContent(content.html());
    const auto title = result.find("title");
    // A result without a title clears the full title, while an empty one, as for a tweet, is
    // stored as an empty string.
    item.setFullTitle(title == result.end() ? std::nullopt : std::optional<std::string>(title->second));
    // Runs only for an article still showing the read-later placeholder. Media gets a localized
    // name as title and the address as summary; for other pages the summary is emptied, so that
    // the step below fills it from the text.
    if (item.htmlContent() == kReadLaterPlaceholder) {
        const auto isTrue = [&](const char* key) {
            const auto found = result.find(key);
            return found != result.end() && found->second == "true";
        };
        if (isTrue("is_image") || isTrue("is_video")) {
            const std::string name =
                isTrue("is_image") ? platform::localizedString("Image") : platform::localizedString("Video");
            item.setTitle(name);
            item.setFullTitle(name);
            item.setSummary(url);
        } else {
            item.setSummary("");
        }
        item.setHtmlContent("");
    }
    if (trimmed(item.summary()).empty()) {
        auto summary = truncated(text, kSummaryLength);
        // The ellipsis is added only if the text was really cut; trimming first keeps it from
        // following a space.
        if (summary.size() < text.size())
            summary = trimmed(summary) + "…";
        item.setSummary(summary);
    }
    bool thumbnailSet = false;
    // An existing thumbnail is kept; otherwise the first image of the content is used.
    if (const auto thumbnail = item.thumbnail(); (!thumbnail || thumbnail->empty()) && !content.images().empty()) {
        item.setThumbnail(content.images().front().main);
        thumbnailSet = true;
    }
    // Remembered before the title is filled in, because the snapshot refresh below depends on it.
    const bool titleWasEmpty = item.title().empty();
    if (titleWasEmpty)
        item.setTitle(item.fullTitle().value_or(""));
    if (titleWasEmpty || thumbnailSet)
        lists::SnapshotCache::shared()->refreshObject(item);
    if (!recordEdit)
        return;
    if (const auto user = item.user()) {
        const auto connector = userConnector(*user);
        // The change is recorded before the sync starts, so that it is there to be picked up.
        connector->recordItemContentChanged(item, database);
        connector->startEditSync();
    }
}

} // namespace tarvel::Reader
