/*
 * Exercises the user name and password form from the first typed character to the stored account,
 * both pushed by the service list and presented over a host for an account that already exists.
 * Text goes in through the GTK widgets, the login goes to a test server, and login alerts mostly
 * land in a recording presenter that the test answers. A login finishes only while the main loop
 * runs, so the tests check the busy state right after submitting and wait before they check the
 * result. Results are read from the form, the navigation stack, the database and the keychain.
 */
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/CoreLabel.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/controls/CoreSpinner.h"
#include "corekit/controls/CoreWaitingView.h"
#include "corekit/forms/CoreAlert.h"
#include "corekit/tables/CoreKitViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/SilentServer.h"
#include "preferences/accounts/UserSettingsViewController.h"
#include "services/feedbin/ServiceFeedbin.h"
#include "services/feedbin/ServiceFeedbinAuthController.h"
#include "services/feedbin/testsupport/FeedbinServer.h"
#include "services/feedwrangler/ServiceFeedWrangler.h"
#include "services/feedwrangler/ServiceFeedWranglerAuthController.h"
#include "services/feedwrangler/testsupport/FeedWranglerServer.h"
#include "services/fever/ServiceFeverAuthController.h"
#include "setup/PasswordSignInForm.h"
#include "setup/PasswordSignInPresenter.h"
#include "setup/tests/AccountSetupTestSupport.h"

namespace tarvel::setup::test {
namespace {

using Keys = ServiceConnectorBaseAuthController;
using tarvel::test::FakeServer;

// Fever reports the outcome in the body: "auth" is 1 for accepted credentials and 0 for refused
// ones.
constexpr const char* kAccepted = R"({"api_version":3,"auth":1,"last_refreshed_on_time":1797484243})";
constexpr const char* kRefused = R"({"api_version":3,"auth":0})";

// Typed at the end of the field, character by character, through GTK's own editing path.
void type(const forms::FormView::TextFieldCell& cell, const std::string& text) {
    auto* editable = GTK_EDITABLE(cell.textField()->nsTextField()->widget());
    for (char c : text) {
        // Taken anew for each character, since the text has grown by then. It counts bytes where
        // GTK counts characters, and the loop inserts single bytes, so the text typed and the text
        // already there must be ASCII.
        int position = static_cast<int>(cell.textField()->stringValue().size());
        const char typed[2] = {c, 0};
        gtk_editable_insert_text(editable, typed, -1, &position);
    }
}

// Replaces the field's text as a user selecting it all and typing would.
void retype(const forms::FormView::TextFieldCell& cell, const std::string& text) {
    // An end of -1 reaches to the end of the text. With an empty replacement the field is simply
    // left cleared.
    gtk_editable_delete_text(GTK_EDITABLE(cell.textField()->nsTextField()->widget()), 0, -1);
    type(cell, text);
}

// Adds a Fever server and a reply that can be switched to the account setup fixture. The other
// services' servers belong to the test that needs them.
class PasswordSignInFormTest : public AccountSetupTest {
protected:
    void SetUp() override {
        AccountSetupTest::SetUp();
        // The handler reads the reply at each request, so a test can change it after SetUp and
        // even between two logins.
        server.handle("POST", "/fever/", [this](const FakeServer::Request&) {
            return FakeServer::Response{.body = answer, .contentType = "application/json"};
        });
    }

    // Finds a text row by its key and passes over cells of other kinds. Null means that the form
    // has no such row, which one test relies on to show that no server is asked for.
    static std::shared_ptr<forms::FormView::TextFieldCell> field(PasswordSignInForm& form, std::string_view key) {
        for (const auto& cell : form.formView()->cells())
            if (auto row = std::dynamic_pointer_cast<forms::FormView::TextFieldCell>(cell); row && row->key() == key)
                return row;
        return nullptr;
    }
    // The Fever form pushed by the list, typed into: the server's address without its scheme.
    std::shared_ptr<PasswordSignInForm> typedFeverForm(const std::string& password, std::string address = {}) {
        show();
        pick("Fever");
        auto form = pushedPage<PasswordSignInForm>();
        if (!form)
            return nullptr;
        // Without an address the form is aimed at the fixture's own server; tests of a login that
        // hangs pass another one.
        if (address.empty())
            address = server.url("/fever");
        type(*field(*form, Keys::kServerKey), address.substr(std::string("http://").size()));
        type(*field(*form, Keys::kUsernameKey), "alice@example.org");
        EXPECT_FALSE(form->submitButton()->button()->isEnabled()) << "the password is still missing";
        // Typed last, so that the check above sees the button with two of the three fields filled.
        type(*field(*form, Keys::kPasswordKey), password);
        return form;
    }

    FakeServer server;
    // The server's next reply: accepted unless a test says otherwise.
    std::string answer = kAccepted;
};

// The whole way for a new account: typed credentials, one request, then the account's page, its
// database object and its keychain item.
TEST_F(PasswordSignInFormTest, TypedFeverCredentialsAndReturnLandOnTheNewAccountsPage) {
    auto form = typedFeverForm("ApiPass123");
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->submitButton()->button()->isEnabled());
    // Lets the wait below tell the account's page from the form's column, which is on top until
    // the login succeeds.
    const auto formColumn = navigation->viewControllers().back();
    field(*form, Keys::kPasswordKey)->textField()->submit(); // Return

    auto page = pushedPage<accounts::UserSettingsViewController>(formColumn);
    ASSERT_TRUE(page);
    // The address typed was "host/fever"; the one kept has the scheme and a closing slash, and it
    // becomes part of the account's id.
    const auto address = server.url("/fever/");
    EXPECT_EQ(page->userid(), "Fever/" + address);
    EXPECT_TRUE(page->isNew);
    EXPECT_EQ(field(*form, Keys::kServerKey)->textField()->stringValue(), address) << "the row shows what was used";
    const auto requests = server.requests();
    // A single request: the address typed without its scheme led straight to the API.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/fever/?api");
    auto user = Store::realm()->object<User>("Fever/" + address);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->username(), "alice@example.org");
    // The password is filed under both address and user name. A missing item reads as an empty
    // string and fails the comparison.
    EXPECT_EQ(services::fever::ServiceFever::keychainItem(address, "alice@example.org").readPassword(true).value_or(""),
              "ApiPass123");
    EXPECT_TRUE(presenter->alerts.empty());
    page->isNew = false; // its first sync is the page's to start (tested with the page), not this test's
}

// Follows the busy state through a refusal: it begins with the click, outlasts the server's reply
// and ends only when the alert has been answered.
TEST_F(PasswordSignInFormTest, ARefusedSignInIsBusyUntilItsAlertIsAnswered) {
    answer = kRefused;
    auto form = typedFeverForm("wrong");
    ASSERT_TRUE(form);
    form->submitButton()->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    // Checked before the main loop runs again, so the form must go busy within the click itself
    // and leave no gap for a second one.
    EXPECT_TRUE(form->isDisabled());
    EXPECT_FALSE(field(*form, Keys::kServerKey)->textField()->isEnabled());
    // The title for the disabled state carries the progress text while busy and has to be back to
    // "Sign in" afterwards, as a form with missing fields shows that state too.
    EXPECT_EQ(form->submitButton()->button()->title(corekit::CoreControl::State::disabled), "Signing in\u2026");

    ASSERT_TRUE(runMainUntil([&] { return !presenter->alerts.empty(); }));
    ASSERT_EQ(presenter->alerts.size(), 1u);
    EXPECT_EQ(presenter->texts().front(), (std::pair<std::string, std::string>{
                                              "Login Failed", "The username or password you entered is incorrect."}));
    EXPECT_TRUE(form->isDisabled()) << "busy until the alert is answered";
    // Answers the alert that was recorded first, and the form is usable again as soon as the call
    // returns.
    presenter->answer(0, true);
    EXPECT_FALSE(form->isDisabled());
    EXPECT_TRUE(field(*form, Keys::kServerKey)->textField()->isEnabled());
    EXPECT_EQ(form->submitButton()->button()->title(corekit::CoreControl::State::disabled), "Sign in");
    EXPECT_EQ(Store::realm()->query<User>().count(), 0u);
    EXPECT_EQ(AccountSetupFormColumn::formOf(navigation->viewControllers().back()), form) << "the form stays";
}

// Covers a cancelled login and a second one from the same form. The first goes to a server that
// keeps its client waiting, so only Cancel can end it within the test.
TEST_F(PasswordSignInFormTest, CancelEndsASignInThatWaitsAndTheFormSignsInAgain) {
    tarvel::test::SilentServer silent;
    // Meant for the second login: its refusal raises an alert, which marks the moment the reply
    // arrived.
    answer = kRefused;
    auto form = typedFeverForm("ApiPass123", silent.url("/fever"));
    ASSERT_TRUE(form);
    const auto formColumn = navigation->viewControllers().back();
    form->submitButton()->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    // The same waiting view is checked for both logins, so the reference is used up to the end;
    // the form owns it and is held by the test.
    const auto& waiting = form->waitingView();
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(waiting->isShowing());
    EXPECT_TRUE(waiting->spinner()->isSpinning());
    EXPECT_EQ(waiting->label()->text(), "Signing in to Fever\u2026");
    // Cancel is pressed only when the request has reached the server, so that a login under way is
    // stopped and not one that has yet to connect.
    ASSERT_TRUE(runMainUntil([&] { return silent.hasWaitingClient(); }));

    waiting->cancelButton()->sendActions(corekit::CoreControl::Event::touchUpInside);
    // These checks follow without running the main loop: Cancel frees the form at once and does
    // not wait for the request to end.
    EXPECT_FALSE(waiting->isShowing());
    EXPECT_FALSE(waiting->spinner()->isSpinning());
    EXPECT_FALSE(form->isDisabled());
    EXPECT_TRUE(field(*form, Keys::kServerKey)->textField()->isEnabled());
    // The stopped request's own ending reaches main later, and must end neither this form nor the next try.
    EXPECT_FALSE(runMainUntil([&] { return !presenter->alerts.empty(); }, std::chrono::milliseconds(300)));
    EXPECT_EQ(navigation->viewControllers().back(), formColumn) << "the form stays for another try";

    // Points the same form at the server that does answer; the user name and password are still in
    // their fields.
    retype(*field(*form, Keys::kServerKey), server.url("/fever").substr(std::string("http://").size()));
    form->submitButton()->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    ASSERT_TRUE(runMainUntil([&] { return !presenter->alerts.empty(); }));
    EXPECT_FALSE(waiting->isShowing()) << "the answer ends the wait";
    EXPECT_EQ(presenter->texts().front(), (std::pair<std::string, std::string>{
                                              "Login Failed", "The username or password you entered is incorrect."}));
    presenter->answer(0, true);
    EXPECT_FALSE(form->isDisabled());
    EXPECT_EQ(Store::realm()->query<User>().count(), 0u);
}

// Escape during a login has the effect of Cancel: it is used up by the login, and the form's
// column remains.
TEST_F(PasswordSignInFormTest, EscapeWhileWaitingCancelsTheLoginAndKeepsTheForm) {
    tarvel::test::SilentServer silent;
    auto form = typedFeverForm("ApiPass123", silent.url("/fever"));
    ASSERT_TRUE(form);
    const auto formColumn = navigation->viewControllers().back();
    form->submitButton()->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    ASSERT_TRUE(form->signIn()->isLoggingIn());
    // True says that the key was handled here. The login, the disabled state and the waiting view
    // are all over when the call returns.
    EXPECT_TRUE(form->cancelOperation(nullptr));
    EXPECT_FALSE(form->signIn()->isLoggingIn());
    EXPECT_FALSE(form->isDisabled());
    EXPECT_FALSE(form->waitingView()->isShowing());
    // Gives a column that was wrongly closed time to leave the stack before the check.
    frames(30);
    EXPECT_EQ(navigation->viewControllers().back(), formColumn);
}

// Builds the form for a stored account without the service list and checks what is filled in, what
// is locked and what is left empty.
TEST_F(PasswordSignInFormTest, SigningInAgainShowsTheAccountsServerReadOnlyAndItsUserName) {
    const std::string address = "https://fever.example.org/";
    // The user must be in the database, and the old password in the keychain, before the form is
    // made from the account's id.
    Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
        auto user = std::make_shared<User>(database.object<Service>("Fever"), address);
        user->setUsername("bob@example.org");
        ASSERT_TRUE(database.add(user).has_value());
    });
    ASSERT_TRUE(services::fever::ServiceFever::keychainItem(address, "bob@example.org").savePassword("old", true));
    // The id makes this a sign-in for an existing account; a new account passes none, as the
    // presenter's test below does.
    auto signIn =
        std::dynamic_pointer_cast<ServiceConnectorBaseAuthController>(ServiceConnector::makeRegisteredAuthController(
            "Tarvel.ServiceFeverAuthController", "Fever/" + address,
            [](bool, std::optional<std::string>, std::optional<Error>) { return false; }));
    ASSERT_TRUE(signIn);
    auto form = PasswordSignInForm::create(signIn);
    navigation = Navigation::create();
    // The form is the only column, so there is nothing to go back to and its bar offers a close
    // item.
    navigation->setViewControllers({AccountSetupFormColumn::create(form)});
    window = ui::Window::create(ui::Rect(0, 0, 480, 600));
    window->setContentViewController(navigation);
    navigation->layout();
    frames(30);

    auto serverRow = field(*form, Keys::kServerKey);
    ASSERT_TRUE(serverRow);
    EXPECT_EQ(serverRow->textField()->stringValue(), address);
    EXPECT_FALSE(serverRow->textField()->isEnabled());
    EXPECT_EQ(field(*form, Keys::kUsernameKey)->textField()->stringValue(), "bob@example.org");
    // A password is stored for this account, yet the row is empty: the user has to type it again.
    EXPECT_EQ(field(*form, Keys::kPasswordKey)->textField()->stringValue(), "");
    // The row is locked because the account is tied to its server, and switching the form's fields
    // must not undo that.
    form->enable(false);
    EXPECT_FALSE(serverRow->textField()->isEnabled()) << "the end of a busy state keeps it read-only";
    EXPECT_EQ(navigation->navigationBarItemIdentifiers().size(), 0u);
    EXPECT_EQ(form->navigationBarItemIdentifiers().front(), "close.*") << "the first page of its column";
}

// Calls the presenter directly, without installing it: first for an alert, then for showing and
// dismissing a sign-in screen.
TEST_F(PasswordSignInFormTest, ThePresenterShowsAPasswordScreenOverTheHostAndItsAlertsAsDialogs) {
    auto host = std::make_shared<corekit::tables::CoreKitViewController>();
    window = ui::Window::create(ui::Rect(0, 0, 800, 600));
    window->setContentViewController(host);
    PasswordSignInPresenter shown([host] { return host; });

    std::vector<forms::CoreAlert::Request> asked;
    // Takes the place of the dialog, records the request and answers with false at once. It writes
    // to a local list, so it is removed as soon as the alert is done.
    forms::CoreAlert::setPresenter([&](const forms::CoreAlert::Request& request, forms::CoreAlert::Handler handler) {
        asked.push_back(request);
        handler(false);
    });
    // Starts without a value, so that a handler that was never called is told apart from one
    // called with false: an empty optional is not equal to false.
    std::optional<bool> answered;
    shown.runModal({.message = "Login Failed", .info = "Why", .ok = "OK"}, [&](bool first) { answered = first; });
    forms::CoreAlert::setPresenter(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, "Login Failed");
    EXPECT_EQ(asked[0].info, "Why");
    EXPECT_EQ(answered, false);

    auto screen =
        ServiceConnector::makeRegisteredAuthController("Tarvel.ServiceFeverAuthController", std::nullopt, nullptr);
    ASSERT_TRUE(shown.present(screen));
    ASSERT_EQ(host->presentedViewControllers().size(), 1u);
    EXPECT_TRUE(shown.isPresentingSignIn());
    shown.dismiss(*screen);
    // Dismissing may take some frames, so the state is read only after they have run.
    frames(60);
    EXPECT_FALSE(shown.isPresentingSignIn());
}

// The way back in for an existing Fever account: the connector asks the installed presenter, the
// form opens over the host and closes itself after the accepted login.
TEST_F(PasswordSignInFormTest, AnAccountSignedInAgainThroughThePresenterClosesItsFormOnceAccepted) {
    // Written with the scheme and closing slash, as the form keeps it, so that the account's id
    // and keychain item match those of the login.
    const std::string address = server.url("/fever/");
    Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
        auto user = std::make_shared<User>(database.object<Service>("Fever"), address);
        user->setUsername("alice@example.org");
        ASSERT_TRUE(database.add(user).has_value());
    });
    // The old password is there to be replaced; the last check expects "new" under the same
    // address and user name.
    ASSERT_TRUE(services::fever::ServiceFever::keychainItem(address, "alice@example.org").savePassword("old", true));
    auto host = std::make_shared<corekit::tables::CoreKitViewController>();
    window = ui::Window::create(ui::Rect(0, 0, 800, 600));
    window->setContentViewController(host);
    auto shown = std::make_shared<PasswordSignInPresenter>([host] { return host; });
    ServiceConnectorSignInPresenter::install(shown); // the fixture's installation uninstalls it

    auto connector = userConnector(*Store::realm()->object<User>("Fever/" + address));
    connector->presentAuthController();
    frames(60);
    ASSERT_EQ(host->presentedViewControllers().size(), 1u);
    auto column =
        std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController>(host->presentedViewControllers().front());
    ASSERT_TRUE(column);
    // The column wraps the form, so the form has to be taken out of it before the cast.
    auto form = std::dynamic_pointer_cast<PasswordSignInForm>(
        AccountSetupFormColumn::formOf(column->viewControllers().front()));
    ASSERT_TRUE(form);
    EXPECT_EQ(field(*form, Keys::kServerKey)->textField()->stringValue(), address);
    // Only the password is typed: the server and the user name come from the account.
    type(*field(*form, Keys::kPasswordKey), "new");
    field(*form, Keys::kPasswordKey)->textField()->submit();

    ASSERT_TRUE(runMainUntil([&] { return !shown->isPresentingSignIn(); })) << "accepted, the form closes";
    frames(60);
    EXPECT_TRUE(host->presentedViewControllers().empty());
    // Asked of the connector that was made before the login, so the result has to reach the
    // existing object.
    EXPECT_TRUE(connector->isAuthenticated());
    EXPECT_EQ(services::fever::ServiceFever::keychainItem(address, "alice@example.org").readPassword(true).value_or(""),
              "new");
}

// The services whose sign-in is a user name and a password on the service's own server: their rows open the shared
// form, which stays disabled until both fields hold text, says why a refusal failed and goes on to the new account.
TEST_F(PasswordSignInFormTest, FeedbinAndFeedWranglerRowsSignInThroughTheSharedForm) {
    tarvel::test::FeedbinServer feedbin;
    tarvel::test::FeedWranglerServer feedWrangler;
    // What differs between the services: where their server is configured, the credentials it
    // accepts, the class expected behind the form and the count of login requests it has received.
    struct Case {
        std::string serviceId;
        std::string apiBaseKey;
        std::string apiBase;
        std::string username;
        std::string password;
        std::function<bool(const ServiceConnectorBaseAuthController&)> isServicesLogic;
        std::function<std::size_t()> signInRequests;
    };
    const Case cases[] = {
        {"Feedbin", std::string(ServiceFeedbin::kAPIBaseKey), feedbin.apiBase(), tarvel::test::FeedbinServer::kUsername,
         tarvel::test::FeedbinServer::kPassword,
         [](const auto& logic) { return dynamic_cast<const ServiceFeedbinAuthController*>(&logic) != nullptr; },
         [&] { return feedbin.requests("authentication.json").size(); }},
        {"FeedWrangler", std::string(ServiceFeedWrangler::kAPIBaseKey), feedWrangler.apiBase(),
         tarvel::test::FeedWranglerServer::kEmail, tarvel::test::FeedWranglerServer::kPassword,
         [](const auto& logic) { return dynamic_cast<const ServiceFeedWranglerAuthController*>(&logic) != nullptr; },
         [&] { return feedWrangler.requests("users/authorize").size(); }},
    };
    // The services must be registered before the list is shown, or their rows could not be picked.
    ServiceFeedbin::registerClass();
    ServiceFeedWrangler::registerClass();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serviceId);
        // Aims the service at its test server before the form opens; the setting is process-wide
        // and is removed at the end of the case.
        platform::UserDefaults::standard()->set(c.apiBase, c.apiBaseKey);
        // The alert of the case before is still recorded, and the check for exactly one alert at
        // the end counts from here.
        presenter->alerts.clear();
        const auto accounts = Store::realm()->query<User>().count();
        show();
        pick(c.serviceId);
        auto form = pushedPage<PasswordSignInForm>();
        ASSERT_TRUE(form);
        // The form is shared, so the type of its sign-in logic is what proves that the right
        // service was opened.
        EXPECT_TRUE(c.isServicesLogic(*form->signIn()));
        EXPECT_FALSE(field(*form, Keys::kServerKey)) << "the service's own server";
        auto username = field(*form, Keys::kUsernameKey);
        auto password = field(*form, Keys::kPasswordKey);
        ASSERT_TRUE(username && password);
        const auto enabled = [&] { return form->submitButton()->button()->isEnabled(); };
        EXPECT_FALSE(enabled());
        // The password comes first here, the reverse of the Fever tests, so the button is shown to
        // need both fields in either order.
        type(*password, "wrong");
        EXPECT_FALSE(enabled()) << "the user name is still missing";
        type(*username, c.username);
        EXPECT_TRUE(enabled());

        password->textField()->submit(); // Return
        ASSERT_TRUE(runMainUntil([&] { return !presenter->alerts.empty(); }));
        EXPECT_EQ(presenter->texts().front(),
                  (std::pair<std::string, std::string>{"Login Failed",
                                                       "The username or password you entered is incorrect."}));
        // The form stays busy until the alert is answered, so this has to come before the password
        // is typed again.
        presenter->answer(0, true);
        EXPECT_EQ(c.signInRequests(), 1u);
        EXPECT_EQ(Store::realm()->query<User>().count(), accounts);

        // Clearing the field on its own has to switch the button off again, even after a login was
        // tried.
        retype(*password, "");
        EXPECT_FALSE(enabled()) << "the password was cleared";
        type(*password, c.password);
        // Taken before the second submission, so that the form's column is not mistaken for the
        // account's page.
        const auto formColumn = navigation->viewControllers().back();
        password->textField()->submit();
        auto page = pushedPage<accounts::UserSettingsViewController>(formColumn);
        ASSERT_TRUE(page);
        // These accounts are named by their user name, where a Fever account is named by its
        // server's address.
        const auto id = c.serviceId + "/" + c.username;
        EXPECT_EQ(page->userid(), id);
        EXPECT_TRUE(Store::realm()->object<User>(id));
        EXPECT_EQ(presenter->alerts.size(), 1u) << "only the refusal was told";
        // One request for the refused password and one for the accepted one; no login was repeated
        // unasked.
        EXPECT_EQ(c.signInRequests(), 2u);
        page->isNew = false; // its first sync is the page's to start
        platform::UserDefaults::standard()->removeObject(c.apiBaseKey);
        // Takes the finished list and page out of the window before the next service starts with
        // its own.
        window->setContentViewController(nullptr);
    }
}

} // namespace
} // namespace tarvel::setup::test
