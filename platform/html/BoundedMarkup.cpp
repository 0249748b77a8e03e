#include "platform/html/BoundedMarkup.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tarvel {
namespace bounding { // its own names: the unity build compiles this file beside the sanitiser's
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD, what a tokenizer reads for a NUL in a name

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

template <std::size_t N> bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements whose content an HTML parser reads as text up to their end tag (outside SVG and MathML; here everywhere).
constexpr std::array<std::string_view, 9> kTextElements = {"script", "style",   "textarea", "title",    "xmp",
                                                           "iframe", "noembed", "noframes", "plaintext"};
// Elements that hold nothing, and those a sibling or their parent's end closes: neither keeps the open elements
// growing, so neither counts towards the depth.
constexpr std::array<std::string_view, 33> kUncounted = {
    "area",   "base", "basefont", "bgsound", "br",     "col",   "embed",   "frame",    "hr",   "img",  "input",
    "keygen", "link", "meta",     "param",   "source", "track", "wbr",     "p",        "li",   "dd",   "dt",
    "tr",     "td",   "th",       "tbody",   "thead",  "tfoot", "caption", "colgroup", "html", "head", "body"};
// End tags that close their element through whatever lies above it, up to a scope.
constexpr std::array<std::string_view, 30> kBlockEnds = {
    "address", "article",  "aside",      "blockquote", "button",  "center",  "details", "dialog",  "dir",    "div",
    "dl",      "fieldset", "figcaption", "figure",     "footer",  "header",  "hgroup",  "listing", "main",   "menu",
    "nav",     "ol",       "pre",        "search",     "section", "summary", "ul",      "table",   "select", "form"};
// HTML elements a parser's end tags pass over to reach theirs: formatting and phrasing. Any other (an unknown name
// too) is taken as one they stop at, which only keeps more elements counted as open.
constexpr std::array<std::string_view, 42> kPassedOver = {
    "a",      "b",   "big", "code",  "em",   "font",    "i",       "nobr",  "s",    "small", "strike",
    "strong", "tt",  "u",   "span",  "abbr", "acronym", "bdi",     "bdo",   "cite", "data",  "del",
    "dfn",    "ins", "kbd", "label", "mark", "q",       "samp",    "sub",   "sup",  "time",  "var",
    "ruby",   "rb",  "rt",  "rp",    "rtc",  "output",  "picture", "audio", "video"};
// Where an end tag stops looking for the element it closes.
constexpr std::array<std::string_view, 9> kScopes = {"applet", "caption", "html",   "table",   "td",
                                                     "th",     "marquee", "object", "template"};
// Inside SVG or MathML, these hold HTML again.
constexpr std::array<std::string_view, 9> kIntegrationPoints = {
    "foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"};
// Start tags that leave SVG and MathML for HTML.
constexpr std::array<std::string_view, 46> kBreakouts = {
    "b",       "big",  "blockquote", "body",  "br", "center", "code", "dd",   "div",  "dl",    "dt",   "em",
    "embed",   "h1",   "h2",         "h3",    "h4", "h5",     "h6",   "head", "hr",   "i",     "img",  "li",
    "listing", "menu", "meta",       "nobr",  "ol", "p",      "pre",  "ruby", "s",    "small", "span", "strong",
    "strike",  "sub",  "sup",        "table", "tt", "u",      "ul",   "var",  "font", "dir"};

// How far back an end tag looks for its element: a misnested one closes what lies above it, as a parser's
// implied end tags and its adoption of formatting elements do.
constexpr std::size_t kEndTagReach = 32;

struct Open {
    std::string name;
    bool isForeign;    // an SVG or MathML element
    bool holdsForeign; // its content is SVG or MathML
};

struct Attribute {
    std::string name;
    std::string_view value;
};

struct Tag {
    std::string name;
    std::vector<Attribute> attributes;
    bool selfClosing = false;
    bool complete = false; // false when the input ends inside it, and a tokenizer drops it
};

void appendName(std::string& name, char c) {
    if (c == '\0')
        name.append(kReplacement);
    else
        name.push_back(lower(c));
}

// The tag whose name starts at `at`, read as the tokenizer reads it; `i` ends past it.
Tag readTag(std::string_view html, std::size_t at, std::size_t& i) {
    Tag tag;
    const std::size_t n = html.size();
    for (i = at; i < n && !isSpace(html[i]) && html[i] != '/' && html[i] != '>'; ++i)
        appendName(tag.name, html[i]);
    while (i < n) {
        if (isSpace(html[i])) {
            ++i;
            continue;
        }
        if (html[i] == '>') {
            ++i;
            tag.complete = true;
            return tag;
        }
        if (html[i] == '/') {
            ++i;
            if (i < n && html[i] == '>') {
                ++i;
                tag.selfClosing = tag.complete = true;
                return tag;
            }
            continue;
        }
        Attribute attribute;
        appendName(attribute.name, html[i++]); // a "=" here is the name's first character
        for (; i < n && !isSpace(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '='; ++i)
            appendName(attribute.name, html[i]);
        std::size_t afterName = i;
        while (i < n && isSpace(html[i]))
            ++i;
        if (i < n && html[i] == '=') {
            ++i;
            while (i < n && isSpace(html[i]))
                ++i;
            if (i < n && (html[i] == '"' || html[i] == '\'')) {
                const auto close = html.find(html[i], i + 1);
                if (close == std::string_view::npos) {
                    i = n;
                    break;
                }
                attribute.value = html.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                const std::size_t start = i;
                while (i < n && !isSpace(html[i]) && html[i] != '>')
                    ++i;
                attribute.value = html.substr(start, i - start);
            }
        } else {
            i = afterName;
        }
        const bool repeated = std::any_of(tag.attributes.begin(), tag.attributes.end(),
                                          [&](const Attribute& kept) { return kept.name == attribute.name; });
        if (!repeated && tag.attributes.size() < kBoundedAttributes)
            tag.attributes.push_back(std::move(attribute));
    }
    i = n;
    return tag;
}

std::size_t commentEnd(std::string_view html, std::size_t at) {
    const std::size_t body = at + 4;
    if (html.compare(body, 1, ">") == 0)
        return body + 1;
    if (html.compare(body, 2, "->") == 0)
        return body + 2;
    for (std::size_t i = html.find('-', body); i != std::string_view::npos; i = html.find('-', i + 1)) {
        if (html.compare(i, 3, "-->") == 0)
            return i + 3;
        if (html.compare(i, 4, "--!>") == 0)
            return i + 4;
    }
    return html.size();
}

std::size_t through(std::string_view html, std::size_t at, char c) {
    const auto found = html.find(c, at);
    return found == std::string_view::npos ? html.size() : found + 1;
}

// Where the end tag of a text element starts ("</name" and then a space, "/" or ">"), or the end.
std::size_t textEnd(std::string_view html, std::size_t at, std::string_view name) {
    if (name == "plaintext")
        return html.size();
    for (auto i = html.find("</", at); i != std::string_view::npos; i = html.find("</", i + 1)) {
        std::size_t k = 0;
        while (k < name.size() && i + 2 + k < html.size() && lower(html[i + 2 + k]) == name[k])
            ++k;
        const std::size_t after = i + 2 + k;
        if (k == name.size() &&
            (after >= html.size() || isSpace(html[after]) || html[after] == '/' || html[after] == '>'))
            return i;
    }
    return html.size();
}

void appendText(std::string& out, std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lt = std::min(text.find('<', at), text.size());
        out.append(text.substr(at, lt - at));
        if (lt == text.size())
            break;
        out.append("&lt;");
        at = lt + 1;
    }
}

void appendTag(std::string& out, const Tag& tag, bool isEnd) {
    out.append(isEnd ? "</" : "<").append(tag.name);
    for (const auto& attribute : tag.attributes) {
        out.push_back(' ');
        out.append(attribute.name).append("=\"");
        for (const char c : attribute.value) {
            if (c == '"')
                out.append("&quot;");
            else
                out.push_back(c);
        }
        out.push_back('"');
    }
    out.append(tag.selfClosing ? "/>" : ">");
}

class Bounder {
public:
    Bounder(std::string_view html, std::vector<std::size_t>* cuts) : m_html(html), m_cuts(cuts) {
        m_out.reserve(html.size() + html.size() / 16);
    }

    std::string run() {
        const std::size_t n = m_html.size();
        std::size_t i = 0;
        std::size_t lastCut = 0;
        while (i < n) {
            if (m_cuts && m_open.empty() && m_out.size() - lastCut >= kBoundedPiece) {
                m_cuts->push_back(m_out.size());
                lastCut = m_out.size();
            }
            const auto lt = std::min(m_html.find('<', i), n);
            m_out.append(m_html.substr(i, lt - i));
            if (lt == n)
                break;
            i = lt;
            const char next = i + 1 < n ? m_html[i + 1] : '\0';
            if (next == '!' && m_html.compare(i, 4, "<!--") == 0) {
                i = commentEnd(m_html, i);
            } else if (next == '!' && inForeign() && m_html.compare(i, 9, "<![CDATA[") == 0) {
                const auto end = std::min(m_html.find("]]>", i + 9), n);
                appendCharacterData(m_html.substr(i + 9, end - i - 9));
                i = std::min(end + 3, n);
            } else if (next == '!' || next == '?') {
                i = through(m_html, i, '>');
            } else if (next == '/' && i + 2 < n && isAlpha(m_html[i + 2])) {
                const Tag tag = readTag(m_html, i + 2, i);
                if (tag.complete)
                    closeElement(tag);
            } else if (next == '/' && i + 2 < n) {
                i = through(m_html, i, '>'); // "</>" goes, and "</" before anything else but a letter is a comment
            } else if (isAlpha(next)) {
                Tag tag = readTag(m_html, i + 1, i);
                if (tag.complete)
                    openElement(std::move(tag), i);
            } else {
                m_out.append("&lt;");
                ++i;
            }
        }
        return std::move(m_out);
    }

private:
    bool inForeign() const { return !m_open.empty() && m_open.back().holdsForeign; }

    // A CDATA section's text as ordinary text: its "&" must stay one.
    void appendCharacterData(std::string_view text) {
        for (const char c : text) {
            if (c == '<')
                m_out.append("&lt;");
            else if (c == '&')
                m_out.append("&amp;");
            else
                m_out.push_back(c);
        }
    }

    void openElement(Tag tag, std::size_t& i) {
        if (inForeign() && isOneOf(tag.name, kBreakouts)) {
            while (inForeign())
                m_open.pop_back();
        }
        const bool foreign = inForeign();
        if (isOneOf(tag.name, kTextElements)) {
            // Its text up to its end tag, escaped: in SVG a style or title holds markup, which a parser might then
            // read in ways this reading does not follow. A parser reads text either way, and nothing more.
            const std::size_t end = textEnd(m_html, i, tag.name);
            appendTag(m_out, tag, false);
            appendText(m_out, m_html.substr(i, end - i));
            i = end;
            if (end < m_html.size()) {
                const Tag close = readTag(m_html, end + 2, i);
                if (close.complete)
                    appendTag(m_out, Tag{.name = close.name}, true);
            }
            return;
        }
        const bool opens = !tag.selfClosing || !foreign;
        const bool counts = opens && (foreign || !isOneOf(tag.name, kUncounted));
        if (counts && m_open.size() >= kBoundedDepth)
            return;
        appendTag(m_out, tag, false);
        if (!counts)
            return;
        const bool entersForeign = tag.name == "svg" || tag.name == "math";
        const bool holdsForeign = entersForeign || (foreign && !isOneOf(tag.name, kIntegrationPoints));
        m_open.push_back({std::move(tag.name), foreign, holdsForeign});
    }

    // As a parser closes elements: a block's end tag through anything up to a scope, any other through formatting
    // and phrasing only (a formatting element past a block is adopted, and the block stays open).
    void closeElement(const Tag& tag) {
        appendTag(m_out, Tag{.name = tag.name}, true);
        const bool isBlock = isOneOf(tag.name, kBlockEnds);
        const std::size_t reach = std::min(m_open.size(), kEndTagReach);
        for (std::size_t k = 1; k <= reach; ++k) {
            const Open& open = m_open[m_open.size() - k];
            if (open.name == tag.name) {
                m_open.resize(m_open.size() - k);
                return;
            }
            const bool stops = open.isForeign ? isOneOf(open.name, kIntegrationPoints)
                               : isBlock      ? isOneOf(open.name, kScopes)
                                              : !isOneOf(open.name, kPassedOver);
            if (stops)
                return;
        }
    }

    std::string_view m_html;
    std::vector<std::size_t>* m_cuts;
    std::string m_out;
    std::vector<Open> m_open; // the elements the tokens so far leave open, as far as they keep the depth growing
};

} // namespace
} // namespace bounding

std::size_t tagEnd(std::string_view html, std::size_t at) {
    std::size_t end = at;
    const auto tag = bounding::readTag(html, at, end);
    return tag.complete ? end - 1 : html.size();
}

std::string boundedMarkup(std::string_view html, std::vector<std::size_t>* cuts) {
    return bounding::Bounder(html, cuts).run();
}

} // namespace tarvel
