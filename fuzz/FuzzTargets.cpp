#include "fuzz/FuzzTargets.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "feeds/CoreFeedParser.h"
#include "feeds/JSONExporter.h"
#include "feeds/OPMLImporter_Parser.h"
#include "fuzz/BrowserReading.h"
#include "fuzz/TreeReading.h"
#include "platform/html/HTMLContent.h"
#include "platform/html/SafeMarkup.h"
#include "platform/http/HTTPURLResponse.h"
#include "platform/text/ArbitraryDateParser.h"
#include "platform/text/HTMLEntities.h"
#include "services/common/JSONDecoding.h"
#include "services/reddit/ServiceReddit_Listing.h"
#include "services/twitter/ServiceTwitter_Records.h"

namespace tarvel::fuzz {

namespace {

void dates(std::string_view input) {
    (void)sharedDateParser().dateFromString(input);
}

void entities(std::string_view input) {
    (void)decodingHTMLEntities(input);
}

// What runs in markup, read by a tokenizer of our own and by an HTML5 parser's tree.
std::optional<std::string> activeReading(std::string_view output, std::string_view input) {
    if (auto found = activeMarkup(output, input))
        return found;
    return activeInTree(output);
}

// The cleaned markup, each image's on its own, and the raw input as the article view cleans what it is handed, read
// as a browser reads them, run nothing. A finding is thrown: libFuzzer counts it as a crash, the regression test as
// a failure.
void html(std::string_view input) {
    auto content = HTMLContent::create(input, std::string("https://example.com/articles/1.html"));
    (void)content->encode();
    if (auto found = activeReading(content->html(), input))
        throw std::logic_error("the cleaned markup keeps " + *found);
    for (const auto& image : content->images())
        if (auto found = activeReading(image.html, input))
            throw std::logic_error("an image's markup keeps " + *found);
    if (auto found = activeReading(removingActiveAndEmbeddingMarkup(input), input))
        throw std::logic_error("the shown markup keeps " + *found);
    // Whatever the quick reading takes, it writes as the parser's tree is written.
    for (const bool shown : {false, true}) {
        if (auto quick = removingActiveMarkupQuickly(input, shown);
            quick && *quick != removingActiveMarkupByParsing(input, shown))
            throw std::logic_error("the quick reading writes " + *quick + " where the parser's tree gives " +
                                   removingActiveMarkupByParsing(input, shown));
    }
}

// Both starting kinds, and a Content-Type charset, so that the fallback and the transport's encoding are reached.
void feeds(std::string_view input) {
    using Kind = CoreFeedParser::DocumentKind;
    const platform::ResponseHeaderFields headers = {{"Content-Type", "application/rss+xml; charset=utf-8"}};
    for (const auto kind : {Kind::xml, Kind::json}) {
        auto parsed = CoreFeedParser::parseDocument(
            input, "https://example.com/feed", kind == Kind::xml ? headers : platform::ResponseHeaderFields{}, kind);
        if (parsed)
            (void)parsed->feed.encode();
    }
}

void opml(std::string_view input) {
    const OPMLImporter::Parser parser(input);
    (void)parser.feeds().size();
}

void jsonImport(std::string_view input) {
    (void)JSONExporter::JSON::decode(input);
}

// A listing answer, every post rendered as the feed reader would, and the record written back.
void reddit(std::string_view input) {
    auto listing = services::decodeBody(input, &ServiceReddit::Listing::from_json);
    if (!listing)
        return;
    for (const auto& child : listing->data.children)
        (void)child.data->feedEntry("https://reddit.com/r/x/new");
    (void)listing->to_json().dump();
}

// A timeline body read both ways the feed reader tries, and every tweet rendered.
void twitter(std::string_view input) {
    using v1_1 = ServiceTwitter::v1_1;
    const auto render = [](const std::vector<v1_1::TweetRef>& tweets) {
        for (const auto& tweet : tweets)
            (void)tweet->feedEntry("https://twitter.com/fuzz");
    };
    if (auto search = services::decodeBody(input, v1_1::Search::from_json))
        render(search->statuses);
    if (auto tweets = v1_1::decodeTweets(input))
        render(*tweets);
}

constexpr Target kTargets[] = {
    {"dates", dates}, {"entities", entities}, {"html", html},     {"feeds", feeds},
    {"opml", opml},   {"json", jsonImport},   {"reddit", reddit}, {"twitter", twitter},
};

} // namespace

std::span<const Target> targets() {
    return kTargets;
}

const Target* target(std::string_view name) {
    const auto found = std::find_if(std::begin(kTargets), std::end(kTargets),
                                    [&](const Target& candidate) { return candidate.name == name; });
    return found == std::end(kTargets) ? nullptr : found;
}

} // namespace tarvel::fuzz
