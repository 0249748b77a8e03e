/*
 * Writes parameter lists as form text and parses such text back, resting on the percent-coding of
 * the URL code.
 */
#include "platform/oauth/OAuthParameters.h"

#include "platform/http/URL.h"

namespace tarvel::platform {

namespace {

std::string formDecoded(std::string_view text) {
    return percentDecoded(text, true);
}

} // namespace

std::string oauthPercentEncoded(std::string_view text) {
    return percentEncoded(text, isUnreservedCharacter);
}

std::string oauthFormEncoded(const OAuthParameters& parameters) {
    std::string out;
    for (const auto& [name, value] : parameters) {
        if (!out.empty())
            out += '&';
        out += oauthPercentEncoded(name);
        out += '=';
        out += oauthPercentEncoded(value);
    }
    return out;
}

OAuthParameters oauthParsedForm(std::string_view text) {
    OAuthParameters out;
    while (!text.empty()) {
        const auto amp = text.find('&');
        const auto piece = text.substr(0, amp);
        // Without another "&" the rest becomes empty, which ends the loop.
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (piece.empty())
            continue;
        // Only the first "=" splits, so "a=b=c" is "a" with the value "b=c". Decoding comes after
        // splitting, so an escaped %26 or %3D stays inside its value.
        const auto eq = piece.find('=');
        if (eq == std::string_view::npos)
            out.emplace_back(formDecoded(piece), std::string());
        else
            out.emplace_back(formDecoded(piece.substr(0, eq)), formDecoded(piece.substr(eq + 1)));
    }
    return out;
}

// The pointer leads into the list and holds until that changes; null means the name is absent.
const std::string* oauthParameter(const OAuthParameters& parameters, std::string_view name) {
    for (const auto& [key, value] : parameters)
        if (key == name)
            return &value;
    return nullptr;
}

} // namespace tarvel::platform
