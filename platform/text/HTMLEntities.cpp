#include "platform/text/HTMLEntities.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace tarvel {

namespace {

struct NamedReference {
    const char* name;
    char32_t codePoint;
};

constexpr NamedReference kNamedReferences[] = {
#include "platform/text/HTMLNamedCharacterReferences.inc"
};

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kLastCodePoint = 0x10FFFF;

bool isReferenceTrim(char c) {
    return c == '&' || c == '#' || c == ';';
}

bool isSurrogate(std::int64_t value) {
    return value >= 0xD800 && value <= 0xDFFF;
}

// An optional sign, then digits of the base and nothing else.
std::optional<std::int64_t> readInteger(std::string_view text, int base) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text[0] == '+' || text[0] == '-')
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<char32_t> codePointOf(std::optional<std::int64_t> value) {
    if (!value || *value < 0 || *value > kLastCodePoint || isSurrogate(*value))
        return std::nullopt;
    return *value == 0 ? kReplacementCharacter : static_cast<char32_t>(*value);
}

std::optional<char32_t> decodeReference(std::string_view reference) {
    auto body = reference;
    while (!body.empty() && isReferenceTrim(body.front()))
        body.remove_prefix(1);
    while (!body.empty() && isReferenceTrim(body.back()))
        body.remove_suffix(1);
    if (body.empty())
        return std::nullopt;
    const auto& table = htmlNamedCharacterReferences();
    if (const auto named = table.find(body); named != table.end())
        return named->second;
    // Only a lower-case "x" marks hexadecimal; names that begin with "x" were found above.
    if (body[0] == 'x' && body.size() > 1) {
        if (const auto hex = codePointOf(readInteger(body.substr(1), 16)))
            return hex;
    }
    return codePointOf(readInteger(body, 10));
}

void appendDecodedReference(std::string& out, std::string_view reference) {
    if (const auto decoded = decodeReference(reference))
        appendUTF8(out, *decoded);
    else
        out += reference;
}

} // namespace

void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

const HTMLNamedCharacterReferences& htmlNamedCharacterReferences() {
    static const HTMLNamedCharacterReferences table = [] {
        HTMLNamedCharacterReferences made;
        made.reserve(std::size(kNamedReferences));
        for (const auto& reference : kNamedReferences)
            made.emplace(reference.name, reference.codePoint);
        return made;
    }();
    return table;
}

std::string decodingHTMLEntityReference(std::string_view reference) {
    std::string result;
    appendDecodedReference(result, reference);
    return result;
}

std::string decodingHTMLEntities(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const auto ampersand = text.find('&', position);
        if (ampersand == std::string_view::npos)
            break;
        result += text.substr(position, ampersand - position);
        const auto semicolon = text.find(';', ampersand);
        if (semicolon == std::string_view::npos) {
            position = ampersand;
            break;
        }
        appendDecodedReference(result, text.substr(ampersand, semicolon + 1 - ampersand));
        position = semicolon + 1;
    }
    result += text.substr(position);
    return result;
}

std::string removingHTMLComments(std::string_view html) {
    constexpr std::string_view kOpen = "<!--";
    constexpr std::string_view kClose = "-->";
    std::string result;
    result.reserve(html.size());
    std::size_t position = 0;
    while (position < html.size()) {
        const auto open = html.find(kOpen, position);
        if (open == std::string_view::npos)
            break;
        // The close is searched from the opening "<" itself, so "<!-->" is a whole comment.
        const auto close = html.find(kClose, open);
        if (close == std::string_view::npos)
            break; // no later comment can close either
        result += html.substr(position, open - position);
        position = close + kClose.size();
    }
    result += html.substr(position);
    return result;
}

} // namespace tarvel
