#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "feeds/CoreFeedParserBase.h"
#include "platform/support/Result.h"
#include "platform/xml/XMLParser.h"

namespace tarvel {

// Reads RSS (0.9x, 1.0, 2.0) and Atom into the feed record with one reading: elements are recognised by their
// lower-cased local name, a few by their qualified name ("dc:date") or their path from the root, and the text of a
// recognised element is kept as written, child elements written back as markup (escaped, so a feed's XHTML cannot
// smuggle markup through its attributes or text). Dates, HTML and addresses stay text for later steps.
// Thread: as CoreParser; one document per parser.
class CoreFeedParserXML : public CoreFeedParserBase, private platform::XMLParserDelegate {
public:
    static std::shared_ptr<CoreFeedParserXML> create(std::string url, std::optional<Headers> headers = std::nullopt,
                                                     std::optional<std::string> since = std::nullopt);

    // The XML-only form: reads data() as RSS or Atom and finishes.
    void parse() override;

protected:
    CoreFeedParserXML(std::string url, std::optional<Headers> headers, std::optional<std::string> since,
                      platform::URL requestURL);
    // Fills feed() from the document; success is the XML parse's own result.
    [[nodiscard]] Result<> readXML(std::string_view document);

private:
    void didStartElement(std::string_view localName, std::string_view namespaceURI, std::string_view qualifiedName,
                         std::span<const platform::XMLAttribute> attributes) override;
    void didEndElement(std::string_view localName, std::string_view namespaceURI,
                       std::string_view qualifiedName) override;
    void foundCharacters(std::string_view text) override;
    void foundCDATA(std::string_view bytes) override;

    const std::string* attribute(std::string_view name) const;
    void endFeedElement(const std::string& name);
    void endEntryElement(const std::string& name, const std::string& qname);
    void takeImage(const std::string& name, const std::string& qname);
    void appendText(std::string_view text);

    std::vector<std::string> m_path; // tags of the open elements, root first
    std::optional<Feed::Entry> m_currentEntry;
    std::vector<std::pair<std::string, std::string>> m_attributes; // of the last element started while unlocked
    std::string m_characters;
    std::optional<std::string> m_lockedTag;
    int m_lockedDepth = 0; // open child elements inside the locked one; their text is XHTML text, so escaped
};

} // namespace tarvel
