#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/testsupport/FakeServer.h"

namespace tarvel::test {

// A loopback Twitter for the tests, its API origin "http://127.0.0.1:<port>". The OAuth 1.0a endpoints check every
// signature against the secrets they know: the request token for a request signed with the consumer alone, the
// authorisation page (whose link leads to the callback page with the token and the verifier), the access token for
// the verifier; every API request must be signed with kToken and kTokenSecret, else it answers 401, as the service
// does. The API answers "account/verify_credentials.json", "users/show.json" for the users it knows (any letter
// case), the two timelines and the search from the recorded documents of services/twitter/tests/data/ or what a
// test set, and the avatars under "/avatars/". Thread: any; the handlers run on the server's threads under one lock.
class TwitterServer final {
public:
    static constexpr const char* kConsumerKey = "Qx7dLm2Rt9Vb4Nc8Zp3Kw1";
    static constexpr const char* kConsumerSecret = "Hs5Gf2Jd8Ka1Lq6Wm3Ne9Rb7Tc4Yx0Uv2Pz5Io8Ek";
    static constexpr const char* kRequestToken = "request-4b1e";
    static constexpr const char* kRequestSecret = "request-secret-77a0";
    static constexpr const char* kVerifier = "verifier-5c3d";
    static constexpr const char* kToken = "1001-token-e2f9";
    static constexpr const char* kTokenSecret = "token-secret-a81c";
    static constexpr const char* kUserId = "1001";
    static constexpr const char* kScreenName = "first_user";
    // The callback page the tests install; the sign-in never loads it.
    static constexpr const char* kCallbackURL = "https://127.0.0.1/oauth/twitter.php";

    explicit TwitterServer(FakeServer::Connections connections = FakeServer::Connections::closeAfterEach);

    FakeServer& server() { return m_server; }
    std::string origin() const;

    // A user "users/show.json" answers with; its avatar (at "/avatars/<screen name>_normal.png") is served in its
    // "_bigger." form. The recorded documents' authors are known from the start.
    void addUser(std::string screenName, std::string name, bool isProtected = false);
    // The answer of this API path ("statuses/user_timeline.json") from now on, after the signature check.
    void answer(std::string_view path, FakeServer::Response response);
    void answer(std::string_view path, FakeServer::Handler handler); // run under the server's lock
    // The next `count` signed API requests are refused with 401.
    void refuse(int count);
    // The profile of the credentials check.
    void setProfile(nlohmann::json profile);

    std::vector<FakeServer::Request> requests(std::string_view path) const; // an API path, or "oauth/…"
    int badSignatures() const;
    int avatarRequests() const;

    // The authorisation page's link: the callback page with the token and the verifier.
    static std::optional<std::string> followAuthorizationPage(const std::string& pageURL);
    // The avatar's bytes.
    static std::string avatarBytes(std::string_view screenName);

private:
    FakeServer::Response signedAPI(const FakeServer::Request& request, const std::string& path);
    bool signedWith(const FakeServer::Request& request, const std::string& tokenSecret) const;
    FakeServer::Response requestToken(const FakeServer::Request& request);
    FakeServer::Response accessToken(const FakeServer::Request& request);

    mutable std::mutex m_lock;
    std::map<std::string, nlohmann::json> m_users;        // m_lock: by lower-case screen name
    std::map<std::string, FakeServer::Handler> m_answers; // m_lock: by API path
    nlohmann::json m_profile;                             // m_lock
    std::string m_callback;                               // m_lock: as the request-token call gave it
    int m_refusals = 0;                                   // m_lock
    int m_badSignatures = 0;                              // m_lock
    int m_avatarRequests = 0;                             // m_lock
    FakeServer m_server;                                  // last: its threads use the state above
};

} // namespace tarvel::test
