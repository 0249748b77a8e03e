#include "platform/xml/XMLParser.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include "platform/text/HTMLEntities.h"

namespace tarvel::platform {

namespace {

std::string_view view(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// Documents come from the network: nothing they name outside themselves is ever fetched or opened. libxml2's
// loader is process-wide, so this holds for every parse in the program.
xmlParserInputPtr refuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

void setUpLibxml() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternalEntity);
    });
}

// Documents served without an encoding and not in UTF-8 are nearly always in this one, a superset of ISO-8859-1.
constexpr const char* kUndeclaredEncoding = "windows-1252";

bool isValidUTF8(std::string_view bytes) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = at + bytes.size();
    while (at < end) {
        const unsigned char lead = *at;
        std::size_t length = 0;
        char32_t codePoint = 0;
        if (lead < 0x80) {
            ++at;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - at) < length)
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((at[i] & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (at[i] & 0x3F);
        }
        constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < kShortest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        at += length;
    }
    return true;
}

// Whether the document says what its encoding is: a byte-order mark, the zero bytes of UTF-16 or UTF-32 or the
// EBCDIC form of "<?xm" (which libxml2 recognises without a mark), or an encoding in its XML declaration.
bool namesItsEncoding(std::string_view data) {
    static constexpr std::string_view kMarks[] = {"\xEF\xBB\xBF", "\xFE\xFF", "\xFF\xFE", "\x4C\x6F\xA7\x94"};
    for (const auto mark : kMarks)
        if (data.starts_with(mark))
            return true;
    if (data.substr(0, 4).find('\0') != std::string_view::npos)
        return true;
    if (!data.starts_with("<?xml"))
        return false;
    return data.substr(0, data.find("?>")).find("encoding") != std::string_view::npos;
}

// The converter for a document that names no encoding and is not UTF-8: the transport's charset when libxml2 knows
// it, else Windows-1252. A charset of UTF-8 or ASCII is not believed: such bytes would have been valid UTF-8.
xmlCharEncodingHandlerPtr undeclaredEncodingHandler(std::string_view transportCharset) {
    if (!transportCharset.empty()) {
        const std::string name(transportCharset);
        const auto known = xmlParseCharEncoding(name.c_str());
        if (known != XML_CHAR_ENCODING_UTF8 && known != XML_CHAR_ENCODING_ASCII)
            if (auto* handler = xmlFindCharEncodingHandler(name.c_str()))
                return handler;
    }
    if (auto* handler = xmlFindCharEncodingHandler(kUndeclaredEncoding))
        return handler;
    return xmlFindCharEncodingHandler("ISO-8859-1"); // built in, for a libxml2 without iconv
}

std::string trimmedMessage(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

std::string XMLAttribute::qualifiedName() const {
    if (prefix.empty())
        return std::string(localName);
    std::string name(prefix);
    name += ':';
    name += localName;
    return name;
}

struct XMLParser::Run {
    XMLParserDelegate& delegate;
    std::vector<XMLAttribute> attributes;
    std::string qualifiedName;
    std::optional<Error> firstError;

    // Entity sub-parses share the callbacks but not always the private pointer.
    static Run* of(void* context) {
        return context ? static_cast<Run*>(static_cast<xmlParserCtxtPtr>(context)->_private) : nullptr;
    }

    std::string_view qualify(const xmlChar* localName, const xmlChar* prefix) {
        if (!prefix)
            return view(localName);
        qualifiedName.assign(view(prefix));
        qualifiedName += ':';
        qualifiedName += view(localName);
        return qualifiedName;
    }

    // The default document handlers keep the internal subset, so declared entities resolve; no element node is
    // ever built.
    static void startDocument(void* context) {
        xmlSAX2StartDocument(context);
        if (auto* run = of(context))
            run->delegate.parserDidStartDocument();
    }

    static void endDocument(void* context) {
        xmlSAX2EndDocument(context);
        if (auto* run = of(context))
            run->delegate.parserDidEndDocument();
    }

    // Hand-written feeds use HTML's named references (&nbsp;, &mdash;, &eacute;) without declaring them. A name of
    // the HTML table that the document does not declare resolves as if it had declared it; declared entities win,
    // and any other name stays the error it is. Nothing is added while the DTD itself is read.
    static xmlEntityPtr getEntity(void* context, const xmlChar* name) {
        if (xmlEntityPtr declared = xmlSAX2GetEntity(context, name))
            return declared;
        auto* parser = static_cast<xmlParserCtxtPtr>(context);
        if (!parser || parser->inSubset != 0 || !parser->myDoc || !name)
            return nullptr;
        const auto& table = htmlNamedCharacterReferences();
        const auto found = table.find(view(name));
        if (found == table.end())
            return nullptr;
        if (!parser->myDoc->intSubset && !xmlCreateIntSubset(parser->myDoc, nullptr, nullptr, nullptr))
            return nullptr;
        // A character reference, not the character itself: the text of "&LT;" must not start an element.
        const auto content = "&#" + std::to_string(static_cast<std::uint32_t>(found->second)) + ";";
        return xmlAddDocEntity(parser->myDoc, name, XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr,
                               reinterpret_cast<const xmlChar*>(content.c_str()));
    }

    static void startElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri, int,
                             const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
        auto* run = of(context);
        if (!run)
            return;
        run->attributes.clear();
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar** field = attributes + 5 * i; // local name, prefix, URI, value start, value end
            run->attributes.push_back({view(field[0]), view(field[1]), view(field[2]),
                                       std::string_view(reinterpret_cast<const char*>(field[3]),
                                                        static_cast<std::size_t>(field[4] - field[3]))});
        }
        run->delegate.didStartElement(view(localName), view(uri), run->qualify(localName, prefix), run->attributes);
    }

    static void endElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri) {
        if (auto* run = of(context))
            run->delegate.didEndElement(view(localName), view(uri), run->qualify(localName, prefix));
    }

    static void characters(void* context, const xmlChar* text, int length) {
        if (auto* run = of(context))
            run->delegate.foundCharacters(
                std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
    }

    static void cdata(void* context, const xmlChar* bytes, int length) {
        if (auto* run = of(context))
            run->delegate.foundCDATA(
                std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
    }

    // Keeps the first error that ends well-formedness; namespace errors (an undeclared prefix, common in feeds)
    // and warnings do not.
    static void structuredError(void*, xmlErrorPtr error) {
        if (!error || error->level < XML_ERR_ERROR || error->domain == XML_FROM_NAMESPACE)
            return;
        auto* run = of(error->ctxt);
        if (!run || run->firstError)
            return;
        run->firstError = makeError(error->code, trimmedMessage(error->message), error->line, error->int2);
    }

    static Error makeError(int code, const std::string& message, int line, int column) {
        // The document may be fine; what it is written in is not.
        const auto text =
            code == XML_ERR_UNSUPPORTED_ENCODING
                ? "The document is in an encoding that cannot be read (" + message + ")."
                : "The document is not well-formed XML: " + message + " (line " + std::to_string(line) + ").";
        return Error{.domain = kXMLErrorDomain,
                     .code = code,
                     .message = text,
                     .detail = std::string("libxml2 error ") + std::to_string(code) + " at line " +
                               std::to_string(line) + ", column " + std::to_string(column) + ": " + message};
    }
};

Result<> XMLParser::parse(XMLParserDelegate& delegate) {
    setUpLibxml();
    if (m_data.empty())
        return fail(Run::makeError(XML_ERR_DOCUMENT_EMPTY, "Document is empty", 1, 1));
    if (m_data.size() > static_cast<std::size_t>(INT_MAX))
        return fail(Run::makeError(XML_ERR_NO_MEMORY, "Document is too large", 1, 1));

    xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(m_data.data(), static_cast<int>(m_data.size()));
    if (!context)
        return fail(Run::makeError(XML_ERR_NO_MEMORY, "Out of memory", 1, 1));

    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    xmlSAXVersion(&handler, 2);
    handler.startDocument = Run::startDocument;
    handler.endDocument = Run::endDocument;
    handler.startElementNs = Run::startElement;
    handler.endElementNs = Run::endElement;
    handler.characters = Run::characters;
    handler.ignorableWhitespace = Run::characters;
    handler.cdataBlock = Run::cdata;
    handler.getEntity = Run::getEntity;
    handler.serror = Run::structuredError;
    handler.externalSubset = nullptr; // never load an external DTD
    handler.comment = nullptr;        // nor keep comments and processing instructions in the scratch document
    handler.processingInstruction = nullptr;
    handler.warning = nullptr;
    handler.error = nullptr;
    handler.fatalError = nullptr;
    std::memcpy(context->sax, &handler, sizeof handler);
    // No XML_PARSE_DTDLOAD, no XML_PARSE_HUGE: the expansion limits stay on.
    xmlCtxtUseOptions(context, XML_PARSE_NOENT | XML_PARSE_NONET);

    if (!namesItsEncoding(m_data) && !isValidUTF8(m_data))
        if (auto* converter = undeclaredEncodingHandler(m_transportCharset))
            xmlSwitchToEncoding(context, converter); // the context owns it from here

    Run run{.delegate = delegate};
    context->_private = &run;
    xmlParseDocument(context);
    const bool wellFormed = context->wellFormed != 0;
    const xmlError last = context->lastError;
    if (context->myDoc) {
        xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
    }
    context->_private = nullptr;

    Result<> result;
    if (!wellFormed)
        result = fail(run.firstError.value_or(
            Run::makeError(last.code ? last.code : XML_ERR_INTERNAL_ERROR,
                           last.message ? trimmedMessage(last.message) : "Unknown error", last.line, last.int2)));
    xmlFreeParserCtxt(context);
    return result;
}

} // namespace tarvel::platform
