/*
 * Drives the password sign-in form without a window or a server. PassForm counts the calls that
 * would log in, navigate or enable the form, and the tests call loginDidFinish themselves in place
 * of a login's answer. The fixture supplies a temporary store with the service "Pass", a keychain
 * in memory and a presenter that records alerts and lets a test answer them. Results show in four
 * places: the calls of the handler, the alerts, the stored password and the user's row. Alerts are
 * read after drainMain, which lets work queued for the main thread run first.
 */
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http/URLError.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/testsupport/MainThread.h"
#include "store/Service.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnectorBaseAuth.h"
#include "sync/ServiceConnectorBaseAuthController.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/FakeSignInPresenter.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel {
namespace {

using Texts = std::vector<std::pair<std::string, std::string>>;

// One call of the form's handler. The default comparison lets a test compare the whole list, so a
// call too many or in the wrong order fails as well.
struct BaseAuthHandlerCall {
    bool success;
    std::optional<std::string> userId;
    std::optional<Error> error;
    bool operator==(const BaseAuthHandlerCall&) const = default;
};

// The form of the password service "Pass": its login answers as the test says.
class PassForm final : public ServiceConnectorBaseAuthController {
public:
    using ServiceConnectorBaseAuthController::ServiceConnectorBaseAuthController;
    // Read from the store on each call, so the row has to be written before a form asks for it;
    // SetUp does that.
    std::shared_ptr<Service> service() const override { return serviceRow("Pass"); }

    int logins = 0;
    int backs = 0;
    int enables = 0;
    // Open to change, so that a test can show the form as pinned or not.
    bool pinned = true;

protected:
    bool isPinned() const override { return pinned; }
    // Only counts. What follows a login is started by the test, which chooses the result it hands
    // to loginDidFinish.
    void login() override { ++logins; }
    void navigateBackIfPinned() override { ++backs; }
    void enable(bool) override { ++enables; }
};

class PasswordSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        CoreKeychain::setBackend(keychain);
        // Waits for the write, so the service row is there before the first form or user needs it.
        test::writeAndWait([](platform::Database& database) {
            auto service = std::make_shared<Service>();
            service->setId("Pass");
            service->setTitle("Pass Service");
            (void)database.add(service);
        });
        // With this registration userConnector can build a connector for a user of "Pass".
        ServiceConnector::registerClass("Tarvel.ServicePass", [](const User& user) {
            return ServiceConnector::create<ServiceConnectorBaseAuth>(user);
        });
    }
    void TearDown() override {
        // Comes before the backend is taken away, so whatever still finishes here finds the test's
        // keychain in place.
        test::settleRuns();
        CoreKeychain::setBackend(nullptr);
    }

    // A form for a new account (no userid) or for signing in again, filled in.
    std::shared_ptr<PassForm> form(std::optional<std::string> userid, std::string username,
                                   std::string password = "pw") {
        // The handler writes into the fixture, and releasing an unfinished form calls it too. A
        // form therefore has to be gone before the fixture is.
        auto made = std::make_shared<PassForm>(
            std::move(userid), [this](bool success, std::optional<std::string> id, std::optional<Error> error) {
                calls.push_back({success, std::move(id), std::move(error)});
                return closes;
            });
        made->setFormValue(ServiceConnectorBaseAuthController::kUsernameKey, std::move(username));
        made->setFormValue(ServiceConnectorBaseAuthController::kPasswordKey, std::move(password));
        return made;
    }
    // The external id doubles as the username. The row is found under the service and this id:
    // "alice" becomes "Pass/alice".
    void addUser(const std::string& extId, const std::string& title) {
        test::writeAndWait([&](platform::Database& database) {
            auto user = std::make_shared<User>(database.object<Service>("Pass"), extId);
            user->setUsername(extId);
            user->setTitle(title);
            (void)database.add(user);
        });
    }
    // Every failure to read turns into no value, so a locked keychain looks the same as a missing
    // item. The result tells something about the item only while the keychain can be read.
    std::optional<std::string> storedPassword(const std::string& account) {
        auto password = accountKeychainItem("Pass", account).readPassword(true);
        return password ? std::optional(*password) : std::nullopt;
    }

    test::TempStore store;
    test::PresenterInstallation installation;
    // Copies its pointer from installation, so it has to be declared after it.
    std::shared_ptr<test::FakeSignInPresenter> presenter = installation.presenter;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    std::vector<BaseAuthHandlerCall> calls;
    bool closes = true;
};

TEST_F(PasswordSignIn, ANewAccountIsStoredAndItsConnectorReadsThePasswordBack) {
    auto screen = form(std::nullopt, "Reader@Example.com ");
    screen->loginDidFinish(true, std::nullopt, std::nullopt, std::nullopt);

    // Used as typed: no trimming, no case folding.
    const std::string id = "Pass/Reader@Example.com ";
    EXPECT_EQ(calls, (std::vector<BaseAuthHandlerCall>{{true, id, std::nullopt}}));
    EXPECT_TRUE(screen->isAuthenticated());
    auto user = Store::realm()->object<User>(id);
    ASSERT_NE(user, nullptr);
    // The form asks for no title, so a new account takes that of its service.
    EXPECT_EQ(user->title(), "Pass Service");
    EXPECT_EQ(user->username(), "Reader@Example.com ");
    EXPECT_EQ(storedPassword("Reader@Example.com "), "pw");

    // The connector is built from the stored row and has to find the password under the username
    // exactly as it was typed, with its capitals and the space at the end.
    auto connector = userConnector(*user);
    EXPECT_TRUE(connector->isAuthenticated());
    EXPECT_EQ(connector->keychainData().password, "pw");
    EXPECT_EQ(connector->keychainData().username, "Reader@Example.com ");

    // Released after its end, the screen does not call the handler again.
    screen.reset();
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(PasswordSignIn, SigningInAgainKeepsTheTitleAndReplacesThePassword) {
    addUser("alice", "My Alice");
    // An older password is stored first, so that reading "new" afterwards proves it was replaced
    // and not merely added.
    ASSERT_TRUE(accountKeychainItem("Pass", "alice").savePassword("old", true));
    auto screen = form("Pass/alice", "alice", "new");
    // The name comes from the row of the account being signed in again, not from what was typed.
    EXPECT_EQ(screen->prefilledUsername(), "alice");
    screen->loginDidFinish(true, std::nullopt, std::nullopt, std::nullopt);

    EXPECT_EQ(calls, (std::vector<BaseAuthHandlerCall>{{true, "Pass/alice", std::nullopt}}));
    EXPECT_EQ(Store::realm()->object<User>("Pass/alice")->title(), "My Alice");
    EXPECT_EQ(storedPassword("alice"), "new");
}

TEST_F(PasswordSignIn, AnotherAccountThanTheOneSignedInAgainIsRefusedTwice) {
    addUser("alice", "Alice");
    auto screen = form("Pass/alice", "bob");
    screen->loginDidFinish(true, std::nullopt, std::nullopt, std::nullopt);
    test::drainMain();

    // The login itself succeeded, but for bob instead of alice. The user first reads which account
    // is expected and then that the login failed, and neither a password nor a row is left behind
    // for bob.
    EXPECT_EQ(presenter->texts(),
              (Texts{{"Wrong Account", "Please log in as\nalice."}, {"Login Failed", "Wrong user."}}));
    EXPECT_TRUE(calls.empty()) << "the form stays open for another attempt";
    EXPECT_EQ(storedPassword("bob"), std::nullopt);
    EXPECT_EQ(Store::realm()->object<User>("Pass/bob"), nullptr);
    // Answers the second alert, as the index counts from 0. Only after that is the form enabled
    // again.
    presenter->answer(1, true);
    EXPECT_EQ(screen->enables, 1) << "dismissing \"Login Failed\" gives the form back";
}

TEST_F(PasswordSignIn, AnAccountAddedBeforeIsNotAddedAgain) {
    addUser("alice", "Alice");
    // The row is only flagged and stays in the store, so its id is still taken.
    test::writeAndWait([](platform::Database& database) { database.object<User>("Pass/alice")->setDeleted(true); });
    auto screen = form(std::nullopt, "alice", "other");
    screen->loginDidFinish(true, std::nullopt, std::nullopt, std::nullopt);
    test::drainMain();

    EXPECT_EQ(presenter->texts(),
              (Texts{{"Account Already Exists", "This account has already been added to Tarvel."}}));
    // Unlike a wrong password, this ends the sign-in: the handler is told of the failure and the
    // form steps back, because another attempt with the same name could not succeed.
    EXPECT_EQ(calls, (std::vector<BaseAuthHandlerCall>{{false, std::nullopt, accountAlreadyAddedError()}}));
    EXPECT_EQ(screen->backs, 1);
    EXPECT_EQ(storedPassword("alice"), std::nullopt) << "a row flagged deleted still counts";
}

TEST_F(PasswordSignIn, FailedLoginsSayWhyAndKeepTheFormOpen) {
    struct Case {
        const char* name;
        std::optional<Error> error;
        std::optional<int> status;
        std::string message;
        std::string heading = "Login Failed";
    };
    // An error decides the text when there is one. Without it the status of the response does: 404
    // has its own wording, and 500 falls back to the general one.
    const Case cases[] = {
        {"refused", wrongCredentialsError(), std::nullopt, "The username or password you entered is incorrect."},
        // Worded as the web sign-ins word the same failure.
        {"offline", platform::urlError(platform::URLErrorCode::notConnectedToInternet), std::nullopt,
         "The Internet connection appears to be offline. Connect, then try again.", "Sign-In Failed"},
        {"signed out", unableToSignInError(), std::nullopt, "Unable to sign in."},
        {"no error, 404", std::nullopt, 404,
         "The requested page was not found on the server. Please verify the URL and try again."},
        {"no error", std::nullopt, 500, "An error occurred while trying to log in."},
    };
    std::vector<std::shared_ptr<PassForm>> open; // released only at the end, which would cancel them
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The presenter is shared by all rows, so the alerts of the row before have to go first.
        presenter->alerts.clear();
        auto screen = open.emplace_back(form(std::nullopt, "carol"));
        std::optional<platform::HTTPURLResponse> response;
        if (c.status) {
            response.emplace(platform::HTTPURLResponse{.url = *platform::URL::make("https://pass.example/login")});
            response->statusCode = *c.status;
        }
        screen->loginDidFinish(false, c.error, std::nullopt, response);
        test::drainMain();
        EXPECT_EQ(presenter->texts(), (Texts{{c.heading, c.message}}));
    }
    // No failure ended its sign-in. Each form is still open, so the handler has not been called
    // for any of them.
    EXPECT_TRUE(calls.empty());
}

TEST_F(PasswordSignIn, ANotStoredPasswordCreatesNoAccountAndSaysWhatTheKeyringDid) {
    const struct {
        const char* what;
        bool available;
        bool locked;
        bool refuses;
        const char* info;
    } cases[] = {
        {"no Secret Service", false, false, false,
         "No keyring is running: install and start gnome-keyring, or another Secret Service, to keep passwords."},
        {"a locked keyring", true, true, false,
         "The password could not be saved because the keyring is locked. Unlock the keyring, then sign in again."},
        {"a keyring that refuses the write", true, false, true,
         "The password could not be saved in the keyring. Check that the keyring is unlocked and accepts new "
         "passwords, then sign in again."},
    };
    // Declared outside the loop because the check of the open transaction below still uses the
    // last form. Assigning the next form releases the one before, and that release calls the
    // handler.
    std::shared_ptr<PassForm> screen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        keychain->setAvailable(c.available);
        keychain->setLocked(c.locked);
        keychain->setRefusesWrites(c.refuses);
        presenter->alerts.clear();
        screen = form(std::nullopt, "dave");
        calls.clear(); // the previous screen's release ends its sign-in as cancelled
        screen->loginDidFinish(true, std::nullopt, std::nullopt, std::nullopt);
        test::drainMain();
        EXPECT_EQ(presenter->texts(), (Texts{{"Login Failed", c.info}}));
        // The login succeeded, yet an account whose password cannot be kept is not added; it could
        // not sign in by itself later.
        EXPECT_EQ(Store::realm()->object<User>("Pass/dave"), nullptr);
        EXPECT_TRUE(calls.empty());
    }

    // Inside a caller's open transaction the write could not be known to commit: nothing is claimed.
    keychain->setAvailable(true);
    keychain->setLocked(false);
    keychain->setRefusesWrites(false);
    auto database = Store::realm();
    database->beginWrite();
    screen->userData().extId = "dave";
    // The keychain works again at this point, so the open transaction is the only thing left that
    // can make this fail.
    EXPECT_FALSE(screen->createAccount());
    database->cancelWrite();
}

TEST_F(PasswordSignIn, EscapeOrReleaseEndsTheSignInAsCancelledOnce) {
    auto escaped = form(std::nullopt, "erin");
    escaped->cancelOperation();
    // The form has already ended, so its release must add no second call. The three entries
    // expected below, one for each form, would otherwise be four.
    escaped.reset();
    auto released = form(std::nullopt, "erin");
    released.reset();
    // Shown, the screen's only holder is the presenter, which lets it go when it closes.
    auto shownScreen = form(std::nullopt, "erin");
    // The presenter takes over the only owning pointer. Once cancelOperation has closed the screen
    // the form may be gone, and this pointer must not be used any more.
    auto* shown = shownScreen.get();
    presenter->present(std::move(shownScreen));
    shown->cancelOperation();
    EXPECT_TRUE(presenter->screens.empty());
    EXPECT_EQ(calls, (std::vector<BaseAuthHandlerCall>{{false, std::nullopt, userCancelledError()},
                                                       {false, std::nullopt, userCancelledError()},
                                                       {false, std::nullopt, userCancelledError()}}));
    EXPECT_TRUE(presenter->alerts.empty());
}

TEST_F(PasswordSignIn, TheConnectorReadsItsPasswordBackOrSaysWhyNot) {
    addUser("frank", "Frank");
    // Builds a new connector each time, so every check reads the keychain as it is now and not
    // what an earlier connector found.
    auto connector = [] {
        return ServiceConnector::create<ServiceConnectorBaseAuth>(*Store::realm()->object<User>("Pass/frank"));
    };
    EXPECT_FALSE(connector()->isAuthenticated()) << "no item";
    ASSERT_TRUE(accountKeychainItem("Pass", "frank").savePassword("pw", true));
    EXPECT_TRUE(connector()->isAuthenticated());
    keychain->setLocked(true);
    auto locked = connector();
    EXPECT_TRUE(locked->isAuthenticated()) << "a locked keychain is no reason to sign out";
    // Being authenticated does not mean that a password is at hand: while the keychain is locked
    // the connector stays signed in but has none to send.
    EXPECT_EQ(locked->keychainData().password, std::nullopt);
    keychain->setLocked(false);
    keychain->setAvailable(false);
    // A keychain that is not there counts as signed out, unlike a locked one, although the item
    // was stored before.
    EXPECT_FALSE(connector()->isAuthenticated());
}

TEST_F(PasswordSignIn, TheFormIsValidWithTextInBothFields) {
    struct Case {
        const char* username;
        const char* password;
        bool valid;
    };
    // Only emptiness counts. A single space is valid in both fields, in line with names and
    // passwords being used as typed.
    for (const auto& c : {Case{"a", "b", true}, Case{" ", " ", true}, Case{"", "b", false}, Case{"a", "", false}}) {
        SCOPED_TRACE(std::string(c.username) + "/" + c.password);
        EXPECT_EQ(form(std::nullopt, c.username, c.password)->isValid(), c.valid);
    }
}

TEST_F(PasswordSignIn, CredentialsGoUnencryptedToAnotherMachineOnlyWhenTheUserAgrees) {
    struct Case {
        const char* server;
        bool asks;
    };
    // The loopback addresses and localhost stay on this machine, so plain HTTP to them raises no
    // question. The last row only begins like a loopback address: its host belongs to another
    // domain, so the whole host has to be compared and not a prefix. It also shows that a scheme
    // in capitals is recognised.
    const Case cases[] = {{"https://reader.example.com", false},   {"http://127.0.0.1:8080/api", false},
                          {"http://localhost/api", false},         {"http://[::1]:80/", false},
                          {"http://reader.example.com/api", true}, {"HTTP://127.0.0.1.example.com", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        presenter->alerts.clear();
        auto screen = form(std::nullopt, "gina");
        screen->setFormValue(ServiceConnectorBaseAuthController::kServerKey, c.server);
        screen->signIn();
        test::drainMain();
        // While the question is open nothing has been sent; without a question the login starts
        // straight away.
        EXPECT_EQ(screen->logins, c.asks ? 0 : 1);
        ASSERT_EQ(presenter->alerts.size(), c.asks ? 1u : 0u);
        if (!c.asks)
            continue;
        EXPECT_EQ(presenter->alerts[0].alert.message, "Unencrypted Connection");
        // Declining sends nothing and gives the form back, so the user can correct the address.
        presenter->answer(0, false);
        EXPECT_EQ(screen->logins, 0);
        EXPECT_EQ(screen->enables, 1);
        // The question comes again, as the refusal is not remembered. The alerts were not cleared
        // in between, so the new one has index 1, and agreeing to it starts the one login.
        screen->signIn();
        test::drainMain();
        presenter->answer(1, true);
        EXPECT_EQ(screen->logins, 1);
    }
}

TEST_F(PasswordSignIn, BarItemsCloseOrStepBackOnlyWhileShownPinned) {
    addUser("hal", "Hal");
    auto again = form("Pass/hal", "hal");
    // The first item depends on the argument: close when it is true, a step back when it is false.
    EXPECT_EQ(again->navigationBarItemIdentifiers(true),
              (std::vector<std::string>{"close.*", "title.auth-form", "dummy"}));
    EXPECT_EQ(again->navigationBarItemIdentifiers(false)[0], "navback.*");
    EXPECT_EQ(again->titleItem().title, "Pass Service");
    // An account signed in again shows its username under the title. A new one has no name yet, so
    // the link of the service takes that place once it has one.
    EXPECT_EQ(again->titleItem().caption, "hal");
    test::writeAndWait(
        [](platform::Database& database) { database.object<Service>("Pass")->setLink("https://pass.example"); });
    EXPECT_EQ(form(std::nullopt, "new")->titleItem().caption, "https://pass.example");

    auto screen = form(std::nullopt, "ivy");
    presenter->present(screen);
    // The title is no button, so the form reports it as not handled even while it is pinned.
    EXPECT_FALSE(screen->performActionForItem("title.auth-form"));
    // While not pinned, the form refuses both items although it is still presented.
    screen->pinned = false;
    EXPECT_FALSE(screen->performActionForItem("close.*"));
    EXPECT_FALSE(screen->performActionForItem("navback.*"));
    screen->pinned = true;
    EXPECT_TRUE(screen->performActionForItem("navback.*"));
    EXPECT_EQ(screen->backs, 1);
    // Closing goes through the presenter, which lets the screen go. The step back before it only
    // called navigateBackIfPinned and left the screen presented.
    EXPECT_TRUE(screen->performActionForItem("close.*"));
    EXPECT_TRUE(presenter->screens.empty());
}

} // namespace
} // namespace tarvel
