#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvel::platform {

// An absolute address with a scheme, kept as the normalised text libcurl's parser gives. Immutable; any thread.
class URL final {
public:
    // Only a well-formed address: no spaces, no characters outside those a URL may hold.
    static std::optional<URL> make(std::string_view string);
    // Trims white space and line breaks at both ends; when the rest is no URL, percent-encodes every character that
    // no part of a URL allows and tries once more.
    static std::optional<URL> lenient(std::string_view lenientString);
    // The host of an address make accepts (empty when it names none), parsed once; nothing when make refuses it.
    static std::optional<std::string> hostOf(std::string_view string);

    const std::string& absoluteString() const { return m_string; }
    std::string scheme() const; // lower case
    std::string host() const;
    // The same address with its query replaced by these items, each name and value percent-encoded.
    std::optional<URL> replacingQuery(const std::vector<std::pair<std::string, std::string>>& items) const;

    bool operator==(const URL&) const = default;

private:
    explicit URL(std::string string) : m_string(std::move(string)) {}
    std::string m_string;
};

// `reference` as an absolute address, resolved against `base` the way a browser resolves a link ("/a", "a", "../a",
// "//host/a", "?q"); a reference with a scheme of its own is given back as it is. Nothing when `base` is no absolute
// address or the reference cannot be resolved.
std::optional<std::string> resolvingReference(std::string_view base, std::string_view reference);
// Whether the text starts with a scheme ("https:", "tag:", "urn:").
bool hasScheme(std::string_view text);

// RFC 3986's unreserved characters: letters, digits and "-._~".
bool isUnreservedCharacter(unsigned char c);

// Escapes every byte that `allowed` refuses as %XX with upper-case hex digits.
std::string percentEncoded(std::string_view text, bool (*allowed)(unsigned char));
// Each %XX as its byte; a "%" without two hex digits stays. With plusAsSpace (form encoding) "+" is a space.
std::string percentDecoded(std::string_view text, bool plusAsSpace = false);

} // namespace tarvel::platform
