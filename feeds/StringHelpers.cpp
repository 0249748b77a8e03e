#include "feeds/StringHelpers.h"

#include <charconv>
#include <cstdio>

#include <glib.h>

#include "platform/http/URL.h"
#include "platform/text/TextScanner.h"

namespace tarvel {

namespace {

// The byte offset after `count` characters, or nothing when the text has fewer.
std::optional<std::size_t> offsetAfter(std::string_view text, std::size_t count) {
    platform::TextScanner scanner(text);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (offset >= text.size())
            return std::nullopt;
        offset = scanner.characterEnd(offset);
    }
    return offset;
}

template <typename Integer> bool readWhole(std::string_view text, int base, Integer& value) {
    if (text.empty())
        return false;
    std::string_view digits = text;
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.front() == '+' || digits.front() == '-')
        return false;
    // from_chars takes a leading minus but no plus; put the sign back the way it reads.
    std::string normalized = negative ? std::string("-").append(digits) : std::string(digits);
    const auto* end = normalized.data() + normalized.size();
    auto [stop, status] = std::from_chars(normalized.data(), end, value, base);
    return status == std::errc() && stop == end;
}

} // namespace

std::string truncated(std::string_view text, std::size_t count) {
    auto offset = offsetAfter(text, count);
    return std::string(offset ? text.substr(0, *offset) : text);
}

std::string substring(std::string_view text, std::size_t from) {
    auto offset = offsetAfter(text, from);
    return offset ? std::string(text.substr(*offset)) : std::string();
}

std::string hex16FromDecimal(std::string_view text) {
    long long value = 0;
    if (!readWhole(text, 10, value))
        return std::string(text);
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(value));
    return buffer;
}

std::int64_t hexIntegerValue(std::string_view text) {
    std::int64_t value = 0;
    return readWhole(text, 16, value) ? value : 0;
}

bool isValidUTF8(std::string_view bytes) {
    return g_utf8_validate_len(bytes.data(), bytes.size(), nullptr);
}

std::string escapingHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscapedHTML(out, text);
    return out;
}

void appendEscapedHTML(std::string& out, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* reference = nullptr;
        switch (text[i]) {
        case '&':
            reference = "&amp;";
            break;
        case '<':
            reference = "&lt;";
            break;
        case '>':
            reference = "&gt;";
            break;
        case '"':
            reference = "&quot;";
            break;
        case '\'':
            reference = "&#39;";
            break;
        default:
            continue;
        }
        out.append(text, start, i - start);
        out += reference;
        start = i + 1;
    }
    out.append(text, start, text.size() - start);
}

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t k = 0; k < prefix.size(); ++k) {
        const char c = text[k];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[k])
            return false;
    }
    return true;
}

} // namespace

bool isWebAddress(std::string_view address) {
    const auto trimmed = platform::TextScanner::trimmingWhitespace(address);
    return startsWithNoCase(trimmed, "http://") || startsWithNoCase(trimmed, "https://");
}

bool isFetchableWebAddress(std::string_view address) {
    address = platform::TextScanner::trimmingWhitespace(address);
    if (!isWebAddress(address))
        return false;
    const auto authority = address.substr(address.find("://") + 3);
    if (authority.empty() || authority.front() == '/' || authority.front() == '?' || authority.front() == '#')
        return false;
    const auto url = platform::URL::lenient(address);
    return url && !url->host().empty();
}

std::optional<std::string> subscribableAddress(std::string_view written) {
    auto address = platform::TextScanner::trimmingWhitespace(written);
    std::string readable;
    if (startsWithNoCase(address, "feed://")) {
        readable = "http://" + std::string(address.substr(7));
    } else {
        if (startsWithNoCase(address, "feed:"))
            address = platform::TextScanner::trimmingWhitespace(address.substr(5)); // "feed: https://…"
        readable = std::string(address);
    }
    if (isFetchableWebAddress(readable))
        return readable;
    return std::nullopt;
}

} // namespace tarvel
