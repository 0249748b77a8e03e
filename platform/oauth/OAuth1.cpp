/*
 * Runs the OAuth 1.0a login: fetch a request token, send the user to the authorisation page, match
 * the callback to that token and trade its verifier for an access token. The xAuth variant skips
 * the first steps and trades a user name and password directly. Both token requests share one
 * helper, which checks the answer and hands the token pair to the next step. A flow number travels
 * through every callback, so answers to a flow that is no longer current are dropped. Callbacks
 * hold the object weakly, so a pending step doesn't keep it alive.
 */
#include "platform/oauth/OAuth1.h"

#include <utility>

namespace tarvel::platform {

namespace {

// Takes the text between the first '?' and the following '#': "cb?oauth_token=t1#top" yields
// oauth_token = t1. Without a '#', substr runs to the end; without a '?', there are no parameters.
OAuthParameters callbackParameters(std::string_view url) {
    const auto question = url.find('?');
    if (question == std::string_view::npos)
        return {};
    const auto query = url.substr(question + 1);
    return oauthParsedForm(query.substr(0, query.find('#')));
}

// The first value of a repeated name wins: a=1&a=2 becomes {"a":"1"}. An empty answer gives an
// empty object, not null.
nlohmann::json asJSON(const OAuthParameters& pairs) {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [name, value] : pairs)
        if (!json.contains(name))
            json[name] = value;
    return json;
}

// The token pair of a request-token or access-token answer.
OAuthResult<std::pair<std::string, std::string>> tokenPair(const OAuthParameters& answer) {
    const auto* token = oauthParameter(answer, "oauth_token");
    const auto* secret = oauthParameter(answer, "oauth_token_secret");
    // The token must have a value, whereas the secret only has to be present: an empty
    // oauth_token_secret is accepted.
    if (!token || token->empty() || !secret)
        return failOAuth(oauthError(OAuthErrorCode::missingToken, "OAuth 1.0a answer: no oauth_token and secret"));
    return std::make_pair(*token, *secret);
}

} // namespace

// The base is initialised before the members, so it copies its fields out of `configuration`
// before that is moved from.
OAuth1::OAuth1(Configuration configuration)
    : OAuthBase(OAuthCredential{.consumerKey = configuration.consumerKey,
                                .consumerSecret = configuration.consumerSecret,
                                .version = OAuthCredential::Version::oauth1,
                                .signatureMethod = configuration.signatureMethod}),
      m_configuration(std::move(configuration)) {
}

// The object has to be owned by a shared_ptr, because the login steps call shared_from_this.
std::shared_ptr<OAuth1> OAuth1::create(Configuration configuration) {
    return std::shared_ptr<OAuth1>(new OAuth1(std::move(configuration)));
}

// The client's credential may still hold the tokens of an earlier login. Clearing them makes a new
// flow sign with the consumer key and secret alone.
OAuthCredential OAuth1::consumerCredential() const {
    auto consumer = client()->credential();
    consumer.oauthToken.clear();
    consumer.oauthTokenSecret.clear();
    consumer.oauthVerifier.clear();
    return consumer;
}

void OAuth1::requestTokenPair(std::uint64_t flow, OAuthClient::Request request, const OAuthCredential& signing,
                              TokenPairStep next) {
    std::weak_ptr<OAuth1> weak = std::static_pointer_cast<OAuth1>(shared_from_this());
    client()->request(std::move(request), signing,
                      [weak, flow, next = std::move(next)](OAuthResult<OAuthClient::Response> answer) {
                          auto self = weak.lock();
                          // The answer may arrive after the object is gone or the flow has been
                          // replaced or ended; it is then dropped without touching the newer
                          // state.
                          if (!self || !self->isCurrentFlow(flow))
                              return;
                          if (!answer) {
                              self->finishFlow(flow, failOAuth(answer.error()));
                              return;
                          }
                          const auto pairs = oauthParsedForm(answer->data);
                          auto pair = tokenPair(pairs);
                          if (!pair) {
                              self->finishFlow(flow, failOAuth(pair.error()));
                              return;
                          }
                          // Reached only with a usable token pair; the failures above have already
                          // finished the flow. `self` keeps the object alive while `next` runs, so
                          // the step can take a plain reference.
                          next(*self, *answer, pairs, pair->first, pair->second);
                      });
}

void OAuth1::authorize(std::string callbackURL, AuthorizeCompletion completion) {
    const auto flow = beginFlow(std::move(completion));
    const auto consumer = consumerCredential();
    OAuthClient::Request request{
        .url = m_configuration.requestTokenURL, .method = "POST", .protocolExtras = {{"oauth_callback", callbackURL}}};
    std::weak_ptr<OAuth1> weak = std::static_pointer_cast<OAuth1>(shared_from_this());
    requestTokenPair(flow, std::move(request), consumer,
                     [weak, flow, consumer](OAuth1& owner, const OAuthClient::Response&, const OAuthParameters&,
                                            const std::string& token, const std::string& secret) {
                         auto* self = &owner;
                         // Built on the consumer credential captured at the start of the flow. The
                         // callback is compared with this token, and the access token request is
                         // signed with it.
                         auto requestToken = consumer;
                         requestToken.oauthToken = token;
                         requestToken.oauthTokenSecret = secret;
                         const auto& page = self->m_configuration.authorizeURL;
                         // A page address that already has a query is extended, not given a second
                         // '?': "page" becomes "page?oauth_token=t1", and "page?lang=en" becomes
                         // "page?lang=en&oauth_token=t1".
                         const auto url = URL::lenient(page + (page.find('?') == std::string::npos ? "?" : "&") +
                                                       oauthFormEncoded({{"oauth_token", requestToken.oauthToken}}));
                         if (!url) {
                             self->finishFlow(flow, failOAuth(oauthError(OAuthErrorCode::configuration,
                                                                         "OAuth 1.0a: no valid authorisation URL")));
                             return;
                         }
                         // The wait is set up before the page opens, so that a quick answer finds
                         // a handler. The handler returns false once the object is gone.
                         self->waitForCallback(flow, [weak, flow, requestToken](const std::string& callback) {
                             auto alive = weak.lock();
                             return alive && alive->takeCallback(flow, callback, requestToken);
                         });
                         self->openAuthorizationPage(*url);
                     });
}

// Returns whether the callback belonged to this flow, not whether the login succeeded. With
// request token t1, a callback for t2 returns false and leaves the flow waiting; one for t1
// without a verifier ends the flow with missingToken and returns true.
bool OAuth1::takeCallback(std::uint64_t flow, const std::string& url, const OAuthCredential& requestToken) {
    if (!isCurrentFlow(flow))
        return false;
    const auto answer = callbackParameters(url);
    // A refusal carries the request token as the value of `denied`, so it is checked against this
    // flow's token like any other answer, and before oauth_token is required.
    if (const auto* denied = oauthParameter(answer, "denied")) {
        if (*denied != requestToken.oauthToken)
            return false;
        finishFlow(flow, failOAuth(oauthError(OAuthErrorCode::accessDenied, "authorisation answer: denied")));
        return true;
    }
    const auto* token = oauthParameter(answer, "oauth_token");
    if (!token || *token != requestToken.oauthToken)
        return false;
    const auto* verifier = oauthParameter(answer, "oauth_verifier");
    if (!verifier || verifier->empty()) {
        finishFlow(flow, failOAuth(oauthError(OAuthErrorCode::missingToken, "authorisation answer: no verifier")));
        return true;
    }
    // The verifier goes into the request and also into the signing credential, from which
    // fetchAccessToken copies it into the final one.
    auto signing = requestToken;
    signing.oauthVerifier = *verifier;
    fetchAccessToken(flow,
                     OAuthClient::Request{.url = m_configuration.accessTokenURL,
                                          .method = "POST",
                                          .protocolExtras = {{"oauth_verifier", *verifier}}},
                     signing);
    return true;
}

// No request token or browser page is involved: the user name and password are sent as request
// parameters, signed with the consumer credential. Its verifier is cleared, so the resulting
// credential has an empty one.
void OAuth1::authorizeWithXAuth(std::string username, std::string password, AuthorizeCompletion completion) {
    const auto flow = beginFlow(std::move(completion));
    const auto consumer = consumerCredential();
    fetchAccessToken(flow,
                     OAuthClient::Request{.url = m_configuration.accessTokenURL,
                                          .method = "POST",
                                          .parameters = {{"x_auth_username", std::move(username)},
                                                         {"x_auth_password", std::move(password)},
                                                         {"x_auth_mode", "client_auth"}}},
                     consumer);
}

void OAuth1::fetchAccessToken(std::uint64_t flow, OAuthClient::Request request, const OAuthCredential& signing) {
    requestTokenPair(flow, std::move(request), signing,
                     [flow, verifier = signing.oauthVerifier](OAuth1& self, const OAuthClient::Response& answer,
                                                              const OAuthParameters& pairs, const std::string& token,
                                                              const std::string& secret) {
                         // Starts from the client's current credential, which keeps the consumer
                         // fields, and replaces all three token fields, so nothing of an earlier
                         // login remains.
                         auto client = self.client();
                         auto credential = client->credential();
                         credential.oauthToken = token;
                         credential.oauthTokenSecret = secret;
                         credential.oauthVerifier = verifier;
                         // The client gets the new credential before the flow finishes, so code
                         // run by the completion can already send requests with it. It also has to
                         // come before the move into the result below.
                         client->setCredential(credential);
                         self.finishFlow(flow, OAuthAuthorization{.credential = std::move(credential),
                                                                  .response = answer.response,
                                                                  .parameters = asJSON(pairs)});
                     });
}

} // namespace tarvel::platform
