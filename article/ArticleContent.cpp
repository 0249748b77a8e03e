/*
 * Works out how an article is shown from flat records of strings: whether it counts as a tweet,
 * what its title line says, where its link leads, and the object handed to the page. The caller
 * decides about the tweet once and passes the answer on to the title functions; only the Feedbin
 * markup asks again for itself. Nothing is kept between calls, and a missing key mostly reads as
 * empty text.
 */
#include "article/ArticleContent.h"

#include <algorithm>
#include <cctype>

#include "feeds/StringHelpers.h"
#include "platform/http/URL.h"
#include "platform/text/URLString.h"
#include "store/Item_Observer.h"

namespace tarvel::ArticleContent {

namespace {

// The record's value by reference: asking whether an article is a tweet would otherwise copy its whole HTML.
const std::string& value(const Record& record, const std::string& key) {
    // Static, so the reference stays valid after the return when the key is missing. A reference
    // to a found value lives only as long as the record does.
    static const std::string none;
    const auto found = record.find(key);
    return found == record.end() ? none : found->second;
}

// Empty text counts as blank. The characters are taken as unsigned because isspace is undefined
// for negative values, which the bytes of UTF-8 text can be.
bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

bool isWebLink(std::string_view link) {
    std::string scheme(link.substr(0, std::min<std::size_t>(link.size(), 8)));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme.starts_with("http://") || scheme.starts_with("https://");
}

} // namespace

// The kinds of account are judged differently: ReadLater articles only by the markup they start
// with, Feedbin ones only by the host of their feed, Local and Cloud ones by either. The id comes
// from the content, the markup and the feed address from the title content.
bool isTweet(const Record& content, const Record& titleContent, bool readerMode) {
    if (readerMode)
        return false;
    const std::string& id = value(content, Key::id);
    const bool ownTweets = id.starts_with("Local/") || id.starts_with("Cloud/") || id.starts_with("ReadLater/");
    if (ownTweets && value(titleContent, Key::html).starts_with("<div class=\"tarvel-twitter"))
        return true;
    if (id.starts_with("Local/") || id.starts_with("Cloud/") || id.starts_with("Feedbin/"))
        return urlHost(value(titleContent, Key::feedUrl)) == kTwitterWebHost;
    return false;
}

// Gives empty text for a tweet, and for a Reddit feed unless the reader is on, so these show
// neither author nor feed name.
std::string titleValue(const Record& titleContent, const std::string& key, bool readerMode, bool tweet) {
    if ((!readerMode && isRedditURL(value(titleContent, Key::feedUrl))) || tweet)
        return {};
    return value(titleContent, key);
}

std::string title(const Record& titleContent, bool readerMode, bool tweet,
                  const std::optional<std::string>& readerTitle) {
    // A reader title that is blank does not count, and the choice goes on to the article's own
    // title.
    if (readerMode && readerTitle && !isBlank(*readerTitle))
        return *readerTitle;
    // Read directly and not through titleValue, so a Reddit article keeps its title while its
    // author and feed name are held back. A tweet without a reader title ends with empty text,
    // since all three sources are then empty.
    const std::string t = tweet ? std::string() : value(titleContent, Key::title);
    if (!isBlank(t))
        return t;
    const std::string author = titleValue(titleContent, Key::author, readerMode, tweet);
    return isBlank(author) ? titleValue(titleContent, Key::feedTitle, readerMode, tweet) : author;
}

// None means that the record has no link at all; an empty link is returned as it is. A Google
// redirect is replaced by its target: the query "sa=D&url=a%2Fb" skips "sa" and gives "a/b". If no
// target is found, the original link is returned.
std::optional<std::string> link(const Record& content) {
    const auto found = content.find(Key::link);
    if (found == content.end())
        return std::nullopt;
    const std::string& original = found->second;
    if (!removingSchemeAndWWW(original).starts_with(std::string(kGoogleHost) + "/url"))
        return original;
    const auto question = original.find('?');
    if (question == std::string::npos)
        return original;
    std::string_view query(original);
    query = query.substr(question + 1);
    // The fragment is cut off first, so that it does not become part of the last value.
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        // The rest is moved on before any of the checks below, so each continue goes to the next
        // item and the loop ends.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const auto equals = item.find('=');
        if (equals == std::string_view::npos)
            continue; // a name without a value
        if (platform::percentDecoded(item.substr(0, equals)) != "url")
            continue;
        auto target = platform::percentDecoded(item.substr(equals + 1));
        // An empty target does not end the search; a later "url" item may still have one.
        if (!target.empty())
            return target;
    }
    return original;
}

std::optional<std::string> feedbinTweetHTML(const Record& content, const Record& titleContent, bool readerMode,
                                            bool twitterSignedIn) {
    if (readerMode || !value(content, Key::id).starts_with("Feedbin/") || !isTweet(content, titleContent, readerMode))
        return std::nullopt;
    const auto address = link(content);
    // The host test alone lets "javascript://twitter.com/…" through.
    if (!address || !isWebLink(*address) || urlHost(*address) != kTwitterWebHost)
        return std::nullopt;
    const std::string fullTitle = value(titleContent, Key::title);
    // The last "@" is used, since the name may contain one itself: "Ann @ home @ann" gives the
    // name "Ann @ home " and the screen name "ann".
    const auto at = fullTitle.rfind('@');
    if (at == std::string::npos)
        return std::nullopt;
    const std::string name = fullTitle.substr(0, at);
    const std::string screenName = fullTitle.substr(at + 1);
    std::string dateSuffix;
    if (const auto date = titleContent.find(Key::shortDate); date != titleContent.end())
        dateSuffix = " \u2022 " + date->second;

    std::string html = "<div class=\"tarvel-twitter ";
    html += twitterSignedIn ? "signed-in" : "signed-out";
    html += "\" style=\"--image: url(tarvel-https://";
    html += kTwitterImageHost;
    html += "/sticky/default_profile_images/default_profile_bigger.png);\">";
    html += "<a href=\"";
    html += escapingHTML(*address);
    html += "\"><strong class=\"feedbin--name\" style=\"--image:url(tarvel-https://";
    html += kTwitterWebHost;
    html += "/";
    // The screen name stands inside a CSS url() within an attribute, so it is percent-encoded and
    // not just escaped: a bracket or quote in it would otherwise end the address early.
    html += platform::percentEncoded(screenName, platform::isUnreservedCharacter);
    html += ");\">";
    html += escapingHTML(name);
    html += "</strong><span class=\"feedbin--screen-name\">@";
    // The date is joined on before escaping, so it is escaped along with the name.
    html += escapingHTML(screenName + dateSuffix);
    html += "</span></a>";
    html += value(content, Key::html);
    html += "</div>";
    return html;
}

// A missing link becomes empty text, but a missing image becomes null. The height is sent as a CSS
// length, so 120 becomes "120px". The key for entering the reader holds the text "true" and is
// left out otherwise, not set to false.
nlohmann::json pageContentObject(const Record& content, std::string html, const std::optional<std::string>& link,
                                 int titleHeight, bool enteringReader) {
    nlohmann::json object{{"html", std::move(html)},
                          {"link", link.value_or("")},
                          {"titleHeight", std::to_string(titleHeight) + "px"},
                          {"id", value(content, Key::id)}};
    const auto image = content.find(Key::image);
    object["image"] = image == content.end() ? nlohmann::json(nullptr) : nlohmann::json(image->second);
    if (enteringReader)
        object["enteringReader"] = "true";
    return object;
}

} // namespace tarvel::ArticleContent
