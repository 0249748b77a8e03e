#include "platform/html/SafeMarkup.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <gumbo.h>

#include "platform/html/BoundedMarkup.h"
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
bool isPlainName(std::string_view name, bool attribute) {
    if (name.empty())
        return false;
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isLetter(name[0]) && !(attribute && name[0] == '_'))
        return false;
    return std::all_of(name.begin() + 1, name.end(), [&](char c) {
        return isLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
    });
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
    std::string name; // as a browser names it: lower case, SVG's mixed case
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

// Whether the attribute, its value decoded, could run anything or load a document that does.
bool isActiveAttribute(const Element& element, std::string_view name, std::string_view value) {
    std::string lowered(name);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower);
    if (lowered.starts_with("on") || lowered == "srcdoc") // a frame's srcdoc is a whole document, scripts included
        return true;
    // SVG links spell their address "xlink:href" (any prefix bound to XLink works in an HTML page's SVG).
    const bool isLink = lowered == "href" || lowered.ends_with(":href");
    if (isLink || lowered == "src" || lowered == "action" || lowered == "formaction" || lowered == "data" ||
        lowered == "poster")
        return isScriptAddress(value) || (isEmbedding(element.tag) && isDocumentImage(value));
    if (lowered == "srcset")
        return holdsScriptCandidate(value);
    if (lowered == "values" || lowered == "to" || lowered == "from" || lowered == "by")
        return holdsScriptAddress(value);
    // An animation that sets a handler attribute writes script into the page.
    if (lowered == "attributename")
        return equalsNoCase(trimmed(value).substr(0, 2), "on");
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

void appendEscaped(std::string& out, std::string_view text, bool attribute) {
    for (const char c : text) {
        switch (c) {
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
            if (attribute)
                out.append("&quot;");
            else
                out.push_back(c);
            break;
        case '\0':
            out.append(kReplacement);
            break;
        default:
            out.push_back(c);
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

Keep keepOf(const GumboElement& element, const Element& named, Use use) {
    switch (element.tag) {
    case GUMBO_TAG_SCRIPT:
    // A browser with scripts on reads a noscript's content as text, a parser without them as markup: the two readings
    // disagree, and the page runs scripts, so what it holds is never shown anyway.
    case GUMBO_TAG_NOSCRIPT:
        return Keep::nothing;
    case GUMBO_TAG_BASE: // every relative address of the page would follow it
        return Keep::nothing;
    case GUMBO_TAG_META:
        if (use == Use::shown)
            return Keep::nothing;
        for (unsigned k = 0; k < element.attributes.length; ++k) {
            const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[k]);
            if (std::string_view(attribute->name) == "http-equiv" && equalsNoCase(trimmed(attribute->value), "refresh"))
                return Keep::nothing; // a refresh leaves the article for its address
        }
        return Keep::all;
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_LINK:
        // Shown, plugins, form posts and style sheets from elsewhere go; what an object or form holds stays.
        return use == Use::shown && element.tag_namespace == GUMBO_NAMESPACE_HTML ? Keep::content : Keep::all;
    default:
        break;
    }
    // A name of other characters is none a page means, and written back it could read as another.
    return isPlainName(named.name, false) ? Keep::all : Keep::content;
}

class Writer {
public:
    explicit Writer(Use use, std::size_t size) : m_use(use) { m_out.reserve(size + size / 8); }

    std::string take() { return std::move(m_out); }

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
                if (step.writesEndTag)
                    writeEndTag(step.node->v.element);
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
            appendRawText(m_out, text);
        else
            appendEscaped(m_out, text, false);
    }

    // The start tag from the parsed name and values, and whether its children and end tag follow; nothing when the
    // element goes whole.
    std::optional<bool> writeStartTag(const GumboElement& element) {
        Element named{elementName(element), element.tag, element.tag_namespace};
        const Keep keep = keepOf(element, named, m_use);
        if (keep == Keep::nothing)
            return std::nullopt;
        if (keep == Keep::content)
            return false;
        m_out.push_back('<');
        m_out.append(named.name);
        for (unsigned k = 0; k < element.attributes.length; ++k) {
            const auto& attribute = *static_cast<const GumboAttribute*>(element.attributes.data[k]);
            const std::string name = attributeName(attribute);
            if (!isPlainName(name, true) || isActiveAttribute(named, name, attribute.value))
                continue;
            m_out.push_back(' ');
            m_out.append(name).append("=\"");
            appendEscaped(m_out, attribute.value, true);
            m_out.push_back('"');
        }
        const bool isHTML = element.tag_namespace == GUMBO_NAMESPACE_HTML;
        if (isHTML && isVoid(element.tag)) {
            m_out.append(" />");
            return false;
        }
        // The program's own markers (an empty "<tarvel-read-later />") are found by their written form; a browser
        // reads an unknown element's "/>" as it reads ">", so nothing reads differently for keeping it.
        const std::string_view written(element.original_tag.data, element.original_tag.length);
        if (isHTML && element.tag == GUMBO_TAG_UNKNOWN && element.children.length == 0 && written.ends_with("/>")) {
            m_out.append(" />");
            return false;
        }
        if (!isHTML && element.children.length == 0) {
            m_out.append("/>"); // in SVG and MathML an element may close itself
            return false;
        }
        m_out.push_back('>');
        m_names.push_back(std::move(named.name));
        return true;
    }

    void writeEndTag(const GumboElement&) {
        m_out.append("</").append(m_names.back()).push_back('>');
        m_names.pop_back();
    }

    Use m_use;
    std::string m_out;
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
    for (unsigned k = 0; k < parts.length; ++k) {
        const auto* part = static_cast<const GumboNode*>(parts.data[k]);
        if (part->type == GUMBO_NODE_ELEMENT && part->v.element.tag == GUMBO_TAG_BODY)
            writer.write(part);
    }
}

std::string cleaned(std::string_view html, Use use) {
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

} // namespace

std::string removingActiveMarkup(std::string_view html) {
    return cleaned(html, Use::stored);
}

std::string removingActiveAndEmbeddingMarkup(std::string_view html) {
    return cleaned(html, Use::shown);
}

} // namespace tarvel
