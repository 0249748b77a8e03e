/*
 * Checks the Twitter connector against a local test server: which endpoint a load goes to, how
 * refusals and rate limits end, how users are found and where avatars come from. A test starts a
 * load, runs the main queue until the answer has arrived, and then compares that answer with the
 * requests the server recorded. Several cases rest on the number of requests, since a route that
 * should send nothing shows only there. The avatar cache is shared by the whole process, so the
 * tests that depend on it prepare its entries under ServiceTwitter::lock().
 */
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "feeds/CoreParser.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/twitter/ServiceTwitter_Records.h"
#include "services/twitter/tests/TwitterTestAccount.h"

namespace tarvel {
namespace {

using test::TwitterServer;
using Parameters = ServiceTwitter::Parameters;

// A load on a worker thread, as the feed reader makes it, with main running meanwhile for the client's answers.
Read::Outcome loadOffMain(ServiceTwitter& twitter, const std::string& url, Parameters parameters) {
    // The waiting form blocks its thread until the answer is there, so it gets a thread of its own
    // while this one keeps main running; waiting on main would hold up the answer it waits for. If
    // nothing arrives in time the check fails and an empty outcome is returned.
    std::optional<Read::Outcome> outcome;
    std::thread worker([&] { outcome = twitter.loadSynchronously(url, std::move(parameters)); });
    const bool done = test::runMainUntil([&] { return outcome.has_value(); }, std::chrono::seconds(20));
    worker.join();
    EXPECT_TRUE(done);
    return outcome.value_or(Read::Outcome{});
}

// Builds a since value, the last id seen and the time of that load: since("123", 86400) asked at
// 1700086400 gives "123/1700000000". The fraction of a second is cut off.
std::string since(std::string_view id, double age) {
    return std::string(id) + "/" + std::to_string(static_cast<long long>(platform::secondsSince1970() - age));
}

// The order of the members matters: the connector is made from the fixture, so the fixture has to
// be declared first, and it is destroyed last, after the connector has let go of the server.
class TwitterConnector : public ::testing::Test {
protected:
    test::TwitterFixture fixture;
    std::shared_ptr<ServiceTwitter> twitter = fixture.signedInConnector();
};

// The table fixes the rules of the choice. A recent time leads to the search and one six days old
// to the user's timeline, as does a time that is missing or cannot be read. The id travels as
// since_id whichever route is taken, unless it is empty or the value does not have exactly one
// slash. The home timeline and protected users do not go through the search even when the time is
// recent.
TEST_F(TwitterConnector, ChoosesTheRouteFromTheSinceValue) {
    constexpr double kDay = 86400;
    fixture.server.addUser("guarded", "Guarded", true);
    struct Case {
        const char* name;
        std::string url;
        std::optional<std::string> since;
        std::string path;
        std::optional<std::string> sinceId;
    };
    const Case cases[] = {
        {"no since value", "https://twitter.com/first_user", std::nullopt, "statuses/user_timeline.json", std::nullopt},
        {"a day old", "https://twitter.com/first_user", since("123", kDay), "search/tweets.json", "123"},
        {"six days old", "https://twitter.com/first_user", since("123", 6 * kDay), "statuses/user_timeline.json",
         "123"},
        {"an empty id, now", "https://twitter.com/first_user", since("", 0), "search/tweets.json", std::nullopt},
        {"no slash", "https://twitter.com/first_user", "123", "statuses/user_timeline.json", std::nullopt},
        {"two slashes", "https://twitter.com/first_user", "1/2/3", "statuses/user_timeline.json", std::nullopt},
        {"a time that is no number", "https://twitter.com/first_user", "123/abc", "statuses/user_timeline.json", "123"},
        {"the home timeline", "https://www.twitter.com/home", since("9", kDay), "statuses/home_timeline.json", "9"},
        {"Home is a screen name", "https://twitter.com/Home", std::nullopt, "statuses/user_timeline.json",
         std::nullopt},
        {"a protected user", "https://twitter.com/guarded", since("5", kDay), "statuses/user_timeline.json", "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server keeps the requests of all rounds, so the count taken here proves that the
        // last one recorded belongs to this round and was not left by the one before.
        const auto before = fixture.server.server().requests().size();
        Parameters parameters;
        if (c.since)
            parameters["since"] = *c.since;
        const auto outcome = loadOffMain(*twitter, c.url, parameters);
        EXPECT_TRUE(outcome.data) << (outcome.error ? outcome.error->detail : "no error");
        const auto requests = fixture.server.server().requests();
        ASSERT_GT(requests.size(), before);
        // The last request is the load itself; a lookup of the user, where one is made, comes
        // before it.
        const auto& sent = requests.back();
        EXPECT_EQ(sent.path, "/1.1/" + c.path);
        EXPECT_EQ(sent.parameter("since_id"), c.sinceId);
        EXPECT_FALSE(sent.parameter("since")) << "the since value itself stays here";
        EXPECT_EQ(sent.parameter("tweet_mode"), "extended");
        EXPECT_EQ(sent.parameter("count"), "100");
        // The query names first_user outright, so a case added for the search has to use that user
        // too.
        if (c.path == "search/tweets.json") {
            EXPECT_EQ(sent.parameter("q"), "from:first_user include:nativeretweets include:retweets include:replies");
            EXPECT_EQ(sent.parameter("result_type"), "recent");
            EXPECT_EQ(sent.parameter("include_entities"), "true");
        } else {
            EXPECT_FALSE(sent.parameter("q"));
            EXPECT_FALSE(sent.parameter("result_type"));
            EXPECT_FALSE(sent.parameter("include_entities"));
        }
        if (c.path == "statuses/user_timeline.json") {
            EXPECT_EQ(sent.parameter("include_rts"), "true");
        }
    }
    // The protected check looked the user up first, without its entities.
    const auto lookups = fixture.server.requests("users/show.json");
    // The last lookup is the guarded user's because that case ends the table; a case added behind
    // it that looks up someone else would change what back() finds.
    ASSERT_FALSE(lookups.empty());
    EXPECT_EQ(lookups.back().parameter("screen_name"), "guarded");
    EXPECT_EQ(lookups.back().parameter("include_entities"), "false");
    EXPECT_EQ(fixture.server.badSignatures(), 0);
}

// The user is protected and the since value a minute old. Off main the lookup would turn this load
// to the timeline; on main no lookup is made, and the request goes to the search.
TEST_F(TwitterConnector, OnMainTheSearchGoesWithoutTheCheckAndTheWaitingFormRefuses) {
    fixture.server.addUser("guarded", "Guarded", true);
    std::optional<Read::Outcome> outcome;
    test::onMain([&] {
        twitter->load("https://twitter.com/guarded", {{"since", since("5", 60)}},
                      [&](Read::Outcome answer) { outcome = std::move(answer); });
    });
    ASSERT_TRUE(test::runMainUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(fixture.server.requests("users/show.json").empty());
    EXPECT_EQ(fixture.server.server().requests().back().path, "/1.1/search/tweets.json");

    Read::Outcome refused;
    // On main the waiting form ends with an error at once and does not block the thread.
    test::onMain([&] { refused = twitter->loadSynchronously("https://twitter.com/guarded", {}); });
    EXPECT_TRUE(refused.error);
    EXPECT_FALSE(refused.data);
}

// The answer comes before load() returns, so the main queue is not run here. It carries neither
// data nor response nor error, which tells an address that is not the connector's from a load that
// failed.
TEST_F(TwitterConnector, AnAddressOnAnotherHostSendsNothing) {
    std::optional<Read::Outcome> outcome;
    twitter->load("https://example.com/first_user", {{"since", "1/2"}},
                  [&](Read::Outcome answer) { outcome = std::move(answer); });
    ASSERT_TRUE(outcome) << "answered at once";
    EXPECT_FALSE(outcome->data);
    EXPECT_FALSE(outcome->response);
    EXPECT_FALSE(outcome->error);
    EXPECT_TRUE(fixture.server.server().requests().empty());
}

TEST(TwitterTimelineURL, IsOneNameOnTheSite) {
    // What counts is a single name as the path, with or without a closing slash, on the bare host
    // or "www". A second path part, a query, a dot in the name or another subdomain makes it
    // something else.
    const std::pair<const char*, bool> cases[] = {
        {"https://twitter.com/home", true},
        {"https://twitter.com/name", true},
        {"https://twitter.com/name/", true},
        {"https://www.twitter.com/name", true},
        {"https://twitter.com", false},
        {"https://twitter.com/", false},
        {"https://twitter.com/name/status/123", false},
        {"https://twitter.com/name?lang=en", false},
        {"https://twitter.com/na.me", false},
        {"https://twitter.com/name/likes", false},
        {"https://example.com/name", false},
        {"https://mobile.twitter.com/name", false},
    };
    for (const auto& [url, timeline] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(ServiceTwitter::isTimelineURL(url), timeline);
    }
}

TEST_F(TwitterConnector, RefusedLoadsAskForASignInAndAreRepeated) {
    // One refusal for each of the two loads below, so both are turned away once and succeed when
    // they are repeated.
    fixture.server.refuse(2);
    std::optional<Read::Outcome> first;
    std::optional<Read::Outcome> second;
    // Written out because this variable hides the helper of the same name. Six days is old enough
    // for the timeline route, so the request counted below is the load itself and not a search.
    const auto since = "77/" + std::to_string(static_cast<long long>(platform::secondsSince1970() - 6 * 86400));
    twitter->load("https://twitter.com/first_user", {{"since", since}},
                  [&](Read::Outcome answer) { first = std::move(answer); });
    twitter->load(twitter->base_v1_1() + "users/show.json", {{"screen_name", "second_user"}},
                  [&](Read::Outcome answer) { second = std::move(answer); });
    auto& presenter = *fixture.installation.presenter;
    // Both alerts have to be up before either is answered; otherwise the second load might be
    // refused only after the first sign-in, and the single screen would prove nothing.
    ASSERT_TRUE(test::runMainUntil([&] { return presenter.alerts.size() == 2; }));
    EXPECT_EQ(presenter.alerts[0].alert, (ServiceConnectorAlert{.message = "Twitter: Request Failed",
                                                                .info = "Please re-authorize this account.",
                                                                .ok = "Sign In",
                                                                .cancel = "Later"}));
    presenter.answer(0, true);
    presenter.answer(1, true);
    ASSERT_TRUE(test::runMainUntil([&] { return first && second; }, std::chrono::seconds(20)));
    EXPECT_EQ(presenter.presented, 1) << "one screen for both";
    ASSERT_TRUE(first->data);
    ASSERT_TRUE(second->data);
    // Looks for the exact bytes of the body, with no space after the colon, so it depends on how
    // the test server writes its JSON.
    EXPECT_NE(second->data->find("\"screen_name\":\"second_user\""), std::string::npos);
    const auto timelines = fixture.server.requests("statuses/user_timeline.json");
    // Two requests each, the refused one and its repetition. The equal targets show that the
    // parameters, since_id among them, outlived the sign-in.
    ASSERT_EQ(timelines.size(), 2u);
    EXPECT_EQ(timelines[1].target, timelines[0].target) << "the same request again";
    EXPECT_EQ(timelines[1].parameter("since_id"), "77");
    const auto lookups = fixture.server.requests("users/show.json");
    ASSERT_EQ(lookups.size(), 2u);
    EXPECT_EQ(lookups[1].parameter("screen_name"), "second_user");
    EXPECT_TRUE(twitter->isAuthenticated());
}

TEST_F(TwitterConnector, LaterEndsTheLoadUnableToSignIn) {
    fixture.server.refuse(1);
    std::optional<Read::Outcome> outcome;
    twitter->load("https://twitter.com/first_user", {}, [&](Read::Outcome answer) { outcome = std::move(answer); });
    auto& presenter = *fixture.installation.presenter;
    ASSERT_TRUE(test::runMainUntil([&] { return presenter.alerts.size() == 1; }));
    // Answers the alert with its cancel button. The load then ends with an error of its own, and
    // no sign-in screen is opened.
    presenter.answer(0, false);
    ASSERT_TRUE(test::runMainUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code, 400);
    EXPECT_EQ(outcome->error->message, "Unable to sign in.");
    EXPECT_EQ(presenter.presented, 0);
}

// A 429 says when the window resets, as a time: the load ends with the feed's error saying when refreshes resume,
// and the next load answers the same at once without asking Twitter; a refusal says what it is.
TEST_F(TwitterConnector, TheLimitDefersTheNextLoadsAndAFailureSaysWhatFailed) {
    // Asks for an API address directly, so no choice of route comes in between and each call
    // stands for one request at most. After a wait that ran out the empty outcome has no error,
    // and the assertions behind it fail.
    const auto load = [&](const std::string& name) {
        std::optional<Read::Outcome> outcome;
        twitter->load(twitter->base_v1_1() + "users/show.json", {{"screen_name", name}},
                      [&](Read::Outcome answer) { outcome = std::move(answer); });
        EXPECT_TRUE(test::runMainUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(Read::Outcome{});
    };
    fixture.server.server().respond("GET", "/1.1/users/show.json", {.status = 403, .body = "{}"});
    const auto refused = load("first_user");
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, 403);
    EXPECT_NE(refused.error->message.find("Twitter refuses this feed"), std::string::npos) << refused.error->message;

    // 290 seconds are 4.83 minutes, announced as 5. The distance from a full minute leaves room
    // for the seconds the test itself takes before the message is made.
    const auto reset = std::to_string(static_cast<long long>(platform::secondsSince1970()) + 290);
    fixture.server.server().respond(
        "GET", "/1.1/users/show.json",
        {.status = 429, .body = "{}", .headers = {{"x-rate-limit-remaining", "0"}, {"x-rate-limit-reset", reset}}});
    const auto limited = load("first_user");
    ASSERT_TRUE(limited.error);
    EXPECT_EQ(limited.error->code, 429);
    EXPECT_NE(limited.error->message.find("Twitter limits how often it is asked: refreshes resume in 5 minutes."),
              std::string::npos)
        << limited.error->message;
    // Counted after the limited answer and before the next load. That load asks for another user,
    // so the unchanged count shows that the wait applies to the endpoint's next loads and not just
    // to the same request.
    const auto asked = fixture.server.requests("users/show.json").size();
    const auto deferred = load("second_user");
    ASSERT_TRUE(deferred.error);
    EXPECT_EQ(deferred.error->code, 429);
    EXPECT_EQ(fixture.server.requests("users/show.json").size(), asked) << "not asked again before the reset";
    // Neither the refusal nor the limit is taken for a lost sign-in, so the user is not asked to
    // authorize again.
    EXPECT_TRUE(fixture.installation.presenter->alerts.empty());
}

TEST_F(TwitterConnector, DiscoveryFindsTheUserAsTheServiceSpellsIt) {
    // Hands back the query along with the links, because the callback repeats the text it answers
    // for. An absent list is turned into an empty one here, so this helper cannot tell the two
    // apart.
    const auto discover = [&](std::string text) {
        std::optional<std::pair<std::string, std::vector<Reader::FeedLink>>> answer;
        twitter->feedLinks(text, [&](std::string query, std::optional<std::vector<Reader::FeedLink>> links,
                                     std::optional<Error> error) {
            EXPECT_FALSE(error);
            answer.emplace(std::move(query), links.value_or(std::vector<Reader::FeedLink>{}));
        });
        EXPECT_TRUE(test::runMainUntil([&] { return answer.has_value(); }));
        return answer.value_or(std::pair<std::string, std::vector<Reader::FeedLink>>{});
    };
    // A leading "@" and the letter case of the input make no difference: title and address are
    // built from the name the service returns, which gives one user the same address however it
    // was typed.
    for (const auto* text : {"@First_User", "first_USER"}) {
        SCOPED_TRACE(text);
        const auto [query, links] = discover(text);
        ASSERT_EQ(links.size(), 1u);
        EXPECT_EQ(links[0], (Reader::FeedLink{.title = "First user",
                                              .href = "https://twitter.com/first_user",
                                              .type = "json",
                                              .initialTitle = "First user"}));
    }
    // at() throws on an empty list, so a missing link fails the test here and is not read past the
    // end.
    EXPECT_EQ(discover("/home").second.at(0).href, "https://twitter.com/home");
    const auto requestsBefore = fixture.server.server().requests().size();
    for (const auto* text : {"  ", "@", "@  "}) {
        SCOPED_TRACE(text);
        std::optional<std::size_t> found;
        // 99 stands for an absent list, so that it cannot pass for the empty one expected. The
        // main queue is not run, which is why a value found right after the call shows that the
        // answer came at once.
        twitter->feedLinks(text, [&](std::string, std::optional<std::vector<Reader::FeedLink>> links,
                                     std::optional<Error>) { found = links ? links->size() : 99; });
        ASSERT_TRUE(found) << "answered at once";
        EXPECT_EQ(*found, 0u);
    }
    EXPECT_EQ(fixture.server.server().requests().size(), requestsBefore);
    // An unknown name is no error: the callback gets the query back with an empty list.
    const auto unknown = discover("nobody_here");
    EXPECT_EQ(unknown.first, "nobody_here");
    EXPECT_TRUE(unknown.second.empty());
}

TEST_F(TwitterConnector, AvatarsComeFromTheCacheElseFromALookup) {
    const auto avatar = [&](ServiceTwitter& connector, std::string name) {
        // Two layers: the outer one says whether the callback has run, the inner one whether it
        // brought a picture. The mutex is there because the callback may run on another thread
        // than the one that polls.
        std::optional<std::optional<std::string>> data;
        std::mutex lock;
        connector.user(std::move(name), [&](std::optional<std::string> bytes) {
            std::lock_guard guard(lock);
            data = std::move(bytes);
        });
        EXPECT_TRUE(test::runMainUntil([&] {
            std::lock_guard guard(lock);
            return data.has_value();
        }));
        std::lock_guard guard(lock);
        return data.value_or(std::nullopt);
    };
    synchronized(ServiceTwitter::lock(), [&] {
        // The entry points to another user's picture, so the bytes expected below can only have
        // come through the cached address and not from a lookup of "cached_one".
        ServiceTwitter::avatarCache()["cached_one"] = fixture.server.server().url("/avatars/second_user_normal.png");
        ServiceTwitter::avatarCache()["local_file"] = "file:///etc/passwd";
    });
    EXPECT_EQ(avatar(*twitter, "cached_one"), TwitterServer::avatarBytes("second_user"));
    EXPECT_TRUE(fixture.server.requests("users/show.json").empty()) << "a cached address needs no lookup";

    EXPECT_EQ(avatar(*twitter, "third_user"), TwitterServer::avatarBytes("third_user"));
    EXPECT_EQ(fixture.server.requests("users/show.json").size(), 1u);
    EXPECT_FALSE(synchronized(ServiceTwitter::lock(), [] {
        return ServiceTwitter::avatarCache().contains("third_user");
    })) << "the lookup never writes the cache";

    // A cached address that names a local file brings no bytes, and neither does a user the
    // service does not know.
    EXPECT_FALSE(avatar(*twitter, "local_file"));
    EXPECT_FALSE(avatar(*twitter, "nobody_here"));
    // The two are those of "cached_one" and "third_user"; the names that ended without a picture
    // asked the server for none.
    EXPECT_EQ(fixture.server.avatarRequests(), 2);

    // The lookup waits behind a held queue while the last owner lets the connector go.
    platform::Semaphore release;
    // Blocks the queue the lookup runs on. The connector must be let go before the signal: in the
    // other order the lookup could run while it still exists and find a picture.
    CoreParser::twitterQueue().add([&] { release.wait(); });
    std::optional<std::optional<std::string>> data;
    std::mutex lock;
    twitter->user("first_user", [&](std::optional<std::string> bytes) {
        std::lock_guard guard(lock);
        data = std::move(bytes);
    });
    twitter.reset();
    release.signal();
    ASSERT_TRUE(test::runMainUntil([&] {
        std::lock_guard guard(lock);
        return data.has_value();
    }));
    EXPECT_FALSE(*data) << "no connector left, nothing cached";
}

} // namespace
} // namespace tarvel

namespace tarvel {
namespace {

// The image loaders' hook: a profile's picture through the first Twitter account, nothing without one.
TEST(TwitterAvatarHook, AnswersThroughTheFirstTwitterAccount) {
    test::TwitterFixture fixture;
    // What the rendering tests of this program taught the process-wide cache (the real service's addresses) is not
    // this account's to answer with.
    synchronized(ServiceTwitter::lock(), [] { ServiceTwitter::avatarCache().erase("second_user"); });
    const auto ask = [](const std::string& name) {
        // The callback shares ownership of both, so an answer that arrives after the wait has run
        // out still writes to living memory and not to a stack frame that is gone.
        auto data = std::make_shared<std::optional<std::optional<std::string>>>();
        auto lock = std::make_shared<std::mutex>();
        ServiceTwitter::firstAccountAvatar(name, [data, lock](std::optional<std::string> bytes) {
            std::lock_guard guard(*lock);
            *data = std::move(bytes);
        });
        EXPECT_TRUE(test::runMainUntil([&] {
            std::lock_guard guard(*lock);
            return data->has_value();
        }));
        std::lock_guard guard(*lock);
        return data->value_or(std::nullopt);
    };
    EXPECT_FALSE(ask("second_user")) << "no account yet";
    EXPECT_TRUE(fixture.server.server().requests().empty());
    // The connector returned is not kept. What matters is the account it belongs to, since the
    // hook looks that up by itself and takes only a name.
    fixture.signedInConnector();
    EXPECT_EQ(ask("second_user"), TwitterServer::avatarBytes("second_user"));
}

} // namespace
} // namespace tarvel
