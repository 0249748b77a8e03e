#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/HTTPURLResponse.h"
#include "platform/support/Error.h"

namespace tarvel {
class HTMLContent;
class Item;
namespace platform {
class Database;
} // namespace platform

// A read-later article's readable page: the link's page fetched and extracted in the article web view (or made into
// a tweet, video, image or video block, or into a markup element that tells what went wrong), then written on the
// writer into the article's full content, title, summary and thumbnail in place of the read-later placeholder.
// Static operations only. Thread: as each operation says.
namespace Reader {

// "content" (the HTML to store), "title" (the full title; empty for tweets), "is_image", "is_video" ("true").
using ReadLaterResult = std::map<std::string, std::string>;
using PageCompletion = std::function<void(std::optional<ReadLaterResult> result, std::optional<Error> error)>;

inline constexpr std::string_view kReadLaterPlaceholder = "<tarvel-read-later />";
inline constexpr std::string_view kNotSupportedElement = "<tarvel-read-later-not-supported />";
inline constexpr std::string_view kHostNotFoundElement = "<tarvel-read-later-host-not-found />";
inline constexpr std::string_view kNoContentElement = "<tarvel-read-later-no-content />";
// A page larger than this is no article anyone reads; it would only hold the web view up.
inline constexpr std::size_t kMaximumPageSize = 10 * 1024 * 1024;
inline constexpr std::size_t kSummaryLength = 280;

// Makes the readable-page fetch the one the read-later accounts call (at launch).
void installReadablePageFetch();

// Writer: reads the article's link and starts its fetch; `done` runs once when the fetch ended, stored or not.
// With recordEdit the stored content becomes a content-changed edit and an edit-only sync follows.
void fetchArticle(const Item& item, bool recordEdit, std::function<void()> done);

// A Google redirect link's target: the value of its last "url" query item; any other link as it is.
std::string unwrappingRedirect(std::string_view link);

// The answer's media type in lower case, without parameters; "text/html" when it names none.
std::string pageMimeType(const platform::HTTPURLResponse& response);

// Main: fetches and converts the page; the completion runs once, on main or on the session's queue (tweets).
void fetchPage(const std::string& url, PageCompletion completion);

// Main, when the answer's head arrives: whether to read the body. A status or type that settles the result
// completes here.
bool checkPageResponse(const platform::HTTPURLResponse& response, const std::string& url,
                       const PageCompletion& completion);

// The video block of a watch page's text; the no-content element when it holds no player data.
ReadLaterResult youtubeResult(std::string_view pageText);

// Writer, inside the write: stores the converted page in the article.
void apply(const ReadLaterResult& result, const HTMLContent& content, const std::string& url, Item& item,
           platform::Database& database, bool recordEdit);

} // namespace Reader
} // namespace tarvel
