#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvel::platform {

// Name-value pairs in the order given; a name may repeat (signatures sort them, requests keep the order).
using OAuthParameters = std::vector<std::pair<std::string, std::string>>;

// Every byte but the unreserved ones (letters, digits, "-._~") as %XX with upper-case hex: the one encoding that
// signature base strings, Authorization headers and our form bodies share, so what is signed is what is sent.
std::string oauthPercentEncoded(std::string_view text);

// "a=1&b=2", each name and value encoded as above.
std::string oauthFormEncoded(const OAuthParameters& parameters);

// Reads "a=1&b=x+y" as a form or query: "+" is a space, %XX a byte; a pair without "=" has an empty value, and
// empty pieces are skipped. Malformed escapes stay as they are.
OAuthParameters oauthParsedForm(std::string_view text);

// The first value of this name.
const std::string* oauthParameter(const OAuthParameters& parameters, std::string_view name);

} // namespace tarvel::platform
