/*
 * Turns the text typed into the search into Reddit feed links. feedLinks() keeps a cleaned copy of
 * the text to report back, and listingOf() maps the raw text to a site path. The front page and
 * the two built-in listings are answered without a request; other paths first load their about
 * page, which supplies the title. feedsOf() then builds one link per entry of
 * ServiceReddit::kFeedFilters. A failed lookup reaches the completion as an empty list, not as an
 * error.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/http/URL.h"
#include "platform/text/TextScanner.h"
#include "services/common/JSONDecoding.h"
#include "services/reddit/ServiceReddit.h"
#include "services/reddit/ServiceReddit_Listing.h"

// The add-subscription search's Reddit source: the six listings of a community, a user's submissions or a front
// page.

namespace tarvel {

namespace {

using platform::MainQueue;
using Reader::FeedLink;

// What the search hands back: trimmed of white space, then of "/".
std::string reportedQuery(std::string_view text) {
    auto trimmed = platform::TextScanner::trimmingWhitespace(text);
    const auto first = trimmed.find_first_not_of('/');
    // Text made of slashes alone has nothing left to report, and the substr() below needs a real
    // first position.
    if (first == std::string_view::npos)
        return {};
    const auto last = trimmed.find_last_not_of('/');
    // For "/r/swift/" first is 1 and last is 7, so 7 bytes are kept: "r/swift".
    return std::string(trimmed.substr(first, last - first + 1));
}

// Each segment with every byte but the unreserved ones percent-encoded, so that a typed "?" or "#" cannot end the
// path of the about request or of the feeds' addresses.
std::string encodedPath(std::string_view path) {
    // Splitting at "/" keeps the separators and encodes what lies between: "/r/a?b" becomes
    // "/r/a%3Fb". A typed "%" is encoded too, so "a%20b" becomes "a%2520b"; the text must
    // therefore pass through here once only.
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        out += platform::percentEncoded(path.substr(start, end - start), platform::isUnreservedCharacter);
        if (slash == std::string_view::npos)
            return out;
        out += '/';
        start = slash + 1;
    }
}

// Where the about page and the feeds of a query live. `submissions` is set for users alone, whose
// feeds sit below a different path than their about page. Not to be confused with
// ServiceReddit::Listing, the decoded answer.
struct Listing {
    std::string path; // "" for the front page
    std::optional<std::string> submissions;
};

// The first form that applies, tested exactly: "home" is a community, and "/home" becomes "/r//home".
Listing listingOf(std::string_view text) {
    const std::string typed(text);
    std::optional<std::string> user;
    if (text == "/Home")
        return {};
    if (text == "/r/popular" || text == "/r/all")
        return {typed, std::nullopt};
    if (text.starts_with("/user/"))
        user = typed;
    else if (text.starts_with("user/"))
        user = "/" + typed;
    else if (text.starts_with("/u/"))
        user = "/user/" + typed.substr(3);
    else if (text.starts_with("u/"))
        user = "/user/" + typed.substr(2);
    // The four spellings of a user meet here: "u/ann", "/u/ann", "user/ann" and "/user/ann" all
    // give the path "/user/ann" and the submissions "/user/ann/submitted".
    if (user) {
        auto path = encodedPath(*user);
        return {path, path + "/submitted"};
    }
    if (text.starts_with("/r/"))
        return {encodedPath(typed), std::nullopt};
    if (text.starts_with("r/"))
        return {encodedPath("/" + typed), std::nullopt};
    return {encodedPath("/r/" + typed), std::nullopt};
}

std::vector<FeedLink> feedsOf(const Listing& listing, const std::string& title) {
    // The front page's empty path leaves just the origin and "/". homePage() in the feed route
    // takes a user's address apart again, with the last segment as the order and "submitted"
    // dropped, so the two have to change together.
    const auto base = redditSiteOrigin() + listing.submissions.value_or(listing.path) + "/";
    std::vector<FeedLink> feeds;
    for (const auto& filter : ServiceReddit::kFeedFilters)
        feeds.push_back(FeedLink{.title = platform::localizedString(filter.title),
                                 .href = base + std::string(filter.ext),
                                 .type = "json",
                                 .initialTitle = title});
    return feeds;
}

} // namespace

void ServiceReddit::feedLinks(std::string text, Reader::FeedLinksCompletion completion) {
    auto query = reportedQuery(text);
    const auto listing = listingOf(text);
    // "/Home" is the one input that gives an empty path; the other forms begin with "/r/" or
    // "/user/".
    if (listing.path.empty()) {
        MainQueue::async([query = std::move(query), listing, completion = std::move(completion)] {
            completion(query, feedsOf(listing, platform::localizedString("Reddit Home")), std::nullopt);
        });
        return;
    }
    // Compares the path and not the text, so "popular" and "r/popular" get here as well as
    // "/r/popular". The completion runs before feedLinks() returns, unlike on the other paths.
    if (listing.path == "/r/popular" || listing.path == "/r/all") {
        completion(std::move(query),
                   feedsOf(listing, listing.path == "/r/all" ? platform::localizedString("Reddit All")
                                                             : platform::localizedString("Reddit Popular")),
                   std::nullopt);
        return;
    }
    // The path begins with "/", which substr(1) drops: "/r/swift" asks for
    // "r/swift/about.json?raw_json=1". For a user this is the user's own page, not the
    // submissions.
    authorizedRequest(listing.path.substr(1) + "/about.json?raw_json=1",
                      [query = std::move(query), listing, completion = std::move(completion)](Read::Outcome outcome) {
                          // Moves decoding and completion to the main queue, whatever thread the
                          // answer comes on. The captures are copied because the enclosing lambda
                          // is not mutable.
                          MainQueue::async([query, listing, completion, outcome = std::move(outcome)] {
                              auto about = outcome.data ? services::decodeBody(*outcome.data, &About::from_json)
                                                        : Result<About>(fail(services::decodingError("", "no answer")));
                              if (!about) {
                                  completion(query, std::vector<FeedLink>{}, std::nullopt);
                                  return;
                              }
                              // A community's title comes first, then the name, and last the
                              // encoded path, so the links have a title even if the about page
                              // gives neither.
                              const auto title = about->data.title.value_or(about->data.name.value_or(listing.path));
                              completion(query, feedsOf(listing, title), std::nullopt);
                          });
                      });
}

} // namespace tarvel
