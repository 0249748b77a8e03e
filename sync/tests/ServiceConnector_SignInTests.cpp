#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Service.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/FakeSignInPresenter.h"
#include "sync/testsupport/SyncTestAccounts.h"
#include "sync/testsupport/TestConnector.h"

namespace tarvel {
namespace {

using test::drainMain;
using test::FakeSignInPresenter;
using test::onMain;
using Phase = ServiceConnectorSyncPhase;
using Outcome = std::optional<Error>; // a sync's error, none for a success

// A sign-in screen whose end the test decides.
class TestScreen final : public ServiceConnectorAuthenticating {
public:
    using ServiceConnectorAuthenticating::ServiceConnectorAuthenticating;
    bool saveCredentials() override { return true; }
    std::vector<std::string> navigationBarItemIdentifiers(bool) const override { return {}; }
};

// An account type with a sign-in screen: its service refuses the credentials until `accepts` is set.
class SignInConnector final : public test::TestConnector {
public:
    using TestConnector::TestConnector;
    bool credentialsStored = true; // what loadCredentials() finds
    bool accepts = false;

    bool loadCredentials() override { return credentialsStored; }
    std::shared_ptr<ServiceConnectorAuthenticating>
    makeAuthController(std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) override {
        return makeAuthControllerOfKind<ServiceConnectorAuthenticating>(*this, std::move(userid),
                                                                        std::move(completion));
    }
};

class SignInPrompt : public ::testing::Test {
protected:
    void SetUp() override {
        registerScreen("Tarvel.ServicePromptAuthController");
        ServiceConnector::registerClass(
            "Tarvel.ServicePrompt", [](const User& user) { return ServiceConnector::create<SignInConnector>(user); });
        test::addAccount("Prompt", "1");
        test::writeAndWait(
            [](platform::Database& database) { database.object<Service>("Prompt")->setTitle("Prompt"); });
        connector =
            std::dynamic_pointer_cast<SignInConnector>(userConnector(*Store::realm()->object<User>("Prompt/1")));
        connector->onSyncContent = [](test::TestConnector& base) {
            auto& self = static_cast<SignInConnector&>(base);
            self.syncDidFinish(self.accepts, self.accepts ? std::nullopt : std::optional(unableToSignInError()));
        };
    }
    void TearDown() override { test::settleRuns(); }

    void registerScreen(const std::string& name) {
        ServiceConnector::registerAuthController(
            name, [this](std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) {
                ++screensMade;
                return std::make_shared<TestScreen>(std::move(userid), std::move(completion));
            });
    }
    // Starts a full sync whose outcome lands in `outcomes`.
    void startSync() {
        onMain([&] {
            connector->sync(
                [this](Result<> result) { outcomes.push_back(result ? std::nullopt : Outcome(result.error())); });
        });
    }
    bool waitForAlerts(std::size_t count) {
        return test::runMainUntil([&] { return presenter->alerts.size() >= count; });
    }
    bool waitForOutcomes(std::size_t count) {
        return test::runMainUntil(
            [&] { return outcomes.size() >= count && connector->syncer()->phase() == Phase::none; });
    }

    test::TempStore store;
    test::PresenterInstallation installation;
    std::shared_ptr<FakeSignInPresenter> presenter = installation.presenter;
    std::shared_ptr<SignInConnector> connector;
    std::vector<Outcome> outcomes;
    int screensMade = 0;
};

TEST_F(SignInPrompt, LaterEndsTheRunWithUserCancelled) {
    startSync();
    ASSERT_TRUE(waitForAlerts(1));
    const ServiceConnectorAlert expected{.message = "Prompt: Request Failed",
                                         .info = "Please re-authorize this account.",
                                         .ok = "Sign In",
                                         .cancel = "Later"};
    EXPECT_EQ(presenter->alerts[0].alert, expected);
    EXPECT_EQ(connector->syncer()->phase(), Phase::auth);
    EXPECT_FALSE(connector->isAuthenticated());

    presenter->answer(0, false);
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(outcomes[0], Outcome(userCancelledError()));
    EXPECT_EQ(screensMade, 0);
}

TEST_F(SignInPrompt, ASuccessfulSignInResumesTheWaitingRun) {
    startSync();
    ASSERT_TRUE(waitForAlerts(1));
    presenter->answer(0, true);
    auto screen = presenter->screen<TestScreen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(connector->isAuthenticating());

    connector->accepts = true;
    screen->completeAuthentication(true, std::nullopt);
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(outcomes[0], Outcome(std::nullopt));
    EXPECT_TRUE(connector->isAuthenticated());
    EXPECT_FALSE(connector->isAuthenticating());
    EXPECT_TRUE(presenter->screens.empty()) << "the screen closes on success";
}

TEST_F(SignInPrompt, TwoFailingRunsShareOneScreen) {
    startSync();
    ASSERT_TRUE(waitForAlerts(1));
    presenter->answer(0, true);
    ASSERT_EQ(presenter->presented, 1);
    // The first run is given up while its screen stays open; the next one is refused as well.
    onMain([&] { connector->syncer()->cancel(); });
    ASSERT_TRUE(waitForOutcomes(1));
    startSync();
    ASSERT_TRUE(waitForAlerts(2));
    presenter->answer(1, true);
    drainMain();
    EXPECT_EQ(presenter->presented, 1) << "a second screen opened";
    EXPECT_EQ(screensMade, 1);

    connector->accepts = true;
    presenter->screen<TestScreen>()->completeAuthentication(true, std::nullopt);
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(outcomes[1], Outcome(std::nullopt)) << "the waiting run goes on";
    EXPECT_EQ(connector->count("end full"), 2) << "the cancelled run was not started again";
}

// The prompt belongs to the run that asked: answered after that run ended, either button leaves the next run alone
// (it would have ended that run as a success with nothing fetched, or failed it with "User cancelled.").
TEST_F(SignInPrompt, APromptAnsweredAfterItsRunEndedLeavesTheNextRunAlone) {
    for (const bool signIn : {true, false}) {
        SCOPED_TRACE(signIn ? "Sign In" : "Later");
        const auto asked = presenter->alerts.size();
        const auto ended = outcomes.size();
        const int fetches = connector->count("fetch");
        connector->onSyncContent = [](test::TestConnector& base) {
            auto& self = static_cast<SignInConnector&>(base);
            self.syncDidFinish(false, unableToSignInError());
        };
        startSync();
        ASSERT_TRUE(waitForAlerts(asked + 1));
        onMain([&] { connector->syncer()->cancel(); });
        ASSERT_TRUE(waitForOutcomes(ended + 1));

        connector->onSyncContent = [](test::TestConnector&) {}; // the next run waits in its fetch
        startSync();
        ASSERT_TRUE(test::runMainUntil([&] { return connector->count("fetch") == fetches + 2; }));
        ASSERT_TRUE(connector->isAuthenticated());
        presenter->answer(asked, signIn);
        test::settleRuns();
        EXPECT_EQ(outcomes.size(), ended + 1) << "the next run ended";
        EXPECT_EQ(connector->syncer()->phase(), Phase::sync);

        connector->syncDidFinish(false, std::nullopt);
        ASSERT_TRUE(waitForOutcomes(ended + 2));
    }
}

TEST_F(SignInPrompt, AFailedSignInFailsTheRunAndOnlyACancelClosesTheScreen) {
    struct Case {
        const char* name;
        Error error;
        bool closes;
    };
    const Case cases[] = {{"refused password", wrongCredentialsError(), false},
                          {"cancelled", userCancelledError(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcomes.clear();
        presenter->alerts.clear();
        startSync();
        ASSERT_TRUE(waitForAlerts(1));
        presenter->answer(0, true);
        auto screen = presenter->screen<TestScreen>();
        ASSERT_NE(screen, nullptr);
        screen->completeAuthentication(false, c.error);
        ASSERT_TRUE(waitForOutcomes(1));
        EXPECT_EQ(outcomes[0], Outcome(c.error));
        EXPECT_EQ(presenter->screens.empty(), c.closes);
        EXPECT_FALSE(connector->isAuthenticating());
        presenter->screens.clear();
    }
}

TEST_F(SignInPrompt, ASignInThatCannotBeShownFailsTheRunInsteadOfWaiting) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Error error;
    };
    const Case cases[] = {
        {"no main window", [&] { presenter->hasMainWindow = false; }, userCancelledError()},
        {"no sign-in screen",
         [] {
             ServiceConnector::registerAuthController("Tarvel.ServicePromptAuthController", [](auto, auto) {
                 return std::shared_ptr<ServiceConnectorAuthenticating>();
             });
         },
         silentFailure()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcomes.clear();
        presenter->alerts.clear();
        c.arrange();
        startSync();
        ASSERT_TRUE(waitForAlerts(1));
        presenter->answer(0, true);
        ASSERT_TRUE(waitForOutcomes(1));
        EXPECT_EQ(outcomes[0], Outcome(c.error));
        EXPECT_FALSE(connector->isAuthenticating());
    }
    // Without any interface the prompt answers as "Later".
    ServiceConnectorSignInPresenter::install(nullptr);
    outcomes.clear();
    startSync();
    ASSERT_TRUE(waitForOutcomes(1));
    EXPECT_EQ(outcomes[0], Outcome(userCancelledError()));
}

TEST_F(SignInPrompt, AnEditOnlyRunWithoutCredentialsEndsQuietly) {
    connector->credentialsStored = false;
    onMain([&] { connector->syncer()->start(false); });
    ASSERT_TRUE(test::runMainUntil([&] { return connector->count("end edits") == 1; }));
    drainMain();
    EXPECT_TRUE(presenter->alerts.empty());
    EXPECT_EQ(screensMade, 0);
}

TEST_F(SignInPrompt, ClassRequestsShareOneScreenAndWaitForAnotherToClose) {
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    registerScreen("Tarvel.ServiceSocialAuthController");
    // Another account's sign-in screen is showing: nothing opens until it has gone.
    auto other = std::make_shared<TestScreen>(std::nullopt, nullptr);
    presenter->screens.push_back(other);
    std::vector<std::string> calls;
    for (const auto* caller : {"first", "second", "third"})
        ServiceConnector::authorize("ServiceSocial", [&calls, caller](Result<std::string> id) {
            calls.push_back(std::string(caller) + (id ? " " + *id : " failed"));
        });
    drainMain();
    EXPECT_EQ(screensMade, 0);
    EXPECT_EQ(clock.scheduled(), 3u) << "each caller looks again a second later";
    presenter->screens.clear();
    clock.advance(std::chrono::milliseconds(999));
    drainMain();
    EXPECT_EQ(presenter->presented, 0);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::runMainUntil([&] { return presenter->presented == 1; }));
    // The later callers joined the one screen, and nobody looks again.
    drainMain();
    EXPECT_EQ(clock.scheduled(), 0u);
    clock.advance(std::chrono::seconds(2));
    drainMain();
    EXPECT_EQ(presenter->presented, 1);
    EXPECT_EQ(screensMade, 1);

    onMain([&] { presenter->screen<TestScreen>()->completeAuthentication(true, std::nullopt); });
    EXPECT_EQ(calls, (std::vector<std::string>{"first ", "second ", "third "}));
    EXPECT_TRUE(presenter->screens.empty()) << "the class-level screen always closes";

    // A type without a sign-in screen answers at once instead of leaving its callers waiting.
    calls.clear();
    ServiceConnector::authorize("ServiceNoScreen",
                                [&calls](Result<std::string> id) { calls.push_back(id ? "signed in" : "failed"); });
    ASSERT_TRUE(test::runMainUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, std::vector<std::string>{"failed"});
}

} // namespace
} // namespace tarvel
