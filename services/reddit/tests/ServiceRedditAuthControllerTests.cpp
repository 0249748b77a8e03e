/*
 * Runs the Reddit sign-in from the authorisation page to the stored account, with a loopback
 * server as Reddit and a page class that follows the redirect itself. A test starts a sign-in,
 * runs the main queue until the completion has reported, then checks three places: the requests
 * the server saw, the user rows in the store and the keychain item. The failing cases check that
 * no account and no item remain, or that nothing was asked at all.
 */
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/oauth/OAuthParameters.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/common/testsupport/SignInEnds.h"
#include "services/reddit/ServiceRedditAuthController.h"
#include "services/reddit/tests/RedditTestAccount.h"

namespace tarvel {
namespace {

using test::FollowingRedditPage;
using test::RedditServer;

class RedditSignIn : public ::testing::Test, protected test::RedditFixture {
protected:
    std::shared_ptr<FollowingRedditPage> signIn() {
        return ServiceConnectorOAuthControllerBase::create<FollowingRedditPage>(std::nullopt,
                                                                                test::recordingEnds(ends));
    }
    // The redirect is delivered through the main queue, so the test has to run that queue rather
    // than block. The comparison is "at least", so a test that needs exactly one end must check
    // the size afterwards.
    bool waitForEnd(std::size_t count = 1) {
        return test::runMainUntil([&] { return ends.size() >= count; });
    }
    std::size_t accountCount() { return Store::realm()->query<User>().objects().size(); }

    std::vector<test::SignInEnd> ends;
};

TEST_F(RedditSignIn, CreatesASharingOnlyAccountFromTheProfile) {
    auto page = signIn();
    ASSERT_TRUE(waitForEnd());
    ASSERT_TRUE(ends[0].success) << (ends[0].error ? ends[0].error->detail : "");
    const std::string id = std::string("Reddit/") + RedditServer::kAccountId;
    EXPECT_EQ(ends[0].userId, id);

    ASSERT_EQ(page->pages.size(), 1u);
    const auto& asked = page->pages[0];
    // The web origin setting points at the loopback server, so the address before the question
    // mark starts with the server's origin; the part after it is parsed as a form.
    EXPECT_EQ(asked.substr(0, asked.find('?')), server.origin() + "/api/v1/authorize");
    const auto query = platform::oauthParsedForm(asked.substr(asked.find('?') + 1));
    EXPECT_EQ(*platform::oauthParameter(query, "client_id"), test::kRedditClientId);
    EXPECT_EQ(*platform::oauthParameter(query, "redirect_uri"), "tarvel5://oauth/reddit");
    EXPECT_EQ(*platform::oauthParameter(query, "response_type"), "code");
    EXPECT_EQ(*platform::oauthParameter(query, "scope"), "identity read history");
    EXPECT_EQ(*platform::oauthParameter(query, "duration"), "permanent");
    EXPECT_GE(platform::oauthParameter(query, "state")->size(), 16u);

    const auto profile = server.requests("/api/v1/me");
    ASSERT_EQ(profile.size(), 1u);
    EXPECT_EQ(profile[0].header("User-Agent"), ServiceReddit::userAgent());
    EXPECT_EQ(profile[0].header("Authorization"), "Bearer A1");

    auto user = Store::realm()->object<User>(id);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->extId(), RedditServer::kAccountId);
    EXPECT_EQ(user->username(), RedditServer::kUserName);
    EXPECT_EQ(user->title(), "Reddit");
    EXPECT_TRUE(user->sharingOnly());
    const auto stored = test::storedItemJSON("Reddit", RedditServer::kAccountId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at("oauthToken"), RedditServer::kFirstToken);
    EXPECT_EQ(stored->at("oauthRefreshToken"), RedditServer::kRefreshToken);
    EXPECT_EQ(stored->at("consumerKey"), "");

    // Another sign-in gets a state of its own.
    auto again = signIn();
    // Waits for the page and not for an end: ends already holds the first sign-in's result, so
    // waitForEnd() would return at once.
    ASSERT_TRUE(test::runMainUntil([&] { return !again->pages.empty(); }));
    const auto second = platform::oauthParsedForm(again->pages[0].substr(again->pages[0].find('?') + 1));
    EXPECT_NE(*platform::oauthParameter(second, "state"), *platform::oauthParameter(query, "state"));
}

TEST_F(RedditSignIn, AProfileWithoutANameFailsTheSignIn) {
    server.setProfile({{"id", RedditServer::kAccountId}});
    auto page = signIn();
    ASSERT_TRUE(waitForEnd());
    EXPECT_FALSE(ends[0].success);
    ASSERT_TRUE(ends[0].error);
    // The exact detail shows that the sign-in failed on the profile's content and not on an
    // earlier step.
    EXPECT_EQ(ends[0].error->detail, "name: missing");
    EXPECT_EQ(accountCount(), 0u);
    EXPECT_FALSE(test::storedItemJSON("Reddit", RedditServer::kAccountId));
}

TEST_F(RedditSignIn, ClosingTheScreenDuringTheProfileRequestLeavesNothing) {
    // Holds the profile answer back until the test releases it. The future is shared because the
    // handler must be copyable, and the wait is bounded so that it cannot block the server for
    // good.
    std::promise<void> release;
    auto released = release.get_future().share();
    server.server().handle("GET", "/api/v1/me", [released](const test::FakeServer::Request&) {
        released.wait_for(std::chrono::seconds(10));
        return test::FakeServer::Response{.body = RedditServer::document("me.json"), .contentType = "application/json"};
    });
    auto page = signIn();
    // The page may go only after the request has arrived; dropped sooner, it would test a cancel
    // before the profile step.
    ASSERT_TRUE(test::runMainUntil([&] { return !server.requests("/api/v1/me").empty(); }));
    page.reset();
    release.set_value();
    ASSERT_TRUE(waitForEnd());
    EXPECT_FALSE(ends[0].success) << "the closed screen reports its cancel, once";
    // Lets the late profile answer run its course first; counted at once, a second end or a late
    // account could be missed.
    test::settleRuns();
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_EQ(ends.size(), 1u);
    EXPECT_EQ(accountCount(), 0u);
    EXPECT_FALSE(test::storedItemJSON("Reddit", RedditServer::kAccountId));
}

TEST_F(RedditSignIn, WithoutAClientIdTheSignInEndsAtOnceNamingTheSetting) {
    // The fixture's constructor has set the client id, so it is taken away before the sign-in
    // starts.
    platform::UserDefaults::standard()->removeObject(
        ServiceClientKeys::settingsKey(ServiceClientKeys::Key::redditClientId));
    auto page = signIn();
    ASSERT_TRUE(waitForEnd());
    EXPECT_FALSE(ends[0].success);
    ASSERT_TRUE(ends[0].error);
    EXPECT_NE(ends[0].error->message.find("service-keys.reddit.client-id"), std::string::npos);
    EXPECT_TRUE(page->pages.empty()) << "no page that could only refuse";
    EXPECT_TRUE(server.server().requests().empty());
}

} // namespace
} // namespace tarvel
