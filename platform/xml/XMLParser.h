#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/support/Result.h"

namespace tarvel::platform {

// Errors of the XML layer: `code` is libxml2's error number, `detail` its message with the line.
inline constexpr const char* kXMLErrorDomain = "XML";

// One attribute as the document wrote it, namespace declarations excluded. The views last for the callback only.
struct XMLAttribute {
    std::string_view localName;
    std::string_view prefix;       // empty when the name has none
    std::string_view namespaceURI; // empty when the name has none
    std::string_view value;        // references substituted: "&amp;" arrives as "&"

    std::string qualifiedName() const; // "prefix:local", or the local name
};

// What the parser reports, in document order, as UTF-8 whatever the document's encoding. Views last for the
// callback only. Every callback has an empty default.
class XMLParserDelegate {
public:
    virtual ~XMLParserDelegate() = default;
    virtual void parserDidStartDocument() {}
    // `qualifiedName` is "prefix:local" as written, or the local name when there is no prefix.
    virtual void didStartElement(std::string_view /*localName*/, std::string_view /*namespaceURI*/,
                                 std::string_view /*qualifiedName*/, std::span<const XMLAttribute> /*attributes*/) {}
    virtual void didEndElement(std::string_view /*localName*/, std::string_view /*namespaceURI*/,
                               std::string_view /*qualifiedName*/) {}
    // Text may arrive in several pieces.
    virtual void foundCharacters(std::string_view /*text*/) {}
    virtual void foundCDATA(std::string_view /*bytes*/) {}
    // Also after a fatal error: success is the result of parse(), never this call.
    virtual void parserDidEndDocument() {}
};

// An event-driven, namespace-aware XML reader over bytes in memory, on libxml2's SAX2 interface. It stops at the
// first fatal error and answers it. Configured for documents from the network: entities are substituted, but no
// external entity, external DTD or network resource is ever loaded (the process-wide external-entity loader refuses
// everything). What entity expansion adds to the document is bounded by what one long field may hold, whatever
// its size (4 MB: "the document expands entities past N bytes"), and so is nesting (256 elements), so entity bombs
// fail early; past that, a text node and a CDATA section may be as large as the document, which the fetch caps.
// HTML's named references that the document uses without declaring them ("&nbsp;") stand for their characters.
// A document in ISO-2022 (declared, or named by the transport) is decoded to UTF-8 before its bytes are looked at.
// A document that says it is UTF-8 (a declaration, a byte-order mark, or a Content-Type charset when it holds UTF-8
// characters) and has a few broken sequences gets U+FFFD for each. A document that is not UTF-8 and names no
// encoding (no declaration, no byte-order mark) is read in the transport's charset (a Content-Type parameter) when
// libxml2 knows it, else as Windows-1252; an encoding the document names that libxml2 does not know fails the parse.
// Thread: the caller's; parse() runs synchronously and calls the delegate on the calling thread.
class XMLParser final {
public:
    explicit XMLParser(std::string_view data, std::string_view transportCharset = {})
        : m_data(data), m_transportCharset(transportCharset) {}
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    [[nodiscard]] Result<> parse(XMLParserDelegate& delegate);

private:
    struct Run; // the libxml2 context and callbacks stay in XMLParser.cpp
    std::string_view m_data;
    std::string_view m_transportCharset;
};

} // namespace tarvel::platform
