/*
 * Reads markup the way a browser's tokenizer would and reports scripts and added embeds in it.
 * browserTags walks the text from one "<" to the next, skips comments and declarations, and hands
 * each tag to readTag, which decodes its attribute values. activeMarkup reads an output as HTML
 * and again as foreign content, since the two differ on CDATA and on text elements. Scripts,
 * handlers and script addresses are reported whatever the input held, while iframes, objects and
 * embeds are reported only when the output has more of them than the input.
 */
#include "fuzz/BrowserReading.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/text/HTMLEntities.h"

namespace tarvel::fuzz {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// Five characters only: a vertical tab or a no-break space does not separate attributes.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// ASCII only, whatever the locale, so bytes of multi-byte characters pass unchanged.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Zero, surrogates and anything above U+10FFFF become U+FFFD, so what is appended is valid UTF-8.
// U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 2, 0x80 | 0x2C, giving E2 82 AC.
void appendUTF8(std::string& out, char32_t code) {
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        out.append(kReplacement);
    } else if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

void appendNameCharacter(std::string& name, char c) {
    if (c == '\0')
        name.append(kReplacement);
    else
        name.push_back(lower(c));
}

// An attribute value as the tokenizer hands it on: numeric references with or without ";", named ones with it,
// NUL as U+FFFD.
std::string decodedValue(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        const char c = raw[i];
        if (c == '\0') {
            out.append(kReplacement);
            ++i;
            continue;
        }
        if (c != '&') {
            out.push_back(c);
            ++i;
            continue;
        }
        // "&#106;", "&#106" and "&#x6A;" all give "j". Without a digit after the "#" no number is
        // read, and the code below takes over.
        if (i + 1 < raw.size() && raw[i + 1] == '#') {
            std::size_t j = i + 2;
            const bool hex = j < raw.size() && (raw[j] == 'x' || raw[j] == 'X');
            j += hex ? 1 : 0;
            const std::size_t digits = j;
            std::uint32_t code = 0;
            for (; j < raw.size(); ++j) {
                const char d = lower(raw[j]);
                const int digit = d >= '0' && d <= '9' ? d - '0' : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10 : -1;
                if (digit < 0)
                    break;
                // The value sticks at 0x110000: a long run of digits can't wrap around 32 bits to
                // a valid character, and appendUTF8 turns it into U+FFFD.
                code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), 0x110000);
            }
            if (j > digits) {
                appendUTF8(out, code);
                i = j < raw.size() && raw[j] == ';' ? j + 1 : j;
                continue;
            }
        }
        const auto semicolon = raw.find(';', i + 1);
        // A ";" more than 40 bytes on is not taken as the end of a name, and an unknown name
        // leaves its "&" as it stands.
        if (semicolon != std::string_view::npos && semicolon - i <= 40) {
            const auto& table = htmlNamedCharacterReferences();
            if (const auto found = table.find(raw.substr(i + 1, semicolon - i - 1)); found != table.end()) {
                appendUTF8(out, found->second);
                i = semicolon + 1;
                continue;
            }
        }
        out.push_back('&');
        ++i;
    }
    return out;
}

// Gives the index just past the next `c`, or the end of the text, so callers can go on from the
// result without a check.
std::size_t through(std::string_view html, std::size_t at, char c) {
    const auto found = html.find(c, at);
    return found == std::string_view::npos ? html.size() : found + 1;
}

// `at` must stand on a full "<!--", which keeps `body` within the text for `compare`. A ">" or
// "->" right after it closes an empty comment, and "--!>" closes one as "-->" does. An unclosed
// comment takes the rest.
std::size_t commentEnd(std::string_view html, std::size_t at) {
    const std::size_t body = at + 4;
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

// The tag whose name starts at `at`, and its end. A browser drops a tag the input ends inside; here it counts as
// closed there, since stored markup is shown and sent inside other pages, where more markup follows and closes it.
std::size_t readTag(std::string_view html, std::size_t at, BrowserTag& tag) {
    const std::size_t n = html.size();
    std::size_t i = at;
    for (; i < n && !isSpace(html[i]) && html[i] != '/' && html[i] != '>'; ++i)
        appendNameCharacter(tag.name, html[i]);
    // Each turn takes one attribute, or one "/", which parts attributes as a space does: img/src=x
    // has a src.
    while (true) {
        while (i < n && isSpace(html[i]))
            ++i;
        if (i >= n)
            return n;
        if (html[i] == '>')
            return i + 1;
        if (html[i] == '/') {
            ++i;
            if (i < n && html[i] == '>')
                return i + 1;
            continue;
        }
        std::string name;
        appendNameCharacter(name, html[i++]); // a "=" here is the name's first character
        for (; i < n && !isSpace(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '='; ++i)
            appendNameCharacter(name, html[i]);
        const std::size_t afterName = i;
        while (i < n && isSpace(html[i]))
            ++i;
        std::string value;
        if (i < n && html[i] == '=') {
            ++i;
            while (i < n && isSpace(html[i]))
                ++i;
            if (i < n && (html[i] == '"' || html[i] == '\'')) {
                // `min` turns a missing closing quote into the end of the text, so the value takes
                // all that is left.
                const auto close = std::min(html.find(html[i], i + 1), n);
                value = decodedValue(html.substr(i + 1, close - i - 1));
                i = close < n ? close + 1 : n;
            } else {
                const std::size_t start = i;
                // An unquoted value runs on through "/" and quotes, so href=a/b has the value a/b.
                while (i < n && !isSpace(html[i]) && html[i] != '>')
                    ++i;
                value = decodedValue(html.substr(start, i - start));
            }
        } else {
            i = afterName;
        }
        // A repeated name is kept as a further entry, so a later value can be checked as well as
        // the first.
        tag.attributes.emplace_back(std::move(name), std::move(value));
    }
}

// The content of these is text to an HTML reader, so tags in it don't count; noscript is among
// them, as in a browser with scripting on.
constexpr std::array<std::string_view, 10> kTextElements = {"title",   "textarea", "style",    "xmp",    "iframe",
                                                            "noembed", "noframes", "noscript", "script", "plaintext"};

// Where the text of a raw-text or escapable-text element ends: at its own end tag.
std::size_t textEnd(std::string_view html, std::size_t at, std::string_view name) {
    if (name == "plaintext")
        return html.size();
    for (auto i = html.find("</", at); i != std::string_view::npos; i = html.find("</", i + 1)) {
        std::size_t k = 0;
        while (k < name.size() && i + 2 + k < html.size() && lower(html[i + 2 + k]) == name[k])
            ++k;
        const std::size_t after = i + 2 + k;
        // The name must end here: "</scripts" does not close a script, but "</script/" does, and
        // so does "</script" at the end of the text. The result points at the "<", so that
        // browserTags reads the end tag next.
        if (k == name.size() &&
            (after >= html.size() || isSpace(html[after]) || html[after] == '/' || html[after] == '>'))
            return i;
    }
    return html.size();
}

// The address a browser would go to, lower-cased: leading spaces and controls go, tabs and line breaks anywhere.
bool isScriptAddress(std::string_view value) {
    std::string address;
    for (const char c : value) {
        // Bytes up to 0x20 are dropped only before the first kept character: a line break inside
        // "javascript:" goes, while "java script:" keeps its space and doesn't match.
        if (c == '\t' || c == '\n' || c == '\r' || (address.empty() && static_cast<unsigned char>(c) <= 0x20))
            continue;
        address.push_back(lower(c));
        // Sixteen characters are enough, as the longest prefix below, "data:text/html", has 14.
        if (address.size() == 16)
            break;
    }
    return address.starts_with("javascript:") || address.starts_with("vbscript:") ||
           address.starts_with("data:text/html");
}

// Says what is active in one attribute, or nothing. The element isn't looked at, and any name that
// begins with "on" counts as a handler, known or not. Names must arrive lower-cased, as readTag
// gives them.
std::optional<std::string> activeAttribute(const std::pair<std::string, std::string>& attribute) {
    const auto& [name, value] = attribute;
    if (name.starts_with("on") || name == "srcdoc")
        return "the attribute " + name;
    const bool isAddress = name == "href" || name.ends_with(":href") || name == "src" || name == "action" ||
                           name == "formaction" || name == "data";
    if (isAddress && isScriptAddress(value))
        return "the address " + name + "=" + value;
    if (name == "values" || name == "to" || name == "from" || name == "by") {
        // An animation can list its addresses: "a;javascript:x" is checked as "a" and then
        // "javascript:x". The last turn sets `start` past the size, which ends the loop, also for
        // an empty value.
        for (std::size_t start = 0; start <= value.size();) {
            const auto end = std::min(value.find(';', start), value.size());
            if (isScriptAddress(std::string_view(value).substr(start, end - start)))
                return "the animated address " + name + "=" + value;
            start = end + 1;
        }
    }
    return std::nullopt;
}

struct Embeds {
    std::size_t iframes = 0;
    std::size_t objects = 0;
    std::size_t embeds = 0;
};

Embeds embedsOf(const std::vector<BrowserTag>& tags) {
    Embeds counted;
    for (const auto& tag : tags) {
        if (tag.isEnd)
            continue;
        counted.iframes += tag.name == "iframe";
        counted.objects += tag.name == "object";
        counted.embeds += tag.name == "embed";
    }
    return counted;
}

// Every opening of such a tag the input writes out, wherever it stands: inside a title's text or a comment too, where
// no browser reads it as a tag. Taking one of those out of its text keeps what the input says; a sanitiser that
// joins fragments into a tag, or decodes one from references, still makes more than this.
Embeds writtenEmbedsOf(std::string_view input) {
    Embeds counted;
    // Only the beginning of the name is compared, so "<embedded" counts too. The length check
    // keeps the indexing below inside the input.
    const auto opens = [&](std::size_t at, std::string_view name) {
        if (at + 1 + name.size() > input.size())
            return false;
        for (std::size_t k = 0; k < name.size(); ++k)
            if (lower(input[at + 1 + k]) != name[k])
                return false;
        return true;
    };
    for (std::size_t at = input.find('<'); at != std::string_view::npos; at = input.find('<', at + 1)) {
        counted.iframes += opens(at, "iframe");
        counted.objects += opens(at, "object");
        counted.embeds += opens(at, "embed");
    }
    return counted;
}

} // namespace

std::vector<BrowserTag> browserTags(std::string_view html, bool foreign) {
    std::vector<BrowserTag> tags;
    const std::size_t n = html.size();
    for (std::size_t i = html.find('<'); i < n; i = html.find('<', i)) {
        const char next = i + 1 < n ? html[i + 1] : '\0';
        if (next == '!' && html.compare(i, 4, "<!--") == 0) {
            i = commentEnd(html, i);
            continue;
        }
        // Only foreign content has CDATA sections; in HTML the same characters fall to the next
        // branch and end at the first ">".
        if (next == '!' && foreign && html.compare(i, 9, "<![CDATA[") == 0) {
            const auto end = html.find("]]>", i + 9);
            i = end == std::string_view::npos ? n : end + 3;
            continue;
        }
        if (next == '!' || next == '?') {
            i = through(html, i, '>');
            continue;
        }
        const bool isEnd = next == '/';
        const std::size_t at = isEnd ? i + 2 : i + 1;
        if (at >= n)
            break;
        if (!isAlpha(html[at])) {
            i = isEnd ? through(html, i, '>') : i + 1; // "</" and a non-letter is a bogus comment
            continue;
        }
        BrowserTag tag;
        tag.isEnd = isEnd;
        i = readTag(html, at, tag);
        // Foreign content has no text elements. For a title holding an img tag, the HTML reading
        // gives the title and its end tag, and the foreign one gives the img as well.
        const bool isText = !isEnd && !foreign &&
                            std::find(kTextElements.begin(), kTextElements.end(), tag.name) != kTextElements.end();
        if (isText)
            i = textEnd(html, i, tag.name);
        tags.push_back(std::move(tag));
    }
    return tags;
}

// Gives the first finding in words, or nothing when neither reading of `output` has one.
std::optional<std::string> activeMarkup(std::string_view output, std::string_view input) {
    // The input read either way, and as its feed delivers it once CDATA sections are unwrapped.
    std::string unwrapped;
    // Unwrapping can complete a tag: "<ifr<![CDATA[ame>]]>" becomes an iframe, which the raw input
    // doesn't show as one. An unclosed section runs to the end.
    for (std::size_t at = 0; at < input.size();) {
        const auto open = std::min(input.find("<![CDATA[", at), input.size());
        unwrapped.append(input.substr(at, open - at));
        if (open == input.size())
            break;
        const auto close = std::min(input.find("]]>", open + 9), input.size());
        unwrapped.append(input.substr(open + 9, close - open - 9));
        at = std::min(close + 3, input.size());
    }
    Embeds held = writtenEmbedsOf(input);
    for (const auto& [reading, foreign] :
         {std::pair{input, false}, {input, true}, {std::string_view(unwrapped), false}}) {
        const auto counted = embedsOf(browserTags(reading, foreign));
        // The highest count of each kind is taken, not the sum, since the same tag shows up in
        // several readings.
        held.iframes = std::max(held.iframes, counted.iframes);
        held.objects = std::max(held.objects, counted.objects);
        held.embeds = std::max(held.embeds, counted.embeds);
    }
    for (const bool foreign : {false, true}) {
        const auto tags = browserTags(output, foreign);
        const std::string reading = foreign ? " (read as in SVG)" : "";
        for (const auto& tag : tags) {
            if (tag.isEnd)
                continue;
            if (tag.name == "script")
                return "a script element" + reading;
            for (const auto& attribute : tag.attributes)
                if (auto found = activeAttribute(attribute))
                    return *found + " on <" + tag.name + ">" + reading;
        }
        const auto counted = embedsOf(tags);
        // Only counts are compared: an input with one iframe allows one in the output, wherever it
        // stands or points, and a second is reported.
        if (counted.iframes > held.iframes || counted.objects > held.objects || counted.embeds > held.embeds)
            return "an iframe, object or embed the input does not hold" + reading;
    }
    return std::nullopt;
}

} // namespace tarvel::fuzz
