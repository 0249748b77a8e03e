#include "bench/BaselineSanitiser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace tarvel::bench_baseline {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = lower(c);
    return out;
}

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size())
        return false;
    for (std::size_t k = 0; k < prefix.size(); ++k) {
        if (lower(text[at + k]) != prefix[k])
            return false;
    }
    return true;
}

// Elements whose content a browser reads as text up to their end tag; "plaintext" never ends.
constexpr std::array<std::string_view, 9> kRawTextElements = {"iframe", "noembed",  "noframes", "noscript", "plaintext",
                                                              "style",  "textarea", "title",    "xmp"};

bool isRawTextElement(std::string_view name) {
    for (auto raw : kRawTextElements) {
        if (raw == name)
            return true;
    }
    return false;
}

// The longest prefix isActiveAddress compares, with room to spare; the value is read only until the view has it.
constexpr std::size_t kSchemeViewLength = 16;

// The character a reference at `i` stands for, as far as a scheme can be spelled with one: letters and ":" only
// with numeric references (a ";" is optional there) or "&colon;"; "&Tab;" and "&NewLine;" vanish in URL parsing.
// Advances `i` past what it read.
char decodedCharacter(std::string_view value, std::size_t& i) {
    if (value[i] != '&')
        return value[i++];
    if (i + 1 < value.size() && value[i + 1] == '#') {
        std::size_t j = i + 2;
        bool hex = j < value.size() && (value[j] == 'x' || value[j] == 'X');
        if (hex)
            ++j;
        std::uint32_t code = 0;
        std::size_t digits = 0;
        for (; j < value.size(); ++j, ++digits) {
            char c = lower(value[j]);
            int digit = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0)
                break;
            code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), 0x110000);
        }
        if (digits > 0) {
            if (j < value.size() && value[j] == ';')
                ++j;
            i = j;
            return code < 0x80 ? static_cast<char>(code) : '?';
        }
    }
    for (auto [name, character] : {std::pair{"&colon;", ':'}, {"&Tab;", '\t'}, {"&NewLine;", '\n'}}) {
        if (value.substr(i, std::string_view(name).size()) == name) {
            i += std::string_view(name).size();
            return character;
        }
    }
    return value[i++];
}

// The start of the address a browser would see, lower-cased: URL parsing drops tabs and line breaks anywhere and
// controls and spaces at the front, however many there are.
std::string schemeView(std::string_view value) {
    std::string scheme;
    for (std::size_t i = 0; i < value.size() && scheme.size() < kSchemeViewLength;) {
        const char c = decodedCharacter(value, i);
        if (c == '\t' || c == '\n' || c == '\r' || (scheme.empty() && static_cast<unsigned char>(c) <= 0x20))
            continue;
        scheme.push_back(lower(c));
    }
    return scheme;
}

bool isActiveAddress(std::string_view value) {
    std::string scheme = schemeView(value);
    auto starts = [&](std::string_view prefix) { return scheme.compare(0, prefix.size(), prefix) == 0; };
    return starts("javascript:") || starts("vbscript:") || (starts("data:") && !starts("data:image/"));
}

// An animation's values ("a;b;c"), or its to, from or by, can set an SVG link's address while the page runs.
bool holdsActiveAddress(std::string_view values) {
    for (std::size_t start = 0; start <= values.size();) {
        const auto end = std::min(values.find(';', start), values.size());
        if (isActiveAddress(values.substr(start, end - start)))
            return true;
        start = end + 1;
    }
    return false;
}

bool isActiveAttribute(std::string_view lowerName, std::string_view value) {
    if (lowerName.size() >= 2 && lowerName[0] == 'o' && lowerName[1] == 'n')
        return true;
    // A frame's srcdoc is a whole document of its own, scripts included: never an address to check.
    if (lowerName == "srcdoc")
        return true;
    // SVG links spell their address "xlink:href" (any prefix bound to XLink works in an HTML page's SVG).
    const bool isLink = lowerName == "href" || (lowerName.size() > 5 && lowerName.ends_with(":href"));
    if (isLink || lowerName == "src" || lowerName == "action" || lowerName == "formaction" || lowerName == "data")
        return isActiveAddress(value);
    if (lowerName == "values" || lowerName == "to" || lowerName == "from" || lowerName == "by")
        return holdsActiveAddress(value);
    return false;
}

// Names as a browser reads them: its tokenizer turns each NUL into U+FFFD, and a name we pass on must be the name
// we checked. Dropping the NUL instead would join or split names (a NUL standing alone for a name before "=" would
// leave a "=" that starts the next name).
std::string asBrowserReads(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '\0')
            out.append("\xEF\xBF\xBD");
        else
            out.push_back(c);
    }
    return out;
}

struct Tag {
    std::string name; // lower case
    std::size_t end = 0;
};

// Tokenizes the tag whose name starts at `at`, the way a browser does, appending it to `out` without its active
// attributes.
Tag copyTag(std::string_view html, std::size_t at, std::size_t open, std::string& out) {
    Tag tag;
    std::size_t n = html.size();
    std::size_t i = at;
    while (i < n && !isSpace(html[i]) && html[i] != '/' && html[i] != '>')
        ++i;
    const std::string tagName = asBrowserReads(html.substr(at, i - at));
    tag.name = lowered(tagName);
    out.append(html.substr(open, at - open)).append(tagName);
    while (true) {
        std::size_t gapStart = i;
        while (i < n && (isSpace(html[i]) || html[i] == '/'))
            ++i;
        if (i >= n || html[i] == '>') {
            out.append(html.substr(gapStart, i - gapStart));
            if (i < n)
                out.push_back('>');
            tag.end = i < n ? i + 1 : n;
            return tag;
        }
        std::size_t nameStart = i++; // a leading "=" belongs to the name
        while (i < n && !isSpace(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=')
            ++i;
        const std::string written = asBrowserReads(html.substr(nameStart, i - nameStart));
        std::string name = lowered(written);
        std::size_t afterName = i;
        while (i < n && isSpace(html[i]))
            ++i;
        std::string_view value;
        if (i < n && html[i] == '=') {
            ++i;
            while (i < n && isSpace(html[i]))
                ++i;
            if (i < n && (html[i] == '"' || html[i] == '\'')) {
                char quote = html[i++];
                std::size_t valueStart = i;
                while (i < n && html[i] != quote)
                    ++i;
                value = html.substr(valueStart, i - valueStart);
                if (i < n)
                    ++i;
            } else {
                std::size_t valueStart = i;
                while (i < n && !isSpace(html[i]) && html[i] != '>')
                    ++i;
                value = html.substr(valueStart, i - valueStart);
            }
        } else {
            i = afterName; // no value: the spaces after the name separate it from the next attribute
        }
        if (!isActiveAttribute(name, value))
            out.append(html.substr(gapStart, nameStart - gapStart))
                .append(written)
                .append(html.substr(afterName, i - afterName));
    }
}

// Where a comment that opens at `at` ("<!--") ends, as a browser ends it.
std::size_t commentEnd(std::string_view html, std::size_t at) {
    std::size_t body = at + 4;
    if (html.compare(body, 1, ">") == 0)
        return body + 1;
    if (html.compare(body, 2, "->") == 0)
        return body + 2;
    for (std::size_t i = body; i < html.size(); ++i) {
        if (html.compare(i, 3, "-->") == 0)
            return i + 3;
        if (html.compare(i, 4, "--!>") == 0)
            return i + 4;
    }
    return html.size();
}

std::size_t through(std::string_view html, std::size_t at, char c) {
    auto found = html.find(c, at);
    return found == std::string_view::npos ? html.size() : found + 1;
}

// Where the end tag of a raw-text element starts ("</name" and then a space, "/" or ">"), or the end.
std::size_t rawTextEnd(std::string_view html, std::size_t at, std::string_view name) {
    if (name == "plaintext")
        return html.size();
    for (std::size_t i = html.find('<', at); i != std::string_view::npos; i = html.find('<', i + 1)) {
        if (i + 1 < html.size() && html[i + 1] == '/' && startsWithNoCase(html, i + 2, name)) {
            std::size_t after = i + 2 + name.size();
            if (after >= html.size() || isSpace(html[after]) || html[after] == '/' || html[after] == '>')
                return i;
        }
    }
    return html.size();
}

bool isEmbeddingElement(std::string_view name) {
    return name == "object" || name == "embed" || name == "form" || name == "meta" || name == "base" || name == "link";
}

std::string removing(std::string_view html, bool dropEmbedding) {
    std::string out;
    out.reserve(html.size());
    std::size_t n = html.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t lt = html.find('<', i);
        if (lt == std::string_view::npos) {
            out.append(html.substr(i));
            break;
        }
        out.append(html.substr(i, lt - i));
        i = lt;
        char next = i + 1 < n ? html[i + 1] : '\0';
        if (next == '!' && html.compare(i, 4, "<!--") == 0) {
            std::size_t end = commentEnd(html, i);
            out.append(html.substr(i, end - i));
            i = end;
        } else if (next == '!' && html.compare(i, 9, "<![CDATA[") == 0) {
            out.append("&lt;"); // text in every context, rather than a section in SVG and a comment elsewhere
            ++i;
        } else if (next == '!' || next == '?') {
            std::size_t end = through(html, i, '>');
            out.append(html.substr(i, end - i));
            i = end;
        } else if (next == '/' && i + 2 < n && isAlpha(html[i + 2])) {
            std::size_t mark = out.size();
            Tag tag = copyTag(html, i + 2, i, out);
            i = tag.end;
            if (dropEmbedding && isEmbeddingElement(tag.name))
                out.resize(mark);
        } else if (next == '/' && i + 2 < n) {
            std::size_t end = through(html, i, '>'); // "</>" or a bogus comment
            out.append(html.substr(i, end - i));
            i = end;
        } else if (isAlpha(next)) {
            std::size_t mark = out.size();
            Tag tag = copyTag(html, i + 1, i, out);
            i = tag.end;
            if (dropEmbedding && isEmbeddingElement(tag.name)) {
                out.resize(mark); // the tag only: what an object holds is its fallback and stays
            } else if (tag.name == "script") {
                // Dropped whole: the start tag is gone, so a browser reads what follows as ordinary markup too.
                out.resize(mark);
                std::size_t end = rawTextEnd(html, i, "script");
                i = end < n ? through(html, end, '>') : n;
            } else if (isRawTextElement(tag.name)) {
                std::size_t end = rawTextEnd(html, i, tag.name);
                for (; i < end; ++i) {
                    if (html[i] == '<')
                        out.append("&lt;");
                    else
                        out.push_back(html[i]);
                }
            }
        } else {
            out.push_back('<');
            ++i;
        }
    }
    return out;
}

} // namespace

std::string baselineRemovingActiveMarkup(std::string_view html) {
    return removing(html, false);
}

} // namespace tarvel::bench_baseline
