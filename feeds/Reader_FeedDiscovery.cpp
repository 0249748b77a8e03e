#include "feeds/Reader_FeedDiscovery.h"

#include <functional>
#include <memory>
#include <set>
#include <utility>

#include "feeds/ArticleScriptEvaluator.h"
#include "feeds/CoreFeedParser.h"
#include "feeds/PageEncoding.h"
#include "feeds/Reader_Endpoints.h"
#include "feeds/StringHelpers.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/html/CharacterSet.h"
#include "platform/html/HTMLContent.h"
#include "platform/text/URLString.h"
#include "store/User.h"
#include "store/User_Accounts.h"
#include "sync/Read.h"
#include "sync/ServiceConnector.h"

namespace tarvel::Reader {
namespace {

using platform::HTTPURLResponse;

constexpr std::string_view kJSONFeedVersionPrefix = "https://jsonfeed.org/version/";

struct SourceName {
    FeedSource source;
    std::string_view raw;
};
constexpr SourceName kSourceNames[] = {{FeedSource::rss, "RSS"},
                                       {FeedSource::reddit, "Reddit"},
                                       {FeedSource::twitter, "Twitter"},
                                       {FeedSource::youtube, "YouTube"},
                                       {FeedSource::mastodon, "Mastodon"}};

// What one probe found: the host-and-path form of its address (empty when it found nothing), its links, its error,
// and for a feed document the hash of its bytes.
struct ProbeAnswer {
    std::string text;
    std::optional<std::vector<FeedLink>> links;
    std::optional<Error> error;
    std::optional<std::size_t> document;
};

// The feed documents a discovery has found so far: a server that answers every path with its feed gives the same
// document at the typed address, its "/feed" and its "/rss", and that is one feed, at the address first probed.
using Documents = std::set<std::size_t>;

void probeFrom(std::vector<std::string> candidates, std::vector<FeedLink> found, Documents documents,
               FeedLinksCompletion completion);

std::string trimmed(std::string_view text) {
    return std::string(trimmingCharacters(text, HTMLContent::newlineWhiteSet()));
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    for (;;) {
        const auto at = text.find(separator);
        pieces.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return pieces;
        text.remove_prefix(at + 1);
    }
}

std::string hostOf(std::string_view address) {
    return removingSchemeAndWWW(urlSchemeAndHost(address));
}

// A JSON feed, not any JSON a server answers with: an error object with status 200 is no subscription.
bool isJSONFeed(const nlohmann::json& document) {
    if (!document.is_object())
        return false;
    const auto version = document.find("version");
    if (version != document.end() && version->is_string() &&
        version->get<std::string>().starts_with(kJSONFeedVersionPrefix))
        return true;
    const auto items = document.find("items");
    return items != document.end() && items->is_array();
}

FeedLink jsonFeedLink(const nlohmann::json& document, const std::string& address) {
    std::string title;
    if (const auto found = document.find("title"); found != document.end() && found->is_string())
        title = found->get<std::string>();
    else if (const auto home = document.find("home_page_url"); home != document.end() && home->is_string())
        title = hostOf(home->get<std::string>());
    else
        title = hostOf(address);
    return FeedLink{.title = std::move(title), .href = address, .type = "application/json"};
}

// The name of an XML document's root element, past a byte-order mark, white space, the declaration, comments and
// a doctype; empty when the text is no XML.
std::string_view rootElement(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    for (;;) {
        const auto open = text.find_first_not_of(" \t\r\n");
        if (open == std::string_view::npos || text[open] != '<')
            return {};
        text.remove_prefix(open);
        if (text.starts_with("<?") || text.starts_with("<!")) {
            const auto close = text.starts_with("<!--") ? text.find("-->") : text.find('>');
            if (close == std::string_view::npos)
                return {};
            text.remove_prefix(close + 1);
            continue;
        }
        text.remove_prefix(1);
        return text.substr(0, text.find_first_of(" \t\r\n/>"));
    }
}

// A feed document itself: the address a feed button gives is the feed, not a page that links one. Titled as the
// feed names itself, else by its host.
std::optional<FeedLink> xmlFeedLink(const std::string& data, const std::string& address,
                                    const platform::ResponseHeaderFields& headers) {
    const auto root = rootElement(data);
    const bool atom = root == "feed";
    if (!atom && root != "rss" && root != "rdf:RDF")
        return std::nullopt;
    const auto parsed = CoreFeedParser::parseDocument(data, address, headers, CoreFeedParser::DocumentKind::xml);
    if (!parsed)
        return std::nullopt;
    auto title = trimmed(parsed->feed.title.value_or(""));
    return FeedLink{.title = title.empty() ? hostOf(address) : std::move(title),
                    .href = address,
                    .type = atom ? "application/atom+xml" : "application/rss+xml"};
}

void probeDidFinish(ProbeAnswer answer, std::vector<FeedLink> found, Documents documents,
                    std::vector<std::string> remaining, FeedLinksCompletion completion) {
    if (answer.document && !documents.insert(*answer.document).second)
        answer = {}; // found already, at an earlier address
    if (answer.links)
        found.insert(found.end(), answer.links->begin(), answer.links->end());
    if (!remaining.empty()) {
        // The text names the address the feeds came from: a later candidate that answers nothing (the "/rss" of a
        // feed's own address) keeps the text of one that did, where the discovered feeds' page shows it as its title.
        if (answer.links && !answer.links->empty() && !answer.text.empty())
            completion = [text = std::move(answer.text), completion = std::move(completion)](
                             std::string later, std::optional<std::vector<FeedLink>> links,
                             std::optional<Error> error) mutable {
                completion(later.empty() ? std::move(text) : std::move(later), std::move(links), std::move(error));
            };
        probeFrom(std::move(remaining), std::move(found), std::move(documents), std::move(completion));
        return;
    }
    auto error = found.empty() ? std::move(answer.error) : std::nullopt;
    completion(std::move(answer.text), std::move(found), std::move(error));
}

void evaluateProbe(std::optional<std::string> data, std::optional<HTTPURLResponse> response, std::optional<Error> error,
                   const std::string& address, std::function<void(ProbeAnswer)> answer) {
    if (!data || !response || response->statusCode != 200) {
        answer({"", std::nullopt, std::move(error)});
        return;
    }
    const auto document = nlohmann::json::parse(*data, nullptr, false);
    if (!document.is_discarded() && isJSONFeed(document)) {
        answer({removingSchemeAndWWW(address), std::vector<FeedLink>{jsonFeedLink(document, address)}, std::nullopt,
                std::hash<std::string_view>{}(*data)});
        return;
    }
    if (auto feed = xmlFeedLink(*data, address, response->headerFields)) {
        answer({removingSchemeAndWWW(address), std::vector<FeedLink>{std::move(*feed)}, std::nullopt,
                std::hash<std::string_view>{}(*data)});
        return;
    }
    const auto view = latestArticleWebView();
    auto text = decodePageText(*data, platform::contentTypeCharset(response->headerFields));
    if (!view || !text) {
        answer({});
        return;
    }
    const auto script = pageFunctionCall(
        "tarvel.feeds", nlohmann::json{{"url", address}, {"html", replacingLineSeparators(std::move(*text))}});
    if (!script) {
        answer({});
        return;
    }
    view->evaluateScript(*script, [address, answer = std::move(answer)](std::optional<nlohmann::json> value) {
        auto links = feedLinks(value);
        if (!links)
            answer({});
        else
            answer({removingSchemeAndWWW(address), std::move(links), std::nullopt});
    });
}

void probeCandidate(const std::string& candidate, std::vector<FeedLink> found, Documents documents,
                    std::vector<std::string> remaining, FeedLinksCompletion completion) {
    auto finish = [found = std::move(found), documents = std::move(documents), remaining = std::move(remaining),
                   completion = std::move(completion)](ProbeAnswer answer) mutable {
        probeDidFinish(std::move(answer), std::move(found), std::move(documents), std::move(remaining),
                       std::move(completion));
    };
    if (!latestArticleWebView()) {
        finish({});
        return;
    }
    auto address = trimmed(candidate);
    if (!address.starts_with("http://") && !address.starts_with("https://"))
        address = "https://" + address;
    if (address.find('.') == std::string::npos)
        address += ".com";
    auto url = Read::url(address);
    if (!url) {
        finish({});
        return;
    }
    Read::get(platform::URLRequest(std::move(*url)), std::nullopt,
              [address, finish = std::move(finish)](std::optional<std::string> data,
                                                    std::optional<HTTPURLResponse> response,
                                                    std::optional<Error> error) mutable {
                  platform::MainQueue::async([data = std::move(data), response = std::move(response),
                                              error = std::move(error), address, finish = std::move(finish)]() mutable {
                      evaluateProbe(std::move(data), std::move(response), std::move(error), address, std::move(finish));
                  });
              });
}

// Reddit and Twitter texts are the connectors' to read.
void handToAccount(const std::shared_ptr<User>& account, std::string_view urlString, const std::string& trimmedText,
                   const FeedLinksCompletion& completion) {
    std::shared_ptr<FeedLinkFinding> finder;
    if (account)
        finder = std::dynamic_pointer_cast<FeedLinkFinding>(userConnector(*account));
    if (!finder) {
        completion(trimmedText, std::vector<FeedLink>{}, std::nullopt);
        return;
    }
    finder->feedLinks(std::string(urlString), completion);
}

bool hasWebScheme(std::string_view address) {
    return address.starts_with("http://") || address.starts_with("https://");
}

std::vector<std::string> withScheme(std::string_view scheme, const std::vector<std::string>& candidates) {
    std::vector<std::string> result;
    for (const auto& candidate : candidates)
        result.push_back(hasWebScheme(candidate) ? candidate : std::string(scheme) + candidate);
    return result;
}

// An address typed without a scheme: many sites still serve feeds over plain http only, so http is asked once https
// found nothing, and an error names what each scheme met.
void probeSecureThenPlain(const std::vector<std::string>& candidates, FeedLinksCompletion completion) {
    probe(withScheme("https://", candidates), {},
          [plain = withScheme("http://", candidates), completion = std::move(completion)](
              std::string text, std::optional<std::vector<FeedLink>> links, std::optional<Error> secure) mutable {
              if (links && !links->empty()) {
                  completion(std::move(text), std::move(links), std::nullopt);
                  return;
              }
              probe(std::move(plain), {},
                    [completion = std::move(completion), secure = std::move(secure)](
                        std::string probed, std::optional<std::vector<FeedLink>> found, std::optional<Error> error) {
                        if ((!found || found->empty()) && (secure || error)) {
                            const auto said = [](const std::optional<Error>& e) {
                                return e ? e->message : platform::localizedString("no feed found");
                            };
                            Error both = error.value_or(*secure);
                            both.message = "https: " + said(secure) + "\nhttp: " + said(error);
                            error = std::move(both);
                        }
                        completion(std::move(probed), std::move(found), std::move(error));
                    });
          });
}

void probeFrom(std::vector<std::string> candidates, std::vector<FeedLink> found, Documents documents,
               FeedLinksCompletion completion) {
    if (candidates.empty()) {
        completion("", std::nullopt, std::nullopt);
        return;
    }
    auto candidate = std::move(candidates.back());
    candidates.pop_back();
    probeCandidate(candidate, std::move(found), std::move(documents), std::move(candidates), std::move(completion));
}

} // namespace

std::optional<FeedSource> feedSource(std::string_view rawValue) {
    for (const auto& name : kSourceNames)
        if (name.raw == rawValue)
            return name.source;
    return std::nullopt;
}

std::string_view rawValue(FeedSource source) {
    for (const auto& name : kSourceNames)
        if (name.source == source)
            return name.raw;
    return {};
}

std::vector<std::string> feedCandidates(std::string_view urlString, FeedSource source) {
    const auto text = trimmed(urlString);
    const auto bare = std::string(trimmingCharacters(text, HTMLContent::slashSet()));
    std::vector<std::string> candidates;
    switch (source) {
    case FeedSource::reddit:
    case FeedSource::twitter:
        break;
    case FeedSource::youtube:
        if (text.find('/') == std::string::npos) {
            const auto site = endpoints().youtubeSite;
            for (const char* path : {"/c/", "/channel/", "/user/"})
                candidates.push_back(site + path + text);
        } else {
            candidates.push_back(text);
        }
        break;
    case FeedSource::mastodon: {
        if (text.starts_with("https://")) {
            candidates.push_back(text.ends_with(".rss") ? text : bare + ".rss");
            break;
        }
        const auto pieces = split(bare, '@');
        const auto servers = endpoints().mastodonServers;
        if (pieces.size() >= 2) {
            const auto& server = pieces.back();
            const auto& name = pieces[pieces.size() - 2];
            if (!name.empty())
                candidates.push_back("https://" + server + "/@" + name + ".rss");
            else
                for (const auto& each : servers)
                    candidates.push_back("https://" + each + "/@" + pieces.back() + ".rss");
        } else if (text.find('/') == std::string::npos) {
            for (const auto& each : servers)
                candidates.push_back("https://" + each + "/@" + pieces.front() + ".rss");
        }
        candidates.push_back(text.ends_with(".rss") ? text : text + ".rss");
        break;
    }
    case FeedSource::rss:
        if (!bare.ends_with("/rss"))
            candidates.push_back(bare + "/rss");
        if (!bare.ends_with("/feed"))
            candidates.push_back(bare + "/feed");
        candidates.push_back(text);
        break;
    }
    return candidates;
}

void discoverFeeds(std::string_view urlString, FeedSource source, FeedLinksCompletion completion) {
    switch (source) {
    case FeedSource::reddit:
        handToAccount(User::Accounts::redditAccount(), urlString, trimmed(urlString), completion);
        return;
    case FeedSource::twitter:
        handToAccount(User::Accounts::twitterAccount(), urlString, trimmed(urlString), completion);
        return;
    case FeedSource::rss:
        if (!hasWebScheme(trimmed(urlString))) {
            probeSecureThenPlain(feedCandidates(urlString, source), std::move(completion));
            return;
        }
        probe(feedCandidates(urlString, source), {}, std::move(completion));
        return;
    default:
        probe(feedCandidates(urlString, source), {}, std::move(completion));
    }
}

void probe(std::vector<std::string> candidates, std::vector<FeedLink> found, FeedLinksCompletion completion) {
    probeFrom(std::move(candidates), std::move(found), {}, std::move(completion));
}

std::optional<std::vector<FeedLink>> feedLinks(const std::optional<nlohmann::json>& scriptResult) {
    if (!scriptResult || !scriptResult->is_array())
        return std::nullopt;
    for (const auto& entry : *scriptResult) {
        if (!entry.is_object())
            return std::nullopt;
        for (const auto& [key, value] : entry.items())
            if (!value.is_string())
                return std::nullopt;
    }
    std::vector<FeedLink> links;
    for (const auto& entry : *scriptResult) {
        if (!entry.contains("title") || !entry.contains("href") || !entry.contains("type") || !entry.contains("link"))
            continue;
        auto type = entry["type"].get<std::string>();
        if (type.find("rss") == std::string::npos && type.find("atom") == std::string::npos &&
            type != "application/json")
            continue;
        links.push_back(FeedLink{
            .title = entry["title"].get<std::string>(), .href = entry["href"].get<std::string>(), .type = type});
    }
    return links;
}

} // namespace tarvel::Reader
