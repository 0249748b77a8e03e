#include "platform/xml/XMLParser.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include <iconv.h>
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

// What entities may add to a document in all, whatever its size: about what one long field holds. Tying it to the
// document's size let a large comment pay for a description hundreds of megabytes long. Only growth counts (what a
// reference stands for beyond its own length), so HTML's named references, no longer than they are written, cost
// nothing. libxml2 2.9 has no such bound of its own once XML_PARSE_HUGE is on.
constexpr std::size_t kEntityBudget = 4 * 1024 * 1024;
// libxml2's own nesting limit, which XML_PARSE_HUGE lifts.
constexpr int kMaximumDepth = 256;
// Attributes of one start tag, namespace declarations included, and namespace declarations in scope. libxml2
// 2.9 checks each new attribute against all before it, so a tag of 300,000 attributes takes half a minute; no real
// feed comes near these.
constexpr std::size_t kMaximumAttributes = 1000;
constexpr std::size_t kMaximumNamespacesInScope = 1000;

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD"; // U+FFFD

// The length of the well-formed UTF-8 sequence at `at`, or 0; `maximalPrefix` is then the length of the broken
// sequence's longest valid start (at least 1), which stands for one replaced character as browsers count them.
std::size_t utf8SequenceLength(std::string_view bytes, std::size_t at, std::size_t& maximalPrefix) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    maximalPrefix = 1;
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size())
            return 0;
        const unsigned char next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return 0;
        maximalPrefix = i + 1;
    }
    return length;
}

struct UTF8Survey {
    std::size_t brokenSequences = 0;
    std::size_t multibyteCharacters = 0;
};

UTF8Survey surveyUTF8(std::string_view bytes) {
    UTF8Survey survey;
    for (std::size_t at = 0; at < bytes.size();) {
        // ASCII eight bytes at a time: most of any feed is markup.
        std::uint64_t word = 0;
        if (at + sizeof word <= bytes.size()) {
            std::memcpy(&word, bytes.data() + at, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                at += sizeof word;
                continue;
            }
        }
        std::size_t prefix = 0;
        const std::size_t length = utf8SequenceLength(bytes, at, prefix);
        if (length == 0) {
            ++survey.brokenSequences;
            at += prefix;
        } else {
            survey.multibyteCharacters += length > 1 ? 1 : 0;
            at += length;
        }
    }
    return survey;
}

// Each broken sequence becomes one U+FFFD.
std::string repairingUTF8(std::string_view bytes) {
    std::string repaired;
    repaired.reserve(bytes.size() + 16);
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t prefix = 0;
        const std::size_t length = utf8SequenceLength(bytes, at, prefix);
        if (length == 0) {
            repaired += kReplacementCharacter;
            at += prefix;
        } else {
            repaired.append(bytes.substr(at, length));
            at += length;
        }
    }
    return repaired;
}

// Windows-1252's 0x80 to 0x9F; the five bytes it leaves undefined stand for their C1 code points, as browsers read
// them, so every byte decodes.
constexpr char16_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string decodingWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const char32_t code = byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte;
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

bool isWindows1252Name(std::string_view name) {
    std::string lower(name);
    for (auto& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "windows-1252" || lower == "cp1252" || lower == "x-cp1252";
}

bool isUTF8Name(std::string_view name) {
    std::string lower(name);
    for (auto& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "utf-8" || lower == "utf8";
}

// ISO-2022-KR announces its Korean set once, before the text: in a document, before the XML declaration.
constexpr std::string_view kISO2022KRAnnouncer = "\x1B$)C";

// The encoding named in the XML declaration, or nothing.
std::optional<std::string_view> declaredEncoding(std::string_view data) {
    if (data.starts_with("\xEF\xBB\xBF"))
        data.remove_prefix(3);
    else if (data.starts_with(kISO2022KRAnnouncer))
        data.remove_prefix(kISO2022KRAnnouncer.size());
    if (!data.starts_with("<?xml"))
        return std::nullopt;
    const auto declaration = data.substr(0, data.find("?>"));
    auto at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return std::nullopt;
    at = declaration.find_first_of("\"'", at);
    if (at == std::string_view::npos)
        return std::nullopt;
    const auto end = declaration.find(declaration[at], at + 1);
    if (end == std::string_view::npos)
        return std::nullopt;
    return declaration.substr(at + 1, end - at - 1);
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
    if (data.starts_with(kISO2022KRAnnouncer))
        data.remove_prefix(kISO2022KRAnnouncer.size());
    if (!data.starts_with("<?xml"))
        return false;
    return data.substr(0, data.find("?>")).find("encoding") != std::string_view::npos;
}

// Whether each byte below 0x80 is the ASCII character: not UTF-16 or UTF-32 (marked, named or seen by their zero
// bytes) and not EBCDIC.
bool isASCIIBased(std::string_view data, std::optional<std::string_view> declared) {
    static constexpr std::string_view kMarks[] = {"\xFE\xFF", "\xFF\xFE", "\x4C\x6F\xA7\x94"};
    for (const auto mark : kMarks)
        if (data.starts_with(mark))
            return false;
    if (data.substr(0, 4).find('\0') != std::string_view::npos)
        return false;
    if (!declared)
        return true;
    std::string lower(*declared);
    for (auto& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return !lower.starts_with("utf-16") && !lower.starts_with("utf-32") && !lower.starts_with("ucs") &&
           lower.find("ebcdic") == std::string::npos;
}

// Encodings that switch character sets with escape sequences (ESC, SO, SI): those control bytes are parts of
// characters, so such a document is decoded before anything looks for the controls XML forbids.
bool isStatefulEncoding(std::string_view name) {
    std::string lower(name);
    for (auto& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower.starts_with("iso-2022-") || lower.starts_with("iso2022") || lower.starts_with("csiso2022");
}

// The bytes in `encoding` as UTF-8, each sequence the converter cannot read as U+FFFD; nothing when the converter
// does not know the encoding.
std::optional<std::string> convertingToUTF8(std::string_view bytes, std::string_view encoding) {
    const std::string name(encoding);
    const iconv_t converter = iconv_open("UTF-8", name.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out;
    out.reserve(bytes.size() * 3 / 2 + 16);
    char buffer[16384];
    char* in = const_cast<char*>(bytes.data()); // iconv's signature; it only reads
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* to = buffer;
        std::size_t toLeft = sizeof buffer;
        const std::size_t done = iconv(converter, &in, &inLeft, &to, &toLeft);
        out.append(buffer, static_cast<std::size_t>(to - buffer));
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A broken or cut sequence: one byte goes, as one broken UTF-8 sequence does.
            out += kReplacementCharacter;
            ++in;
            --inLeft;
        }
    }
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    iconv(converter, nullptr, nullptr, &to, &toLeft); // back to the initial state
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    iconv_close(converter);
    return out;
}

bool knowsEncoding(std::string_view name) {
    const std::string copy(name);
    if (auto* handler = xmlFindCharEncodingHandler(copy.c_str())) {
        xmlCharEncCloseFunc(handler);
        return true;
    }
    return false;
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

bool isNameByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
           c == '-' || c == '.' || byte >= 0x80;
}

bool isXMLSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// What the "&" at `at` begins: a bare "&" when neither a character nor an entity reference, and a reference to a
// character XML does not allow (a NUL, a control, a surrogate, U+FFFE) apart, since libxml2 ends the document there.
enum class Reference { bare, character, forbiddenCharacter, entity };

bool isXMLCharacter(std::uint32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

Reference referenceAt(std::string_view text, std::size_t at) {
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && text[i] == 'x';
        i += hex ? 1 : 0;
        const std::size_t digits = i;
        std::uint32_t code = 0;
        for (; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            const int digit = std::isdigit(c) ? c - '0' : hex && std::isxdigit(c) ? (std::tolower(c) - 'a' + 10) : -1;
            if (digit < 0)
                break;
            code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), 0x110000);
        }
        if (i == digits || i >= text.size() || text[i] != ';')
            return Reference::bare;
        return isXMLCharacter(code) ? Reference::character : Reference::forbiddenCharacter;
    }
    if (i >= text.size() || !isNameByte(text[i]) || text[i] == '-' || text[i] == '.' ||
        (text[i] >= '0' && text[i] <= '9'))
        return Reference::bare;
    while (i < text.size() && isNameByte(text[i]))
        ++i;
    return i < text.size() && text[i] == ';' ? Reference::entity : Reference::bare;
}

// The document without the raw characters XML does not allow (C0 controls other than tab and line breaks, and in
// UTF-8 U+FFFE and U+FFFF), or nothing when it has none. In UTF-8 each becomes U+FFFD; in another ASCII-based
// encoding, where U+FFFD cannot be written as bytes, it is dropped.
std::optional<std::string> replacingForbiddenCharacters(std::string_view bytes, bool isUTF8) {
    const auto forbiddenAt = [&](std::size_t at) -> std::size_t { // its length, or 0
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
            return 1;
        if (isUTF8 && byte == 0xEF && at + 2 < bytes.size() && bytes[at + 1] == '\xBF' &&
            (bytes[at + 2] == '\xBE' || bytes[at + 2] == '\xBF'))
            return 3;
        return 0;
    };
    std::size_t at = 0;
    while (at < bytes.size() && forbiddenAt(at) == 0)
        ++at;
    if (at == bytes.size())
        return std::nullopt;
    std::string out;
    out.reserve(bytes.size() + 16);
    out.append(bytes.substr(0, at));
    while (at < bytes.size()) {
        if (const auto length = forbiddenAt(at)) {
            if (isUTF8)
                out.append(kReplacementCharacter);
            at += length;
        } else {
            out.push_back(bytes[at++]);
        }
    }
    return out;
}

std::size_t skipPast(std::string_view text, std::size_t at, std::string_view end) {
    const auto found = text.find(end, at);
    return found == std::string_view::npos ? text.size() : found + end.size();
}

// One linear walk over the markup before libxml2 sees it: it counts the attributes of each start tag and the
// namespace declarations in scope, where libxml2's own checks cost the square of their number, writes each bare "&"
// (a query string in a link, "Q&A" in a title) as "&amp;", which is what its author meant, and a reference to a
// character XML forbids as U+FFFD, so that one such character costs that character and not the document.
struct MarkupScan {
    std::string_view text;
    std::optional<std::string> fault; // the first bound passed, with its line
    std::string rewritten;            // the text with those references rewritten, when it has one
    bool isRewritten = false;

    explicit MarkupScan(std::string_view markup) : text(markup) { run(); }

private:
    std::size_t m_copied = 0;
    std::vector<std::size_t> m_openNamespaces; // per open element
    std::size_t m_namespacesInScope = 0;

    void reference(std::size_t at) {
        const auto kind = referenceAt(text, at);
        if (kind == Reference::bare) {
            rewrite(at + 1, 0, "amp;");
        } else if (kind == Reference::forbiddenCharacter) {
            rewrite(at, text.find(';', at) + 1 - at, "&#xFFFD;");
        }
    }

    void rewrite(std::size_t at, std::size_t length, std::string_view replacement) {
        isRewritten = true;
        rewritten.append(text.substr(m_copied, at - m_copied)).append(replacement);
        m_copied = at + length;
    }

    void passed(std::size_t at, const std::string& what) {
        const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
        fault = what + " (line " + std::to_string(line) + ")";
    }

    void run() {
        for (std::size_t i = text.find_first_of("<&"); i < text.size() && !fault; i = text.find_first_of("<&", i)) {
            const char next = i + 1 < text.size() ? text[i + 1] : '\0';
            if (text[i] == '&') {
                reference(i);
                ++i;
            } else if (next != '!' && next != '?' && next != '/') {
                i = startTagEnd(i + 1);
            } else if (text.compare(i, 4, "<!--") == 0) {
                i = skipPast(text, i + 4, "-->");
            } else if (text.compare(i, 9, "<![CDATA[") == 0) {
                i = skipPast(text, i + 9, "]]>");
            } else if (text.compare(i, 2, "<?") == 0) {
                i = skipPast(text, i + 2, "?>");
            } else if (text.compare(i, 2, "<!") == 0) {
                i = declarationEnd(i + 2);
            } else if (text.compare(i, 2, "</") == 0) {
                if (!m_openNamespaces.empty()) {
                    m_namespacesInScope -= m_openNamespaces.back();
                    m_openNamespaces.pop_back();
                }
                i = skipPast(text, i + 2, ">");
            } else {
                i = startTagEnd(i + 1);
            }
        }
        if (isRewritten)
            rewritten.append(text.substr(m_copied));
    }

    // A DOCTYPE with its internal subset, whose quoted values and comments may hold ">".
    std::size_t declarationEnd(std::size_t i) {
        int brackets = 0;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '"' || c == '\'') {
                i = skipPast(text, i + 1, std::string_view(&c, 1));
            } else if (text.compare(i, 4, "<!--") == 0) {
                i = skipPast(text, i + 4, "-->");
            } else {
                brackets += c == '[' ? 1 : c == ']' ? -1 : 0;
                ++i;
                if (c == '>' && brackets <= 0)
                    break;
            }
        }
        return i;
    }

    std::size_t startTagEnd(std::size_t i) {
        while (i < text.size() && !isXMLSpace(text[i]) && text[i] != '/' && text[i] != '>')
            ++i;
        std::size_t attributes = 0;
        std::size_t namespaces = 0;
        bool empty = false;
        while (i < text.size()) {
            if (isXMLSpace(text[i])) {
                ++i;
                continue;
            }
            if (text[i] == '>') {
                ++i;
                break;
            }
            if (text[i] == '/') {
                empty = text.compare(i, 2, "/>") == 0;
                i += empty ? 2 : 1;
                if (empty)
                    break;
                continue;
            }
            const std::size_t name = i;
            while (i < text.size() && !isXMLSpace(text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/')
                ++i;
            const auto attributeName = text.substr(name, i - name);
            if (attributeName == "xmlns" || attributeName.starts_with("xmlns:")) {
                if (m_namespacesInScope + ++namespaces > kMaximumNamespacesInScope) {
                    passed(name, "more than " + std::to_string(kMaximumNamespacesInScope) +
                                     " namespace declarations are in scope");
                    return text.size();
                }
            } else if (++attributes > kMaximumAttributes) {
                passed(name, "an element has more than " + std::to_string(kMaximumAttributes) + " attributes");
                return text.size();
            }
            while (i < text.size() && isXMLSpace(text[i]))
                ++i;
            if (i >= text.size() || text[i] != '=')
                continue;
            ++i;
            while (i < text.size() && isXMLSpace(text[i]))
                ++i;
            if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                const char quote = text[i++];
                const auto end = std::min(text.find(quote, i), text.size());
                // Each search ends with the value: a value with no "&" must not look for one through the rest of the
                // document, once for every attribute.
                const auto value = text.substr(i, end - i);
                for (auto amp = value.find('&'); amp != std::string_view::npos; amp = value.find('&', amp + 1))
                    reference(i + amp);
                i = end < text.size() ? end + 1 : end;
            }
        }
        m_namespacesInScope += namespaces;
        if (empty)
            m_namespacesInScope -= namespaces;
        else
            m_openNamespaces.push_back(namespaces);
        return i;
    }
};

void ignoreMessage(void*, const char*, ...) {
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
    xmlParserCtxtPtr document = nullptr; // the outermost context; entity sub-parses have contexts of their own
    std::size_t entityBudget = 0;
    std::size_t entityBytes = 0;
    int depth = 0;
    bool stopped = false;
    xmlEntityPtr stoppedEntity = nullptr; // owned by the scratch document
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
        auto* run = of(context);
        if (run && run->stopped)
            return run->emptyEntity(static_cast<xmlParserCtxtPtr>(context));
        xmlEntityPtr entity = lookUpEntity(context, name);
        // Every reference is expanded anew (no node tree keeps a copy), so counting each lookup counts the
        // expansion, nested references included.
        if (run && entity && entity->length > 0) {
            const auto written = std::strlen(reinterpret_cast<const char*>(name)) + 2; // "&" name ";"
            run->entityBytes +=
                static_cast<std::size_t>(entity->length) - std::min<std::size_t>(written, entity->length);
            if (run->entityBytes > run->entityBudget) {
                run->stop(static_cast<xmlParserCtxtPtr>(context), XML_ERR_ENTITY_LOOP,
                          "the document expands entities past " + std::to_string(run->entityBudget) + " bytes");
                return run->emptyEntity(static_cast<xmlParserCtxtPtr>(context));
            }
            // Markup an entity stands for is read as the document's own is: within the same bounds.
            const std::string_view content(reinterpret_cast<const char*>(entity->content),
                                           entity->content ? static_cast<std::size_t>(entity->length) : 0);
            if (content.find('<') != std::string_view::npos)
                if (const MarkupScan markup(content); markup.fault) {
                    run->stop(static_cast<xmlParserCtxtPtr>(context), XML_ERR_INTERNAL_ERROR,
                              "The document is too costly to read: an entity's " + *markup.fault + ".");
                    return run->emptyEntity(static_cast<xmlParserCtxtPtr>(context));
                }
        }
        return entity;
    }

    static xmlEntityPtr lookUpEntity(void* context, const xmlChar* name) {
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
        if (!run || run->stopped)
            return;
        if (++run->depth > kMaximumDepth) {
            run->stop(static_cast<xmlParserCtxtPtr>(context), XML_ERR_INTERNAL_ERROR,
                      "Excessive depth in document: " + std::to_string(kMaximumDepth), true);
            return;
        }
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
        auto* run = of(context);
        if (!run || run->stopped)
            return;
        --run->depth;
        run->delegate.didEndElement(view(localName), view(uri), run->qualify(localName, prefix));
    }

    static void characters(void* context, const xmlChar* text, int length) {
        if (auto* run = of(context); run && !run->stopped)
            run->delegate.foundCharacters(
                std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
    }

    static void cdata(void* context, const xmlChar* bytes, int length) {
        if (auto* run = of(context); run && !run->stopped)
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

    // Ends the parse from inside a callback, which may run in an entity's own sub-parse: both contexts stop.
    void stop(xmlParserCtxtPtr context, int code, const std::string& message, bool wellFormedness = false) {
        stopped = true;
        if (!firstError) {
            const int line = document->input ? document->input->line : 0;
            const int column = document->input ? document->input->col : 0;
            firstError = wellFormedness ? makeError(code, message, line, column)
                                        : Error{.domain = kXMLErrorDomain,
                                                .code = code,
                                                .message = message,
                                                .detail = message + " (line " + std::to_string(line) + ")"};
        }
        if (context && context != document)
            xmlStopParser(context);
        xmlStopParser(document);
    }

    // What every reference stands for once the parse has stopped. The enclosing entities' sub-parses are not
    // stopped with it and read on to their ends; a null answer would let libxml2 look the name up itself and
    // expand it after all. Each caller is stopped in turn, so they end at their next reference.
    xmlEntityPtr emptyEntity(xmlParserCtxtPtr context) {
        if (context && context != document)
            xmlStopParser(context);
        if (stoppedEntity || !document->myDoc)
            return stoppedEntity;
        if (!document->myDoc->intSubset && !xmlCreateIntSubset(document->myDoc, nullptr, nullptr, nullptr))
            return nullptr;
        // A space cannot occur in a name, so no document can declare or use this one.
        stoppedEntity =
            xmlAddDocEntity(document->myDoc, reinterpret_cast<const xmlChar*>(" stopped"), XML_INTERNAL_GENERAL_ENTITY,
                            nullptr, nullptr, reinterpret_cast<const xmlChar*>(""));
        return stoppedEntity;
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

    // One broken byte in a UTF-8 document loses one character, not the feed. A document that says UTF-8 (or only
    // its transport does) but holds no UTF-8 character at all is in a legacy encoding: Windows-1252, or the
    // transport's charset for an undeclared one. Windows-1252 is decoded here, not by libxml2's converter, which
    // stops at the five bytes the code page leaves undefined.
    std::string_view data = m_data;
    std::string converted;
    const auto declared = declaredEncoding(data);
    const bool markedUTF8 = data.starts_with("\xEF\xBB\xBF");
    const bool namesEncoding = namesItsEncoding(data);
    bool undeclared = false;
    bool ignoreDeclaration = false;
    // ISO-2022's escape sequences are made of bytes XML forbids: such a document is read as UTF-8 from the start.
    const std::string_view inEffect = declared ? *declared : namesEncoding ? std::string_view() : m_transportCharset;
    if (isStatefulEncoding(inEffect))
        if (auto decoded = convertingToUTF8(data, inEffect)) {
            converted = std::move(*decoded);
            data = converted;
            ignoreDeclaration = true;
        }
    const auto survey = converted.empty() ? surveyUTF8(data) : UTF8Survey{};
    if (survey.brokenSequences > 0) {
        const bool declaredUTF8 = declared && isUTF8Name(*declared);
        const bool saysUTF8 = markedUTF8 || declaredUTF8 ||
                              (!namesEncoding && isUTF8Name(m_transportCharset) && survey.multibyteCharacters > 0);
        const bool legacyTransport = !namesEncoding && !m_transportCharset.empty() && !isUTF8Name(m_transportCharset) &&
                                     !isWindows1252Name(m_transportCharset) && knowsEncoding(m_transportCharset);
        if (saysUTF8 && (markedUTF8 || survey.multibyteCharacters > 0)) {
            converted = repairingUTF8(data);
        } else if (legacyTransport) {
            undeclared = true;
        } else if (!namesEncoding || declaredUTF8 || (declared && isWindows1252Name(*declared))) {
            converted = decodingWindows1252(data);
            ignoreDeclaration = true;
        }
        if (!converted.empty())
            data = converted;
    }

    // A control character or U+FFFE in one title loses that character, as a broken byte does. Not in UTF-16 or
    // UTF-32, whose bytes are not characters.
    if (isASCIIBased(data, declared)) {
        const bool isUTF8 = !converted.empty() || (!undeclared && (!declared || isUTF8Name(*declared)));
        if (auto replaced = replacingForbiddenCharacters(data, isUTF8)) {
            converted = std::move(*replaced);
            data = converted;
        }
    }

    MarkupScan markup(data);
    if (markup.fault)
        return fail(Error{.domain = kXMLErrorDomain,
                          .code = XML_ERR_INTERNAL_ERROR,
                          .message = "The document is too costly to read: " + *markup.fault + ".",
                          .detail = *markup.fault});
    if (markup.isRewritten) {
        converted = std::move(markup.rewritten);
        data = converted;
    }

    xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(data.data(), static_cast<int>(data.size()));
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
    // No XML_PARSE_DTDLOAD. XML_PARSE_HUGE lets a CDATA section be as large as a text node may (the fetch caps the
    // document); the limits it lifts, on entity expansion and on depth, are ours instead.
    xmlCtxtUseOptions(context, XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_HUGE |
                                   (ignoreDeclaration ? XML_PARSE_IGNORE_ENC : 0));

    if (undeclared)
        if (auto* converter = undeclaredEncodingHandler(m_transportCharset))
            xmlSwitchToEncoding(context, converter); // the context owns it from here

    Run run{.delegate = delegate, .document = context, .entityBudget = kEntityBudget};
    context->_private = &run;
    // Converters report without a context, through the thread's generic handler, which prints to stderr; the
    // parse answers its own errors.
    const auto previousHandler = xmlGenericError;
    void* const previousContext = xmlGenericErrorContext;
    xmlSetGenericErrorFunc(nullptr, ignoreMessage);
    xmlParseDocument(context);
    xmlSetGenericErrorFunc(previousContext, previousHandler);
    const bool wellFormed = context->wellFormed != 0;
    const xmlError last = context->lastError;
    if (context->myDoc) {
        xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
    }
    context->_private = nullptr;

    Result<> result;
    if (run.stopped)
        result = fail(*run.firstError);
    else if (!wellFormed)
        result = fail(run.firstError.value_or(
            Run::makeError(last.code ? last.code : XML_ERR_INTERNAL_ERROR,
                           last.message ? trimmedMessage(last.message) : "Unknown error", last.line, last.int2)));
    xmlFreeParserCtxt(context);
    return result;
}

} // namespace tarvel::platform
