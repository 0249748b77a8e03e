/*
 * Runs the whole sign-in against a local test server and looks at what it leaves behind. Each test
 * opens a page that follows the authorization by itself, runs the main queue until an end is
 * recorded, and then checks that end, the requests the server saw, the account in the store and
 * the stored credentials. The failing cases check as well that neither an account nor credentials
 * remain.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/oauth/OAuthParameters.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/common/testsupport/SignInEnds.h"
#include "services/twitter/ServiceTwitterAuthController.h"
#include "services/twitter/tests/TwitterTestAccount.h"

namespace tarvel {
namespace {

using test::FollowingTwitterPage;
using test::TwitterServer;

class TwitterSignIn : public ::testing::Test, protected test::TwitterFixture {
protected:
    std::shared_ptr<FollowingTwitterPage> signIn() {
        return ServiceConnectorOAuthControllerBase::create<FollowingTwitterPage>(std::nullopt,
                                                                                 test::recordingEnds(ends));
    }
    // Returns false when the wait runs out, so tests assert on it before they read ends[0], which
    // would otherwise index an empty list.
    bool waitForEnd(std::size_t count = 1) {
        return test::runMainUntil([&] { return ends.size() >= count; });
    }
    std::size_t accountCount() { return Store::realm()->query<User>().objects().size(); }

    std::vector<test::SignInEnd> ends;
};

TEST_F(TwitterSignIn, CreatesASharingOnlyAccountFromTheCredentialsCheck) {
    auto page = signIn();
    ASSERT_TRUE(waitForEnd());
    // The detail is read only if there is an error, since the message is built exactly when the
    // sign-in did not succeed as expected.
    ASSERT_TRUE(ends[0].success) << (ends[0].error ? ends[0].error->detail : "");
    const std::string id = std::string("Twitter/") + TwitterServer::kUserId;
    EXPECT_EQ(ends[0].userId, id);

    ASSERT_EQ(page->pages.size(), 1u);
    // The page address carries the request token, which ties the screen the user sees to the token
    // request checked below.
    EXPECT_EQ(page->pages[0], server.origin() + "/oauth/authorize?oauth_token=" + TwitterServer::kRequestToken);
    const auto tokenRequests = server.requests("oauth/request_token");
    ASSERT_EQ(tokenRequests.size(), 1u);
    const auto protocol = test::oauth1ProtocolParameters(tokenRequests[0]);
    EXPECT_EQ(*platform::oauthParameter(protocol, "oauth_callback"), TwitterServer::kCallbackURL);
    ASSERT_EQ(server.requests("account/verify_credentials.json").size(), 1u);
    EXPECT_EQ(server.badSignatures(), 0);

    auto user = Store::realm()->object<User>(id);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->extId(), TwitterServer::kUserId);
    EXPECT_EQ(user->username(), TwitterServer::kScreenName);
    EXPECT_EQ(user->title(), "Twitter");
    EXPECT_TRUE(user->sharingOnly());
    const auto stored = test::storedItemJSON("Twitter", TwitterServer::kUserId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->at("oauthToken"), TwitterServer::kToken);
    EXPECT_EQ(stored->at("oauthTokenSecret"), TwitterServer::kTokenSecret);
    EXPECT_EQ(stored->at("consumerKey"), "");
    EXPECT_EQ(stored->at("consumerSecret"), "");
}

TEST_F(TwitterSignIn, AForgedCallbackOrAClosedScreenCreatesNothing) {
    FollowingTwitterPage::tamper = [](std::string callback) {
        // Swaps the token inside the callback and leaves the rest as it was, so the token alone
        // decides that it is turned down. If the callback did not contain it, replace() would
        // throw and the test would fail.
        const auto at = callback.find(TwitterServer::kRequestToken);
        return callback.replace(at, std::string(TwitterServer::kRequestToken).size(), "someone-elses-token");
    };
    auto page = signIn();
    // The order matters: once the page has been opened, the main queue is drained so that the
    // altered callback has been dealt with. Only then does an empty list of ends show that it was
    // ignored and not merely still on its way.
    ASSERT_TRUE(test::runMainUntil([&] { return !page->pages.empty(); }));
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_TRUE(ends.empty()) << "a callback for another token is not this sign-in's";
    EXPECT_TRUE(server.requests("oauth/access_token").empty());
    // Letting go of the page stands for closing the screen; this, and not the callback, ends the
    // sign-in.
    page.reset();
    ASSERT_TRUE(waitForEnd());
    EXPECT_FALSE(ends[0].success);
    EXPECT_EQ(accountCount(), 0u);
    EXPECT_FALSE(test::storedItemJSON("Twitter", TwitterServer::kUserId));
}

TEST_F(TwitterSignIn, AProfileWithoutAScreenNameFailsTheSignIn) {
    // The credentials check answers with an id alone. The strict decoding of the profile fails on
    // the missing key, and its wording reaches the end's error unchanged.
    server.setProfile({{"id_str", TwitterServer::kUserId}});
    auto page = signIn();
    ASSERT_TRUE(waitForEnd());
    EXPECT_FALSE(ends[0].success);
    ASSERT_TRUE(ends[0].error);
    EXPECT_EQ(ends[0].error->detail, "screen_name: missing");
    EXPECT_EQ(page->backs, 1);
    EXPECT_EQ(accountCount(), 0u);
    EXPECT_FALSE(test::storedItemJSON("Twitter", TwitterServer::kUserId));
}

TEST_F(TwitterSignIn, WithoutKeysOrCallbackPageTheSignInEndsAtOnceNamingTheSetting) {
    const std::string settings[] = {
        std::string(ServiceClientKeys::settingsKey(ServiceClientKeys::Key::twitterConsumerKey)),
        std::string(ServiceClientKeys::settingsKey(ServiceClientKeys::Key::twitterConsumerSecret)),
        std::string(ServiceTwitterAuthController::kCallbackURLKey),
    };
    auto& defaults = *platform::UserDefaults::standard();
    // One setting is removed at a time and put back at the end of the round, so the error can only
    // be about the one named in the trace.
    for (const auto& setting : settings) {
        SCOPED_TRACE(setting);
        const auto kept = defaults.string(setting);
        defaults.removeObject(setting);
        // Without this the end of the round before would satisfy waitForEnd() at once, and its
        // error would be checked in place of the new one.
        ends.clear();
        auto page = signIn();
        ASSERT_TRUE(waitForEnd());
        EXPECT_FALSE(ends[0].success);
        ASSERT_TRUE(ends[0].error);
        EXPECT_NE(ends[0].error->message.find(setting), std::string::npos) << ends[0].error->message;
        EXPECT_TRUE(page->pages.empty()) << "no page that could only refuse";
        defaults.set(*kept, setting);
    }
    defaults.set(std::string("http://127.0.0.1/oauth/twitter.php"), ServiceTwitterAuthController::kCallbackURLKey);
    EXPECT_FALSE(ServiceTwitterAuthController::callbackURL()) << "the callback page is https only";
    // Covers all the rounds above: a missing setting is noticed before anything is sent.
    EXPECT_TRUE(server.server().requests().empty());
}

} // namespace
} // namespace tarvel
