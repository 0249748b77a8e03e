// An account's settings page over a store on a temporary folder: the rows a form composes with the stored values,
// the bound rows' stores and notices, renaming, and the hand-over when the page leaves its window.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/controls/CoreControl.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/http/URLError.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "preferences/accounts/UserSettingsViewController.h"
#include "preferences/accounts/testsupport/PageTestSupport.h"
#include "store/Feed.h"
#include "store/Service.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User.h"
#include "store/User_Accounts.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceConnectorBaseAuth.h"
#include "sync/testsupport/FakeSignInPresenter.h"

namespace tarvel::accounts {
namespace {

using Key = User::Defaults::Key;

// Writes down what the page hands over instead of syncing or importing.
class RecordingConnector final : public ServiceConnector {
public:
    using ServiceConnector::ServiceConnector;
    bool isLocal() const override { return true; }
    bool canExportLinks() const override { return true; }
    bool sync(Completion completion) override {
        calls.push_back("sync");
        completion({});
        return true;
    }
    void importJSON(std::string data, ImportCompletion completion) override {
        calls.push_back("json " + data);
        completion({});
    }
    void importOPML(std::string data, ImportCompletion completion) override {
        calls.push_back("opml " + data);
        completion({});
    }
    std::vector<std::string> calls;
};

// An account whose password is in the keychain, named as every user-name account names it.
class PasswordConnector final : public ServiceConnectorBaseAuth {
public:
    using ServiceConnectorBaseAuth::ServiceConnectorBaseAuth;
};

// The sections a local account's page shows, composed from the builders.
class LocalForm final : public UserSettingsForm {
public:
    std::string title() const override { return "Feeds"; }
    void addRows(UserSettingsViewController& page, const User& user) const override {
        addGeneralSection(page, user);
        addSyncingSection(page, user, true, true);
        addReadingSection(page, user, true, false);
        addAppIconSection(page);
        addDataSection(page, user);
    }
};

// A read-later account's page: fewer sections while it is used for sharing only.
class SharingForm final : public UserSettingsForm {
public:
    std::string title() const override { return "Pocket"; }
    void addRows(UserSettingsViewController& page, const User& user) const override {
        addSharingOnlySection(page, user);
        if (!user.sharingOnly())
            addAppIconSection(page);
    }
};

// A social account's page: the sign-out button alone.
class SignOutForm final : public UserSettingsForm {
public:
    void addRows(UserSettingsViewController& page, const User& user) const override { addSignOutButton(page, user); }
};

// A save panel the test answers; a request left unanswered is a panel still open.
class AnsweringChooser final : public FileChooser {
public:
    void chooseFileToOpen(const Options&, Handler handler) override { pending.push_back(std::move(handler)); }
    void chooseFileToSave(const Options&, Handler handler) override { pending.push_back(std::move(handler)); }
    std::vector<Handler> pending;
};

class UserSettingsPageTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        test::initGtk();
        User::Accounts::installSettingsLookup(); // as the launch does: one settings instance per account
        UserSettingsForm::registerForm("Tarvel.SettingsLocal", std::make_shared<LocalForm>());
        UserSettingsForm::registerForm("Tarvel.SettingsFeedbin", std::make_shared<LocalForm>());
        UserSettingsForm::registerForm("Tarvel.SettingsPocket", std::make_shared<SharingForm>());
        UserSettingsForm::registerForm("Tarvel.SettingsTwitter", std::make_shared<SignOutForm>());
        ServiceConnector::registerClass(
            "Tarvel.ServiceLocal", [](const User& user) { return ServiceConnector::create<RecordingConnector>(user); });
        for (const char* name : {"Tarvel.ServiceFeedbin", "Tarvel.ServiceTwitter"})
            ServiceConnector::registerClass(
                name, [](const User& user) { return ServiceConnector::create<PasswordConnector>(user); });
    }
    void SetUp() override { SetUp("Local"); }
    void SetUp(const std::string& serviceId) {
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        corekit::ContentSize::setCategory(2);
        User::Defaults::discardCacheForTesting();
        UserSettingsForm::setFileChooser(chooser);
        CoreKeychain::setBackend(keychain);
        static std::atomic<int> accounts{0}; // connectors are kept per account id for the process
        const std::string extId = std::to_string(++accounts);
        userId = serviceId + "/" + extId;
        auto database = Store::realm();
        database->write([&] {
            auto service = database->object<Service>(serviceId);
            if (!service) {
                service = std::make_shared<Service>();
                service->setId(serviceId);
                service->setTitle("Feeds");
                (void)database->add(service);
            }
            auto user = std::make_shared<User>();
            user->setId(userId);
            user->setExtId(extId);
            user->setTitle("Home");
            user->setUsername("reader-" + extId + "@example.com");
            user->setService(database->object<Service>(serviceId));
            (void)database->add(user);
        });
    }
    // A listed feed, which the exports need before they are offered.
    void addFeed() {
        auto database = Store::realm();
        database->write([&] {
            auto stream = Streamable::fetchOrCreate<Feed>(user(), "feed", true, *database);
            stream->setTitle("Feed");
            stream->setListed(true);
            (void)database->add(stream->representedObject());
            (void)database->add(stream);
        });
    }
    static void waitForWriter() {
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
    }
    void TearDown() override {
        ServiceConnectorSignInPresenter::install(nullptr);
        UserSettingsForm::setFileChooser(nullptr);
        CoreKeychain::setBackend(nullptr);
        corekit::CoreFace::setCurrent(nullptr);
        User::Defaults::discardCacheForTesting();
    }

    std::shared_ptr<UserSettingsViewController> page() {
        auto controller = std::make_shared<UserSettingsViewController>(userId);
        controller->view();
        return controller;
    }
    std::shared_ptr<User> user() const { return Store::realm()->object<User>(userId); }
    RecordingConnector& connector() const {
        return *std::dynamic_pointer_cast<RecordingConnector>(
            synchronized(ServiceConnector::lock(), [&] { return ServiceConnector::connector(*user()); }));
    }

    // The account's password as a sign-in stores it; whether it is still there.
    void storePassword() const {
        ASSERT_TRUE(accountKeychainItem(user()->service()->id(), user()->username()).savePassword("secret", true));
    }
    bool passwordStored() const { return !keychain->items().empty(); }

    test::TempStore store;
    // A desktop that draws the launcher's badge, so the pages offer it.
    test::ScopedEnvironment desktop{"XDG_CURRENT_DESKTOP", "KDE"};
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    std::shared_ptr<AnsweringChooser> chooser = std::make_shared<AnsweringChooser>();
    std::string userId;
};

TEST_F(UserSettingsPageTest, ALocalAccountsPageShowsItsSectionsWithTheStoredValues) {
    {
        auto settings = User::Defaults::forUserId(userId);
        settings->set(platform::PropertyValue(std::int64_t{30}), Key::syncingInterval);
        settings->set(platform::PropertyValue(true), Key::syncingOnWake);
        settings->set(platform::PropertyValue(std::int64_t{7}), Key::syncingMaxArchive);
    }
    auto controller = page();
    EXPECT_EQ(controller->title(), "Feeds");
    EXPECT_EQ(controller->titleCaption(), "On This Computer") << "a local account";
    EXPECT_EQ(
        test::rowKeys(*controller),
        (std::vector<std::string>{"header-General", "title", "header-Syncing", "syncing.interval", "syncing.on-wake",
                                  "syncing.skip-server-refresh", "syncing.max-archive", "header-Reading",
                                  "subscriptions.sort", "reading.mark", "read-on-scroll-before", "reading.on-scroll",
                                  "read-on-scroll-help", "header-App Icon", "icon.badge", "header-Account", "delete"}))
        << "no exports without a listed feed";
    EXPECT_EQ(test::rowWithKey<forms::FormView::TextFieldCell>(*controller, "title")->textField()->stringValue(),
              "Home");
    EXPECT_EQ(test::rowWithKey<forms::FormView::SelectCell>(*controller, "syncing.interval")->selectedValue(), 30);
    EXPECT_EQ(test::rowWithKey<forms::FormView::SelectCell>(*controller, "syncing.max-archive")->selectedValue(), 7);
    EXPECT_TRUE(test::rowWithKey<forms::FormView::ToggleCell>(*controller, "syncing.on-wake")->toggle()->isOn());
    EXPECT_FALSE(test::rowWithKey<forms::FormView::ToggleCell>(*controller, "reading.on-scroll")->toggle()->isOn());
    EXPECT_TRUE(
        test::rowWithKey<forms::FormView::ToggleCell>(*controller, "syncing.skip-server-refresh")->toggle()->isOn())
        << "the server refreshes while nothing says to skip it";
}

TEST_F(UserSettingsPageTest, TheAppIconSectionIsOfferedOnlyWhereTheDesktopDrawsTheBadge) {
    for (const char* desktops : {"GNOME", "XFCE"}) {
        SCOPED_TRACE(desktops);
        test::ScopedEnvironment unbadged{"XDG_CURRENT_DESKTOP", desktops};
        const auto keys = test::rowKeys(*page());
        EXPECT_EQ(std::count(keys.begin(), keys.end(), "header-App Icon"), 0);
        EXPECT_EQ(std::count(keys.begin(), keys.end(), "icon.badge"), 0);
        EXPECT_EQ(keys.back(), "delete") << "the rest of the page stays";
    }
}

TEST_F(UserSettingsPageTest, BoundRowsStoreTheirValueAndPostBothNotices) {
    auto controller = page();
    std::vector<std::string> heard;
    auto& centre = platform::NotificationCenter::defaultCenter();
    const std::string perAccount = "User.Defaults.DidChangeNotification." + userId + ".syncing.on-wake";
    const std::string global = "User.Defaults.DidChangeNotification.syncing.on-wake";
    auto first = centre.addObserver(perAccount, [&](const auto&) { heard.push_back(perAccount); });
    auto second = centre.addObserver(global, [&](const auto&) { heard.push_back(global); });

    auto onWake = test::rowWithKey<forms::FormView::ToggleCell>(*controller, "syncing.on-wake");
    onWake->toggle()->setOn(true, false);
    onWake->toggle()->sendActions(corekit::CoreControl::Event::valueChanged);
    EXPECT_EQ(heard, (std::vector<std::string>{perAccount, global}));
    EXPECT_TRUE(controller->defaults()->boolValue(Key::syncingOnWake));

    auto refresh = test::rowWithKey<forms::FormView::ToggleCell>(*controller, "syncing.skip-server-refresh");
    refresh->toggle()->setOn(false, false);
    refresh->toggle()->sendActions(corekit::CoreControl::Event::valueChanged);
    EXPECT_TRUE(controller->defaults()->boolValue(Key::syncingSkipServerRefresh)) << "stored the other way round";
}

TEST_F(UserSettingsPageTest, RenamingKeepsWhatWasTypedAndBlankGivesTheServicesTitle) {
    auto controller = page();
    auto field = test::rowWithKey<forms::FormView::TextFieldCell>(*controller, "title");
    for (const auto& [typed, stored] : std::vector<std::pair<std::string, std::string>>{
             {"  a ", "  a "}, {"   ", "Feeds"}, {"", "Feeds"}, {"Work", "Work"}}) {
        SCOPED_TRACE("'" + typed + "'");
        field->textField()->setStringValue(typed);
        field->textFieldDidChange(*field->textField());
        EXPECT_EQ(user()->title(), stored);
    }
}

// The title item is made anew whenever the bar asks, so it shows the account as it is by then.
TEST_F(UserSettingsPageTest, TheTitleItemShowsThePagesTitleAndTheAccountsCaption) {
    using Title = corekit::nav::CoreBarItem::Title;
    using Shown = std::pair<std::string, std::string>; // title and caption
    const auto titleOf = [](UserSettingsViewController& controller) {
        auto item = std::dynamic_pointer_cast<Title>(controller.itemWithIdentifier(controller.titleIdentifier()));
        EXPECT_TRUE(item);
        EXPECT_EQ(item->labels()->sizeMode(), Title::SizeMode::compactWithCaption);
        return std::pair(item->labels()->regular->text().value_or("(none)"),
                         item->labels()->regularCaption->text().value_or("(none)"));
    };
    auto local = page();
    EXPECT_EQ(titleOf(*local), Shown("Feeds", "On This Computer"));
    EXPECT_EQ(local->itemWithIdentifier("dummy2"), nullptr) << "the bar makes the placeholders";
    EXPECT_DOUBLE_EQ(local->formView()->spacingTop(), Title::headerHeight(Title::SizeMode::compactWithCaption));
    EXPECT_NE(page()->titleIdentifier(), local->titleIdentifier());

    SetUp("Feedbin");
    auto database = Store::realm();
    database->write([&] { user()->setUsername("reader@example.com"); });
    auto remote = page();
    EXPECT_EQ(titleOf(*remote), Shown("Feeds", "reader@example.com"));

    auto field = test::rowWithKey<forms::FormView::TextFieldCell>(*remote, "title");
    field->textField()->setStringValue("Work");
    field->textFieldDidChange(*field->textField());
    database->write([&] { user()->setUsername("work@example.com"); });
    EXPECT_EQ(titleOf(*remote), Shown("Feeds", "work@example.com"))
        << "the description is the subscriptions column's; the bar keeps the service's form title";

    database->write([&] { database->remove(user()); });
    EXPECT_EQ(titleOf(*remote), Shown("Feeds", "(none)")) << "the account is gone";
}

TEST_F(UserSettingsPageTest, LeavingTheWindowHandsOverOnceWhatTheNewAccountNeeds) {
    struct Case {
        const char* name;
        bool isNew, sharingOnly;
        std::optional<std::string> json, opml;
        std::vector<std::string> calls;
        std::vector<std::string> whileShown; // a new account syncs at once, its page still open
    };
    for (const Case& c : {Case{"a new account", true, false, {}, {}, {"sync"}, {"sync"}},
                          Case{"both documents", false, false, "{}", "<opml/>", {"json {}"}, {}},
                          Case{"an OPML document", true, false, {}, "<opml/>", {"opml <opml/>"}, {}},
                          Case{"a new sharing-only account", true, true, {}, {}, {}, {}},
                          Case{"an account that is not new", false, false, {}, {}, {}, {}}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto database = Store::realm();
        database->write([&] { user()->setSharingOnly(c.sharingOnly); });
        auto controller = page();
        controller->isNew = c.isNew;
        controller->json = c.json;
        controller->opml = c.opml;
        auto window = ui::Window::create(ui::Rect(0, 0, 400, 600));
        window->contentView()->addSubview(controller->view());
        EXPECT_EQ(connector().calls, c.whileShown) << "while shown";
        controller->view()->removeFromSuperview();
        EXPECT_EQ(connector().calls, c.calls);
        controller.reset();
        EXPECT_EQ(connector().calls, c.calls) << "once";
    }
}

// The last sync's failure heads the page with when the account last synced well, and its Try Again syncs, greyed
// until the sync ends; the page then shows what that sync left.
TEST_F(UserSettingsPageTest, ASyncFailureHeadsThePageWithTryAgain) {
    EXPECT_EQ(page()->syncFailureCaption(), std::nullopt) << "no failure, no rows";
    EXPECT_EQ(test::rowKeys(*page()).front(), "header-General");

    Store::realm()->write([&] { user()->setLastSync(1'798'000'000.0); });
    connector().setLastSyncError(platform::urlError(platform::URLErrorCode::cannotConnectToHost));
    auto controller = page();
    const auto caption = controller->syncFailureCaption();
    ASSERT_TRUE(caption);
    EXPECT_TRUE(caption->starts_with("\u26a0 Couldn't reach the server \u00b7 ")) << *caption;
    EXPECT_GT(caption->size(), std::string("\u26a0 Couldn't reach the server \u00b7 ").size()) << "the last good sync";
    const auto keys = test::rowKeys(*controller);
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 3),
              (std::vector<std::string>{"sync-failure", "sync-again", "header-General"}));

    auto again = test::rowWithKey<forms::FormView::ButtonCell>(*controller, "sync-again");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->button()->title(0), "Try Again");
    EXPECT_EQ(again->button()->accessibilityName(), "Try Again");
    again->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    EXPECT_EQ(connector().calls, std::vector<std::string>{"sync"});
    EXPECT_FALSE(again->button()->isEnabled()) << "until the sync ends";
    connector().setLastSyncError(std::nullopt); // the sync went well
    EXPECT_TRUE(
        test::runMainUntil([&] { return !test::rowWithKey<forms::FormView::ButtonCell>(*controller, "sync-again"); }));
    EXPECT_EQ(test::rowKeys(*controller).front(), "header-General");
}

TEST_F(UserSettingsPageTest, AnAccountDeletedByThenIsHandedNothing) {
    auto controller = page();
    controller->isNew = true;
    Store::realm()->write([&] { user()->setDeleted(true); });
    controller.reset();
    EXPECT_TRUE(connector().calls.empty());
}

TEST_F(UserSettingsPageTest, AnExportShowsWhileItRunsAndTheButtonComesBackWhenThereIsNothingToExport) {
    addFeed();
    auto controller = page();
    ASSERT_TRUE(test::rowWithKey<forms::FormView::ButtonCell>(*controller, "export")) << "a listed feed to export";
    auto links = test::rowWithKey<forms::FormView::ButtonCell>(*controller, "export-links");
    ASSERT_TRUE(links);
    links->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    EXPECT_EQ(links->button()->title(0), "Exporting…");
    EXPECT_FALSE(links->button()->isEnabled());
    waitForWriter();
    EXPECT_TRUE(test::runMainUntil([&] { return links->button()->isEnabled(); })) << "no articles: nothing asked";
    EXPECT_EQ(links->button()->title(0), "Export All Links…");
    EXPECT_TRUE(chooser->pending.empty());

    auto opml = test::rowWithKey<forms::FormView::ButtonCell>(*controller, "export");
    opml->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    ASSERT_EQ(chooser->pending.size(), 1u) << "the panel is open";
    EXPECT_FALSE(opml->button()->isEnabled());
    chooser->pending.front()(std::nullopt); // cancelled
    EXPECT_TRUE(opml->button()->isEnabled());
    EXPECT_EQ(opml->button()->title(0), "Export as OPML…");
}

TEST_F(UserSettingsPageTest, RemovingAnAccountAsksAndOnlyTheFirstButtonMarksItDeleted) {
    struct Case {
        const char* service;
        const char* button;
        const char* message;
        bool confirm;
    };
    for (const Case& c : {Case{"Local", "Delete Account…", "Are you sure you want to delete this account?", true},
                          Case{"Feedbin", "Remove Account…", "Are you sure you want to remove this account?", true},
                          Case{"Feedbin", "Remove Account…", "Are you sure you want to remove this account?", false},
                          Case{"Local", "Delete Account…", "Are you sure you want to delete this account?", false}}) {
        SCOPED_TRACE(std::string(c.service) + (c.confirm ? " confirmed" : " cancelled"));
        SetUp(c.service);
        keychain = std::make_shared<platform::MemoryKeychain>();
        CoreKeychain::setBackend(keychain);
        storePassword();
        auto presenter = test::FakeSignInPresenter::install();
        auto controller = page();
        auto button = test::rowWithKey<forms::FormView::ButtonCell>(*controller, "delete");
        EXPECT_EQ(button->button()->title(0), c.button);
        button->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
        EXPECT_TRUE(presenter->alerts.empty()) << "asked after the click";
        ASSERT_TRUE(test::runMainUntil([&] { return !presenter->alerts.empty(); }));
        const auto& alert = presenter->alerts.front().alert;
        EXPECT_EQ(alert.message, c.message);
        EXPECT_EQ(alert.ok, std::string(c.button).substr(0, std::string(c.button).size() - std::string("…").size()));
        EXPECT_EQ(alert.cancel, "Cancel");
        presenter->alerts.front().handler(c.confirm);
        waitForWriter();
        const auto account = user(); // the purge the removal starts may have taken it already
        if (c.confirm)
            EXPECT_TRUE(!account || account->deleted());
        else
            EXPECT_TRUE(account && !account->deleted());
        // A local account keeps no secret, so its connector names no item to remove.
        EXPECT_EQ(passwordStored(), !c.confirm || std::string(c.service) == "Local");
    }
}

TEST_F(UserSettingsPageTest, SharingOnlyIsStoredOnTheAccountAndRebuildsThePage) {
    SetUp("Pocket");
    auto controller = page();
    EXPECT_EQ(test::rowKeys(*controller), (std::vector<std::string>{"top-header", "sharing-only", "sharing-only-help",
                                                                    "header-App Icon", "icon.badge"}));
    const auto help = test::rowWithKey<forms::FormView::TextCell>(*controller, "sharing-only-help");
    EXPECT_EQ(help->labelView()->text().value_or(""),
              "If enabled, this account will only be used for adding links to Pocket. "
              "Disable this option if you also want to sync all read later items from "
              "Pocket with Tarvel.");
    auto toggle = test::rowWithKey<forms::FormView::ToggleCell>(*controller, "sharing-only");
    toggle->toggle()->setOn(true, false);
    toggle->toggle()->sendActions(corekit::CoreControl::Event::valueChanged);
    EXPECT_TRUE(user()->sharingOnly());
    EXPECT_EQ(test::rowKeys(*controller).size(), 5u) << "rebuilt once the switch's event is over";
    EXPECT_TRUE(test::runMainUntil([&] { return test::rowKeys(*controller).size() == 3; }));
}

TEST_F(UserSettingsPageTest, SigningOutAsksNothingAndMarksTheAccountDeleted) {
    SetUp("Twitter");
    storePassword();
    auto presenter = test::FakeSignInPresenter::install();
    auto controller = page();
    auto button = test::rowWithKey<forms::FormView::ButtonCell>(*controller, "delete");
    EXPECT_EQ(button->button()->title(0), "Sign out…");
    button->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    waitForWriter();
    const auto account = user();
    EXPECT_TRUE(!account || account->deleted());
    EXPECT_FALSE(passwordStored());
    EXPECT_TRUE(presenter->alerts.empty());
}

// account-settings.png: a Local account's page in the light face, with the switch of "Sync on wake up" on.
TEST_F(UserSettingsPageTest, TheLocalAccountsPageOnScreen) {
    const ui::Color header = ui::Color::sRGB(0.55, 0.1, 0.55), button = ui::Color::sRGB(0.85, 0.1, 0.1);
    auto face = corekit::CoreFace::light();
    face->cell.text.normal = header;
    face->cell.button.normal.normal = button;
    corekit::CoreFace::setCurrent(face);
    User::Defaults::forUserId(userId)->set(platform::PropertyValue(true), Key::syncingOnWake);
    auto controller = page();
    auto window = test::windowWithPage(*controller, ui::Size(420, 1000));
    auto& host = ui::WindowHost::of(window);
    ASSERT_NO_FATAL_FAILURE(test::showAtWindowSize(host));
    test::waitForFrames(host.host().widget(), 2);
    const auto shot = test::Screenshot::take(*window, "account-settings");
    ASSERT_GT(shot.width(), 0) << shot.error();
    auto onScreen = [&](const ui::View& view) { return test::rectInPicture(view, *window); };
    const auto generalHeader = test::rowWithKey<forms::FormView::TextCell>(*controller, "header-General");
    EXPECT_GT(shot.pointsShowing(onScreen(*generalHeader), header, 0.12), 10) << "the section header's text";
    const ui::Rect toggle =
        onScreen(*test::rowWithKey<forms::FormView::ToggleCell>(*controller, "syncing.on-wake")->toggle());
    EXPECT_TRUE(shot.shows("the switch on", toggle.minX() + toggle.height() / 2, toggle.midY(),
                           corekit::CoreButton::accentColor(), 0.06));
    const auto remove = test::rowWithKey<forms::FormView::ButtonCell>(*controller, "delete");
    const ui::Rect removeRect = onScreen(*remove);
    ASSERT_LT(removeRect.maxY(), 1000) << "on screen";
    EXPECT_GT(shot.pointsShowing(removeRect, button, 0.12), 10) << "\"Delete Account…\" in the button colour";
    host.close();
}

} // namespace
} // namespace tarvel::accounts
