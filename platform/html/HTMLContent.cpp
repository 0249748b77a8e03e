/*
 * Turns a page or a plain text into markup, readable text and, for a page, a list of images. A
 * page has its white space normalized, then one scanner goes from each "<" or "&" to the next and
 * appends to the markup and the text side by side. Block tags leave a "\r" in the text, which
 * collapsingText turns into a line feed once the scan is over. The host and base addresses are
 * worked out before the parse because the image scan takes them. encode and decode carry the
 * finished fields through JSON without parsing again.
 */
#include "platform/html/HTMLContent.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>

#include "platform/html/BoundedMarkup.h"
#include "platform/html/CoreKitScanner.h"
#include "platform/html/SafeMarkup.h"
#include "platform/text/HTMLEntities.h"
#include "platform/text/TextScanner.h"

namespace tarvel {
namespace {

// Compared exactly, so entries must be lower case and without slashes; parse prepares tag names
// that way. "br" is here because it breaks a line of text as a block does.
constexpr std::array<std::string_view, 36> kBlockNames = {
    "address",  "article",    "aside",  "blockquote", "canvas", "dd",    "div", "dl",       "dt",
    "fieldset", "figcaption", "figure", "footer",     "form",   "h1",    "h2",  "h3",       "h4",
    "h5",       "h6",         "header", "hr",         "li",     "main",  "nav", "noscript", "ol",
    "output",   "p",          "pre",    "section",    "table",  "tfoot", "ul",  "video",    "br"};

bool isBlockName(std::string_view name) {
    for (auto block : kBlockNames) {
        if (block == name)
            return true;
    }
    return false;
}

bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Bytes above 7F are left alone, so UTF-8 sequences stay whole.
std::string asciiLowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    }
    return out;
}

// Every line break becomes "\n" and every other white space " ", one per character, so the parse and the text
// collapse deal with two characters only.
std::string normalizingWhitespace(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    platform::TextScanner boundaries(input);
    for (std::size_t index = 0; index < input.size();) {
        std::size_t next = boundaries.characterEnd(index);
        auto byte = static_cast<unsigned char>(input[index]);
        // A one-byte character other than a tab or a line break needs no decoding; CR LF is two
        // bytes long and goes the slow way.
        if (next == index + 1 && byte < 0x80 && byte != '\t' && (byte < 0x0A || byte > 0x0D)) {
            out.push_back(static_cast<char>(byte)); // most of a page
            index = next;
            continue;
        }
        // The first code point decides for the whole character, so CR LF becomes one "\n". No raw
        // "\r" of the page is left after this, which frees "\r" to serve as parse's block mark.
        std::size_t probe = index;
        char32_t first = platform::decodeUTF8(input, probe);
        if (isLineBreak(first))
            out.push_back('\n');
        else if (first == ' ' || first == '\t' || (first >= 0x80 && u_hasBinaryProperty(first, UCHAR_WHITE_SPACE)))
            out.push_back(' ');
        else
            out.append(input.substr(index, next - index));
        index = next;
    }
    return out;
}

// Runs of " " and "\n" become one space; a run holding a block mark "\r" becomes one line feed.
std::string collapsingText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    platform::TextScanner boundaries(text);
    // The flags hold back a separator until something visible follows, so a run at the end writes
    // nothing. A break outranks a space: in "a \r b" both flags are set and the result is "a\nb".
    bool pendingSpace = false;
    bool pendingBreak = false;
    for (std::size_t index = 0; index < text.size();) {
        std::size_t next = boundaries.characterEnd(index);
        std::string_view character = text.substr(index, next - index);
        if (next == index + 1 && character[0] != ' ' && character[0] != '\n' && character[0] != '\r') {
            if (pendingSpace || pendingBreak)
                out.push_back(pendingBreak ? '\n' : ' ');
            out.push_back(character[0]);
            pendingSpace = pendingBreak = false;
        } else if (character == " " || character == "\n") {
            pendingSpace = true;
        } else if (character == "\r" || character == "\r\n") {
            pendingBreak = true;
        } else {
            // Multi-byte characters come here, and so does a no-break space: between words it is
            // kept, and only the trim below takes it from the ends.
            if (pendingBreak)
                out.push_back('\n');
            else if (pendingSpace)
                out.push_back(' ');
            out.append(character);
            pendingSpace = pendingBreak = false;
        }
        index = next;
    }
    // Takes off the separator that a run at the start has written.
    std::string_view trimmed = trimmingCharacters(out, HTMLContent::newlineWhiteSet());
    return trimmed.size() == out.size() ? out : std::string(trimmed);
}

// One pass over the input, so the "&" of an "&lt;" it has just written is not escaped again.
// Quotes stay as they are: the result fits between tags, not inside an attribute value.
std::string escapingMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '<')
            out.append("&lt;");
        else if (c == '>')
            out.append("&gt;");
        else if (c == '&')
            out.append("&amp;");
        else
            out.push_back(c);
    }
    return out;
}

// Answers the scheme and host without user, port or path: scheme "s" with authority "u@h:80" gives
// "s", "://" and "h". None when there is no scheme, no "//" or no host, or when the address holds
// a character refused below.
std::optional<std::string> hostUrlOf(std::string_view url) {
    // URL components: a scheme of a letter and letters, digits, "+", "-" or ".", then "//" and an authority.
    auto colon = url.find(':');
    if (colon == 0 || colon == std::string_view::npos)
        return std::nullopt;
    // `k == 0` makes the first character a letter; digits and signs may come after it.
    for (std::size_t k = 0; k < colon; ++k) {
        char c = url[k];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (k == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return std::nullopt;
    }
    for (char c : url) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || byte >= 0x80 ||
            std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos)
            return std::nullopt; // not a valid address string
    }
    // `colon + 1` is at most the size, so compare does not throw when the colon is last, and a
    // match guarantees that `colon + 3` is in range.
    if (url.compare(colon + 1, 2, "//") != 0)
        return std::nullopt;
    std::string_view authority = url.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // The last "@" ends the user part, so an earlier one inside it does no harm.
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (host.empty())
        return std::nullopt;
    bool literal = host.front() == '['; // an IPv6 address holds colons of its own
    // In "[::1]:80" the search finds "]:" at 4 and the step below moves to the colon at 5, leaving
    // host "[::1]" and port "80". Without a port, "[::1]" has no "]:" and its inner colons are not
    // taken for one.
    std::size_t portColon = literal ? host.find("]:") : host.rfind(':');
    if (literal && portColon != std::string_view::npos)
        ++portColon;
    if (portColon != std::string_view::npos) {
        // An empty port passes this loop, so "h:" gives "h".
        for (char c : host.substr(portColon + 1)) {
            if (c < '0' || c > '9')
                return std::nullopt;
        }
        host = host.substr(0, portColon);
    }
    if (host.empty())
        return std::nullopt;
    return std::string(url.substr(0, colon)) + "://" + std::string(host);
}

// Keeps everything through the last slash, not counting the two after the scheme: a path "/a/b" is
// cut to "/a/", and an address that stops at its host gets a slash added. An empty address gives
// "/".
std::string baseUrlOf(std::string_view url) {
    if (!url.empty() && url.back() == '/')
        return std::string(url);
    auto separator = url.find("://"); // its two slashes do not count
    for (std::size_t k = url.size(); k-- > 0;) {
        if (url[k] == '/' && !(separator != std::string_view::npos && (k == separator + 1 || k == separator + 2)))
            return std::string(url.substr(0, k + 1));
    }
    return std::string(url) + "/";
}

// Whether the scanner stands where an element name ends ("<picture" but not "<pictures").
bool isElementNameEnd(const CoreKitScanner& scanner) {
    if (scanner.isAtEnd())
        return true;
    std::size_t at = scanner.scanLocation();
    std::string_view next = std::string_view(scanner.string()).substr(at, scanner.nextCharacter(at) - at);
    return next == ">" || containsOnlyCharacters(next, HTMLContent::newlineWhiteSet());
}

// Domain, code and message are the same for each decoding failure; the detail tells them apart.
Error malformed(std::string detail) {
    return {.domain = "HTMLContent",
            .code = 1,
            .message = "The article content could not be read.",
            .detail = std::move(detail)};
}

// Each range becomes a pair of numbers, first and last, both inclusive.
nlohmann::json encodeSet(const CharacterSet& set) {
    auto ranges = nlohmann::json::array();
    for (const auto& range : set.ranges())
        ranges.push_back({static_cast<std::uint32_t>(range.first), static_cast<std::uint32_t>(range.last)});
    return ranges;
}

} // namespace

HTMLContent::HTMLContent() = default;

std::shared_ptr<HTMLContent> HTMLContent::create(std::string_view html, std::optional<std::string> url, bool isText) {
    std::shared_ptr<HTMLContent> content(new HTMLContent());
    content->m_url = std::move(url);
    // Must come before setContent: parse hands both addresses to the image scan. Without an
    // address both stay empty.
    if (content->m_url) {
        content->m_hostUrl = hostUrlOf(*content->m_url);
        content->m_baseUrl = baseUrlOf(*content->m_url);
    }
    content->setContent(html, isText);
    return content;
}

const CharacterSet& HTMLContent::newlineSet() {
    // Built on the first call and shared afterwards; the language makes that first call safe from
    // several threads.
    static const CharacterSet set{{0x0A, 0x0D}, {0x85, 0x85}, {0x2028, 0x2029}};
    return set;
}

const CharacterSet& HTMLContent::whiteSet() {
    static const CharacterSet set = CharacterSet{{0x09, 0x09}}.united(CharacterSet::spaceSeparators());
    return set;
}

const CharacterSet& HTMLContent::newlineWhiteSet() {
    // Calling the two functions, rather than reading variables, makes sure both sets are built
    // before they are united.
    static const CharacterSet set = newlineSet().united(whiteSet());
    return set;
}

// The two characters that can start a tag or an entity, and so the ones at which parse's text runs
// stop.
const CharacterSet& HTMLContent::upSet() {
    static const CharacterSet set = CharacterSet::fromCharacters("<&");
    return set;
}

const CharacterSet& HTMLContent::slashSet() {
    static const CharacterSet set = CharacterSet::fromCharacters("/");
    return set;
}

// The plain text branch appends to m_html without clearing it, which suits the new object that
// create passes; parse clears both fields itself.
void HTMLContent::setContent(std::string_view input, bool isText) {
    if (!isText) {
        parse(input);
        return;
    }
    m_text = std::string(trimmingCharacters(input, newlineWhiteSet()));
    // Each line-break code point splits on its own (CR LF gives two breaks). The text is escaped: it is shown as
    // markup, and plain text must not turn into tags there.
    std::string line;
    for (std::size_t index = 0; index < m_text.size();) {
        std::size_t start = index;
        char32_t c = platform::decodeUTF8(m_text, index);
        if (newlineSet().contains(c)) {
            m_html.append(escapingMarkup(line)).append("<br />");
            line.clear();
        } else {
            // Copies the original bytes, not the decoded code point, so a malformed byte is kept
            // rather than replaced.
            line.append(m_text, start, index - start);
        }
    }
    // The last line has no break after it: "a\nb" gives "a<br />b".
    m_html.append(escapingMarkup(line));
}

void HTMLContent::parse(std::string_view input) {
    CoreKitScanner scanner(normalizingWhitespace(input));
    const std::string& source = scanner.string();
    m_html.clear();
    m_text.clear();
    m_html.reserve(source.size());
    m_text.reserve(source.size());
    // When `end` does not occur, the scanner goes to the end of the page, so an unclosed comment
    // or script drops all that follows it.
    auto skipPast = [&](std::string_view end) {
        scanner.scanUpToString(end);
        scanner.scanString(end);
    };
    std::size_t failedPictureEnd = 0;
    // Each turn takes at most one tag or entity and then the text up to the next "<" or "&". A
    // failed scanString leaves the scanner where it was, so the tests below all start from the
    // same place.
    while (true) {
        if (scanner.scanString("<")) {
            std::size_t afterOpen = scanner.scanLocation();
            if (scanner.scanString("body")) {
                skipPast(">");
                m_html.clear(); // everything before the body goes; images found there stay
                m_text.clear();
            } else if (scanner.scanString("/body>")) {
                // Leaves the loop at once: neither the closing tag nor anything after it is kept.
                break;
            } else if (scanner.scanString("!--")) {
                skipPast("-->");
            } else if (scanner.scanString("script")) {
                skipPast("</script>");
            } else if (scanner.scanString("noscript")) {
                skipPast("</noscript>");
            } else if (scanner.scanString("style")) {
                skipPast("</style>");
            } else {
                // A picture that gave no image reaches to its "</picture>" (or the end); one opening again inside it
                // would be that same text again, so each stretch is offered to the image scanner once and the
                // parse stays linear however many "<picture" a page repeats.
                std::optional<std::size_t> pictureEnd;
                if (scanner.scanString("picture") && isElementNameEnd(scanner)) {
                    constexpr std::string_view kClose = "</picture>";
                    // With no closing tag, locationOf answers the end and the 10 bytes of the tag
                    // would go past it; min brings the sum back.
                    pictureEnd = std::min(scanner.locationOf(kClose) + kClose.size(), scanner.endIndex());
                    scanner.setScanLocation(afterOpen);
                }
                std::optional<Image> image;
                // If a picture without an image ends at 900, another "<picture" opened at 300 is
                // not offered again. Other tags in that stretch have no `pictureEnd` and still
                // are.
                if (!pictureEnd || afterOpen >= failedPictureEnd)
                    image = Image::scan(scanner, m_hostUrl, m_baseUrl);
                if (pictureEnd && (!image || trimmingCharacters(image->main, newlineWhiteSet()).empty()))
                    failedPictureEnd = std::max(failedPictureEnd, *pictureEnd);
                if (image && !trimmingCharacters(image->main, newlineWhiteSet()).empty()) {
                    image->html = removingActiveMarkup(image->html); // readers may show it on its own
                    m_html.append(image->html);
                    // Keeps the words on either side of an image from running together.
                    m_text.push_back(' ');
                    // The image is moved away here, so its markup has to be appended before this.
                    if (image->save)
                        m_images.push_back(std::move(*image));
                } else {
                    // A blank main address (a src of spaces) leaves an ordinary tag, read from after its "<" up to
                    // the ">" a browser ends it at: one inside a quoted value is the value's.
                    scanner.setScanLocation(afterOpen);
                    if (!scanner.isAtEnd()) {
                        // tagEnd answers the size when the page ends inside the tag, and then `end
                        // + 1` would pass the end, hence the min below. For a tag at 0 written a
                        // title="x>y", the end is the ">" at 14, not the one at 11, and the scan
                        // goes on at 15.
                        const std::size_t end = std::min(tagEnd(source, afterOpen), scanner.endIndex());
                        const std::string content = source.substr(afterOpen, end - afterOpen);
                        scanner.setScanLocation(std::min(end + 1, scanner.endIndex()));
                        // `tag` is a view into `content`, which has to live as long as it is used.
                        std::string_view tag = content;
                        // Space and "\n" are enough to end the name, as normalizing left no other
                        // white space.
                        std::string name = asciiLowered(tag.substr(0, tag.find_first_of(" \n")));
                        // Strips slashes from both ends for the block test, so "/p" and "br/"
                        // count as "p" and "br". A name that is empty or all slashes leaves
                        // `first` at npos and marks nothing.
                        auto first = name.find_first_not_of('/');
                        auto last = name.find_last_not_of('/');
                        if (first != std::string::npos && isBlockName(name.substr(first, last - first + 1)))
                            m_text.push_back('\r');
                        // The replacement goes into the markup as it is and into the text with its
                        // entities decoded, so both forms show it.
                        if (auto stand = Image::inPlaceOfLargeData(tag)) {
                            m_html.append(*stand);
                            // These opening tags lose their attributes: "td width=5" is written as
                            // "td". `name` still has its slash, so closing tags take the branch
                            // below.
                            m_text.append(decodingHTMLEntities(*stand));
                        } else if (name == "table" || name == "tr" || name == "td") {
                            m_html.append("<").append(name).append(">");
                        } else {
                            // The ">" is written even if the page ended inside the tag, so the
                            // markup does not end in an open one.
                            m_html.append("<").append(tag).append(">");
                        }
                    }
                }
            }
        } else if (scanner.scanString("&")) {
            // Asks without moving the scanner, so a lone "&" takes nothing after it and the text
            // run below picks up from there.
            if (scanner.locationOf(";") >= scanner.endIndex()) {
                m_html.push_back('&'); // a literal "&": nothing, or no ";", follows it
                m_text.push_back('&');
            } else {
                std::string whole(1, '&'); // built by appends: g++ 12 -O3 warns falsely on "&" + string
                whole.append(scanner.scanUpToString(";").value_or("")).push_back(';');
                // scanUpToString stops in front of the ";", which has to be taken here or it would
                // appear again in the next run.
                scanner.scanString(";");
                m_html.append(whole);
                m_text.append(decodingHTMLEntityReference(whole));
            }
        }
        // An empty run means that another "<" or "&" follows directly; none means the end of the
        // page, which is how the loop ends when there is no closing body tag.
        auto run = scanner.scanUpToCharacters(upSet());
        if (!run)
            break;
        m_html.append(*run);
        m_text.append(*run);
    }
    // Has to wait for the whole text, since one run of white space may come from several tags and
    // text runs.
    m_text = collapsingText(m_text);
    // Tags were copied above with their attributes, so the whole markup goes through here,
    // including images that already did on their own.
    m_html = removingActiveMarkup(m_html);
}

// The addresses are written only when they are set. decode does not read the character sets back,
// as they are the same for every object.
nlohmann::json HTMLContent::encode() const {
    nlohmann::json record = {{"html", m_html}, {"text", m_text}, {"images", nlohmann::json::array()}};
    for (const auto& image : m_images) {
        record["images"].push_back(
            {{"html", image.html}, {"main", image.main}, {"sources", image.sources}, {"save", image.save}});
    }
    record["newlineSet"] = encodeSet(newlineSet());
    record["whiteSet"] = encodeSet(whiteSet());
    record["newlineWhiteSet"] = encodeSet(newlineWhiteSet());
    record["upSet"] = encodeSet(upSet());
    record["slashSet"] = encodeSet(slashSet());
    if (m_url)
        record["url"] = *m_url;
    if (m_hostUrl)
        record["hostUrl"] = *m_hostUrl;
    if (m_baseUrl)
        record["baseUrl"] = *m_baseUrl;
    return record;
}

Result<std::shared_ptr<HTMLContent>> HTMLContent::decode(const nlohmann::json& record) {
    if (!record.is_object())
        return fail(malformed("not an object"));
    // Answers a pointer into the record, without a copy, and null both for a missing key and for a
    // value that is not a string.
    auto string = [&](const nlohmann::json& object, const char* key) -> const std::string* {
        auto found = object.find(key);
        return found != object.end() && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
    };
    const std::string* html = string(record, "html");
    const std::string* text = string(record, "text");
    auto images = record.find("images");
    if (!html || !text || images == record.end() || !images->is_array())
        return fail(malformed("\"html\", \"text\" and \"images\" are required"));
    // Filled step by step but returned only at the end, so a failure further down hands out no
    // half-read object.
    std::shared_ptr<HTMLContent> content(new HTMLContent());
    content->m_html = *html;
    content->m_text = *text;
    for (const auto& entry : *images) {
        if (!entry.is_object())
            return fail(malformed("an image is not an object"));
        const std::string* imageHtml = string(entry, "html");
        const std::string* main = string(entry, "main");
        auto sources = entry.find("sources");
        auto save = entry.find("save");
        if (!imageHtml || !main || sources == entry.end() || !sources->is_array() || save == entry.end() ||
            !save->is_boolean())
            return fail(malformed("an image needs \"html\", \"main\", \"sources\" and \"save\""));
        // `sources` starts empty and is filled below, once each entry has proved to be a string.
        Image image{.html = *imageHtml, .main = *main, .save = save->get<bool>()};
        for (const auto& source : *sources) {
            if (!source.is_string())
                return fail(malformed("an image source is not a string"));
            image.sources.push_back(source.get<std::string>());
        }
        content->m_images.push_back(std::move(image));
    }
    // Pairs each key with the member it fills, so the three share one set of checks. The host and
    // base are taken from the record, not worked out again from "url".
    for (auto [key, field] : {std::pair{"url", &HTMLContent::m_url},
                              {"hostUrl", &HTMLContent::m_hostUrl},
                              {"baseUrl", &HTMLContent::m_baseUrl}}) {
        auto found = record.find(key);
        // A null counts as missing and leaves the field empty; another type than a string fails
        // the whole record.
        if (found == record.end() || found->is_null())
            continue;
        if (!found->is_string())
            return fail(malformed(std::string("\"") + key + "\" is not a string"));
        (*content).*field = found->get<std::string>();
    }
    return content;
}

} // namespace tarvel
