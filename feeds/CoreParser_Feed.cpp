#include "feeds/CoreParser_Feed.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "feeds/DateFormatter.h"
#include "feeds/StringHelpers.h"
#include "platform/html/CoreKitScanner.h"
#include "platform/html/HTMLContent.h"
#include "platform/http/URL.h"
#include "platform/text/ArbitraryDateParser.h"
#include "platform/text/TextScanner.h"
#include "platform/text/URLString.h"

namespace tarvel {

namespace {

using Feed = CoreParser::Feed;

// The scheme of a link as a browser reads it, or as it reads once trimmed of any white space: readers trim links
// before they open them.
std::optional<std::string> linkScheme(std::string_view address) {
    if (auto scheme = addressScheme(address))
        return scheme;
    return addressScheme(platform::TextScanner::trimmingWhitespace(address));
}

bool isBlank(const std::optional<std::string>& text) {
    return !text || platform::TextScanner::trimmingWhitespace(*text).empty();
}

bool isAlternate(const Feed::Link& link) {
    return link.rel && *link.rel == "alternate";
}

const Feed::Link* firstAlternate(const std::optional<std::vector<Feed::Link>>& links) {
    if (links)
        for (const auto& link : *links)
            if (isAlternate(link))
                return &link;
    return nullptr;
}

std::string hostWithoutWWW(std::string_view url) {
    return removingSchemeAndWWW(urlSchemeAndHost(url));
}

// RSS gives its author as a mail address with the name in brackets after it, "ann@example.com (Ann Writer)": the
// name is what a reader shows. Other bracketed text stays as written.
std::string nameOfMailAuthor(std::string text) {
    const auto trimmed = std::string(platform::TextScanner::trimmingWhitespace(text));
    const auto open = trimmed.find(" (");
    if (open == std::string::npos || !trimmed.ends_with(')'))
        return text;
    const std::string_view address(trimmed.data(), open);
    if (address.find('@') == std::string_view::npos || address.find_first_of(" \t") != std::string_view::npos)
        return text;
    auto name = std::string(platform::TextScanner::trimmingWhitespace(
        std::string_view(trimmed).substr(open + 2, trimmed.size() - open - 3)));
    return name.empty() ? text : name;
}

std::optional<Feed::Author> authorFromMarkup(const std::string& html) {
    if (!platform::findIgnoringCase(html, 0, "<name>")) {
        return Feed::Author{.name = nameOfMailAuthor(HTMLContent::create(html)->text())};
    }
    CoreKitScanner scanner(html);
    scanner.setCaseSensitive(false);
    scanner.setCharactersToBeSkipped(std::nullopt);
    scanner.scanUpToString("<name>");
    if (!scanner.scanString("<name>"))
        return std::nullopt;
    auto name = scanner.scanUpToString("</name>");
    if (!name)
        return std::nullopt; // "<name>" ends the text
    return Feed::Author{.name = std::move(*name)};
}

// The account handle of a status address "https://host/@handle/123", or nothing.
std::optional<std::string> statusHandle(const std::string& url) {
    if (!url.starts_with("https://"))
        return std::nullopt;
    std::vector<std::string_view> parts;
    std::string_view rest = std::string_view(url).substr(8);
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const auto part = rest.substr(0, slash);
        if (!part.empty())
            parts.push_back(part);
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    if (parts.size() < 3 || !parts[parts.size() - 2].starts_with("@"))
        return std::nullopt;
    return std::string(parts[parts.size() - 2]);
}

// The status header of a Mastodon entry. Every value is escaped: the feed's texts must not become markup of the
// article page.
std::string mastodonHeader(const Feed::Entry& entry, const Feed& feed, const std::string& handle,
                           const std::string& date) {
    std::string header = R"(<div class="tarvel-twitter mastodon"><div class="tarvel-twitter-user"><a href=")";
    appendEscapedHTML(header, *entry.url);
    header += R"(" data-image="false"><span class="img" style="--image: url()";
    appendEscapedHTML(header, *feed.icon);
    header += R"html()"></span><span class="name">)html";
    appendEscapedHTML(header, *feed.title);
    header += R"(</span><span class="screen_name" data-name=")";
    appendEscapedHTML(header, handle);
    header += " \u2022 ";
    appendEscapedHTML(header, date);
    header += R"("></span></a></div>)";
    return header;
}

} // namespace

Feed Feed::discovered(std::string_view title, std::string href, std::optional<std::string> pageLink, bool hashesExtId) {
    Feed feed;
    feed.hashesExtId = hashesExtId;
    const auto trimmed = platform::TextScanner::trimmingWhitespace(title);
    feed.title = trimmed.empty() ? hostWithoutWWW(href) : std::string(trimmed);
    feed.tarvel_url = std::move(href);
    feed.home_page_url = std::move(pageLink);
    return feed;
}

void Feed::setHashesExtId(bool value) {
    hashesExtId = value;
    if (items)
        for (auto& entry : *items)
            entry.hashesExtId = value;
}

bool Feed::add(Entry entry) {
    if (!items)
        items.emplace();
    if (isFull() || (isBlank(entry.id) && isBlank(entry.url) && isBlank(entry.date_published)))
        return false;
    entry.tarvel_feed_url = tarvel_url;
    items->push_back(std::move(entry));
    return true;
}

bool Feed::add(Entry entry, Newest& newest) {
    if (!items)
        items.emplace();
    if (isBlank(entry.id) && isBlank(entry.url) && isBlank(entry.date_published))
        return false;
    const auto position = newest.place(Newest::dateOf(entry));
    if (!position)
        return false;
    entry.tarvel_feed_url = tarvel_url;
    if (*position == items->size())
        items->push_back(std::move(entry));
    else
        (*items)[*position] = std::move(entry);
    return true;
}

bool Feed::Newest::outranks(const Rank& a, const Rank& b) {
    if (a.dated != b.dated)
        return a.dated;
    if (a.dated && a.date != b.date)
        return a.date > b.date;
    return a.index < b.index;
}

std::optional<std::size_t> Feed::Newest::place(std::optional<double> date) {
    const Rank rank{.dated = date.has_value(), .date = date.value_or(0), .index = m_next++};
    // The heap's front is the position that outranks none: the lowest kept entry.
    const auto lowestFirst = [this](std::size_t a, std::size_t b) { return outranks(m_ranks[a], m_ranks[b]); };
    if (m_ranks.size() < m_capacity) {
        m_ranks.push_back(rank);
        m_heap.push_back(m_ranks.size() - 1);
        std::push_heap(m_heap.begin(), m_heap.end(), lowestFirst);
        return m_ranks.size() - 1;
    }
    ++m_dropped;
    if (m_heap.empty() || !outranks(rank, m_ranks[m_heap.front()]))
        return std::nullopt;
    std::pop_heap(m_heap.begin(), m_heap.end(), lowestFirst);
    const std::size_t position = m_heap.back();
    m_ranks[position] = rank;
    std::push_heap(m_heap.begin(), m_heap.end(), lowestFirst);
    return position;
}

std::vector<std::size_t> Feed::Newest::documentOrder() const {
    std::vector<std::size_t> order(m_ranks.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::sort(order.begin(), order.end(),
              [this](std::size_t a, std::size_t b) { return m_ranks[a].index < m_ranks[b].index; });
    return order;
}

std::optional<double> Feed::Newest::dateOf(const Entry& entry) {
    const auto& parser = sharedDateParser();
    for (const auto* text : {&entry.date_published, &entry.date_modified})
        if (*text && !isBlank(*text))
            if (auto date = parser.dateFromString(**text))
                return date;
    return entry.timestamp;
}

void Feed::Entry::complete() {
    if (const auto* alternate = firstAlternate(links)) {
        url = alternate->href;
    } else if (!url) {
        if (!links || links->empty()) {
            if (id && (id->starts_with("http://") || id->starts_with("https://")))
                url = id;
        } else {
            url = links->front().href;
        }
    }

    if (!image && links) {
        for (const auto& link : *links) {
            if (isAlternate(link) && link.type && link.type->starts_with("image/")) {
                if (!isBlank(link.href))
                    image = link.href;
                break;
            }
        }
    }

    if (!author && author_html)
        author = authorFromMarkup(*author_html);
}

void Feed::complete(std::string_view documentAddress) {
    if (isBlank(title)) {
        if (!isBlank(title_html))
            title = HTMLContent::create(*title_html)->text();
        else if (home_page_url)
            title = hostWithoutWWW(*home_page_url);
        else if (tarvel_url)
            title = hostWithoutWWW(*tarvel_url);
        else
            title.reset();
    }

    if (const auto* alternate = firstAlternate(links))
        home_page_url = alternate->href;
    else if (!home_page_url && links && !links->empty())
        home_page_url = links->front().href;

    // An absolute home link keeps its say over root-relative entry addresses (a feed served from a feed host links
    // to its site); everything else relative, the home link included, resolves against where the document came from.
    const std::string document(documentAddress.empty() ? std::string_view(tarvel_url.value_or("")) : documentAddress);
    const bool homeIsAbsolute = home_page_url && platform::hasScheme(*home_page_url);
    auto againstDocument = [&](std::optional<std::string>& address) {
        if (address && !isBlank(address) && !linkScheme(*address) && platform::hasScheme(document))
            if (auto resolved =
                    platform::resolvingReference(document, platform::TextScanner::trimmingWhitespace(*address)))
                address = std::move(*resolved);
    };
    againstDocument(home_page_url);
    if (items) {
        const auto base = homeIsAbsolute ? urlSchemeAndHost(*home_page_url) : std::string();
        const auto scheme = base.substr(0, base.find("://"));
        for (auto& entry : *items) {
            if (homeIsAbsolute && entry.url && entry.url->starts_with("/")) {
                // "//host/path" names its own host and keeps only the scheme of the page.
                if (entry.url->starts_with("//") && base.find("://") != std::string::npos)
                    entry.url = scheme + ":" + *entry.url;
                else
                    entry.url = base + *entry.url;
            }
            againstDocument(entry.url);
        }
    }
    // What a reader opens or the article page loads: only web addresses (pictures also as data:), however the
    // document spelled or based them; a file: or script link is no link, its scheme read as a browser reads it
    // ("java\tscript:", "\u0001javascript:").
    auto webOnly = [](std::optional<std::string>& address, bool isPicture) {
        if (!address || isBlank(address))
            return;
        const auto scheme = linkScheme(*address);
        if (!scheme || *scheme == "http" || *scheme == "https")
            return;
        if (isPicture && *scheme == "data" && !isScriptAddress(*address))
            return; // a data: image
        address.reset();
    };
    webOnly(home_page_url, false);
    webOnly(icon, true);
    webOnly(favicon, true);
    if (items) {
        for (auto& entry : *items) {
            webOnly(entry.url, false);
            webOnly(entry.external_url, false);
            webOnly(entry.image, true);
            webOnly(entry.banner_image, true);
        }
    }

    std::string lowerGenerator = generator.value_or("");
    for (auto& c : lowerGenerator)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (!lowerGenerator.starts_with("mastodon ") || !items || items->empty() || !title)
        return;
    for (auto& entry : *items) {
        if (!entry.url)
            continue;
        auto handle = statusHandle(*entry.url);
        if (!handle || !entry.summary_html || !icon || !entry.date_published)
            continue;
        auto date = sharedDateParser().dateFromString(*entry.date_published);
        if (!date)
            continue;
        entry.author = Author{.name = *handle};
        entry.summary_html = mastodonHeader(entry, *this, *handle, DateFormatter::shortDateAndTime().string(*date)) +
                             *entry.summary_html;
    }
}

} // namespace tarvel
