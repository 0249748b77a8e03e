#include "platform/html/SafeMarkup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <gumbo.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/html/BoundedMarkup.h"
#include "platform/text/HTMLEntities.h"
#include "platform/text/URLString.h"

namespace tarvel {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD, what a browser reads for a NUL

// Every allocation of one parse, in blocks released together: quicker than a release each, and the tree is never
// walked to be freed.
class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    static void* allocate(void* self, std::size_t size) { return static_cast<Arena*>(self)->take(size); }
    static void release(void*, void*) {}

private:
    static constexpr std::size_t kBlockSize = 64 * 1024;
    static constexpr std::size_t kAlignment = alignof(std::max_align_t);

    struct Free {
        void operator()(char* block) const { std::free(block); }
    };

    void* take(std::size_t size) {
        size = (size + kAlignment - 1) / kAlignment * kAlignment;
        if (size > m_left) {
            const std::size_t length = std::max(size, kBlockSize);
            m_blocks.emplace_back(static_cast<char*>(std::malloc(length)));
            if (!m_blocks.back())
                std::abort(); // the parser has no way to fail an allocation
            m_next = m_blocks.back().get();
            m_left = length;
        }
        void* taken = m_next;
        m_next += size;
        m_left -= size;
        return taken;
    }

    std::vector<std::unique_ptr<char, Free>> m_blocks;
    char* m_next = nullptr;
    std::size_t m_left = 0;
};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Equality of two short texts, names mostly, compared in place: quicker than a call to memcmp for a few bytes.
bool sameShort(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k] != b[k])
            return false;
    }
    return true;
}

bool equalsNoCase(std::string_view text, std::string_view lowerText) {
    return text.size() == lowerText.size() &&
           std::equal(text.begin(), text.end(), lowerText.begin(), [](char a, char b) { return lower(a) == b; });
}

std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// A name we write must read back as the same one name, in HTML and in XML alike: letters, digits and "-_.:" after a
// letter (or "_" for an attribute). Anything else ("=", quotes, "<", a U+FFFD) is no name a page means.
constexpr auto kInPlainName = [] {
    std::array<bool, 256> in{};
    for (unsigned c = 0; c < 256; ++c)
        in[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                c == '.' || c == ':';
    return in;
}();

bool isPlainName(std::string_view name, bool attribute) {
    if (name.empty())
        return false;
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isLetter(name[0]) && !(attribute && name[0] == '_'))
        return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [](char c) { return kInPlainName[static_cast<unsigned char>(c)]; });
}

// A frame, object or embed loads its address as a document, and an SVG one runs its scripts there.
bool isDocumentImage(std::string_view address) {
    if (addressScheme(address) != "data")
        return false;
    std::string type;
    for (const char c : address.substr(address.find(':') + 1)) {
        if (c != '\t' && c != '\n' && c != '\r' && !(type.empty() && c == ' '))
            type.push_back(lower(c));
        if (type.size() == 9)
            break;
    }
    return type == "image/svg";
}

// An animation's values ("a;b;c"), or its to, from or by, can set an SVG link's address while the page runs; each
// item is an address of its own once the references are decoded.
bool holdsScriptAddress(std::string_view values) {
    for (std::size_t start = 0; start <= values.size();) {
        const auto end = std::min(values.find(';', start), values.size());
        if (isScriptAddress(values.substr(start, end - start)))
            return true;
        start = end + 1;
    }
    return false;
}

// A srcset's candidates, each an address and its size; a comma inside an address only makes more of them to check.
bool holdsScriptCandidate(std::string_view srcset) {
    for (std::size_t start = 0; start <= srcset.size();) {
        const auto end = std::min(srcset.find(',', start), srcset.size());
        if (isScriptAddress(srcset.substr(start, end - start)))
            return true;
        start = end + 1;
    }
    return false;
}

enum class Use { stored, shown };

struct Element {
    std::string_view name; // as a browser names it: lower case, SVG's mixed case
    GumboTag tag;
    GumboNamespaceEnum space;
};

bool isEmbedding(GumboTag tag) {
    return tag == GUMBO_TAG_IFRAME || tag == GUMBO_TAG_FRAME || tag == GUMBO_TAG_OBJECT || tag == GUMBO_TAG_EMBED;
}

// The attribute's name as written back: a foreign attribute keeps the prefix the parser took off.
std::string attributeName(const GumboAttribute& attribute) {
    switch (attribute.attr_namespace) {
    case GUMBO_ATTR_NAMESPACE_XLINK:
        return std::string("xlink:") + attribute.name;
    case GUMBO_ATTR_NAMESPACE_XML:
        return std::string("xml:") + attribute.name;
    case GUMBO_ATTR_NAMESPACE_XMLNS:
        return std::string_view(attribute.name) == "xmlns" ? std::string("xmlns")
                                                           : std::string("xmlns:") + attribute.name;
    case GUMBO_ATTR_NAMESPACE_NONE:
        break;
    }
    return attribute.name;
}

// What an attribute's value is checked as, by its lower-case name.
enum class Checked { nothing, active, address, candidates, animation, animatedName };

Checked checkOf(std::string_view lowered) {
    if (lowered.starts_with("on")) // a handler
        return Checked::active;
    // SVG links spell their address "xlink:href" (any prefix bound to XLink works in an HTML page's SVG).
    if (lowered.ends_with(":href"))
        return Checked::address;
    switch (lowered.size()) {
    case 2:
        return lowered == "to" || lowered == "by" ? Checked::animation : Checked::nothing;
    case 3:
        return lowered == "src" ? Checked::address : Checked::nothing;
    case 4:
        if (lowered == "href" || lowered == "data")
            return Checked::address;
        return lowered == "from" ? Checked::animation : Checked::nothing;
    case 6:
        if (lowered == "srcdoc") // a frame's srcdoc is a whole document, scripts included
            return Checked::active;
        if (lowered == "action" || lowered == "poster")
            return Checked::address;
        if (lowered == "srcset")
            return Checked::candidates;
        return lowered == "values" ? Checked::animation : Checked::nothing;
    case 10:
        return lowered == "formaction" ? Checked::address : Checked::nothing;
    case 13:
        return lowered == "attributename" ? Checked::animatedName : Checked::nothing;
    default:
        return Checked::nothing;
    }
}

// Whether the attribute, its value decoded, could run anything or load a document that does.
bool isActiveAttribute(const Element& element, std::string_view name, std::string_view value) {
    std::string lowered;
    if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        lowered.assign(name);
        std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower);
        name = lowered;
    }
    switch (checkOf(name)) {
    case Checked::nothing:
        return false;
    case Checked::active:
        return true;
    case Checked::address:
        return isScriptAddress(value) || (isEmbedding(element.tag) && isDocumentImage(value));
    case Checked::candidates:
        return holdsScriptCandidate(value);
    case Checked::animation:
        return holdsScriptAddress(value);
    case Checked::animatedName: // an animation that sets a handler attribute writes script into the page
        return equalsNoCase(trimmed(value).substr(0, 2), "on");
    }
    return false;
}

// The element's name as a browser names it. The parser keeps only the names it knows; any other is read from the
// start tag's text the way its tokenizer reads a name.
std::string elementName(const GumboElement& element) {
    std::string name;
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        name = gumbo_normalized_tagname(element.tag);
    } else {
        std::string_view written(element.original_tag.data, element.original_tag.length);
        if (written.starts_with('<'))
            written.remove_prefix(1);
        const auto end = written.find_first_of(" \t\n\f\r/>");
        for (const char c : written.substr(0, end)) {
            if (c == '\0')
                name.append(kReplacement);
            else
                name.push_back(lower(c));
        }
    }
    if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
        const GumboStringPiece piece{name.data(), name.size()};
        if (const char* adjusted = gumbo_normalize_svg_tagname(&piece))
            name = adjusted;
    }
    return name;
}

bool isVoid(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
        return true;
    default:
        return false;
    }
}

// Elements whose text a browser reads raw, up to their end tag.
bool holdsRawText(GumboTag tag) {
    return tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_XMP || tag == GUMBO_TAG_IFRAME || tag == GUMBO_TAG_NOEMBED ||
           tag == GUMBO_TAG_NOFRAMES || tag == GUMBO_TAG_PLAINTEXT;
}

// Whether the bytes below 0x20 or from 0x80 are candidates of nextMarked.
enum class Controls { none, all };

// The first byte from `at` that `marked` marks, or the size. Sixteen bytes are ruled out at a time where SSE2 serves
// (every x86-64 processor): `candidates` are compared for equality, and with `controls` so are the bytes it names; each
// marked byte must be a candidate, and a candidate that is not marked is stepped over.
template <std::size_t N>
std::size_t nextMarked(std::string_view text, std::size_t at, const std::array<bool, 256>& marked,
                       const std::array<char, N>& candidates, Controls controls) {
#if defined(__SSE2__)
    const char* data = text.data();
    while (at + 16 <= text.size()) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        __m128i hit = _mm_setzero_si128();
        if (controls != Controls::none) {
            hit = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
        }
        for (const char c : candidates)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)));
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask != 0; mask &= mask - 1) {
            const std::size_t k = at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (marked[static_cast<unsigned char>(data[k])])
                return k;
        }
        at += 16;
    }
#else
    (void)candidates;
    (void)controls;
#endif
    while (at < text.size() && !marked[static_cast<unsigned char>(text[at])])
        ++at;
    return at;
}

// The bytes text or a value may not hold as they are; the runs between them are appended whole.
constexpr auto kEscapedInText = [] {
    std::array<bool, 256> escaped{};
    for (const unsigned char c : {'&', '<', '>', '\0'})
        escaped[c] = true;
    return escaped;
}();
constexpr auto kEscapedInValue = [] {
    auto escaped = kEscapedInText;
    escaped['"'] = true;
    return escaped;
}();
constexpr std::array<char, 4> kTextCandidates = {'&', '<', '>', '\0'};
constexpr std::array<char, 5> kValueCandidates = {'&', '<', '>', '\0', '"'};

void appendEscaped(std::string& out, std::string_view text, bool attribute) {
    // Most texts and values are short and hold nothing to escape.
    if (text.size() < 16) {
        const auto& escaped = attribute ? kEscapedInValue : kEscapedInText;
        if (std::none_of(text.begin(), text.end(), [&](char c) { return escaped[static_cast<unsigned char>(c)]; })) {
            out.append(text);
            return;
        }
    }
    std::size_t from = 0;
    for (;;) {
        const std::size_t k = attribute ? nextMarked(text, from, kEscapedInValue, kValueCandidates, Controls::none)
                                        : nextMarked(text, from, kEscapedInText, kTextCandidates, Controls::none);
        out.append(text.substr(from, k - from));
        if (k == text.size())
            return;
        from = k + 1;
        switch (text[k]) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '"':
            out.append("&quot;");
            break;
        default:
            out.append(kReplacement);
        }
    }
}

// Raw text is written as it is but for "<", so that it never turns into a tag, whatever element a later reading puts
// it in (a style inside SVG is an ordinary element there).
void appendRawText(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c == '<')
            out.append("&lt;");
        else if (c == '\0')
            out.append(kReplacement);
        else
            out.push_back(c);
    }
}

// What becomes of an element: gone with everything in it, only its tags gone (what it holds stays), or kept.
enum class Keep { nothing, content, all };

// `refreshes`: a meta element whose http-equiv is "refresh".
Keep keepOf(const Element& named, Use use, bool refreshes) {
    switch (named.tag) {
    case GUMBO_TAG_SCRIPT:
    // A browser with scripts on reads a noscript's content as text, a parser without them as markup: the two readings
    // disagree, and the page runs scripts, so what it holds is never shown anyway.
    case GUMBO_TAG_NOSCRIPT:
        return Keep::nothing;
    case GUMBO_TAG_BASE: // every relative address of the page would follow it
        return Keep::nothing;
    case GUMBO_TAG_META:
        if (use == Use::shown || refreshes) // a refresh leaves the article for its address
            return Keep::nothing;
        return Keep::all;
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_LINK:
        // Shown, plugins, form posts and style sheets from elsewhere go; what an object or form holds stays.
        return use == Use::shown && named.space == GUMBO_NAMESPACE_HTML ? Keep::content : Keep::all;
    default:
        break;
    }
    // A name of other characters is none a page means, and written back it could read as another.
    return isPlainName(named.name, false) ? Keep::all : Keep::content;
}

bool refreshes(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_META)
        return false;
    for (unsigned k = 0; k < element.attributes.length; ++k) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[k]);
        if (std::string_view(attribute->name) == "http-equiv" && equalsNoCase(trimmed(attribute->value), "refresh"))
            return true;
    }
    return false;
}

// The output, written only from parsed names, decoded values and decoded text, whichever reading parsed them.
class Writer {
public:
    explicit Writer(Use use, std::size_t size) : m_use(use) { m_out.reserve(size + size / 8); }

    Use use() const { return m_use; }
    std::string take() { return std::move(m_out); }

    void text(std::string_view text) { appendEscaped(m_out, text, false); }
    void rawText(std::string_view text) { appendRawText(m_out, text); }

    void startTag(std::string_view name) {
        m_out.push_back('<');
        m_out.append(name);
    }
    // The attribute unless its name is none a page means or it could run anything.
    void attribute(const Element& element, std::string_view name, std::string_view value) {
        if (!isPlainName(name, true) || isActiveAttribute(element, name, value))
            return;
        m_out.push_back(' ');
        m_out.append(name);
        m_out.append(std::string_view("=\""));
        appendEscaped(m_out, value, true);
        m_out.push_back('"');
    }
    // ">", or " />" for an element that holds nothing, "/>" for an empty SVG or MathML one.
    void closeStartTag(std::string_view end) { m_out.append(end); }
    void endTag(std::string_view name) {
        m_out.append(std::string_view("</"));
        m_out.append(name);
        m_out.push_back('>');
    }

private:
    Use m_use;
    std::string m_out;
};

// Writes the tree an HTML5 parser built.
class TreeWriter {
public:
    explicit TreeWriter(Writer& writer) : m_writer(writer) {}

    // Depth first with a stack of our own: a page may nest as deep as it likes.
    void write(const GumboNode* root) {
        struct Step {
            const GumboNode* node;
            std::size_t next;  // the child to write next
            bool writesEndTag; // false for an element whose tags are dropped
        };
        std::vector<Step> stack;
        stack.push_back({root, 0, false});
        while (!stack.empty()) {
            Step& step = stack.back();
            const GumboVector& children = step.node->v.element.children;
            if (step.next == children.length) {
                if (step.writesEndTag) {
                    m_writer.endTag(m_names.back());
                    m_names.pop_back();
                }
                stack.pop_back();
                continue;
            }
            const auto* child = static_cast<const GumboNode*>(children.data[step.next++]);
            switch (child->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                writeText(*step.node, child->v.text.text);
                break;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE:
                if (auto writesEndTag = writeStartTag(child->v.element))
                    stack.push_back({child, 0, *writesEndTag});
                break;
            case GUMBO_NODE_COMMENT: // a reading with scripts on may end a comment elsewhere (in a noscript)
            case GUMBO_NODE_DOCUMENT:
                break;
            }
        }
    }

private:
    void writeText(const GumboNode& parent, std::string_view text) {
        const GumboElement& element = parent.v.element;
        if (parent.type == GUMBO_NODE_ELEMENT && element.tag_namespace == GUMBO_NAMESPACE_HTML &&
            holdsRawText(element.tag))
            m_writer.rawText(text);
        else
            m_writer.text(text);
    }

    // The start tag from the parsed name and values, and whether its children and end tag follow; nothing when the
    // element goes whole.
    std::optional<bool> writeStartTag(const GumboElement& element) {
        std::string name = elementName(element);
        const Element named{name, element.tag, element.tag_namespace};
        const Keep keep = keepOf(named, m_writer.use(), refreshes(element));
        if (keep == Keep::nothing)
            return std::nullopt;
        if (keep == Keep::content)
            return false;
        m_writer.startTag(named.name);
        for (unsigned k = 0; k < element.attributes.length; ++k) {
            const auto& attribute = *static_cast<const GumboAttribute*>(element.attributes.data[k]);
            m_writer.attribute(named, attributeName(attribute), attribute.value);
        }
        const bool isHTML = element.tag_namespace == GUMBO_NAMESPACE_HTML;
        if (isHTML && isVoid(element.tag)) {
            m_writer.closeStartTag(" />");
            return false;
        }
        // The program's own markers (an empty "<tarvel-read-later />") are found by their written form; a browser
        // reads an unknown element's "/>" as it reads ">", so nothing reads differently for keeping it.
        const std::string_view written(element.original_tag.data, element.original_tag.length);
        if (isHTML && element.tag == GUMBO_TAG_UNKNOWN && element.children.length == 0 && written.ends_with("/>")) {
            m_writer.closeStartTag(" />");
            return false;
        }
        if (!isHTML && element.children.length == 0) {
            m_writer.closeStartTag("/>"); // in SVG and MathML an element may close itself
            return false;
        }
        m_writer.closeStartTag(">");
        m_names.push_back(std::move(name));
        return true;
    }

    Writer& m_writer;
    std::vector<std::string> m_names; // of the elements whose end tags are still to come
};

// One piece of bounded markup parsed as the content of a page's body, which is where the article page puts it, and
// written on. It is read as a whole document that opens with the body: the parser's fragment reading is the less
// tried of its two (in a MathML element's context it fails an assertion of its own on some markup).
void writeCleaned(Writer& writer, std::string_view piece) {
    constexpr std::string_view kOpening = "<body>";
    std::string document;
    document.reserve(kOpening.size() + piece.size());
    document.append(kOpening).append(piece);
    Arena arena;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &Arena::allocate;
    options.deallocator = &Arena::release;
    options.userdata = &arena;
    options.max_errors = 0;
    const GumboOutput* output = gumbo_parse_with_options(&options, document.data(), document.size());
    const GumboVector& parts = output->root->v.element.children;
    TreeWriter tree(writer);
    for (unsigned k = 0; k < parts.length; ++k) {
        const auto* part = static_cast<const GumboNode*>(parts.data[k]);
        if (part->type == GUMBO_NODE_ELEMENT && part->v.element.tag == GUMBO_TAG_BODY)
            tree.write(part);
    }
}

std::string parsedCleaned(std::string_view html, Use use) {
    std::vector<std::size_t> cuts;
    const std::string bounded = boundedMarkup(html, &cuts);
    cuts.push_back(bounded.size());
    Writer writer(use, bounded.size());
    std::size_t from = 0;
    for (const auto cut : cuts) {
        writeCleaned(writer, std::string_view(bounded).substr(from, cut - from));
        from = cut;
    }
    return writer.take();
}

// The quick reading: markup whose tree an HTML5 parser builds exactly as its tags nest, or with only the closings,
// empty paragraphs, table bodies and reopened formatting elements it adds in their plainest forms, tokenized here by
// the tokenizer's own rules and written through the same writer, without building a tree. It takes only the elements
// whose tree construction in a body this follows in full (blocks that close a paragraph with the inline elements
// above it, list items right inside their lists, no formatting element of a name already active, formatting ended
// where no block stands above it, tables with their parts in place and only spaces between them, raw text,
// custom elements, a whole document's html, head and body, plain MathML and SVG), end tags for what they close
// or for nothing open, well-formed references of a table every reading agrees on, and valid UTF-8 with no NUL, CR
// or control character. Anything else is declined, and read by the parser.
namespace quick {

// How a body's tree construction treats the element's start tag, as far as the quick reading follows it.
enum class Kind : std::uint8_t {
    none,       // declined
    block,      // closes an open paragraph: taken only when none is open
    heading,    // a block that also closes an open heading
    preformat,  // a block whose first line feed goes
    listItem,   // closes an open list item: taken only right inside its list
    definition, // the same inside a definition list
    formatting, // on the list of active formatting elements: taken only when none of its name is open
    phrase,     // an ordinary element
    empty,      // a void element
    rule,       // a void element that closes an open paragraph
    rawText,    // text up to its end tag, which must follow as written
    table,      // taken only where no paragraph is open
    section,    // a table's body, head or foot
    row,
    cell,
    caption,  // a table's caption, whose content is a body's
    columns,  // a column group, which holds only columns and spaces
    column,   // a void column, in a column group the parser adds where none is open
    document, // html, head or body: a body's tree construction drops their tags wherever they stand
    foreign,  // math or svg, whose content is read by the rules of foreign content
};

// Where a table's part stands among the others: a cell in a row, in a section, in a table.
int tableLevel(Kind kind) {
    switch (kind) {
    case Kind::cell:
    case Kind::caption:
    case Kind::columns:
        return 0;
    case Kind::row:
        return 1;
    case Kind::section:
        return 2;
    case Kind::table:
        return 3;
    default:
        return -1;
    }
}

Kind kindOf(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_UL:
        return Kind::block;
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
        return Kind::heading;
    case GUMBO_TAG_PRE:
        return Kind::preformat;
    case GUMBO_TAG_LI:
        return Kind::listItem;
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
        return Kind::definition;
    case GUMBO_TAG_A:
    case GUMBO_TAG_B:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_I:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
        return Kind::formatting;
    case GUMBO_TAG_ABBR:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_BDI:
    case GUMBO_TAG_BDO:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_DATA:
    case GUMBO_TAG_DEL:
    case GUMBO_TAG_DFN:
    case GUMBO_TAG_INS:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_MARK:
    case GUMBO_TAG_Q:
    case GUMBO_TAG_SAMP:
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_SUB:
    case GUMBO_TAG_SUP:
    case GUMBO_TAG_TIME:
    case GUMBO_TAG_VAR:
    case GUMBO_TAG_VIDEO:
        return Kind::phrase;
    case GUMBO_TAG_BR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_META:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_WBR:
        return Kind::empty;
    case GUMBO_TAG_HR:
        return Kind::rule;
    case GUMBO_TAG_TABLE:
        return Kind::table;
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TFOOT:
        return Kind::section;
    case GUMBO_TAG_TR:
        return Kind::row;
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
        return Kind::cell;
    case GUMBO_TAG_CAPTION:
        return Kind::caption;
    case GUMBO_TAG_COLGROUP:
        return Kind::columns;
    case GUMBO_TAG_COL:
        return Kind::column;
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
        return Kind::rawText;
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_BODY:
        return Kind::document;
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_SVG:
        return Kind::foreign;
    default:
        return Kind::none;
    }
}

// The named references taken, each written with its ";": the common ones, whose code points every table agrees on.
struct Reference {
    std::string_view name;
    char32_t code;
};
constexpr Reference kUnsortedReferences[] = {
    {"amp", 0x26},      {"lt", 0x3C},       {"gt", 0x3E},       {"quot", 0x22},     {"apos", 0x27},
    {"nbsp", 0xA0},     {"hellip", 0x2026}, {"mdash", 0x2014},  {"ndash", 0x2013},  {"lsquo", 0x2018},
    {"rsquo", 0x2019},  {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"sbquo", 0x201A},  {"bdquo", 0x201E},
    {"laquo", 0xAB},    {"raquo", 0xBB},    {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"copy", 0xA9},
    {"reg", 0xAE},      {"trade", 0x2122},  {"bull", 0x2022},   {"middot", 0xB7},   {"dagger", 0x2020},
    {"Dagger", 0x2021}, {"permil", 0x2030}, {"prime", 0x2032},  {"Prime", 0x2033},  {"ensp", 0x2002},
    {"emsp", 0x2003},   {"thinsp", 0x2009}, {"zwnj", 0x200C},   {"zwj", 0x200D},    {"lrm", 0x200E},
    {"rlm", 0x200F},    {"shy", 0xAD},      {"deg", 0xB0},      {"times", 0xD7},    {"divide", 0xF7},
    {"minus", 0x2212},  {"plusmn", 0xB1},   {"frac12", 0xBD},   {"frac14", 0xBC},   {"frac34", 0xBE},
    {"sup1", 0xB9},     {"sup2", 0xB2},     {"sup3", 0xB3},     {"micro", 0xB5},    {"para", 0xB6},
    {"sect", 0xA7},     {"cent", 0xA2},     {"pound", 0xA3},    {"yen", 0xA5},      {"euro", 0x20AC},
    {"curren", 0xA4},   {"iexcl", 0xA1},    {"iquest", 0xBF},   {"not", 0xAC},      {"acute", 0xB4},
    {"uml", 0xA8},      {"macr", 0xAF},     {"cedil", 0xB8},    {"ordf", 0xAA},     {"ordm", 0xBA},
    {"brvbar", 0xA6},   {"infin", 0x221E},  {"larr", 0x2190},   {"uarr", 0x2191},   {"rarr", 0x2192},
    {"darr", 0x2193},   {"harr", 0x2194},   {"lArr", 0x21D0},   {"rArr", 0x21D2},   {"hArr", 0x21D4},
    {"le", 0x2264},     {"ge", 0x2265},     {"ne", 0x2260},     {"asymp", 0x2248},  {"equiv", 0x2261},
    {"sum", 0x2211},    {"radic", 0x221A},  {"hearts", 0x2665}, {"spades", 0x2660}, {"clubs", 0x2663},
    {"diams", 0x2666},  {"loz", 0x25CA},    {"circ", 0x2C6},    {"tilde", 0x2DC},   {"agrave", 0xE0},
    {"aacute", 0xE1},   {"acirc", 0xE2},    {"atilde", 0xE3},   {"auml", 0xE4},     {"aring", 0xE5},
    {"aelig", 0xE6},    {"ccedil", 0xE7},   {"egrave", 0xE8},   {"eacute", 0xE9},   {"ecirc", 0xEA},
    {"euml", 0xEB},     {"igrave", 0xEC},   {"iacute", 0xED},   {"icirc", 0xEE},    {"iuml", 0xEF},
    {"eth", 0xF0},      {"ntilde", 0xF1},   {"ograve", 0xF2},   {"oacute", 0xF3},   {"ocirc", 0xF4},
    {"otilde", 0xF5},   {"ouml", 0xF6},     {"oslash", 0xF8},   {"ugrave", 0xF9},   {"uacute", 0xFA},
    {"ucirc", 0xFB},    {"uuml", 0xFC},     {"yacute", 0xFD},   {"thorn", 0xFE},    {"yuml", 0xFF},
    {"szlig", 0xDF},    {"Agrave", 0xC0},   {"Aacute", 0xC1},   {"Acirc", 0xC2},    {"Atilde", 0xC3},
    {"Auml", 0xC4},     {"Aring", 0xC5},    {"AElig", 0xC6},    {"Ccedil", 0xC7},   {"Egrave", 0xC8},
    {"Eacute", 0xC9},   {"Ecirc", 0xCA},    {"Euml", 0xCB},     {"Igrave", 0xCC},   {"Iacute", 0xCD},
    {"Icirc", 0xCE},    {"Iuml", 0xCF},     {"ETH", 0xD0},      {"Ntilde", 0xD1},   {"Ograve", 0xD2},
    {"Oacute", 0xD3},   {"Ocirc", 0xD4},    {"Otilde", 0xD5},   {"Ouml", 0xD6},     {"Oslash", 0xD8},
    {"Ugrave", 0xD9},   {"Uacute", 0xDA},   {"Ucirc", 0xDB},    {"Uuml", 0xDC},     {"Yacute", 0xDD},
    {"THORN", 0xDE},    {"oelig", 0x153},   {"OElig", 0x152},   {"scaron", 0x161},  {"Scaron", 0x160},
    {"alpha", 0x3B1},   {"beta", 0x3B2},    {"gamma", 0x3B3},   {"delta", 0x3B4},   {"epsilon", 0x3B5},
    {"lambda", 0x3BB},  {"mu", 0x3BC},      {"pi", 0x3C0},      {"sigma", 0x3C3},   {"tau", 0x3C4},
    {"phi", 0x3C6},     {"omega", 0x3C9},   {"Delta", 0x394},   {"Sigma", 0x3A3},   {"Omega", 0x3A9},
};
constexpr auto kReferences = [] {
    std::array<Reference, std::size(kUnsortedReferences)> sorted{};
    std::copy(std::begin(kUnsortedReferences), std::end(kUnsortedReferences), sorted.begin());
    std::sort(sorted.begin(), sorted.end(), [](const Reference& a, const Reference& b) { return a.name < b.name; });
    return sorted;
}();

// The names a tokenizer also reads without their ";", and so inside any longer run of letters and digits.
constexpr std::array<std::string_view, 106> kBareReferences = {
    "AElig",  "AMP",    "Aacute", "Acirc",  "Agrave", "Aring",  "Atilde", "Auml",   "COPY",   "Ccedil", "ETH",
    "Eacute", "Ecirc",  "Egrave", "Euml",   "GT",     "Iacute", "Icirc",  "Igrave", "Iuml",   "LT",     "Ntilde",
    "Oacute", "Ocirc",  "Ograve", "Oslash", "Otilde", "Ouml",   "QUOT",   "REG",    "THORN",  "Uacute", "Ucirc",
    "Ugrave", "Uuml",   "Yacute", "aacute", "acirc",  "acute",  "aelig",  "agrave", "amp",    "aring",  "atilde",
    "auml",   "brvbar", "ccedil", "cedil",  "cent",   "copy",   "curren", "deg",    "divide", "eacute", "ecirc",
    "egrave", "eth",    "euml",   "frac12", "frac14", "frac34", "gt",     "iacute", "icirc",  "iexcl",  "igrave",
    "iquest", "iuml",   "laquo",  "lt",     "macr",   "micro",  "middot", "nbsp",   "not",    "ntilde", "oacute",
    "ocirc",  "ograve", "ordf",   "ordm",   "oslash", "otilde", "ouml",   "para",   "plusmn", "pound",  "quot",
    "raquo",  "reg",    "sect",   "shy",    "sup1",   "sup2",   "sup3",   "szlig",  "thorn",  "times",  "uacute",
    "ucirc",  "ugrave", "uml",    "uuml",   "yacute", "yen",    "yuml"};

constexpr bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f';
}
constexpr bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool isAlphanumeric(char c) {
    return isAlpha(c) || isDigit(c);
}

// A code point a tokenizer passes on as it is, with no parse error that could change it.
constexpr bool isPlainCharacter(char32_t c) {
    if (c < 0x80)
        return c == '\t' || c == '\n' || (c >= 0x20 && c < 0x7F);
    if (c < 0xA0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return false;
    return !(c >= 0xFDD0 && c <= 0xFDEF) && (c & 0xFFFE) != 0xFFFE;
}

// The length of the valid UTF-8 sequence of a plain character at `at`, or 0.
std::size_t characterLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(k) & 0x3F);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    return c >= least && isPlainCharacter(c) ? length : 0;
}

// Bytes that end a run of text: markup, a reference, and any byte that is not a plain ASCII character.
constexpr auto kEndsText = [] {
    std::array<bool, 256> ends{};
    for (unsigned c = 0; c < 256; ++c)
        ends[c] = c >= 0x80 || !isPlainCharacter(c) || c == '<' || c == '&';
    ends['\f'] = false;
    return ends;
}();
constexpr std::array<char, 3> kTextEndCandidates = {'<', '&', '\x7F'};

// The bytes that end a run of a value's plain characters, in double quotes, in single quotes and unquoted: its end,
// a reference, and what the tokenizer reads with an error or the reading declines.
constexpr auto kEndsValue = [] {
    std::array<std::array<bool, 256>, 3> ends{};
    for (auto& marked : ends) {
        for (unsigned c = 0; c < 256; ++c)
            marked[c] = c >= 0x80 || (!isPlainCharacter(c) && c != '\f') || c == '&';
    }
    ends[0]['"'] = true;
    ends[1]['\''] = true;
    for (const unsigned char c : {' ', '\t', '\n', '\f', '>', '"', '\'', '<', '=', '`'})
        ends[2][c] = true;
    return ends;
}();
constexpr std::array<char, 3> kDoubleQuotedEndCandidates = {'"', '&', '\x7F'};
constexpr std::array<char, 3> kSingleQuotedEndCandidates = {'\'', '&', '\x7F'};
constexpr std::array<char, 9> kUnquotedEndCandidates = {'&', '\x7F', ' ', '>', '"', '\'', '<', '=', '`'};

// The parser's tags by name, each name where its hash leads (or past it), for knownTag.
class TagTable {
public:
    static constexpr std::size_t kSize = 1024; // a power of two, some four times the parser's names

    TagTable() {
        m_tags.fill(GUMBO_TAG_UNKNOWN);
        for (int tag = 0; tag < GUMBO_TAG_UNKNOWN; ++tag) {
            const std::string_view known = gumbo_normalized_tagname(static_cast<GumboTag>(tag));
            std::size_t slot = hash(known);
            while (m_tags[slot] != GUMBO_TAG_UNKNOWN)
                slot = (slot + 1) & (kSize - 1);
            m_tags[slot] = static_cast<GumboTag>(tag);
            m_names[slot] = known;
        }
    }

    GumboTag find(std::string_view name, std::string_view& normalized) const {
        for (std::size_t slot = hash(name);; slot = (slot + 1) & (kSize - 1)) {
            if (m_tags[slot] == GUMBO_TAG_UNKNOWN || sameShort(m_names[slot], name)) {
                normalized = m_names[slot];
                return m_tags[slot];
            }
        }
    }

private:
    // Of the length and three letters: enough to part the parser's names, and cheaper than all of them.
    static std::size_t hash(std::string_view text) {
        if (text.empty())
            return 0;
        const auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[k])); };
        const std::uint32_t key = static_cast<std::uint32_t>(text.size()) << 24 | at(0) << 16 |
                                  at(text.size() / 2) << 8 | at(text.size() - 1);
        return (key * 0x9E3779B1u) >> 22; // the top ten bits: kSize slots
    }

    std::array<GumboTag, kSize> m_tags;
    std::array<std::string_view, kSize> m_names;
};

// The parser's tag of a lower-case name, as gumbo_tagn_enum gives it, and its name as the parser keeps it: the
// parser's own lookup folds case and measures each name it compares, at every tag.
GumboTag knownTag(std::string_view name, std::string_view& normalized) {
    static const TagTable table;
    return table.find(name, normalized);
}

// The bytes an attribute's name is taken with: plain ASCII but for spaces and the name's ends. A quote or "<" in a
// name is a tokenizer's error that keeps it in the name, which no writer takes.
constexpr auto kInName = [] {
    std::array<bool, 256> in{};
    for (unsigned c = 0; c < 0x80; ++c)
        in[c] = isPlainCharacter(c) && !isSpace(static_cast<char>(c));
    for (const unsigned char c : {'/', '>', '='})
        in[c] = false;
    return in;
}();

// The code point of a name of the references taken, or of a bare name (the upper-case AMP, COPY, GT, LT, QUOT and REG
// stand for what their lower-case names do).
std::optional<char32_t> referenceCode(std::string_view name) {
    const auto find = [](std::string_view wanted) -> std::optional<char32_t> {
        const auto found =
            std::lower_bound(kReferences.begin(), kReferences.end(), wanted,
                             [](const Reference& reference, std::string_view n) { return reference.name < n; });
        if (found == kReferences.end() || found->name != wanted)
            return std::nullopt;
        return found->code;
    };
    if (const auto code = find(name))
        return code;
    for (const std::string_view upper : {"AMP", "COPY", "GT", "LT", "QUOT", "REG"}) {
        if (name == upper) {
            std::string lowered(name);
            std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower);
            return find(lowered);
        }
    }
    return std::nullopt;
}

// What each byte is to a tag's name: a letter or digit, one of a custom element's (lower-case letters, digits and
// "-"), the "-" itself, its end, or an upper-case letter.
constexpr unsigned kAlphanumeric = 1, kPlain = 2, kDash = 4, kEndsName = 8, kUpper = 16;
constexpr auto kNameBits = [] {
    std::array<unsigned, 256> bits{};
    for (unsigned c = 0; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        bits[c] = (isAlphanumeric(byte) ? kAlphanumeric : 0) |
                  ((byte >= 'a' && byte <= 'z') || isDigit(byte) || byte == '-' ? kPlain : 0) |
                  (byte == '-' ? kDash : 0) | (isSpace(byte) || byte == '/' || byte == '>' ? kEndsName : 0) |
                  (byte >= 'A' && byte <= 'Z' ? kUpper : 0);
    }
    return bits;
}();

// An SVG attribute's name as the parser writes it: the names SVG spells in mixed case, from their lower-case form.
std::string_view svgAttributeName(std::string_view lowered) {
    static constexpr std::string_view kMixed[] = {"attributeName",
                                                  "attributeType",
                                                  "baseFrequency",
                                                  "baseProfile",
                                                  "calcMode",
                                                  "clipPathUnits",
                                                  "diffuseConstant",
                                                  "edgeMode",
                                                  "filterUnits",
                                                  "glyphRef",
                                                  "gradientTransform",
                                                  "gradientUnits",
                                                  "kernelMatrix",
                                                  "kernelUnitLength",
                                                  "keyPoints",
                                                  "keySplines",
                                                  "keyTimes",
                                                  "lengthAdjust",
                                                  "limitingConeAngle",
                                                  "markerHeight",
                                                  "markerUnits",
                                                  "markerWidth",
                                                  "maskContentUnits",
                                                  "maskUnits",
                                                  "numOctaves",
                                                  "pathLength",
                                                  "patternContentUnits",
                                                  "patternTransform",
                                                  "patternUnits",
                                                  "pointsAtX",
                                                  "pointsAtY",
                                                  "pointsAtZ",
                                                  "preserveAlpha",
                                                  "preserveAspectRatio",
                                                  "primitiveUnits",
                                                  "refX",
                                                  "refY",
                                                  "repeatCount",
                                                  "repeatDur",
                                                  "requiredExtensions",
                                                  "requiredFeatures",
                                                  "specularConstant",
                                                  "specularExponent",
                                                  "spreadMethod",
                                                  "startOffset",
                                                  "stdDeviation",
                                                  "stitchTiles",
                                                  "surfaceScale",
                                                  "systemLanguage",
                                                  "tableValues",
                                                  "targetX",
                                                  "targetY",
                                                  "textLength",
                                                  "viewBox",
                                                  "viewTarget",
                                                  "xChannelSelector",
                                                  "yChannelSelector",
                                                  "zoomAndPan"};
    for (const auto mixed : kMixed) {
        if (equalsNoCase(mixed, lowered))
            return mixed;
    }
    return lowered;
}

class Reading {
public:
    Reading(std::string_view html, Writer& writer) : m_html(html), m_writer(writer) {
        m_open.reserve(32);
        m_names.reserve(32);
    }

    bool run() {
        while (m_at < m_html.size()) {
            const std::size_t from = m_at;
            if (!skipText())
                return false;
            const std::string_view text = m_html.substr(from, m_at - from);
            // A table holds only the spaces between its parts: any other text is moved out in front of it.
            const bool tableText = inTable();
            if (tableText && !std::all_of(text.begin(), text.end(), isSpace))
                return false;
            if (!text.empty()) {
                if (!beginContent())
                    return false;
                m_writer.text(text);
            }
            if (m_at == m_html.size())
                break;
            const char next = at(m_at + 1);
            const bool isMarkup = m_html[m_at] == '<' && (isAlpha(next) || next == '/' || next == '!');
            if (tableText && !isMarkup) // a reference or a "<" is text too
                return false;
            if (m_html[m_at] == '&') {
                m_decoded.clear();
                if (!readReference(m_decoded, false) || !beginContent())
                    return false;
                m_writer.text(m_decoded);
            } else if (!readMarkup()) {
                return false;
            }
        }
        // At the end a parser leaves its open elements as they are.
        while (!m_open.empty())
            close();
        return true;
    }

private:
    static constexpr std::size_t kMostOpen = 256;
    static constexpr std::size_t kMostAttributes = 32;

    struct Attribute {
        std::size_t name, nameEnd, value, valueEnd; // in m_scratch, or in the input when `nameInInput`, `inInput`
        bool nameInInput;
        bool inInput;
    };
    std::string_view nameOf(const Attribute& attribute) const {
        return (attribute.nameInInput ? m_html : std::string_view(m_scratch))
            .substr(attribute.name, attribute.nameEnd - attribute.name);
    }
    std::string_view valueOf(const Attribute& attribute) const {
        return (attribute.inInput ? m_html : std::string_view(m_scratch))
            .substr(attribute.value, attribute.valueEnd - attribute.value);
    }

    char at(std::size_t k) const { return k < m_html.size() ? m_html[k] : '\0'; }

    // Up to the next "<" or "&", through valid UTF-8; false at anything the reading declines.
    bool skipText() {
        const std::size_t n = m_html.size();
        while (m_at < n) {
            m_at = nextMarked(m_html, m_at, kEndsText, kTextEndCandidates, Controls::all);
            if (m_at == n)
                break;
            const auto c = static_cast<unsigned char>(m_html[m_at]);
            if (c == '<' || c == '&')
                return true;
            const std::size_t length = c >= 0x80 ? characterLength(m_html, m_at) : 0;
            if (length == 0)
                return false;
            m_at += length;
        }
        return true;
    }

    // The reference at "&", decoded into `out`, or the "&" alone where a tokenizer reads none. A bare name ("&amp"
    // with no ";") is declined where it would be decoded; in a value a letter, digit or "=" after it keeps it as
    // written (as in an address's "?a=1&region=2").
    bool readReference(std::string& out, bool inValue) {
        const std::size_t start = m_at + 1;
        const char first = at(start);
        if (first == '#') {
            std::size_t k = start + 1;
            const bool hex = at(k) == 'x' || at(k) == 'X';
            if (hex)
                ++k;
            char32_t code = 0;
            const std::size_t digits = k;
            for (; k < m_html.size() && k - digits < 8; ++k) {
                const char c = m_html[k];
                if (isDigit(c))
                    code = code * (hex ? 16 : 10) + static_cast<char32_t>(c - '0');
                else if (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
                    code = code * 16 + static_cast<char32_t>(lower(c) - 'a' + 10);
                else
                    break;
            }
            if (k == digits || at(k) != ';' || !isPlainCharacter(code))
                return false;
            appendUTF8(out, code);
            m_at = k + 1;
            return true;
        }
        if (!isAlphanumeric(first)) {
            out.push_back('&');
            ++m_at;
            return true;
        }
        std::size_t k = start;
        while (k < m_html.size() && isAlphanumeric(m_html[k]))
            ++k;
        const std::string_view name = m_html.substr(start, k - start);
        if (at(k) == ';') {
            const auto code = referenceCode(name);
            if (!code)
                return false;
            appendUTF8(out, *code);
            m_at = k + 1;
            return true;
        }
        std::size_t longest = 0;
        for (const auto bare : kBareReferences) {
            if (name.starts_with(bare))
                longest = std::max(longest, bare.size());
        }
        const char after = longest < name.size() ? name[longest] : at(k);
        if (longest > 0 && !(inValue && (isAlphanumeric(after) || after == '='))) {
            // Decoded without its ";", the letters after the name read on as text.
            const auto code = referenceCode(name.substr(0, longest));
            if (!code)
                return false;
            appendUTF8(out, *code);
            m_at = start + longest;
            return true;
        }
        out.push_back('&'); // and the letters read on as text
        ++m_at;
        return true;
    }

    bool readMarkup() {
        const char next = at(m_at + 1);
        if (isAlpha(next))
            return readStartTag();
        if (next == '/')
            return isAlpha(at(m_at + 2)) && readEndTag();
        if (next == '!')
            return m_html.compare(m_at, 4, "<!--") == 0 && skipComment();
        if (next == '?')
            return false;
        if (!beginContent())
            return false;
        m_writer.text("<"); // a "<" before anything else is text
        ++m_at;
        return true;
    }

    // The name at m_at, up to a space, "/" or ">", as the parser's tag and m_name. An element it does not know is
    // taken only with a name no version of HTML gives a meaning (a custom element's, with its "-"), or a picture's,
    // which is an ordinary element; written in lower case, as the parser writes it. Anything else gives no name.
    GumboTag readName() {
        const std::size_t start = m_at;
        unsigned all = kAlphanumeric | kPlain;
        unsigned any = 0;
        for (; m_at < m_html.size(); ++m_at) {
            const unsigned bits = kNameBits[static_cast<unsigned char>(m_html[m_at])];
            if (bits & kEndsName)
                break;
            all &= bits;
            any |= bits;
        }
        const bool known = (all & kAlphanumeric) && m_at - start <= 16;
        const bool custom = (all & kPlain) && (any & kDash); // of lower-case letters, digits and "-", with a "-"
        m_name = m_html.substr(start, m_at - start);
        if (m_name.empty() || !isAlpha(m_name[0]) || (!known && !custom)) {
            m_name = {};
            return GUMBO_TAG_UNKNOWN;
        }
        char name[16];
        std::string_view lowered = m_name;
        if (known && (any & kUpper)) {
            for (std::size_t k = 0; k < m_name.size(); ++k)
                name[k] = lower(m_name[k]);
            lowered = std::string_view(name, m_name.size());
        }
        std::string_view normalized;
        const GumboTag tag = known ? knownTag(lowered, normalized) : GUMBO_TAG_UNKNOWN;
        if (tag != GUMBO_TAG_UNKNOWN)
            m_name = normalized;
        else if (!custom && m_name != "picture")
            m_name = {};
        return tag;
    }

    void skipSpaces() {
        while (m_at < m_html.size() && isSpace(m_html[m_at]))
            ++m_at;
    }

    // Up to the end of its "-->", as a tokenizer ends a comment ("<!-->" and "<!--->" included); declined when it
    // ends otherwise ("--!>") or never.
    bool skipComment() {
        const std::size_t body = m_at + 4;
        if (m_html.compare(body, 1, ">") == 0 || m_html.compare(body, 2, "->") == 0) {
            m_at = m_html.find('>', body) + 1;
            return true;
        }
        const auto end = m_html.find("-->", body);
        if (end == std::string_view::npos || m_html.substr(body, end + 3 - body).find("--!>") != std::string_view::npos)
            return false;
        m_at = end + 3;
        return true;
    }

    // A start tag's attributes up to its ">" or "/>".
    bool readAttributes(bool& selfClosing) {
        m_scratch.clear();
        m_attributes.clear();
        selfClosing = false;
        for (;;) {
            skipSpaces();
            if (m_at >= m_html.size())
                return false;
            const char c = m_html[m_at];
            if (c == '>') {
                ++m_at;
                return true;
            }
            if (c == '/') {
                if (at(m_at + 1) != '>')
                    return false;
                m_at += 2;
                selfClosing = true;
                return true;
            }
            if (m_attributes.size() == kMostAttributes || !readAttribute())
                return false;
        }
    }

    bool readStartTag() {
        if (inForeign())
            return readForeignStartTag();
        const std::size_t tagAt = m_at;
        ++m_at;
        const GumboTag tag = readName();
        const Kind kind = tag == GUMBO_TAG_UNKNOWN && !m_name.empty() ? Kind::phrase : kindOf(tag);
        const std::string_view name = m_name;
        if (kind == Kind::none)
            return false;
        bool selfClosing = false;
        if (!readAttributes(selfClosing))
            return false;
        // A whole document's html, head and body: what their start tags carry goes to elements never written, in
        // a table too, but there the parser's way to them is one this reading does not follow.
        if (kind == Kind::document)
            return !inTable();
        if (kind == Kind::foreign)
            return opens(tag, kind) && reconstruct() && openForeign(tag, selfClosing);
        const bool isEmpty = kind == Kind::empty || kind == Kind::rule || kind == Kind::column;
        if (selfClosing && !isEmpty && kind != Kind::rawText)
            return false; // a parser leaves it open (a raw text element as well, its text following)
        if (!opens(tag, kind))
            return false;
        const Element named{name, tag, GUMBO_NAMESPACE_HTML};
        const Keep keep = keepOf(named, m_writer.use(), tag == GUMBO_TAG_META && refreshes());
        if (kind == Kind::rawText) {
            std::string_view text;
            if (keep == Keep::content || !readRawText(name, text))
                return false;
            if (keep == Keep::all) {
                writeStartTag(named, ">");
                m_writer.rawText(text);
                m_writer.endTag(name);
            }
            return true;
        }
        if (isEmpty && keep == Keep::nothing)
            return true;
        if (keep != Keep::all)
            return false;
        // Inline elements reopen the formatting elements a block closed under them first (a meta or source is a
        // head's or a media element's, and reopens nothing).
        const bool reopens = kind == Kind::formatting || kind == Kind::phrase ||
                             (kind == Kind::empty && tag != GUMBO_TAG_META && tag != GUMBO_TAG_SOURCE);
        if (reopens && !reconstruct())
            return false;
        writeStartTag(named, isEmpty ? " />" : ">");
        if (isEmpty)
            return true;
        push(tag, name);
        if (kind == Kind::formatting)
            m_active.push_back({tag, tagAt, m_open.size() - 1});
        else if (kind == Kind::cell || kind == Kind::caption)
            m_active.push_back({GUMBO_TAG_UNKNOWN, 0, kMarker});
        if (kind == Kind::preformat) {
            // A parser drops a first line feed, which this reading follows only where it is written (the tree's
            // parser sees none of the comments that may stand before one).
            const char first = at(m_at);
            if (first == '&' || m_html.compare(m_at, 2, "<!") == 0)
                return false;
            if (first == '\n')
                ++m_at;
        }
        return true;
    }

    // Whether the tag read is a meta element's that refreshes the page.
    bool refreshes() const {
        return std::any_of(m_attributes.begin(), m_attributes.end(), [&](const Attribute& attribute) {
            return nameOf(attribute) == "http-equiv" && equalsNoCase(trimmed(valueOf(attribute)), "refresh");
        });
    }

    void writeStartTag(const Element& named, std::string_view end) {
        writeAttributes(named);
        m_writer.closeStartTag(end);
    }
    void writeAttributes(const Element& named) {
        m_writer.startTag(named.name);
        for (const auto& attribute : m_attributes) {
            std::string_view name = nameOf(attribute);
            if (named.space == GUMBO_NAMESPACE_SVG)
                name = svgAttributeName(name);
            m_writer.attribute(named, name, valueOf(attribute));
        }
    }

    bool inForeign() const { return m_foreignFrom != kNoForeign; }

    // Before text or an element in the current node: a MathML start tag's ">" (now that it holds something), or in
    // a body the formatting elements to reopen (a table's spaces are the table's).
    bool beginContent() {
        if (m_startOpen) {
            m_writer.closeStartTag(">");
            m_startOpen = false;
        }
        return inForeign() || inTable() || reconstruct();
    }

    // The raw text of a style, script or iframe, up to the end tag that must follow it as "</name>"; declined where a
    // script's text could hide that end in an escape ("<!--"), or where it holds what the tokenizer reads otherwise.
    // With no such end tag the text runs to the end of the input, as a tokenizer reads it.
    bool readRawText(std::string_view name, std::string_view& text) {
        auto k = m_html.find("</", m_at);
        char after = '\0';
        for (; k != std::string_view::npos; k = m_html.find("</", k + 1)) {
            after = at(k + 2 + name.size());
            if (equalsNoCase(m_html.substr(k + 2, name.size()), name) &&
                (isSpace(after) || after == '/' || after == '>'))
                break;
        }
        const bool ends = k != std::string_view::npos;
        text = m_html.substr(m_at, (ends ? k : m_html.size()) - m_at);
        if ((ends && after != '>') || text.find("<!--") != std::string_view::npos)
            return false;
        for (std::size_t i = 0; i < text.size();) {
            const auto c = static_cast<unsigned char>(text[i]);
            const std::size_t length = c >= 0x80 ? characterLength(text, i) : isPlainCharacter(c) || c == '\f';
            if (length == 0)
                return false;
            i += length;
        }
        m_at = ends ? k + 3 + name.size() : m_html.size();
        return true;
    }

    void push(GumboTag tag, std::string_view name) {
        m_open.push_back(tag);
        m_names.push_back(name);
    }
    // An element the parser adds, with no attributes.
    void insert(GumboTag tag, std::string_view name) {
        m_writer.startTag(name);
        m_writer.closeStartTag(">");
        push(tag, name);
    }
    // The current node's end, as the parser pops it: a formatting element stays on the list of active ones, to be
    // reopened, unless its own end tag (`ended`) takes it off; a cell takes the list back to its marker.
    void close(bool ended = false) {
        if (m_startOpen) {
            m_writer.closeStartTag("/>");
            m_startOpen = false;
        } else {
            m_writer.endTag(m_names.back());
        }
        const std::size_t depth = m_open.size() - 1;
        const GumboTag tag = m_open.back();
        m_open.pop_back();
        m_names.pop_back();
        if (depth == m_foreignFrom) {
            m_foreignFrom = kNoForeign;
            return;
        }
        if (inForeign())
            return;
        if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH || tag == GUMBO_TAG_CAPTION) {
            while (!m_active.empty() && m_active.back().depth != kMarker)
                m_active.pop_back();
            if (!m_active.empty())
                m_active.pop_back();
            return;
        }
        if (kindOf(tag) != Kind::formatting)
            return;
        for (auto entry = m_active.rbegin(); entry != m_active.rend(); ++entry) {
            if (entry->depth == depth) {
                if (ended)
                    m_active.erase(std::next(entry).base());
                else
                    entry->depth = kClosed;
                return;
            }
        }
    }

    // Whether an element of the parser's inline kinds, which no end of a paragraph or block stops at: the parser
    // pops it with them (a formatting element stays active).
    static bool isInline(GumboTag tag) {
        const Kind kind = kindOf(tag);
        return kind == Kind::formatting || kind == Kind::phrase || tag == GUMBO_TAG_UNKNOWN;
    }

    // The open paragraph closed with the inline elements above it, as a block's start tag closes it; false where
    // anything else stands above it.
    bool closeParagraph() {
        std::size_t above = 0;
        while (above < m_open.size() && current(above) != GUMBO_TAG_P && isInline(current(above)))
            ++above;
        if (above == m_open.size() || current(above) != GUMBO_TAG_P)
            return false;
        for (std::size_t k = 0; k <= above; ++k)
            close();
        return true;
    }

    // The formatting elements that ended while still active (a block closed them) reopened where the parser
    // reconstructs them: the last ones on the list, up to one still open or a cell's marker, each written anew from
    // its start tag, read again where it stands in the input.
    bool reconstruct() {
        std::size_t first = m_active.size();
        while (first > 0 && m_active[first - 1].depth == kClosed)
            --first;
        if (first == m_active.size())
            return true;
        if (m_open.size() + (m_active.size() - first) > kMostOpen)
            return false;
        const std::size_t resume = m_at;
        const std::string_view name = m_name;
        std::swap(m_scratch, m_reopened);
        std::swap(m_attributes, m_reopenedAttributes);
        bool read = true;
        for (std::size_t k = first; k < m_active.size() && read; ++k) {
            m_at = m_active[k].tagAt + 1;
            const GumboTag tag = readName();
            bool selfClosing = false;
            read = tag == m_active[k].tag && readAttributes(selfClosing);
            if (read) {
                writeStartTag(Element{m_name, tag, GUMBO_NAMESPACE_HTML}, ">");
                push(tag, m_name);
                m_active[k].depth = m_open.size() - 1;
            }
        }
        std::swap(m_scratch, m_reopened);
        std::swap(m_attributes, m_reopenedAttributes);
        m_at = resume;
        m_name = name;
        return read;
    }

    // The end tag of a formatting element, as the parser's adoption of misnested ones ends it where no block stands
    // above it: one no longer open leaves the list, and an open one ends with the inline elements above it.
    bool endFormatting(GumboTag tag) {
        std::size_t k = m_active.size();
        while (k > 0 && m_active[k - 1].depth != kMarker && m_active[k - 1].tag != tag)
            --k;
        if (k == 0 || m_active[k - 1].depth == kMarker)
            return false; // none active since the last cell began: the parser's way is another
        const std::size_t depth = m_active[k - 1].depth;
        if (depth == kClosed) {
            m_active.erase(m_active.begin() + static_cast<std::ptrdiff_t>(k - 1));
            return true;
        }
        for (std::size_t above = depth + 1; above < m_open.size(); ++above) {
            if (!isInline(m_open[above]))
                return false; // the parser adopts what lies above
        }
        while (m_open.size() > depth + 1)
            close();
        close(true);
        return true;
    }
    GumboTag current(std::size_t below = 0) const {
        return m_open.size() > below ? m_open[m_open.size() - 1 - below] : GUMBO_TAG_BODY;
    }
    bool isOpen(GumboTag tag) const { return std::find(m_open.begin(), m_open.end(), tag) != m_open.end(); }
    // Whether the current node is a table, its section or row, where the parser reads in its table modes (a cell's
    // content is read as a body's).
    bool inTable() const {
        const Kind kind = kindOf(current());
        return kind == Kind::table || kind == Kind::section || kind == Kind::row || kind == Kind::columns;
    }

    // A table's part where the parser puts it: a cell or row closes the cell or row it follows, a section the
    // section, and a row or cell opens the body and row the parser adds above it.
    bool opensTablePart(Kind kind) {
        // A column group ends at anything but a column.
        if (current() == GUMBO_TAG_COLGROUP && kind != Kind::column)
            close();
        // A caption or column group stands right in its table, and a column in its group.
        if (kind == Kind::caption || kind == Kind::columns)
            return current() == GUMBO_TAG_TABLE;
        if (kind == Kind::column) {
            if (current() == GUMBO_TAG_TABLE)
                insert(GUMBO_TAG_COLGROUP, "colgroup");
            return current() == GUMBO_TAG_COLGROUP;
        }
        if (kindOf(current()) == Kind::cell && (kind == Kind::cell || kind == Kind::row || kind == Kind::section))
            close();
        if (current() == GUMBO_TAG_TR && (kind == Kind::row || kind == Kind::section))
            close();
        if (kindOf(current()) == Kind::section && kind == Kind::section)
            close();
        if ((kind == Kind::row || kind == Kind::cell) && current() == GUMBO_TAG_TABLE)
            insert(GUMBO_TAG_TBODY, "tbody");
        if (kind == Kind::cell && kindOf(current()) == Kind::section)
            insert(GUMBO_TAG_TR, "tr");
        const Kind holder = kindOf(current());
        return tableLevel(holder) == tableLevel(kind) + 1;
    }

    // Whether the tree construction inserts the element where it stands, after closing only what it closes here
    // (an open paragraph or list item right above), as the parser does.
    bool opens(GumboTag tag, Kind kind) {
        if (m_open.size() == kMostOpen)
            return false;
        if (kind == Kind::section || kind == Kind::row || kind == Kind::cell || kind == Kind::caption ||
            kind == Kind::columns || kind == Kind::column)
            return opensTablePart(kind);
        if (inTable())
            return false; // moved out in front of the table
        if (kind == Kind::table && isOpen(GUMBO_TAG_P))
            return false; // closed or not by the document's mode
        // A list item closes the one it follows (and a paragraph right inside that), a term or definition either.
        const auto isItem = [&](GumboTag open) {
            return kind == Kind::listItem ? open == GUMBO_TAG_LI : open == GUMBO_TAG_DD || open == GUMBO_TAG_DT;
        };
        if (kind == Kind::listItem || kind == Kind::definition) {
            if (isItem(current()))
                close();
            else if (current() == GUMBO_TAG_P && isItem(current(1))) {
                close();
                close();
            }
        }
        const bool closesParagraph = kind == Kind::block || kind == Kind::heading || kind == Kind::preformat ||
                                     kind == Kind::listItem || kind == Kind::definition || kind == Kind::rule;
        if (closesParagraph && isOpen(GUMBO_TAG_P) && !closeParagraph())
            return false;
        switch (kind) {
        case Kind::heading:
            return std::none_of(m_open.begin(), m_open.end(),
                                [](GumboTag open) { return open >= GUMBO_TAG_H1 && open <= GUMBO_TAG_H6; });
        case Kind::listItem:
            return current() == GUMBO_TAG_UL || current() == GUMBO_TAG_OL;
        case Kind::definition:
            return current() == GUMBO_TAG_DL;
        case Kind::formatting: // one of the same name on the list is one the parser counts or adopts
            return !isOpen(tag) && std::none_of(m_active.begin(), m_active.end(),
                                                [&](const Active& entry) { return entry.tag == tag; });
        default:
            return true;
        }
    }

    // One attribute, its name lower-cased and its value decoded into m_scratch (a value with no reference stays a
    // piece of the input); declined when a name repeats or a tokenizer would report an error.
    bool readAttribute() {
        Attribute attribute{};
        const std::size_t start = m_at;
        bool upper = false;
        while (m_at < m_html.size() && kInName[static_cast<unsigned char>(m_html[m_at])]) {
            upper = upper || (m_html[m_at] >= 'A' && m_html[m_at] <= 'Z');
            ++m_at;
        }
        const char end = at(m_at);
        // A name ends at a space, "/", ">" or a "=" after its first character; anything else is declined.
        if (m_at < m_html.size() && !isSpace(end) && end != '/' && end != '>' && !(end == '=' && m_at > start))
            return false;
        // A lower-case name stays a piece of the input.
        attribute.nameInInput = !upper;
        attribute.name = upper ? m_scratch.size() : start;
        if (upper) {
            m_scratch.append(m_html.substr(start, m_at - start));
            for (std::size_t k = attribute.name; k < m_scratch.size(); ++k)
                m_scratch[k] = lower(m_scratch[k]);
        }
        attribute.nameEnd = upper ? m_scratch.size() : m_at;
        const std::string_view name = nameOf(attribute);
        for (const auto& earlier : m_attributes) {
            if (sameShort(nameOf(earlier), name))
                return false;
        }
        skipSpaces();
        attribute.value = attribute.valueEnd = m_scratch.size();
        if (at(m_at) == '=') {
            ++m_at;
            skipSpaces();
            const char quote = at(m_at);
            if (quote == '"' || quote == '\'') {
                ++m_at;
                if (!readValue(attribute, quote))
                    return false;
                ++m_at; // what follows may start the next name at once, an error a tokenizer reads past
            } else {
                if (quote == '>' || m_at >= m_html.size())
                    return false;
                if (!readValue(attribute, '\0'))
                    return false;
            }
        }
        m_attributes.push_back(attribute);
        return true;
    }

    // A value up to its quote, or unquoted (`quote` NUL) up to a space or ">".
    bool readValue(Attribute& attribute, char quote) {
        const std::size_t from = m_at;
        bool decoded = false;
        const auto ends = [&](char c) { return quote ? c == quote : isSpace(c) || c == '>'; };
        while (m_at < m_html.size()) {
            const std::size_t plain =
                quote == '"'    ? nextMarked(m_html, m_at, kEndsValue[0], kDoubleQuotedEndCandidates, Controls::all)
                : quote == '\'' ? nextMarked(m_html, m_at, kEndsValue[1], kSingleQuotedEndCandidates, Controls::all)
                                : nextMarked(m_html, m_at, kEndsValue[2], kUnquotedEndCandidates, Controls::all);
            if (decoded)
                m_scratch.append(m_html.substr(m_at, plain - m_at));
            m_at = plain;
            if (m_at == m_html.size() || ends(m_html[m_at]))
                break;
            const auto c = static_cast<unsigned char>(m_html[m_at]);
            if (c == '&') {
                if (!decoded) {
                    m_scratch.append(m_html.substr(from, m_at - from));
                    decoded = true;
                }
                if (!readReference(m_scratch, true))
                    return false;
                continue;
            }
            if (!quote && (c == '"' || c == '\'' || c == '<' || c == '=' || c == '`'))
                return false;
            std::size_t length = 1;
            if (c >= 0x80)
                length = characterLength(m_html, m_at);
            else if (!isPlainCharacter(c) && c != '\f')
                length = 0;
            if (length == 0)
                return false;
            if (decoded)
                m_scratch.append(m_html.substr(m_at, length));
            m_at += length;
        }
        if (m_at >= m_html.size())
            return false;
        attribute.inInput = !decoded;
        attribute.value = decoded ? attribute.value : from;
        attribute.valueEnd = decoded ? m_scratch.size() : m_at;
        return true;
    }

    // MathML's own elements, and those the parser does not know, by the rules of foreign content where they are
    // plain: not in a token element (mi, mo, mn, ms, mtext), whose content is a body's, and not one that ends the
    // MathML (an HTML element's name) or nests other content (annotation-xml, svg). In SVG only names the parser
    // does not know and writes as they are (foreignObject, desc and title hold a body's content). Declined otherwise.
    bool readForeignStartTag() {
        ++m_at;
        const GumboTag tag = readForeignName();
        if (m_foreignSpace == GUMBO_NAMESPACE_SVG) {
            const GumboStringPiece piece{m_name.data(), m_name.size()};
            if (m_name.empty() || tag != GUMBO_TAG_UNKNOWN || gumbo_normalize_svg_tagname(&piece))
                return false;
            bool selfClosing = false;
            return readAttributes(selfClosing) && openForeign(tag, selfClosing);
        }
        const GumboTag parent = current();
        const bool holdsText = parent == GUMBO_TAG_MI || parent == GUMBO_TAG_MO || parent == GUMBO_TAG_MN ||
                               parent == GUMBO_TAG_MS || parent == GUMBO_TAG_MTEXT;
        const bool glyph = tag == GUMBO_TAG_MGLYPH || tag == GUMBO_TAG_MALIGNMARK;
        if (m_name.empty() || (holdsText && !glyph))
            return false;
        if (tag != GUMBO_TAG_UNKNOWN && !glyph && tag != GUMBO_TAG_MI && tag != GUMBO_TAG_MO && tag != GUMBO_TAG_MN &&
            tag != GUMBO_TAG_MS && tag != GUMBO_TAG_MTEXT)
            return false;
        bool selfClosing = false;
        return readAttributes(selfClosing) && openForeign(tag, selfClosing);
    }

    // A name of lower-case letters, digits and "-" after a letter, the parser's tag for it and m_name; no name for
    // any other.
    GumboTag readForeignName() {
        const std::size_t start = m_at;
        while (m_at < m_html.size() && !isSpace(m_html[m_at]) && m_html[m_at] != '/' && m_html[m_at] != '>')
            ++m_at;
        m_name = m_html.substr(start, m_at - start);
        const bool plain = !m_name.empty() && m_name[0] >= 'a' && m_name[0] <= 'z' &&
                           std::all_of(m_name.begin(), m_name.end(),
                                       [](char c) { return (c >= 'a' && c <= 'z') || isDigit(c) || c == '-'; });
        if (!plain) {
            m_name = {};
            return GUMBO_TAG_UNKNOWN;
        }
        std::string_view normalized;
        return knownTag(m_name, normalized);
    }

    // A MathML or SVG element's start tag, its ">" left to what follows: one that holds nothing ends "/>", as the
    // parser's tree is written, and one written "/>" holds nothing.
    bool openForeign(GumboTag tag, bool selfClosing) {
        if (m_open.size() == kMostOpen)
            return false;
        const GumboNamespaceEnum space = inForeign()            ? m_foreignSpace
                                         : tag == GUMBO_TAG_SVG ? GUMBO_NAMESPACE_SVG
                                                                : GUMBO_NAMESPACE_MATHML;
        for (const auto& attribute : m_attributes) {
            if (space == GUMBO_NAMESPACE_MATHML && nameOf(attribute) == "definitionurl")
                return false; // the parser writes it "definitionURL"
        }
        const Element named{m_name, tag, space};
        if (keepOf(named, m_writer.use(), false) != Keep::all)
            return false;
        if (!beginContent())
            return false;
        writeAttributes(named);
        if (selfClosing) {
            m_writer.closeStartTag("/>");
            return true;
        }
        push(tag, m_name);
        if (!inForeign()) {
            m_foreignFrom = m_open.size() - 1;
            m_foreignSpace = space;
        }
        m_startOpen = true;
        return true;
    }

    // A MathML end tag ends the current node of its name; any other is declined.
    bool readForeignEndTag() {
        m_at += 2;
        readForeignName();
        const std::string_view name = m_name;
        skipSpaces();
        if (name.empty() || at(m_at) != '>' || !sameShort(name, m_names.back()))
            return false;
        ++m_at;
        close();
        return true;
    }

    bool readEndTag() {
        if (inForeign())
            return readForeignEndTag();
        m_at += 2;
        const GumboTag tag = readName();
        const std::string_view name = m_name;
        skipSpaces();
        if (at(m_at) == '/' && at(m_at + 1) == '>') // an end tag's "/" means nothing
            ++m_at;
        if (name.empty() || at(m_at) != '>')
            return false;
        ++m_at;
        if (tag == GUMBO_TAG_BR) { // read as a "<br>"
            if (!opens(tag, Kind::empty) || !reconstruct())
                return false;
            m_writer.startTag("br");
            m_writer.closeStartTag(" />");
            return true;
        }
        // The end of a whole document's head, body or html is dropped: what follows is read into the body as if
        // they had never been written.
        if (kindOf(tag) == Kind::document)
            return !inTable();
        // In a body, not a table, the end tag of an element none of whose name is open is dropped (no heading open
        // for a heading's, no formatting element active for one's); a paragraph's makes an empty one.
        const Kind ended = kindOf(tag);
        const bool isHeading = ended == Kind::heading;
        const bool anyOpen = std::any_of(m_open.begin(), m_open.end(), [&](GumboTag tagOpen) {
            return isHeading ? kindOf(tagOpen) == Kind::heading : tagOpen == tag;
        });
        const bool active =
            std::any_of(m_active.begin(), m_active.end(), [&](const Active& entry) { return entry.tag == tag; });
        if (tag != GUMBO_TAG_P && !inTable() && !anyOpen && !active)
            return true;
        // A paragraph's end tag with none open (in a body, not a table) makes an empty one.
        if (tag == GUMBO_TAG_P && !isOpen(GUMBO_TAG_P) && !inTable()) {
            m_writer.startTag("p");
            m_writer.closeStartTag(">");
            m_writer.endTag("p");
            return true;
        }
        // A block's end tag closes the paragraphs and items above it first, as the parser's implied end tags do, a
        // table part's the parts inside it; any other closes only the element right above.
        const Kind kind = kindOf(tag);
        if (tableLevel(kind) >= 0) {
            std::size_t above = 0;
            bool inPart = false;
            for (; above < m_open.size() && current(above) != tag; ++above) {
                const Kind open = kindOf(current(above));
                const bool implied = open == Kind::block && current(above) == GUMBO_TAG_P;
                const bool part = tableLevel(open) >= 0 && tableLevel(open) < tableLevel(kind);
                if (!(part || (implied && !inPart)))
                    break;
                inPart = inPart || part;
            }
            if (above == m_open.size() || current(above) != tag)
                return false;
            for (std::size_t k = 0; k <= above; ++k)
                close();
            return true;
        }
        if (kind == Kind::formatting)
            return endFormatting(tag);
        // A block's end pops every element above it in its scope, which ends at a table's part (for a list item
        // at a list too).
        const bool impliesEnds = kind == Kind::block || kind == Kind::heading || kind == Kind::preformat ||
                                 kind == Kind::listItem || kind == Kind::definition;
        std::size_t above = 0;
        if (impliesEnds) {
            const auto inScope = [&](GumboTag open) {
                return tableLevel(kindOf(open)) < 0 &&
                       !(tag == GUMBO_TAG_LI && (open == GUMBO_TAG_UL || open == GUMBO_TAG_OL));
            };
            while (above < m_open.size() && current(above) != tag && inScope(current(above)))
                ++above;
        }
        if (above == m_open.size() || current(above) != tag || !sameShort(m_names[m_names.size() - 1 - above], name))
            return false;
        for (std::size_t k = 0; k <= above; ++k)
            close();
        return true;
    }

    std::string_view m_html;
    Writer& m_writer;
    std::size_t m_at = 0;
    std::vector<GumboTag> m_open; // the parser's tags of the open elements, and their names
    std::vector<std::string_view> m_names;
    std::string_view m_name; // of the tag read last
    std::string m_decoded;
    std::string m_scratch; // the attributes of the tag being read
    std::vector<Attribute> m_attributes;
    std::string m_reopened; // and of a formatting element reopened before it
    std::vector<Attribute> m_reopenedAttributes;
    // The parser's list of active formatting elements: each with its start tag's place in the input and its depth
    // among the open elements, kClosed once it ended while active, or kMarker for the marker a cell adds.
    struct Active {
        GumboTag tag;
        std::size_t tagAt;
        std::size_t depth;
    };
    static constexpr std::size_t kClosed = std::size_t(-1);
    static constexpr std::size_t kMarker = std::size_t(-2);
    std::vector<Active> m_active;
    // The depth of the open math element, above which every open element is MathML's; and whether the current
    // node's start tag still waits for its ">".
    static constexpr std::size_t kNoForeign = std::size_t(-1);
    std::size_t m_foreignFrom = kNoForeign;
    GumboNamespaceEnum m_foreignSpace = GUMBO_NAMESPACE_HTML;
    bool m_startOpen = false;
};

} // namespace quick

std::optional<std::string> quicklyCleaned(std::string_view html, Use use) {
    // The parser reads a longer page in pieces, each without the formatting elements the one before left to reopen.
    if (html.size() > kBoundedPiece)
        return std::nullopt;
    Writer writer(use, html.size());
    if (!quick::Reading(html, writer).run())
        return std::nullopt;
    return writer.take();
}

std::string cleaned(std::string_view html, Use use) {
    if (auto quick = quicklyCleaned(html, use))
        return std::move(*quick);
    return parsedCleaned(html, use);
}

} // namespace

std::string removingActiveMarkup(std::string_view html) {
    return cleaned(html, Use::stored);
}

std::string removingActiveAndEmbeddingMarkup(std::string_view html) {
    return cleaned(html, Use::shown);
}

std::optional<std::string> removingActiveMarkupQuickly(std::string_view html, bool shown) {
    return quicklyCleaned(html, shown ? Use::shown : Use::stored);
}

std::string removingActiveMarkupByParsing(std::string_view html, bool shown) {
    return parsedCleaned(html, shown ? Use::shown : Use::stored);
}

} // namespace tarvel
