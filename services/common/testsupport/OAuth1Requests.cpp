#include "services/common/testsupport/OAuth1Requests.h"

#include "platform/oauth/OAuthSignature.h"

namespace tarvel::test {

platform::OAuthParameters oauth1ProtocolParameters(const FakeServer::Request& request) {
    auto header = request.header("Authorization").value_or("");
    if (header.rfind("OAuth ", 0) != 0)
        return {};
    header.erase(0, 6);
    // The local server may have decoded the header once already; base64's "+" must survive either way.
    std::string form;
    for (char c : header) {
        if (c == ',')
            form += '&';
        else if (c == '+')
            form += "%2B";
        else if (c != '"' && c != ' ')
            form += c;
    }
    return platform::oauthParsedForm(form);
}

bool isOAuth1Signed(const FakeServer& server, const FakeServer::Request& request, const std::string& consumerKey,
                    const std::string& consumerSecret, const std::string& tokenSecret) {
    platform::OAuthParameters parameters;
    std::string signature;
    for (const auto& [name, value] : oauth1ProtocolParameters(request)) {
        if (name == "oauth_signature")
            signature = value;
        else
            parameters.emplace_back(name, value);
    }
    const auto* consumer = platform::oauthParameter(parameters, "oauth_consumer_key");
    if (!consumer || *consumer != consumerKey)
        return false;
    if (request.header("Content-Type").value_or("").rfind("application/x-www-form-urlencoded", 0) == 0) {
        const auto body = platform::oauthParsedForm(request.body);
        parameters.insert(parameters.end(), body.begin(), body.end());
    }
    const auto base = platform::OAuthSignature::baseString(request.method, server.url(request.target), parameters);
    return base && !signature.empty() &&
           platform::OAuthSignature::sign(platform::OAuthSignatureMethod::hmacSHA1, *base, consumerSecret,
                                          tokenSecret) == signature;
}

} // namespace tarvel::test
