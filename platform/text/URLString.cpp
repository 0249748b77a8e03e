#include "platform/text/URLString.h"

#include "platform/text/TextScanner.h"

namespace tarvel {

namespace {

constexpr std::string_view kSchemeSeparator = "://";

std::string_view removingSchemeAndWWWView(std::string_view url) {
    if (const auto scheme = url.find(kSchemeSeparator); scheme != std::string_view::npos)
        url.remove_prefix(scheme + kSchemeSeparator.size());
    if (url.starts_with("www."))
        url.remove_prefix(4);
    return url;
}

// Escapes for text and for double-quoted attribute values alike.
void appendEscaped(std::string& out, std::string_view text) {
    // Going byte by byte keeps UTF-8 intact: the bytes of a multi-byte character are all 0x80 or
    // above and never equal one of these ASCII characters.
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
}

} // namespace

std::string removingSchemeAndWWW(std::string_view url) {
    return std::string(removingSchemeAndWWWView(url));
}

std::string urlHost(std::string_view url) {
    const auto rest = removingSchemeAndWWWView(url);
    return std::string(rest.substr(0, rest.find('/')));
}

std::string urlPath(std::string_view url) {
    auto rest = removingSchemeAndWWWView(url);
    while (rest.starts_with('/'))
        rest.remove_prefix(1);
    while (rest.ends_with('/'))
        rest.remove_suffix(1);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos)
        return {};
    return std::string(rest.substr(slash));
}

std::string urlSchemeAndHost(std::string_view url) {
    const auto scheme = url.find(kSchemeSeparator);
    if (scheme == std::string_view::npos)
        return std::string(url);
    auto second = url.substr(scheme + kSchemeSeparator.size());
    second = second.substr(0, second.find(kSchemeSeparator));
    const auto host = second.substr(0, second.find('/'));
    std::string result(url.substr(0, scheme));
    result += kSchemeSeparator;
    result += host;
    return result;
}

bool isRedditURL(std::string_view url) {
    // The suffix is tested before the query, so "/r/x.rss?limit=5" still counts as a listing. The
    // host must then equal the bare domain: "old.reddit.com" gives false.
    const auto beforeQuery = url.substr(0, url.find('?'));
    if (beforeQuery.ends_with(".xml") || beforeQuery.ends_with(".rss"))
        return false;
    return urlHost(url) == kRedditWebDomain;
}

std::optional<std::string> statusURLHandle(std::string_view url) {
    constexpr std::string_view kPrefix = "https://";
    if (!url.starts_with(kPrefix))
        return std::nullopt;
    const auto rest = url.substr(kPrefix.size());
    const auto last = rest.rfind('/');
    // With the last slash at 0, last - 1 below would wrap around and search from the end again.
    if (last == std::string_view::npos || last == 0)
        return std::nullopt;
    const auto previous = rest.rfind('/', last - 1);
    if (previous == std::string_view::npos)
        return std::nullopt; // two pieces
    // The piece between the last two slashes: "host/@name/1234" gives "@name", but a slash after
    // 1234 would make the piece "1234" and give nothing.
    const auto piece = rest.substr(previous + 1, last - previous - 1);
    if (!piece.starts_with('@'))
        return std::nullopt;
    return std::string(piece);
}

std::string linkifyingURLs(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 8);
    platform::TextScanner scanner(text);
    while (!scanner.isAtEnd()) {
        // Each pass first consumes a word and the whitespace after it, so the loop moves on even
        // where no link follows. A URL that opens the text is consumed here as a word and stays
        // plain.
        appendEscaped(result, scanner.scanNonWhitespace());
        appendEscaped(result, scanner.scanWhitespace());
        auto prefix = scanner.scanString("http://");
        if (!prefix)
            prefix = scanner.scanString("https://");
        if (!prefix)
            continue;
        if (scanner.isAtEnd()) {
            appendEscaped(result, *prefix); // a bare prefix that ends the text makes no link
            break;
        }
        const auto rest = scanner.scanNonWhitespace();
        // The matched prefix is a view into the text, so pointer subtraction gives its offset, and
        // prefix and rest form one unbroken piece.
        const std::size_t start = static_cast<std::size_t>(prefix->data() - text.data());
        const auto url = text.substr(start, prefix->size() + rest.size());
        result += "<a href=\"";
        appendEscaped(result, url);
        result += "\">";
        appendEscaped(result, url);
        result += "</a>";
    }
    return result;
}

std::optional<std::string> addressScheme(std::string_view address) {
    std::string scheme;
    bool started = false;
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        // The unsigned byte matters here: where char is signed, bytes from 0x80 up would be
        // negative and pass as leading controls.
        if (c == '\t' || c == '\n' || c == '\r' || (!started && byte <= 0x20))
            continue;
        started = true;
        if (c == ':')
            return scheme.empty() ? std::nullopt : std::optional(std::move(scheme));
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        // A scheme starts with a letter and may go on with digits, "+", "-" or ".". Thus "/a:b"
        // stops at the slash and counts as relative.
        if (!letter && (scheme.empty() || (!digit && c != '+' && c != '-' && c != '.')))
            return std::nullopt;
        scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return std::nullopt;
}

bool isScriptAddress(std::string_view address) {
    const auto scheme = addressScheme(address);
    if (!scheme)
        return false;
    if (*scheme == "javascript" || *scheme == "vbscript")
        return true;
    if (*scheme != "data")
        return false;
    // The media type as the browser reads it: what follows the first ":", without tabs and line breaks.
    std::string type;
    // A scheme was found, so the colon exists. Six bytes are enough to compare with "image/":
    // "data:text/html" stops at "text/h" and gives true, as does a bare "data:".
    for (const char c : address.substr(address.find(':') + 1)) {
        if (c == '\t' || c == '\n' || c == '\r')
            continue;
        type.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        if (type.size() == 6)
            break;
    }
    return type != "image/";
}

} // namespace tarvel
