/*
 * Turns decoded tweets into the markup of an article and into feed entries. feedEntry() drops
 * replies that open with a mention, then calls html(), which recurses into retweeted and quoted
 * tweets and leaves a tweet's own content to bodyHTML(). There the entities replace stretches of
 * the text by position through TweetText, each rendered by its own html(). The tweets are only
 * read; the shared state written here is the avatar cache, under ServiceTwitter::lock(). Record
 * values are escaped as they enter the markup, the tweet text when TweetText writes it out.
 */
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>

#include "feeds/DateFormatter.h"
#include "feeds/StringHelpers.h"
#include "platform/text/ArbitraryDateParser.h"
#include "platform/text/TextScanner.h"
#include "services/twitter/ServiceTwitter_Records.h"
#include "services/twitter/TweetText.h"

namespace tarvel {

namespace {

// Every value from the records but the tweet text goes into the markup through appendEscapedHTML.
using v1_1 = ServiceTwitter::v1_1;

// `from` must not be empty: an empty needle is found again at each new position, so the loop would
// not end.
std::string renderedReplacingAll(std::string text, std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again.
    for (auto found = text.find(from); found != std::string::npos; found = text.find(from, found + to.size()))
        text.replace(found, from.size(), to);
    return text;
}

// Asks for the larger picture by its file name: "a_normal.png" becomes "a_bigger.png", while an
// address without "_normal." stays as it is.
std::string profileAvatar(const v1_1::User& user) {
    return user.profile_image_url_https ? renderedReplacingAll(*user.profile_image_url_https, "_normal.", "_bigger.")
                                        : twitterDefaultAvatarURL();
}

std::string statusAddress(const v1_1::Tweet& tweet) {
    return twitterSiteOrigin() + "/" + tweet.user.screen_name + "/status/" + tweet.id_str;
}

// Keeps the address as the service sent it, not the enlarged one of profileAvatar(). A user
// without a picture address leaves an entry recorded earlier in place.
void recordAvatar(const v1_1::User& user) {
    if (!user.profile_image_url_https)
        return;
    synchronized(ServiceTwitter::lock(),
                 [&] { ServiceTwitter::avatarCache()[user.screen_name] = *user.profile_image_url_https; });
}

// An anchor whose address and text both end in `value`.
std::string anchor(const std::string& address, std::string_view value, std::string_view shown) {
    // `shown` goes in unescaped, so it has to be literal text such as "#". The hashtag "cats"
    // gives an address ending in "/hashtag/cats" and the text "#cats".
    std::string out = "<a href=\"";
    appendEscapedHTML(out, address);
    appendEscapedHTML(out, value);
    out += "\">";
    out += shown;
    appendEscapedHTML(out, value);
    return out += "</a>";
}

// The pointer leads into the tweet's own list, so it is good only as long as that tweet lives.
const v1_1::Media* firstMedia(const std::optional<v1_1::Entities>& entities) {
    if (!entities || !entities->media || entities->media->empty())
        return nullptr;
    return &entities->media->front();
}

// Collects pointers into the tweet's lists, not copies. bodyHTML() reads both indices of whatever
// passes here without looking again, so entities without a position must be held back at this
// point.
template <typename T>
void appendPositioned(std::vector<const ServiceTwitterEntityVersion1_1*>& out,
                      const std::optional<std::vector<T>>& list) {
    if (!list)
        return;
    for (const auto& entity : *list)
        if (entity.hasPosition())
            out.push_back(&entity);
}

} // namespace

std::string v1_1::Hashtag::html() const {
    return anchor(twitterSiteOrigin() + "/hashtag/", text, "#");
}

// "%24" is the percent-encoded "$", so the address searches for the cashtag and not for the bare
// word.
std::string v1_1::Symbol::html() const {
    return anchor(twitterSiteOrigin() + "/search?q=%24", text, "$");
}

std::string v1_1::Link::html() const {
    std::string out = "<a href=\"";
    appendEscapedHTML(out, expanded_url);
    out += "\">";
    appendEscapedHTML(out, display_url);
    return out += "</a>";
}

std::string v1_1::UserMention::html() const {
    return anchor(twitterSiteOrigin() + "/", screen_name, "@");
}

std::string v1_1::Media::html() const {
    const bool plays = type == "video" || type == "animated_gif";
    if (plays && video_info && video_info->variants) {
        std::vector<const Variant*> usable;
        for (const auto& variant : *video_info->variants)
            if (variant.url && !platform::TextScanner::trimmingWhitespace(*variant.url).empty())
                usable.push_back(&variant);
        // A variant without a bit rate counts as 0 and sorts behind those that have one: from
        // none, 832000 and 2176000 the last is played. The sort is stable, so among equal rates
        // the one the service listed first wins.
        std::stable_sort(usable.begin(), usable.end(), [](const Variant* a, const Variant* b) {
            return a->bitrate.value_or(0) > b->bitrate.value_or(0);
        });
        if (!usable.empty()) {
            std::string out = "<div class=\"tarvel-twitter-media\"><video ";
            out += type == "animated_gif" ? "loop" : "";
            out += " controls poster=\"";
            appendEscapedHTML(out, media_url_https);
            out += "\" src=\"";
            appendEscapedHTML(out, *usable.front()->url);
            return out += "\"></video></div>";
        }
    }
    std::string out = "<div class=\"tarvel-twitter-media\"><img src=\"";
    appendEscapedHTML(out, media_url_https);
    return out += "\" /></div>";
}

// The order of the lists matters: bodyHTML() lets a later entity replace an earlier one with the
// same start, so media win over a link at the same place.
std::vector<const ServiceTwitterEntityVersion1_1*> v1_1::Tweet::allEntities() const {
    std::vector<const ServiceTwitterEntityVersion1_1*> out;
    if (!entities)
        return out;
    appendPositioned(out, entities->hashtags);
    appendPositioned(out, entities->urls);
    appendPositioned(out, entities->media);
    appendPositioned(out, entities->user_mentions);
    appendPositioned(out, entities->symbols);
    appendPositioned(out, entities->polls);
    return out;
}

std::string v1_1::Tweet::authorLine() const {
    std::string out = "<div class=\"tarvel-twitter-user\"><a href=\"";
    appendEscapedHTML(out, statusAddress(*this));
    out += "\"><span class=\"img\" style=\"--image: url(";
    // No closing parenthesis: the article page's style sheet has always read the value this way.
    appendEscapedHTML(out, profileAvatar(user));
    out += "\"></span><span class=\"name\">";
    appendEscapedHTML(out, user.name);
    out += "</span><span class=\"screen_name\" data-name=\"@";
    appendEscapedHTML(out, user.screen_name);
    // The date becomes part of the data-name attribute opened above, after the screen name; one
    // that cannot be parsed is simply left out.
    if (const auto date = sharedDateParser().dateFromString(created_at)) {
        out += " \u2022 ";
        appendEscapedHTML(out, DateFormatter::shortDateAndTime().string(*date));
    }
    return out += "\"></span></a></div>";
}

std::string v1_1::Tweet::bodyHTML() const {
    // The full text is preferred to the short form; with neither, the body is built from an empty
    // text.
    auto shown = TweetText::text(full_text ? *full_text : text.value_or(""));
    // Only the end cuts: a reply keeps the mentions it begins with.
    if (display_text_range && display_text_range->size() == 2)
        shown.cut((*display_text_range)[1]);

    // One entity per start, the later kind winning; put in from the last start back, so that each substitution
    // leaves the positions of those still to come where they were.
    std::map<std::int64_t, const ServiceTwitterEntityVersion1_1*, std::greater<>> byStart;
    for (const auto* entity : allEntities())
        byStart[(*entity->indices)[0]] = entity;
    // An entity that starts past the cut finds no character to replace, so its markup does not
    // appear in the text. A link trimmed off by the display range therefore stays hidden.
    for (const auto& [start, entity] : byStart)
        shown.replace(start, (*entity->indices)[1], entity->html());

    // Stands in for a quoted tweet the answer did not include. When quoted_status is there, html()
    // adds the tweet itself, and the link would only repeat it.
    if (quoted_status_permalink && !quoted_status && quoted_status_permalink->expanded &&
        quoted_status_permalink->display) {
        std::string link = "<br /><a href=\"";
        appendEscapedHTML(link, *quoted_status_permalink->expanded);
        link += "\">";
        appendEscapedHTML(link, *quoted_status_permalink->display);
        shown.append(link += "</a>");
    }

    // The media of the second entity set follow at the end, grouped by their whole range, the groups from the last
    // start back; media without a range form the last group.
    if (extended_entities && extended_entities->media) {
        std::map<std::vector<std::int64_t>, std::string, std::greater<>> groups;
        // Media that share a range are joined in list order, so several pictures attached at one
        // place keep their sequence.
        for (const auto& media : *extended_entities->media)
            groups[media.indices.value_or(std::vector<std::int64_t>{})] += media.html();
        for (const auto& [indices, markup] : groups)
            shown.append(markup);
    }
    return authorLine() + shown.written();
}

// A retweet shows its banner and then the retweeted tweet; its own text and entities are not
// rendered. The recursion ends because decoding limits the nesting to kMaxDepth.
std::string v1_1::Tweet::html() const {
    if (retweeted_status) {
        std::string out = "<div><a href=\"";
        appendEscapedHTML(out, statusAddress(*this));
        out += "\" class=\"tarvel-twitter-retweeted\" data-user=\"";
        appendEscapedHTML(out, user.name);
        out += "\" style=\"--image: url(";
        appendEscapedHTML(out, user.profile_image_url_https.value_or(""));
        out += ")\"></a></div>";
        return out + retweeted_status->html();
    }
    std::string out = bodyHTML();
    if (quoted_status)
        out += "<div class=\"tarvel-twitter-sep\"> \u2E3B</div><blockquote>" + quoted_status->html() + "</blockquote>";
    return out;
}

std::optional<CoreParser::Feed::Entry> v1_1::Tweet::feedEntry(std::string_view feedURL) const {
    // Comes before anything is recorded, so a dropped reply leaves the avatar cache untouched. A
    // reply whose text begins otherwise is kept.
    if (in_reply_to_user_id_str && !retweeted_status && full_text && full_text->starts_with('@'))
        return std::nullopt;

    CoreParser::Feed::Entry entry;
    entry.hashesExtId = false;
    entry.tarvel_feed_url = std::string(feedURL);
    entry.id = id_str;
    entry.url = statusAddress(*this);
    // Line breaks are replaced in the finished markup: a "<br />" put into the tweet's text
    // earlier would be escaped and shown as characters.
    entry.content_html = "<div class=\"tarvel-twitter\">" + renderedReplacingAll(html(), "\n", "<br />") + "</div>";

    // The author shown is the one who wrote the tweet, while id and url stay those of the retweet,
    // so two retweets of one tweet remain separate entries.
    const User& author = retweeted_status ? retweeted_status->user : user;
    entry.author = CoreParser::Feed::Author{.name = "@" + author.screen_name};

    // The tweet's own media come first, then the retweeted tweet's, then the quoted one's. For a
    // video this is its poster picture.
    const Media* image = firstMedia(entities);
    if (!image && retweeted_status)
        image = firstMedia(retweeted_status->entities);
    if (!image && quoted_status)
        image = firstMedia(quoted_status->entities);
    if (image)
        entry.image = image->media_url_https;

    recordAvatar(user);
    if (retweeted_status)
        recordAvatar(retweeted_status->user);

    // A date that cannot be parsed falls back to the current time, in seconds since 1970, so the
    // entry has a timestamp either way.
    if (const auto date = sharedDateParser().dateFromString(created_at))
        entry.timestamp = *date;
    else
        entry.timestamp = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return entry;
}

} // namespace tarvel
