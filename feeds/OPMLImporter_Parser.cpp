#include "feeds/OPMLImporter_Parser.h"

#include <span>
#include <unordered_set>
#include <utility>

#include "feeds/LocalFile.h"
#include "feeds/StringHelpers.h"
#include "platform/text/TextScanner.h"
#include "platform/text/URLString.h"
#include "platform/xml/XMLParser.h"

namespace tarvel {
namespace {

// `lower` is lowercase ASCII.
bool equalsIgnoringCase(std::string_view name, std::string_view lower) {
    if (name.size() != lower.size())
        return false;
    for (std::size_t index = 0; index < lower.size(); ++index) {
        char c = name[index];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != lower[index])
            return false;
    }
    return true;
}

bool isOutline(std::string_view qualifiedName) {
    return equalsIgnoringCase(qualifiedName, "outline");
}

// Attribute names match exactly and unprefixed: "xmlurl" or "x:xmlUrl" is not the feed's address.
std::optional<std::string> attribute(std::span<const platform::XMLAttribute> attributes, std::string_view name) {
    for (const auto& attribute : attributes) {
        if (attribute.prefix.empty() && attribute.localName == name)
            return std::string(attribute.value);
    }
    return std::nullopt;
}

} // namespace

struct OPMLImporter::Parser::XMLDelegate final : platform::XMLParserDelegate {
    explicit XMLDelegate(Parser& parser) : m_parser(parser) {}

    void didStartElement(std::string_view localName, std::string_view, std::string_view qualifiedName,
                         std::span<const platform::XMLAttribute> attributes) override {
        if (!m_rootSeen) {
            m_rootSeen = true;
            m_parser.m_isOPML = equalsIgnoringCase(localName, "opml");
        }
        if (!isOutline(qualifiedName))
            return;
        ++m_depth;
        if (auto written = attribute(attributes, "xmlUrl")) {
            if (auto url = subscribableAddress(*written)) {
                Feed& feed = feedFor(std::move(*url), attributes);
                if (m_currentFolder)
                    feed.folders.insert(*m_currentFolder);
            } else if (m_skippedSeen.insert(*written).second) {
                m_parser.m_skipped.push_back(std::move(*written));
            }
        } else if (m_depth == 1) {
            m_currentFolder = attribute(attributes, "title");
            if (!m_currentFolder)
                m_currentFolder = attribute(attributes, "text");
        }
    }

    void didEndElement(std::string_view, std::string_view, std::string_view qualifiedName) override {
        if (!isOutline(qualifiedName))
            return;
        if (--m_depth == 0)
            m_currentFolder.reset();
    }

    Feed& feedFor(std::string url, std::span<const platform::XMLAttribute> attributes) {
        if (auto found = m_parser.m_index.find(url); found != m_parser.m_index.end())
            return m_parser.m_feeds[found->second];
        auto title = attribute(attributes, "title");
        if (!title)
            title = attribute(attributes, "text");
        if (!title)
            title = removingSchemeAndWWW(urlSchemeAndHost(url));
        m_parser.m_index.emplace(url, m_parser.m_feeds.size());
        auto link = attribute(attributes, "htmlUrl");
        if (link && isWebAddress(*link))
            link = std::string(platform::TextScanner::trimmingWhitespace(*link));
        else
            link.reset();
        return m_parser.m_feeds.emplace_back(
            Feed{.title = std::move(*title), .link = std::move(link), .url = std::move(url)});
    }

    Parser& m_parser;
    bool m_rootSeen = false;
    std::unordered_set<std::string> m_skippedSeen; // a list may skip 100,000 addresses: no search per outline
    std::optional<std::string> m_currentFolder;    // the top-level folder being read
    int m_depth = 0;                               // outline elements open here
};

OPMLImporter::Parser::Parser(std::string_view data) {
    XMLDelegate delegate(*this);
    platform::XMLParser parser(data);
    if (auto parsed = parser.parse(delegate); parsed) {
        m_success = true;
    } else {
        m_error = parsed.error();
        m_feeds.clear();
        m_index.clear();
        m_skipped.clear();
    }
}

Result<OPMLImporter::Parser> OPMLImporter::Parser::contentsOf(std::string_view location) {
    return readLocalFile(location).transform([](const std::string& data) { return Parser(data); });
}

const OPMLImporter::Parser::Feed* OPMLImporter::Parser::feed(std::string_view url) const {
    auto found = m_index.find(std::string(url));
    return found == m_index.end() ? nullptr : &m_feeds[found->second];
}

} // namespace tarvel
