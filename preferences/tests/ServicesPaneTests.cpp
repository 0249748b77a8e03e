/*
 * Follows a click on the Reddit or Twitter row to what it leads to: a sign-in screen, the
 * account's page, a form for missing application keys, or an alert. The fixture registers a
 * factory for both services that keeps the screen it makes, so a null screen means that no sign-in
 * began, and finish() plays the end of one. A test chooses where the screen appears by installing
 * a column maker or a presenter, and TearDown removes both because they are shared by the whole
 * program. Accounts are written to the store before finish(true), since the row reads its title
 * from there.
 */
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/navigation/CoreNavigationViewController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/RunMainUntil.h"
#include "preferences/PrefControlling.h"
#include "preferences/PrefServicesViewController.h"
#include "preferences/accounts/ServiceKeysForm.h"
#include "preferences/accounts/UserSettingsViewController.h"
#include "preferences/tests/PrefsTestSupport.h"
#include "sync/ServiceClientKeys.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceConnectorSignInPresenter.h"

namespace tarvel::prefs::test {
namespace {

using forms::FormView;

// A sign-in screen that waits for the test to end it.
class PendingSignIn final : public ServiceConnectorAuthenticating {
public:
    using ServiceConnectorAuthenticating::ServiceConnectorAuthenticating;
    bool saveCredentials() override { return true; }
    std::vector<std::string> navigationBarItemIdentifiers(bool) const override { return {}; }
    void finish(bool success) {
        setAuthenticated(success);
        completeAuthentication(success, std::nullopt);
    }
    // Set by close() alone, so a test can tell a screen that was asked to close from one that the
    // column's navigation took away.
    bool closed = false;

protected:
    void close() override { closed = true; }
};

// Records what it is asked to show and puts nothing on the desktop.
class PresenterDouble final : public ServiceConnectorSignInPresenter {
public:
    // Nothing is taken out again, as dismiss() does nothing. The size is therefore the number of
    // screens presented so far, and isPresentingSignIn() stays true after the first.
    std::vector<std::shared_ptr<ServiceConnectorAuthenticating>> screens;
    std::vector<ServiceConnectorAlert> alerts;
    // Answers the alert with false before it returns, so code that waits for the handler goes on
    // without a user.
    void runModal(const ServiceConnectorAlert& alert, AlertHandler handler) override {
        alerts.push_back(alert);
        if (handler)
            handler(false);
    }
    bool present(std::shared_ptr<ServiceConnectorAuthenticating> screen) override {
        screens.push_back(std::move(screen));
        return true;
    }
    void dismiss(const ServiceConnectorAuthenticating&) override {}
    bool isPresentingSignIn() const override { return !screens.empty(); }
};

class ServicesPaneTest : public PrefsTest {
protected:
    // The base class comes first because it adds the Reddit and Twitter services that the accounts
    // here belong to.
    void SetUp() override {
        PrefsTest::SetUp();
        // The registered names are built from the type, as in
        // "Tarvel.ServiceRedditAuthController". Registration is repeated for each test because the
        // factory stores into the current fixture.
        for (const char* type : {"Reddit", "Twitter"})
            ServiceConnector::registerAuthController(
                std::string("Tarvel.Service") + type + "AuthController",
                [this](std::optional<std::string> id, ServiceConnectorSignInCompletion done) {
                    // A later sign-in replaces the earlier one here, so screen is the latest one
                    // made.
                    screen = std::make_shared<PendingSignIn>(std::move(id), std::move(done));
                    return screen;
                });
        // The tests never use the keys with a service. Any text will do, as long as the row finds
        // the keys present and goes on to the sign-in.
        for (const auto key : kKeys)
            platform::UserDefaults::standard()->set(std::string("key"), ServiceClientKeys::settingsKey(key));
        platform::UserDefaults::standard()->set(std::string("https://reader.example.org/oauth/twitter.php"),
                                                ServiceClientKeys::kTwitterCallbackSetting);
    }
    void TearDown() override {
        for (const auto key : kKeys)
            platform::UserDefaults::standard()->removeObject(ServiceClientKeys::settingsKey(key));
        platform::UserDefaults::standard()->removeObject(ServiceClientKeys::kTwitterCallbackSetting);
        // A test's column maker may hold references to that test's local variables, so it must not
        // outlive the test.
        PrefServicesViewController::setSignInColumn(nullptr);
        ServiceConnectorSignInPresenter::install(nullptr);
        // Let go before the base class tears down the accounts and the frame clock.
        screen.reset();
        PrefsTest::TearDown();
    }
    // Differs from the base class's addUser() in that it sets the user name, which the rows show,
    // and can mark the account deleted. The write is waited for, so a row read right afterwards
    // finds the account.
    std::string addAccount(std::string_view serviceId, std::string_view username, bool deleted = false) {
        std::string id;
        Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
            auto user = std::make_shared<User>(database.object<Service>(serviceId), std::string(username));
            user->setTitle(std::string(username));
            user->setUsername(username);
            user->setDeleted(deleted);
            id = user->id();
            ASSERT_TRUE(database.add(user).has_value());
        });
        return id;
    }
    static std::string titleOf(const FormView::MultiButtonCell& row) { return row.button()->shownTitle().value_or(""); }
    // Sends the button's action directly, without mouse events, so it also works on a pane that is
    // in no window.
    static void click(FormView::MultiButtonCell& row) {
        row.button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    }
    // The window is handed back through the parameter so that the caller keeps it alive while it
    // uses the pane. The result is null when another form is shown, so callers check it first.
    std::shared_ptr<PrefServicesViewController> openPane(std::shared_ptr<PreferencesViewController>& window) {
        window = open();
        window->selectPane(*prefPaneIndex("Services"));
        frames(30);
        return shownPane<PrefServicesViewController>(*window);
    }

    // The application keys the two services need, as a person enters them.
    static constexpr ServiceClientKeys::Key kKeys[] = {ServiceClientKeys::Key::redditClientId,
                                                       ServiceClientKeys::Key::twitterConsumerKey,
                                                       ServiceClientKeys::Key::twitterConsumerSecret};
    std::shared_ptr<PendingSignIn> screen;
};

TEST_F(ServicesPaneTest, RowsReadSignInOrTheAccountsUserNames) {
    // Makes a new pane for each reading, so the titles come from the store as it is at that moment
    // and not from rows filled earlier.
    const auto titles = [] {
        auto pane = std::make_shared<PrefServicesViewController>();
        // The result isn't needed. The call has the form made before its rows are asked for.
        pane->formView();
        return titleOf(*pane->reddit()) + " | " + titleOf(*pane->twitter());
    };
    EXPECT_EQ(titles(), "Sign in… | Sign in…");
    addAccount("Reddit", "carol", true);
    EXPECT_EQ(titles(), "Sign in… | Sign in…") << "a deleted account is none";
    addAccount("Reddit", "alice");
    addAccount("Twitter", "bob");
    // The prefix belongs to the service: the stored names are plain "alice" and "bob".
    EXPECT_EQ(titles(), "u/alice | @bob");
}

TEST_F(ServicesPaneTest, ASignInPushedInTheColumnGoesBackAndTheRowShowsTheNewAccount) {
    std::shared_ptr<ServiceConnectorAuthenticating> columnScreen;
    // Returning a column is what makes the pane push the sign-in instead of presenting it. An
    // empty form is enough, as the test looks at the navigation and not at the screen's contents.
    PrefServicesViewController::setSignInColumn([&](const std::shared_ptr<ServiceConnectorAuthenticating>& shown) {
        columnScreen = shown;
        return forms::FormColumn::create(std::make_shared<forms::FormViewController>());
    });
    std::shared_ptr<PreferencesViewController> window;
    const auto pane = openPane(window);
    ASSERT_TRUE(pane);
    const auto navigation = window->navigationController();
    // Kept so that the checks below can tell by identity whether the pane's own column is the
    // pinned one.
    const auto paneColumn = forms::FormColumn::holding(*pane);
    click(*pane->twitter());
    frames(60);
    ASSERT_TRUE(screen);
    EXPECT_EQ(columnScreen, screen);
    EXPECT_EQ(navigation->viewControllers().size(), 2u) << "the sign-in screen is pushed";
    EXPECT_NE(navigation->pinnedViewController(), paneColumn);

    // Stored before the sign-in ends, because ending it brings the pane back and the row is read
    // again at that point.
    addAccount("Twitter", "bob");
    screen->finish(true);
    frames(60);
    EXPECT_EQ(navigation->pinnedViewController(), paneColumn) << "back to the pane";
    EXPECT_FALSE(screen->closed) << "the column's navigation removes it";
    EXPECT_EQ(titleOf(*pane->twitter()), "@bob") << "re-read on the pin, without reopening";
}

TEST_F(ServicesPaneTest, AScreenThatIsNoColumnIsPresentedAndClosesOnSuccess) {
    auto presenter = std::make_shared<PresenterDouble>();
    // No column maker is set in this test, so the sign-in goes to the presenter.
    ServiceConnectorSignInPresenter::install(presenter);
    auto pane = std::make_shared<PrefServicesViewController>();
    pane->formView();
    click(*pane->reddit());
    ASSERT_TRUE(screen);
    ASSERT_EQ(presenter->screens.size(), 1u);
    screen->finish(false);
    EXPECT_FALSE(screen->closed) << "a failed sign-in stays to show why";

    // The second click makes a new screen, and screen now points to that one. The first is still
    // held by the presenter's list.
    click(*pane->reddit());
    ASSERT_EQ(presenter->screens.size(), 2u);
    addAccount("Reddit", "alice");
    screen->finish(true);
    EXPECT_TRUE(screen->closed);
    // The pane is in no window here and no frames are stepped, so the row has to be read again as
    // part of finish() itself.
    EXPECT_EQ(titleOf(*pane->reddit()), "u/alice");
}

TEST_F(ServicesPaneTest, ASignedInRowPushesTheAccountsPageWithABackButton) {
    const auto id = addAccount("Reddit", "alice");
    std::shared_ptr<PreferencesViewController> window;
    const auto pane = openPane(window);
    ASSERT_TRUE(pane);
    click(*pane->reddit());
    frames(60);
    const auto& shown = window->navigationController()->viewControllers();
    // The pane's column is still at the front, with the account's page on top of it.
    ASSERT_EQ(shown.size(), 2u);
    const auto column = std::dynamic_pointer_cast<forms::FormColumn>(shown.back());
    ASSERT_TRUE(column);
    const auto page = std::dynamic_pointer_cast<accounts::UserSettingsViewController>(column->form());
    ASSERT_TRUE(page);
    // Compared with the id from the store, since a title alone would not prove that the page
    // belongs to this account.
    EXPECT_EQ(page->userid(), id);
    EXPECT_TRUE(page->forceBackButton);
    EXPECT_FALSE(screen) << "no sign-in for an account that exists";
}

TEST_F(ServicesPaneTest, AsTheColumnsRootTheBarHasPlaceholdersAroundTheTitle) {
    std::shared_ptr<PreferencesViewController> window;
    const auto pane = openPane(window);
    ASSERT_TRUE(pane);
    // The pane is the first in its column and has nothing to go back to, so the first entry is a
    // dummy. The reading-aid pane, tested outside a column, lists "navback.*" there.
    EXPECT_EQ(pane->navigationBarItemIdentifiers(),
              (std::vector<std::string>{"dummy.navback", "title.services", "dummy.services"}));
}

// Without the service's application keys no sign-in can work: the row's Sign in… says so, and where the keys go,
// instead of opening a screen that fails.
TEST_F(ServicesPaneTest, WithoutTheServicesKeysSignInSaysWhatIsMissing) {
    auto presenter = std::make_shared<PresenterDouble>();
    ServiceConnectorSignInPresenter::install(presenter);
    // Takes away the keys that SetUp stored. This has to come before the click, which is when they
    // are looked for.
    for (const auto key : kKeys)
        platform::UserDefaults::standard()->removeObject(ServiceClientKeys::settingsKey(key));
    // Made without the preference window, so there is no column to push a key form into and the
    // alert is the way left to tell the user.
    auto pane = std::make_shared<PrefServicesViewController>();
    pane->formView();
    click(*pane->twitter());
    // The alert may come in a later turn of the main loop, so the loop is run until it is there.
    // The assertion also protects the reading of alerts[0] below.
    ASSERT_TRUE(::tarvel::test::runMainUntil([&] { return !presenter->alerts.empty(); }));
    EXPECT_FALSE(screen) << "no screen that could only fail";
    EXPECT_EQ(presenter->alerts[0].message, "Sign-In Failed");
    EXPECT_EQ(presenter->alerts[0].info, ServiceClientKeys::missingKeysAdvice("Twitter"));
}

// In the Preferences window the row's Sign in… asks for the person's own keys instead: the key screen in the column,
// and Continue keeps the typed key and goes on to the sign-in.
TEST_F(ServicesPaneTest, WithoutTheServicesKeysSignInAsksForThemAndGoesOn) {
    auto presenter = std::make_shared<PresenterDouble>();
    ServiceConnectorSignInPresenter::install(presenter);
    for (const auto key : kKeys)
        platform::UserDefaults::standard()->removeObject(ServiceClientKeys::settingsKey(key));
    std::shared_ptr<PreferencesViewController> window;
    const auto pane = openPane(window);
    ASSERT_TRUE(pane);
    const auto navigation = window->navigationController();
    const auto paneColumn = forms::FormColumn::holding(*pane);
    click(*pane->reddit());
    frames(60);
    EXPECT_FALSE(screen) << "no screen that could only fail";
    // The presenter is installed, so an alert would have been recorded. Its absence shows that the
    // key form took the alert's place.
    EXPECT_TRUE(presenter->alerts.empty());
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    const auto column = std::dynamic_pointer_cast<forms::FormColumn>(navigation->viewControllers().back());
    ASSERT_TRUE(column);
    const auto keys = std::dynamic_pointer_cast<accounts::ServiceKeysForm>(column->form());
    ASSERT_TRUE(keys);
    // All the keys were removed, but the form asks for the clicked service's alone: one for
    // Reddit, none of Twitter's.
    ASSERT_EQ(keys->fields().size(), 1u);
    EXPECT_FALSE(keys->isValid()) << "nothing typed yet";

    std::shared_ptr<FormView::TextFieldCell> field;
    // The rows of the key form carry the name of the setting they fill, which is how the field is
    // found.
    for (const auto& cell : keys->formView()->cells())
        if (cell->key() == ServiceClientKeys::settingsKey(ServiceClientKeys::Key::redditClientId))
            field = std::dynamic_pointer_cast<FormView::TextFieldCell>(cell);
    ASSERT_TRUE(field);
    // The spaces are there on purpose: the value read back after save() is "my-client-id" without
    // them.
    field->textField()->setStringValue(" my-client-id ");
    EXPECT_TRUE(keys->isValid());
    keys->save();
    frames(60);
    EXPECT_EQ(ServiceClientKeys::value(ServiceClientKeys::Key::redditClientId), "my-client-id");
    ASSERT_TRUE(screen) << "the sign-in follows";
    // No column maker is set, so the sign-in that follows goes to the presenter and not into the
    // column where the key form was.
    EXPECT_EQ(presenter->screens.size(), 1u);
    EXPECT_EQ(navigation->pinnedViewController(), paneColumn) << "the key screen gives way";
}

} // namespace
} // namespace tarvel::prefs::test
