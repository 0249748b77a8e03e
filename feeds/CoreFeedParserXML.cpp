#include "feeds/CoreFeedParserXML.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "feeds/StringHelpers.h"
#include "platform/foundation/Localization.h"
#include "platform/http/HTTPURLResponse.h"
#include "platform/http/URL.h"
#include "platform/support/Log.h"
#include "platform/text/TextScanner.h"
#include "platform/text/URLString.h"
#include "platform/xml/XMLParser.h"

namespace tarvel {

namespace {

// The host of the video rule and of its embed address; removingSchemeAndWWW leaves it in this form.
constexpr std::string_view kYouTubeHost = "youtube.com";
constexpr std::string_view kYouTubeIdPrefix = "yt:video:";

std::string lowercased(std::string_view text) {
    std::string lower(text);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool isEntryElement(std::string_view name) {
    return name == "item" || name == "entry";
}

// Rows of the entry level: whether an element inside an item is one whose text is kept.
bool isEntryField(std::string_view name, std::string_view qname) {
    static const std::string_view names[] = {"id",          "guid",    "title",   "published", "pubdate",
                                             "issued",      "updated", "link",    "enclosure", "image",
                                             "description", "summary", "content", "author"};
    static const std::string_view qnames[] = {"dc:date",         "media:thumbnail", "media:content", "g:image_link",
                                              "content:encoded", "xhtml:body",      "dc:creator"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names) ||
           std::find(std::begin(qnames), std::end(qnames), qname) != std::end(qnames);
}

std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Whether the address's path ends in a picture extension; an address with spaces or controls is no URL.
bool hasImageExtension(std::string_view url) {
    if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; }))
        return false;
    auto path = url.substr(0, url.find_first_of("?#"));
    if (auto scheme = path.find("://"); scheme != std::string_view::npos) {
        const auto slash = path.find('/', scheme + 3);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    const auto dot = path.rfind('.');
    const auto extension = lowercased(dot == std::string_view::npos ? path : path.substr(dot + 1));
    return extension == "jpg" || extension == "jpeg" || extension == "png" || extension == "gif";
}

// A YouTube entry shows its video: the embed before the description, whose addresses become links.
void applyVideoRule(CoreParser::Feed::Entry& entry) {
    if (!entry.id || !entry.id->starts_with(kYouTubeIdPrefix) || !entry.url)
        return;
    const auto address = removingSchemeAndWWW(*entry.url);
    if (!address.starts_with(kYouTubeHost) || address.size() <= kYouTubeHost.size() ||
        address[kYouTubeHost.size()] != '/')
        return;
    std::string html = R"(<iframe src="https://)";
    html += kYouTubeHost;
    html += "/embed/";
    appendEscapedHTML(html, substring(*entry.id, kYouTubeIdPrefix.size()));
    html += R"("></iframe><div class="tarvel-youtube">)";
    if (entry.summary_html)
        html += linkifyingURLs(*entry.summary_html); // escapes the text it does not link
    html += "</div>";
    entry.summary_html = std::move(html);
}

} // namespace

// One document's element handling. Thread: the caller's, for one parse.
class CoreFeedParserXML::Elements final : public platform::XMLParserDelegate {
public:
    Elements(Feed& feed, std::string documentAddress) : m_feed(feed), m_documentAddress(std::move(documentAddress)) {}

    void didStartElement(std::string_view localName, std::string_view namespaceURI, std::string_view qualifiedName,
                         std::span<const platform::XMLAttribute> attributes) override;
    void didEndElement(std::string_view localName, std::string_view namespaceURI,
                       std::string_view qualifiedName) override;
    void foundCharacters(std::string_view text) override;
    void foundCDATA(std::string_view bytes) override;

    // Whether the document is a feed at all: an RSS, RDF or Atom root, or a channel, item or entry somewhere. A web
    // page or a server's XML error document parses but is none.
    bool isFeed() const { return m_isFeed; }
    std::size_t droppedEntries() const { return m_newest.dropped(); }
    // The kept entries back in document order, once the document is read.
    void restoreDocumentOrder() {
        if (!m_feed.items || m_newest.dropped() == 0)
            return;
        std::vector<Feed::Entry> ordered;
        ordered.reserve(m_feed.items->size());
        for (const auto position : m_newest.documentOrder())
            ordered.push_back(std::move((*m_feed.items)[position]));
        m_feed.items = std::move(ordered);
    }

private:
    const std::string* attribute(std::string_view name) const;
    bool isOwnField() const;
    std::string resolved(const std::string& link) const;
    // Names compare as views: their sizes first, and rarely their bytes.
    void endFeedElement(std::string_view name);
    void endEntryElement(std::string_view name, std::string_view qname);
    void takeImage(std::string_view name, std::string_view qname);
    void appendText(std::string_view text);

    Feed& m_feed;
    const std::string m_documentAddress;
    std::vector<std::pair<std::size_t, std::string>> m_bases; // xml:base in scope: the depth it was set at, resolved
    std::vector<std::string> m_path;                          // tags of the open elements, root first
    std::optional<Feed::Entry> m_currentEntry;
    std::vector<std::pair<std::string, std::string>> m_attributes; // of the last element started while unlocked
    std::string m_characters;
    std::optional<std::string> m_lockedTag;
    int m_lockedDepth = 0; // open child elements inside the locked one; their text is XHTML text, so escaped
    bool m_isFeed = false;
    Feed::Newest m_newest; // which entries stay past Feed::kMaximumEntries
    // The depth of the open item or entry. Its fields are its own children: a nested <source> or product variant
    // has an <id> and a <title> of its own, which are not the entry's.
    std::optional<std::size_t> m_entryDepth;
};

CoreFeedParserXML::CoreFeedParserXML(std::string url, std::optional<Headers> headers, std::optional<std::string> since,
                                     platform::URL requestURL)
    : CoreFeedParserBase(url, std::move(headers), std::move(since), std::move(requestURL)) {
    setFeed(Feed(std::move(url)));
}

std::shared_ptr<CoreFeedParserXML> CoreFeedParserXML::create(std::string url, std::optional<Headers> headers,
                                                             std::optional<std::string> since) {
    auto requestURL = platform::URL::lenient(url);
    if (!requestURL)
        return nullptr;
    return std::shared_ptr<CoreFeedParserXML>(
        new CoreFeedParserXML(std::move(url), std::move(headers), std::move(since), std::move(*requestURL)));
}

void CoreFeedParserXML::parse() {
    auto body = takeData();
    if (!body) {
        finish(false, std::nullopt);
        return;
    }
    auto read =
        parseXML(*body, url(), response() ? platform::contentTypeCharset(response()->headerFields).value_or("") : "",
                 response() ? response()->url.absoluteString() : std::string());
    body.reset(); // the result holds what is kept; it may wait long for the writer
    if (!read) {
        finish(false, std::move(read.error()));
        return;
    }
    setFeed(std::move(*read));
    finish(true, std::nullopt);
}

Result<CoreParser::Feed> CoreFeedParserXML::parseXML(std::string_view document, std::string url,
                                                     std::string_view transportCharset,
                                                     std::string_view documentAddress) {
    Feed feed(url);
    const std::string base(documentAddress.empty() ? std::string_view(url) : documentAddress);
    Elements elements(feed, base);
    auto read = platform::XMLParser(document, transportCharset).parse(elements);
    if (!read)
        return fail(std::move(read.error()));
    if (!elements.isFeed())
        return fail(Error{.message = platform::fillingPlaceholder(
                              platform::localizedString("The document at %@ is not a feed."), url),
                          .detail = "not a feed: no RSS, RDF or Atom root and no channel, item or entry"});
    elements.restoreDocumentOrder();
    if (elements.droppedEntries() > 0)
        logLine("Feed " + url + ": " + std::to_string(elements.droppedEntries()) + " entries older than the newest " +
                std::to_string(Feed::kMaximumEntries) + " dropped");
    feed.complete(base);
    return feed;
}

const std::string* CoreFeedParserXML::Elements::attribute(std::string_view name) const {
    for (const auto& [key, value] : m_attributes)
        if (key == name)
            return &value;
    return nullptr;
}

// A link against the xml:base in scope; without one it stays as written, for the feed's completion to resolve.
std::string CoreFeedParserXML::Elements::resolved(const std::string& link) const {
    if (m_bases.empty() || platform::hasScheme(link))
        return link;
    const auto trimmed = platform::TextScanner::trimmingWhitespace(link);
    return platform::resolvingReference(m_bases.back().second, trimmed).value_or(link);
}

// Whether the element just started is a child of the open entry, or of a media:group in it (which holds the
// media:description, media:content and media:thumbnail of a video entry).
bool CoreFeedParserXML::Elements::isOwnField() const {
    if (!m_entryDepth)
        return false;
    const auto depth = m_path.size();
    return depth == *m_entryDepth + 1 ||
           (depth == *m_entryDepth + 2 && std::string_view(m_path[*m_entryDepth]) == "media:group");
}

void CoreFeedParserXML::Elements::didStartElement(std::string_view localName, std::string_view,
                                                  std::string_view qualifiedName,
                                                  std::span<const platform::XMLAttribute> attributes) {
    auto name = lowercased(localName);
    auto tag = lowercased(qualifiedName);
    const std::string_view nameView = name;
    if (m_path.empty() ? nameView == "rss" || nameView == "feed" || nameView == "rdf"
                       : nameView == "channel" || isEntryElement(nameView))
        m_isFeed = true;
    m_path.push_back(tag);

    if (m_lockedTag) {
        m_characters += '<';
        m_characters += tag;
        for (const auto& attribute : attributes) {
            m_characters += ' ';
            if (!attribute.prefix.empty()) {
                m_characters += attribute.prefix;
                m_characters += ':';
            }
            m_characters += attribute.localName;
            m_characters += "=\"";
            appendEscapedHTML(m_characters, attribute.value);
            m_characters += '"';
        }
        m_characters += '>';
        ++m_lockedDepth;
        return;
    }

    m_attributes.clear();
    for (const auto& attribute : attributes) {
        m_attributes.emplace_back(attribute.qualifiedName(), attribute.value);
        if (attribute.prefix == "xml" && attribute.localName == "base") {
            // A base that is no web address (file:///etc/) is no base: links resolve against the parent's instead.
            const auto& parent = m_bases.empty() ? m_documentAddress : m_bases.back().second;
            auto base = platform::resolvingReference(parent, attribute.value).value_or(parent);
            m_bases.emplace_back(m_path.size(), isWebAddress(base) ? std::move(base) : parent);
        }
    }
    m_characters.clear();

    if (isEntryElement(name)) {
        m_currentEntry.emplace();
        m_entryDepth = m_path.size();
        return;
    }
    if (m_currentEntry ? isOwnField() && isEntryField(name, tag) : (nameView == "title" || nameView == "link"))
        m_lockedTag = std::move(tag);
}

void CoreFeedParserXML::Elements::didEndElement(std::string_view localName, std::string_view,
                                                std::string_view qualifiedName) {
    auto name = lowercased(localName);
    auto tag = lowercased(qualifiedName);

    const auto depth = m_path.size();
    auto pathAt = [&](std::size_t at) { return std::string_view(m_path[at]); };
    if (depth == 4 && pathAt(3) == "url" && pathAt(2) == "image" && pathAt(1) == "channel" && pathAt(0) == "rss")
        m_feed.icon = m_characters;
    else if (depth == 3 && pathAt(2) == "generator" && pathAt(1) == "channel" && pathAt(0) == "rss")
        m_feed.generator = m_characters;

    bool endsField = false; // the end of a recognised element, whose text is complete
    if (m_lockedTag) {
        if (*m_lockedTag != tag) {
            m_characters += "</";
            m_characters += tag;
            m_characters += '>';
            --m_lockedDepth;
            if (!m_path.empty())
                m_path.pop_back();
            return;
        }
        m_lockedTag.reset();
        m_lockedDepth = 0;
        endsField = true;
    }

    if (isEntryElement(name)) {
        m_entryDepth.reset();
        if (m_currentEntry) {
            auto entry = std::move(*m_currentEntry);
            entry.complete();
            applyVideoRule(entry);
            m_feed.add(std::move(entry), m_newest);
        }
    } else if (endsField && !m_currentEntry) {
        endFeedElement(name);
    } else if (endsField) {
        endEntryElement(name, tag);
    }
    if (!m_bases.empty() && m_bases.back().first == m_path.size())
        m_bases.pop_back();
    if (!m_path.empty())
        m_path.pop_back();
}

void CoreFeedParserXML::Elements::endFeedElement(std::string_view name) {
    auto& record = m_feed;
    if (name == "title") {
        record.title_html = m_characters;
    } else if (name == "link") {
        if (const auto* href = attribute("href")) {
            if (!record.links)
                record.links.emplace();
            record.links->push_back(Feed::Link{resolved(*href),
                                               attribute("type") ? std::optional(*attribute("type")) : std::nullopt,
                                               attribute("rel") ? std::optional(*attribute("rel")) : std::nullopt});
        } else if (!platform::TextScanner::trimmingWhitespace(m_characters).empty()) {
            record.home_page_url = resolved(m_characters);
        }
    }
}

void CoreFeedParserXML::Elements::endEntryElement(std::string_view name, std::string_view qname) {
    auto& entry = *m_currentEntry;
    const auto* type = attribute("type");
    const bool isText = type && *type == "text";
    if (name == "id" || name == "guid") {
        entry.id = m_characters;
    } else if (name == "title") {
        (isText ? entry.title : entry.title_html) = m_characters;
    } else if (name == "published" || name == "pubdate" || name == "issued" || qname == "dc:date") {
        entry.date_published = m_characters;
    } else if (name == "updated") {
        entry.date_modified = m_characters;
    } else if (name == "link") {
        if (const auto* href = attribute("href")) {
            if (!entry.links)
                entry.links.emplace();
            entry.links->push_back(Feed::Link{resolved(*href), type ? std::optional(*type) : std::nullopt,
                                              attribute("rel") ? std::optional(*attribute("rel")) : std::nullopt});
        } else if (!platform::TextScanner::trimmingWhitespace(m_characters).empty()) {
            entry.url = m_characters.starts_with("https:://") ? replacingAll(m_characters, "https:://", "https://")
                                                              : resolved(m_characters);
        }
    } else if (name == "enclosure" || name == "image" || qname == "media:thumbnail" || qname == "media:content" ||
               qname == "g:image_link") {
        takeImage(name, qname);
    } else if (name == "description" || name == "summary") {
        (isText ? entry.summary : entry.summary_html) = m_characters;
    } else if (name == "content" || qname == "content:encoded" || qname == "xhtml:body") {
        (isText ? entry.content_text : entry.content_html) = m_characters;
    } else if (name == "author" || qname == "dc:creator") {
        entry.author_html = m_characters;
    }
}

void CoreFeedParserXML::Elements::takeImage(std::string_view name, std::string_view qname) {
    auto& entry = *m_currentEntry;
    const auto* url = attribute("url");
    const auto* type = attribute("type");
    if (name == "enclosure") {
        if (url && type && type->starts_with("image/"))
            entry.image = *url;
        return;
    }
    if (qname == "media:content") {
        const auto* medium = attribute("medium");
        if (url && ((type && type->starts_with("image/")) || (medium && *medium == "image") || hasImageExtension(*url)))
            entry.image = *url;
        return;
    }
    if (url) {
        entry.image = *url;
    } else if (auto trimmed = platform::TextScanner::trimmingWhitespace(m_characters); !trimmed.empty()) {
        entry.image = std::string(trimmed);
    }
}

void CoreFeedParserXML::Elements::appendText(std::string_view text) {
    if (m_lockedTag && m_lockedDepth > 0)
        appendEscapedHTML(m_characters, text);
    else
        m_characters += text;
}

void CoreFeedParserXML::Elements::foundCharacters(std::string_view text) {
    appendText(text);
}

void CoreFeedParserXML::Elements::foundCDATA(std::string_view bytes) {
    if (isValidUTF8(bytes))
        appendText(bytes);
}

} // namespace tarvel
