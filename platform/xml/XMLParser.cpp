#include "platform/xml/XMLParser.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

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
        return Error{.domain = kXMLErrorDomain,
                     .code = code,
                     .message = std::string("The document is not well-formed XML: ") + message + " (line " +
                                std::to_string(line) + ").",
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
