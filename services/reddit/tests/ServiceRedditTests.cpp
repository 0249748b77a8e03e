/*
 * Tests the Reddit connector against a loopback server: which feed addresses it takes, which
 * origins it accepts, and how a load ends when it succeeds, is refused, fails or meets the rate
 * limit. Loads run on a background queue while the test runs the main queue, because the alerts
 * and the sign-in screen work there. A refused load shows an alert through the presenter double,
 * and the test's answer either leads to a sign-in and a repeated request or ends the load. Request
 * counts on the server tell a repeated load from one that was answered without asking.
 */
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/WorkQueue.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/reddit/ServiceReddit.h"
#include "services/reddit/tests/RedditTestAccount.h"
#include "store/Items.h"
#include "sync/ServiceError.h"

namespace tarvel {
namespace {

using test::RedditServer;

// The public address of the feed. The connector's base is the loopback server, so a load of it
// arrives there as /r/apple/hot.json.
const std::string kHot = "https://reddit.com/r/apple/hot";

class ServiceRedditTest : public ::testing::Test, protected test::RedditFixture {
protected:
    // Loads off main, as the feed reader does, while main runs the alerts and the sign-in.
    std::future<Read::Outcome> loadInBackground(std::shared_ptr<ServiceReddit> reddit, std::string url) {
        // The promise is shared because it can only be moved, while the queued closure may need
        // copying. The closure also holds the connector, which therefore lives until the load has
        // returned.
        auto promise = std::make_shared<std::promise<Read::Outcome>>();
        auto future = promise->get_future();
        platform::WorkQueue::background().add(
            [reddit, url, promise] { promise->set_value(reddit->loadSynchronously(url)); });
        return future;
    }
    // Polls with a zero wait between turns of the main queue. Calling get() before this returns
    // true could block for good: the load may be waiting for an alert that runs on the very thread
    // that is blocked.
    static bool ready(std::future<Read::Outcome>& future) {
        return test::runMainUntil(
            [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    }
    test::FakeSignInPresenter& presenter() { return *installation.presenter; }
};

TEST(ServiceRedditFeedURL, MatchesTheSixOrdersOfASiteListingOnly) {
    struct Case {
        std::string url;
        bool matches;
    };
    std::vector<Case> cases;
    // The positive cases come from the connector's own filter list, so a filter added there is
    // tested here as well.
    for (const auto& filter : ServiceReddit::kFeedFilters)
        cases.push_back({"https://reddit.com/r/apple/" + std::string(filter.ext), true});
    // The order must be the whole last path component, in lower case, with no slash, query or
    // extension after it. The address ending in "?x=/hot" has the right ending but inside its
    // query, so a plain suffix check would wrongly take it.
    const Case others[] = {
        {"https://www.reddit.com/user/x/submitted/new", true},
        {"https://reddit.com/new", true},
        {"https://reddit.com/r/apple", false},
        {"https://reddit.com/r/apple/hot/", false},
        {"https://reddit.com/r/apple/hot?t=week", false},
        {"https://reddit.com/r/apple/Hot", false},
        {"https://reddit.com/r/apple/hot.rss", false},
        {"https://reddit.com/r/apple/.rss?x=/hot", false},
        {"https://reddit.com/r/apple/new.xml", false},
        {"https://example.com/r/apple/hot", false},
    };
    cases.insert(cases.end(), std::begin(others), std::end(others));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ServiceReddit::matchesFeedURL(c.url), c.matches);
    }
}

// Runs without the fixture, which would set both origins to the loopback server and hide the
// built-in values.
TEST(ServiceRedditOrigins, SettingsAreTakenOnlyWhenSafe) {
    auto& defaults = *platform::UserDefaults::standard();
    EXPECT_EQ(ServiceReddit::redditWebOrigin(), "https://www.reddit.com");
    EXPECT_EQ(ServiceReddit::redditAPIOrigin(), "https://oauth.reddit.com");
    defaults.set(std::string("http://reddit.example"), ServiceReddit::kAPIOriginKey);
    EXPECT_EQ(ServiceReddit::redditAPIOrigin(), "https://oauth.reddit.com") << "a token never travels in clear";
    // Plain http is accepted for the loopback address, while the same scheme with another host
    // falls back to the default just above. The fixture's server depends on this exception.
    defaults.set(std::string("http://127.0.0.1:9"), ServiceReddit::kAPIOriginKey);
    EXPECT_EQ(ServiceReddit::redditAPIOrigin(), "http://127.0.0.1:9");
    // The settings are shared by the whole process, so the key is removed before other tests read
    // it.
    defaults.removeObject(ServiceReddit::kAPIOriginKey);
    // The origin used for links in articles has no "www", unlike the web origin checked at the
    // top.
    EXPECT_EQ(redditSiteOrigin(), "https://reddit.com");
    EXPECT_EQ(ServiceReddit::userAgent(), "linux:app.tarvel:" + std::string(appVersion()) + " (by /u/tarvelapp)");
}

TEST_F(ServiceRedditTest, LoadsOneRawPageOfTheListingWithTheTokenAndTheUserAgent) {
    auto reddit = signedInConnector();
    EXPECT_EQ(reddit->base(), server.origin() + "/");
    auto load = loadInBackground(reddit, kHot);
    ASSERT_TRUE(ready(load));
    const auto outcome = load.get();
    ASSERT_FALSE(outcome.error) << outcome.error->detail;
    // The body is handed on as received; parsing the listing is not part of the load.
    EXPECT_EQ(outcome.data, RedditServer::document("listing-text-post.json"));
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->statusCode, 200);

    const auto requests = server.requests("/r/apple/hot.json");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/r/apple/hot.json?raw_json=1&limit=100");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer A1");
    EXPECT_EQ(requests[0].header("User-Agent"), ServiceReddit::userAgent());

    // Not the site: nothing at all, and nothing asked.
    auto elsewhere = loadInBackground(reddit, "https://example.com/r/apple/hot");
    ASSERT_TRUE(ready(elsewhere));
    const auto nothing = elsewhere.get();
    // An address that is not a listing of the site gives an outcome with all three fields unset,
    // which is different from a failure.
    EXPECT_FALSE(nothing.data || nothing.response || nothing.error);
    // The count is still that of the first load: setting up the signed-in account asks the server
    // nothing.
    EXPECT_EQ(server.server().requests().size(), 1u);

    // On main it cannot wait: the alert it may need runs there.
    std::optional<Read::Outcome> onMain;
    // Queued so that the call really happens on main. It has to come back with an error at once,
    // since waiting there would stop the queue that shows the alert.
    platform::MainQueue::async([&] { onMain = reddit->loadSynchronously(kHot); });
    ASSERT_TRUE(test::runMainUntil([&] { return onMain.has_value(); }));
    EXPECT_TRUE(onMain->error);
    EXPECT_FALSE(onMain->data);
    EXPECT_EQ(server.server().requests().size(), 1u);
}

TEST_F(ServiceRedditTest, ARefusedLoadAsksOnceAndIsRepeatedAfterTheSignIn) {
    auto reddit = signedInConnector();
    server.refuseNext(RedditServer::Refusal::unauthorized);
    auto load = loadInBackground(reddit, kHot);
    ASSERT_TRUE(test::runMainUntil([&] { return !presenter().alerts.empty(); }));
    ASSERT_EQ(presenter().alerts.size(), 1u);
    const auto& alert = presenter().alerts[0].alert;
    EXPECT_EQ(alert, (ServiceConnectorAlert{.message = "Reddit: Request Failed",
                                            .info = "Please re-authorize this account.",
                                            .ok = "Sign In",
                                            .cancel = "Later"}));
    // The refusal alone takes the connector's authenticated state away, before anybody has
    // answered the alert.
    EXPECT_FALSE(reddit->isAuthenticated());
    // True stands for "Sign In". The page then follows its own redirect, so the waiting load goes
    // on without further help from the test.
    presenter().answer(0, true);

    ASSERT_TRUE(ready(load));
    const auto outcome = load.get();
    ASSERT_FALSE(outcome.error) << outcome.error->detail;
    EXPECT_EQ(outcome.data, RedditServer::document("listing-text-post.json"));
    EXPECT_EQ(presenter().presented, 1);
    EXPECT_EQ(presenter().alerts.size(), 1u);
    EXPECT_TRUE(reddit->isAuthenticated());
    // One request was refused and one was sent after the sign-in.
    EXPECT_EQ(server.requests("/r/apple/hot.json").size(), 2u);
}

TEST_F(ServiceRedditTest, LaterEndsTheLoadUnableToSignIn) {
    auto reddit = signedInConnector();
    server.refuseNext(RedditServer::Refusal::unauthorized);
    auto load = loadInBackground(reddit, kHot);
    ASSERT_TRUE(test::runMainUntil([&] { return !presenter().alerts.empty(); }));
    // False stands for "Later": the load ends with an error and no sign-in screen is presented.
    presenter().answer(0, false);
    ASSERT_TRUE(ready(load));
    const auto outcome = load.get();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->message, "Unable to sign in.");
    EXPECT_FALSE(outcome.data);
    EXPECT_EQ(presenter().presented, 0);
}

TEST_F(ServiceRedditTest, TwoRefusedLoadsShowTwoAlertsShareOneSignInAndAreBothRepeated) {
    auto reddit = signedInConnector();
    server.refuseNext(RedditServer::Refusal::unauthorized, 2);
    // The second address gets a different document, so a result that reached the wrong load would
    // show in the comparison below.
    server.setListing("/r/apple/new", RedditServer::document("listing-gallery.json"));
    test::FollowingRedditPage::deliver = false; // the screen stays open until both have joined it
    auto first = loadInBackground(reddit, kHot);
    auto second = loadInBackground(reddit, "https://reddit.com/r/apple/new");
    // Both alerts must be up before either is answered; otherwise the first sign-in could finish
    // before the second load has asked to join it.
    ASSERT_TRUE(test::runMainUntil([&] { return presenter().alerts.size() == 2; }));
    presenter().answer(0, true);
    presenter().answer(1, true);
    // The first answer opens the screen and the second joins it, so the count stays at one.
    ASSERT_EQ(presenter().presented, 1);
    auto page = presenter().screen<test::FollowingRedditPage>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(test::runMainUntil([&] { return !page->pages.empty(); }));
    // With delivery switched off the test plays the browser itself, and this single redirect has
    // to complete both loads. The fixture's constructor switches delivery on again for the next
    // test.
    auto redirect = RedditServer::followAuthorizationPage(page->pages[0]);
    ASSERT_TRUE(redirect);
    platform::OAuthCallbacks::handle(*redirect);

    ASSERT_TRUE(ready(first));
    ASSERT_TRUE(ready(second));
    const auto hot = first.get();
    const auto newest = second.get();
    ASSERT_FALSE(hot.error) << hot.error->detail;
    ASSERT_FALSE(newest.error) << newest.error->detail;
    EXPECT_EQ(newest.data, RedditServer::document("listing-gallery.json"));
    EXPECT_EQ(presenter().presented, 1);
}

// HTTP header names are case-insensitive, so the spelling must not matter: this refusal takes the
// same path of alert, sign-in and repeated request as an unauthorized one.
TEST_F(ServiceRedditTest, AnInsufficientScopeUnderALowerCaseHeaderAlsoReauthorizes) {
    auto reddit = signedInConnector();
    server.refuseNext(RedditServer::Refusal::insufficientScope);
    auto load = loadInBackground(reddit, kHot);
    ASSERT_TRUE(test::runMainUntil([&] { return !presenter().alerts.empty(); }));
    presenter().answer(0, true);
    ASSERT_TRUE(ready(load));
    const auto outcome = load.get();
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(server.requests("/r/apple/hot.json").size(), 2u);
}

TEST_F(ServiceRedditTest, AnExpiredTokenIsRenewedOnceAndStoredWithoutTheClientsKeys) {
    auto reddit = signedInConnector();
    server.expireAccessToken();
    // Taken after the account has been set up, so that the difference below counts the renewal's
    // writes and not those of the setup.
    const int writesBefore = keychain->writes;
    auto load = loadInBackground(reddit, kHot);
    ASSERT_TRUE(ready(load));
    const auto outcome = load.get();
    ASSERT_FALSE(outcome.error) << outcome.error->detail;
    EXPECT_TRUE(presenter().alerts.empty());
    EXPECT_EQ(server.refreshGrants(), 1);
    EXPECT_EQ(keychain->writes, writesBefore + 1);

    const auto stored = test::storedItemJSON("Reddit", RedditServer::kAccountId);
    ASSERT_TRUE(stored);
    // The renewed access token replaces the old one in the keychain item, while the refresh token
    // stays as it was.
    EXPECT_EQ(stored->at("oauthToken"), server.accessToken());
    EXPECT_EQ(stored->at("oauthRefreshToken"), RedditServer::kRefreshToken);
    EXPECT_EQ(stored->at("consumerKey"), "");
    EXPECT_EQ(stored->at("consumerSecret"), "");
    EXPECT_EQ(reddit->client()->client()->credential().consumerKey, test::kRedditClientId)
        << "the client in memory keeps its id";
    const auto token = server.requests("/api/v1/access_token");
    ASSERT_EQ(token.size(), 1u);
    // The client identifies itself in the Authorization header, and the form carries no
    // client_secret. A missing header becomes an empty text here and fails the check.
    EXPECT_TRUE(token[0].header("Authorization").value_or("").starts_with("Basic "));
    EXPECT_FALSE(token[0].parameter("client_secret"));
}

TEST_F(ServiceRedditTest, AFailureOtherThanARefusalEndsTheLoadWithTheClientsError) {
    auto reddit = signedInConnector();
    server.server().respond("GET", "/r/apple/top.json", {.status = 500, .body = "secret-server-detail"});
    auto load = loadInBackground(reddit, "https://reddit.com/r/apple/top");
    ASSERT_TRUE(ready(load));
    const auto outcome = load.get();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, 500);
    // The server's body contains this word, so finding it would mean that the response text had
    // leaked into the error's detail.
    EXPECT_EQ(outcome.error->detail.find("secret"), std::string::npos);
    EXPECT_TRUE(presenter().alerts.empty());
}

// Each failure shape of a listing ends the load with an error a person can read as the feed's; a 429 or the last
// request of the window defers the next load, which then answers at once without asking Reddit, saying when.
TEST_F(ServiceRedditTest, HTTPFailuresSayWhatFailedAndTheLimitDefersTheNextLoad) {
    struct Case {
        const char* name;
        test::FakeServer::Response answer;
        int code;         // of the first load's error; 0 for none
        const char* says; // in its message
        bool defers;
    };
    // A reset in 170 seconds is 2 minutes 50 and is reported as 3 minutes, so the time is rounded
    // up. The last case succeeds with status 200, yet its remaining count of 0.0 defers the next
    // load just as a 429 does.
    const Case cases[] = {
        {"private", {.status = 403, .body = "{}"}, 403, "private", false},
        {"banned", {.status = 404, .body = "{}"}, 404, "removed or banned", false},
        {"server trouble", {.status = 503, .body = "busy"}, 503, "not answering (status 503)", false},
        {"limited",
         {.status = 429, .body = "{}", .headers = {{"x-ratelimit-reset", "170"}}},
         429,
         "refreshes resume in 3 minutes",
         true},
        {"the window's last request",
         {.status = 200, .body = "{}", .headers = {{"x-ratelimit-remaining", "0.0"}, {"x-ratelimit-reset", "300"}}},
         0,
         "",
         true},
    };
    // Called for the account it stores; the connector it returns is dropped, as each case makes
    // its own.
    signedInConnector();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A connector of its own: a deferral holds for the connector that met it.
        auto reddit = ServiceConnector::create<ServiceReddit>(
            *Store::realm()->object<User>(std::string("Reddit/") + test::RedditServer::kAccountId));
        ASSERT_TRUE(reddit);
        // Gives each case a path of its own, such as /r/p403/hot for "private" and /r/t0/hot for
        // the last one, so that the request counts do not mix.
        const std::string path = std::string("/r/") + c.name[0] + std::to_string(c.code) + "/hot";
        server.server().respond("GET", path + ".json", c.answer);
        auto load = loadInBackground(reddit, "https://reddit.com" + path);
        ASSERT_TRUE(ready(load));
        const auto first = load.get();
        if (c.code) {
            ASSERT_TRUE(first.error);
            EXPECT_EQ(first.error->code, c.code);
            EXPECT_NE(first.error->message.find(c.says), std::string::npos) << first.error->message;
        } else {
            EXPECT_FALSE(first.error);
        }
        EXPECT_TRUE(presenter().alerts.empty()) << "no sign-in is asked for";

        auto again = loadInBackground(reddit, "https://reddit.com" + path);
        ASSERT_TRUE(ready(again));
        const auto second = again.get();
        // A deferred load leaves the count at 1 because it is answered without a request; in the
        // other cases the second load asks again and makes it 2.
        EXPECT_EQ(server.requests(path + ".json").size(), c.defers ? 1u : 2u);
        if (c.defers) {
            ASSERT_TRUE(second.error);
            // The deferred load reports 429 even where the first one succeeded, as in the last
            // case.
            EXPECT_EQ(second.error->code, 429);
            EXPECT_NE(second.error->message.find("Reddit limits how often it is asked: refreshes resume in"),
                      std::string::npos)
                << second.error->message;
        }
    }
}

TEST_F(ServiceRedditTest, ARefusedLoadWhoseConnectorWentStillCompletesOnce) {
    auto reddit = signedInConnector();
    server.refuseNext(RedditServer::Refusal::unauthorized);
    // Shared with the completion, which holds the list and not the connector, so that it does not
    // keep the connector alive.
    auto outcomes = std::make_shared<std::vector<Read::Outcome>>();
    test::onMain([&] { reddit->load(kHot, [outcomes](Read::Outcome outcome) { outcomes->push_back(outcome); }); });
    // Drops the test's reference while the refusal is still to be handled. The completion must
    // still be called, although no connector is left to show the alert.
    reddit.reset();
    ASSERT_TRUE(test::runMainUntil([&] { return !outcomes->empty(); }));
    // Runs what is still queued before counting, so that a second call of the completion would be
    // seen.
    ASSERT_TRUE(test::drainMainQueue());
    ASSERT_EQ(outcomes->size(), 1u);
    ASSERT_TRUE(outcomes->front().error);
    EXPECT_EQ(outcomes->front().error->code, 401) << "the client's error: nobody is left to ask";
    EXPECT_TRUE(presenter().alerts.empty());
}

} // namespace
} // namespace tarvel
