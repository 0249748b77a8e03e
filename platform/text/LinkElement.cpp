#include "platform/text/LinkElement.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>

#include <unicode/utf8.h>

#include "platform/text/HTMLEntities.h"
#include "platform/text/TextScanner.h"

namespace tarvel {

namespace {

std::string asciiLowercased(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

std::string absoluteAddress(std::string_view href, std::string_view baseURL) {
    if (href.find("://") != std::string_view::npos)
        return std::string(href);
    std::string result;
    if (href.starts_with("//")) {
        const auto slashes = baseURL.find("//");
        result = std::string(baseURL.substr(0, slashes)); // the scheme and its colon, or the whole base
    } else {
        result = std::string(baseURL);
        if (!href.starts_with('/'))
            result += '/';
    }
    result += href;
    return result;
}

std::optional<double> positiveInteger(std::string_view piece) {
    if (piece.starts_with('+'))
        piece.remove_prefix(1);
    if (piece.empty() || piece[0] == '+')
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size() || value <= 0)
        return std::nullopt;
    return static_cast<double>(value);
}

std::vector<LinkElement::Size> readSizes(std::string_view value) {
    // Split at "x", "X" and whitespace, dropping empty pieces.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    int32_t offset = 0;
    const auto length = static_cast<int32_t>(value.size());
    while (offset < length) {
        const int32_t here = offset;
        UChar32 scalar = 0;
        U8_NEXT(value.data(), offset, length, scalar);
        const bool separator = scalar == 'x' || scalar == 'X' ||
                               (scalar >= 0 && platform::isWhitespaceScalar(static_cast<char32_t>(scalar)));
        if (separator) {
            if (static_cast<std::size_t>(here) > start)
                pieces.push_back(value.substr(start, static_cast<std::size_t>(here) - start));
            start = static_cast<std::size_t>(offset);
        }
    }
    if (value.size() > start)
        pieces.push_back(value.substr(start));

    std::vector<LinkElement::Size> sizes;
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
        const auto width = positiveInteger(pieces[i]);
        const auto height = positiveInteger(pieces[i + 1]);
        if (width && height)
            sizes.push_back({*width, *height});
    }
    return sizes;
}

std::map<std::string, std::string> readAttributes(std::string_view tag) {
    std::map<std::string, std::string> attributes;
    platform::TextScanner scanner(tag);
    while (!scanner.isAtEnd()) {
        const auto equals = tag.find('=', scanner.location());
        if (equals == std::string_view::npos)
            break;
        // Not trimmed: "rel ='icon'" names "rel ", and bare attributes before a name become part of it.
        const auto name = tag.substr(scanner.location(), equals - scanner.location());
        scanner.setLocation(equals + 1);
        std::optional<std::string_view> value;
        if (!scanner.isAtEnd()) {
            const char quote = tag[scanner.location()];
            if (quote == '"' || quote == '\'') {
                scanner.setLocation(scanner.location() + 1);
                if (!scanner.isAtEnd()) {
                    const auto close = tag.find(quote, scanner.location());
                    const auto end = close == std::string_view::npos ? tag.size() : close;
                    value = tag.substr(scanner.location(), end - scanner.location());
                    scanner.setLocation(end + 1);
                }
            } else if (const auto run = scanner.scanNonWhitespace(); !run.empty()) {
                value = run;
            }
        }
        scanner.scanWhitespace();
        if (value)
            attributes[asciiLowercased(name)] = std::string(*value);
    }
    return attributes;
}

} // namespace

std::optional<LinkElement> LinkElement::fromTag(std::string_view tag, std::string_view baseURL) {
    auto attributes = readAttributes(tag);
    const auto name = attributes.find("name");
    const auto content = attributes.find("content");
    if (name != attributes.end() && asciiLowercased(name->second) == "msapplication-tileimage" &&
        content != attributes.end() && !platform::TextScanner::trimmingWhitespace(content->second).empty()) {
        attributes["rel"] = "icon";
        attributes["href"] = content->second;
    }
    const auto rel = attributes.find("rel");
    const auto href = attributes.find("href");
    if (rel == attributes.end() || href == attributes.end())
        return std::nullopt;
    LinkElement element;
    element.rel = rel->second;
    element.href = absoluteAddress(href->second, baseURL);
    if (const auto sizes = attributes.find("sizes"); sizes != attributes.end())
        element.sizes = readSizes(sizes->second);
    return element;
}

std::vector<LinkElement> linkElements(std::string_view html, std::string_view baseURL) {
    const std::string page = removingHTMLComments(html);
    const std::string_view text = page;
    std::vector<std::string_view> tags;
    // Each name's next position is kept until the cursor passes it, so a page with many tags of one kind is not
    // searched to its end for the other kind again and again.
    std::optional<std::size_t> nextLink = platform::findIgnoringCase(text, 0, "<link");
    std::optional<std::size_t> nextMeta = platform::findIgnoringCase(text, 0, "<meta");
    std::size_t cursor = 0;
    while (cursor < text.size()) {
        if (nextLink && *nextLink < cursor)
            nextLink = platform::findIgnoringCase(text, cursor, "<link");
        if (nextMeta && *nextMeta < cursor)
            nextMeta = platform::findIgnoringCase(text, cursor, "<meta");
        if (!nextLink && !nextMeta)
            break;
        cursor = std::min(nextLink.value_or(text.size()), nextMeta.value_or(text.size())) + 5;
        if (cursor >= text.size())
            break;
        const auto close = text.find('>', cursor);
        const auto end = close == std::string_view::npos ? text.size() : close;
        tags.push_back(platform::TextScanner::trimmingWhitespace(text.substr(cursor, end - cursor)));
        cursor = end;
    }
    std::vector<LinkElement> elements;
    for (const auto tag : tags) {
        if (auto element = LinkElement::fromTag(tag, baseURL))
            elements.push_back(std::move(*element));
    }
    return elements;
}

std::vector<LinkElement> iconLinks(std::string_view html, std::string_view baseURL) {
    auto elements = linkElements(html, baseURL);
    std::erase_if(elements, [](const LinkElement& element) { return element.rel.find("icon") == std::string::npos; });
    const auto firstWidth = [](const LinkElement& element) {
        return element.sizes.empty() ? 0.0 : element.sizes.front().width;
    };
    std::stable_sort(elements.begin(), elements.end(), [&](const LinkElement& a, const LinkElement& b) {
        if (firstWidth(a) != firstWidth(b))
            return firstWidth(a) < firstWidth(b);
        return a.rel > b.rel;
    });
    return elements;
}

} // namespace tarvel
