/*
 * Checks, resolves and edits absolute addresses as text, with libcurl's URL parser as the judge of
 * their structure. Text becomes a URL through make, which tests the characters first and then the
 * parse; lenient and replacingQuery prepare their text and send it through make too, so what they
 * return has passed both tests. No parsed handle is kept: scheme and host parse the stored string
 * again on each call. The percent coders work byte by byte on plain text and know nothing of URL
 * structure.
 */
#include "platform/http/URL.h"

#include <algorithm>
#include <cctype>

#include <curl/curl.h>

#include "platform/support/Handle.h"

namespace tarvel::platform {

namespace {

using CurlUrl = Handle<CURLU, curl_url_cleanup>;
using CurlText = Handle<char, curl_free>;

// Fixed ASCII ranges rather than the locale's letters, so every byte of a multi-byte UTF-8
// character fails here and ends up escaped.
bool isAlphanumeric(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// What any part of a URL (host, path, user, password, query, fragment) allows unescaped.
bool isAllowedInSomePart(unsigned char c) {
    return isAlphanumeric(c) ||
           std::string_view("!$&'()*+,-./:;=?@_~[]").find(static_cast<char>(c)) != std::string_view::npos;
}

// A query name or value: '&', '=', '+' and '#' would change what the server reads, so they are escaped too.
bool isAllowedInQueryItem(unsigned char c) {
    return isAlphanumeric(c) ||
           std::string_view("-._~!$'()*,/:;?@").find(static_cast<char>(c)) != std::string_view::npos;
}

// The copy supplies the terminating NUL that a string_view need not have. CURLU_NON_SUPPORT_SCHEME
// admits schemes libcurl cannot transfer, so a successful parse does not mean a request could be
// sent. Text without a scheme fails, since no default scheme is asked for.
CurlUrl parse(std::string_view string) {
    CurlUrl handle(curl_url());
    if (!handle)
        return {};
    const std::string text(string);
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return {};
    return handle;
}

// curl allocates the text, and CurlText frees it after the copy is made. A part that curl reports
// as missing becomes nullopt.
std::optional<std::string> part(CURLU* handle, CURLUPart which) {
    char* raw = nullptr;
    if (curl_url_get(handle, which, &raw, 0) != CURLUE_OK)
        return std::nullopt;
    CurlText text(raw);
    return std::string(text.get());
}

bool isWhitespaceOrNewline(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

bool hasScheme(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ':')
            return true;
        // Any other character before the first ':' settles it: "a/b:c" has no scheme, while
        // "localhost:80" counts as having one.
        if (!isAlphanumeric(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

std::optional<std::string> resolvingReference(std::string_view base, std::string_view reference) {
    if (hasScheme(reference))
        return std::string(reference);
    if (!hasScheme(base))
        return std::nullopt;
    auto handle = parse(base);
    if (!handle)
        return std::nullopt;
    // An empty reference is the base itself, less its fragment; curl would read it as a relative path and give
    // the base's folder.
    if (reference.empty())
        return curl_url_set(handle.get(), CURLUPART_FRAGMENT, nullptr, 0) == CURLUE_OK
                   ? part(handle.get(), CURLUPART_URL)
                   : std::nullopt;
    const std::string text(reference);
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) !=
        CURLUE_OK)
        return std::nullopt;
    return part(handle.get(), CURLUPART_URL);
}

namespace {

// '%' and '#' are added to the set here because they mark escapes and the fragment; the encoder in
// lenient uses the set without them.
bool isWellFormed(std::string_view string) {
    return std::all_of(string.begin(), string.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return isAllowedInSomePart(c) || c == '%' || c == '#';
    });
}

} // namespace

std::optional<URL> URL::make(std::string_view string) {
    if (!isWellFormed(string) || !parse(string))
        return std::nullopt;
    return URL(std::string(string)); // as given: curl's normal form would lower-case escapes and hosts
}

std::optional<std::string> URL::hostOf(std::string_view string) {
    if (!isWellFormed(string))
        return std::nullopt;
    auto handle = parse(string);
    if (!handle)
        return std::nullopt;
    return part(handle.get(), CURLUPART_HOST).value_or("");
}

std::optional<URL> URL::lenient(std::string_view lenientString) {
    while (!lenientString.empty() && isWhitespaceOrNewline(lenientString.front()))
        lenientString.remove_prefix(1);
    while (!lenientString.empty() && isWhitespaceOrNewline(lenientString.back()))
        lenientString.remove_suffix(1);
    if (auto url = make(lenientString))
        return url;
    return make(percentEncoded(lenientString, isAllowedInSomePart));
}

std::string URL::scheme() const {
    auto handle = parse(m_string);
    return handle ? part(handle.get(), CURLUPART_SCHEME).value_or("") : "";
}

std::string URL::host() const {
    auto handle = parse(m_string);
    return handle ? part(handle.get(), CURLUPART_HOST).value_or("") : "";
}

std::optional<URL> URL::replacingQuery(const std::vector<std::pair<std::string, std::string>>& items) const {
    std::string query;
    for (const auto& [name, value] : items) {
        if (!query.empty())
            query += '&';
        query += percentEncoded(name, isAllowedInQueryItem);
        query += '=';
        query += percentEncoded(value, isAllowedInQueryItem);
    }
    const auto hash = m_string.find('#');
    const std::string fragment = hash == std::string::npos ? "" : m_string.substr(hash);
    std::string base = m_string.substr(0, hash);
    base = base.substr(0, base.find('?'));
    // The "?" is added even when there are no items.
    return make(base + "?" + query + fragment);
}

bool isUnreservedCharacter(unsigned char c) {
    return isAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string percentDecoded(std::string_view text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && plusAsSpace) {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, the byte '/'. The output is not scanned again, so
            // "%2B" stays a '+' even with plusAsSpace.
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string percentEncoded(std::string_view text, bool (*allowed)(unsigned char)) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (allowed(c)) {
            out += ch;
        } else {
            out += '%';
            // The high four bits come first: byte 0xE9 becomes "%E9". The unsigned c keeps the
            // shifted value within 0 to 15, where a negative char would index outside kHex.
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

} // namespace tarvel::platform
