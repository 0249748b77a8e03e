// The services' settings pages over a store on a temporary folder: titles, sections, the server row, sign-out,
// the sharing-only rows, and Feedly's intervals.
#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "corekit/controls/CoreControl.h"
#include "corekit/controls/CoreSwitch.h"
#include "corekit/forms/FormColumn.h"
#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/navigation/tests/NavigationTestSupport.h"
#include "lists/FailedFeedsPage.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "preferences/accounts/UserReadabilitySettingsViewController.h"
#include "preferences/accounts/UserSettingsViewController.h"
#include "preferences/accounts/cloudissues/CloudIssuesViewController.h"
#include "preferences/accounts/forms/AccountForms.h"
#include "preferences/accounts/testsupport/PageTestSupport.h"
#include "services/cloudrecords/CloudSettingRecord.h"
#include "services/readlater/pocket/ServicePocket.h"
#include "store/Service.h"
#include "store/User.h"
#include "store/User_Accounts.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnector.h"
#include "sync/testsupport/FakeSignInPresenter.h"

namespace tarvel::accounts {
namespace {

using Key = User::Defaults::Key;

// The cloud account's cloud setting, answered by the test.
class CloudDouble final : public ServiceConnector, public services::CloudSettingRecord {
public:
    using ServiceConnector::ServiceConnector;
    void fetchSetting(std::string key, std::function<void(std::optional<std::int64_t>)> completion) override {
        fetched.push_back(key);
        answer = std::move(completion);
    }
    void saveSetting(std::int64_t value, std::string key) override { saved.emplace_back(key, value); }
    std::vector<std::string> fetched;
    std::function<void(std::optional<std::int64_t>)> answer;
    std::vector<std::pair<std::string, std::int64_t>> saved;
};

class AccountFormsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        test::initGtk();
        User::Accounts::installSettingsLookup();
        registerAccountForms();
        ServiceConnector::registerClass("Tarvel.ServiceCloud",
                                        [](const User& user) { return ServiceConnector::create<CloudDouble>(user); });
    }
    void SetUp() override {
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        corekit::ContentSize::setCategory(2);
        User::Defaults::discardCacheForTesting();
    }
    void TearDown() override {
        ServiceConnectorSignInPresenter::install(nullptr);
        corekit::CoreFace::setCurrent(nullptr);
        User::Defaults::discardCacheForTesting();
    }

    // A stored account of the service; its id is new to the process, as the settings are kept per id.
    std::string addAccount(const std::string& serviceId, bool sharingOnly = false) {
        static std::atomic<int> accounts{0};
        const std::string extId = "https://rss.example.org/" + std::to_string(++accounts);
        const std::string id = serviceId + "/" + extId;
        auto database = Store::realm();
        database->write([&] {
            auto service = database->object<Service>(serviceId);
            if (!service) {
                service = std::make_shared<Service>();
                service->setId(serviceId);
                service->setTitle(serviceId);
                (void)database->add(service);
            }
            auto user = std::make_shared<User>();
            user->setId(id);
            user->setExtId(extId);
            user->setSharingOnly(sharingOnly);
            user->setService(database->object<Service>(serviceId));
            (void)database->add(user);
        });
        return id;
    }
    static std::shared_ptr<User> user(const std::string& id) { return Store::realm()->object<User>(id); }
    static std::shared_ptr<UserSettingsViewController> page(const std::string& userId) {
        auto controller = std::make_shared<UserSettingsViewController>(userId);
        controller->view();
        return controller;
    }
    static std::vector<std::string> headers(forms::FormViewController& controller) {
        std::vector<std::string> result;
        for (const auto& key : test::rowKeys(controller))
            if (key.starts_with("header-"))
                result.push_back(key.substr(7));
        return result;
    }
    static bool has(forms::FormViewController& controller, const std::string& key) {
        const auto keys = test::rowKeys(controller);
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }

    test::TempStore store;
    // A desktop that draws the launcher's badge, so the pages offer it.
    test::ScopedEnvironment desktop{"XDG_CURRENT_DESKTOP", "KDE"};
};

TEST_F(AccountFormsTest, EachServiceHasItsTitleSectionsAndOwnRows) {
    const std::vector<std::string> feeds{"General", "Syncing", "Reading", "App Icon", "Account"};
    struct Case {
        std::string service, title;
        std::vector<std::string> headers;
        bool server = false, refresh = false, fullSync = false, signOut = false;
    };
    const std::vector<Case> cases{
        {"Reader", "Reader", feeds, true},
        {"FreshRSS", "FreshRSS", feeds, true},
        {"Inoreader", "Inoreader", feeds},
        {"TheOldReader", "The Old Reader", feeds},
        {"FeedHQ", "FeedHQ", feeds},
        {"BazQuxReader", "BazQux Reader", feeds},
        {"Feedly", "Feedly", feeds, false, false, true},
        {"Feedbin", "Feedbin", feeds},
        {"FeedWrangler", "Feed Wrangler", feeds},
        {"NewsBlur", "NewsBlur", feeds},
        {"Fever", "Fever", feeds, true, true},
        {"Local", "Feeds", {"General", "Syncing", "Reading", "App Icon", "Troubleshooting", "Account"}},
        {"Instapaper", "Instapaper", feeds},
        {"Pocket", "Pocket", {"General", "Syncing", "Reading", "App Icon", "Troubleshooting", "Account"}},
        {"ReadLater",
         "Read Later",
         {"General", "Syncing", "Reading", "Sync Server", "App Icon", "Troubleshooting", "Account"}},
        {"Cloud",
         "Cloud Sync",
         {"General", "Syncing", "Sync Server", "Global Settings", "Reading", "App Icon", "Troubleshooting", "Account"}},
        {"Twitter", "Twitter", {}, false, false, false, true},
        {"Reddit", "Reddit", {}, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        const std::string id = addAccount(c.service);
        auto controller = page(id);
        EXPECT_EQ(controller->title(), c.title);
        if (c.service == "Cloud") {
            EXPECT_EQ(controller->titleCaption(), "Feeds") << "not the title again";
        }
        EXPECT_EQ(headers(*controller), c.headers);
        EXPECT_EQ(has(*controller, "server"), c.server);
        EXPECT_EQ(has(*controller, "syncing.skip-server-refresh"), c.refresh);
        EXPECT_EQ(has(*controller, "syncing.force-full"), c.fullSync);
        const auto button = test::rowWithKey<forms::FormView::ButtonCell>(*controller, "delete");
        ASSERT_TRUE(button);
        EXPECT_EQ(button->button()->title(0) == "Sign out…", c.signOut);
        if (c.server) {
            const auto server = test::rowWithKey<forms::FormView::TextFieldCell>(*controller, "server");
            EXPECT_EQ(server->textField()->stringValue(), id.substr(c.service.size() + 1)) << "the account's server";
            EXPECT_FALSE(server->textField()->isEnabled()) << "shown, not edited";
        }
    }
}

TEST_F(AccountFormsTest, ASharingOnlyReadLaterAccountShowsOnlyItsSwitchAndTheData) {
    auto controller = page(addAccount("Instapaper", true));
    EXPECT_EQ(test::rowKeys(*controller), (std::vector<std::string>{"top-header", "sharing-only", "sharing-only-help",
                                                                    "header-Account", "delete"}));
    auto syncing = page(addAccount("Instapaper", false));
    EXPECT_TRUE(has(*syncing, "sharing-only"));
    EXPECT_TRUE(has(*syncing, "subscriptions.sort")) << "Sort sites";
    EXPECT_FALSE(has(*syncing, "readerview"));
}

TEST_F(AccountFormsTest, FeedlyOffersNoFiveMinutesAndMovesAStoredFiveToFifteen) {
    const std::string id = addAccount("Feedly");
    platform::UserDefaults::standard()->set(
        platform::PropertyValue(platform::PropertyValue::Dictionary{{"syncing.interval", platform::PropertyValue(5)}}),
        id);
    auto controller = page(id);
    const auto interval = test::rowWithKey<forms::FormView::SelectCell>(*controller, "syncing.interval");
    EXPECT_EQ(interval->selectedValue(), 15);
    EXPECT_FALSE(interval->title(5)) << "no five-minute entry";
    EXPECT_EQ(interval->title(180), "Every 3 hours");
    EXPECT_EQ(interval->title(360), "Every 6 hours");

    auto other = page(addAccount("Inoreader"));
    EXPECT_EQ(test::rowWithKey<forms::FormView::SelectCell>(*other, "syncing.interval")->title(5), "Every 5 minutes");
}

TEST_F(AccountFormsTest, TheCloudArchiveLengthWaitsForTheCloudAndTakesOnlyAnOfferedValue) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> cloud;
        std::int64_t shown;
    };
    for (const Case& c : {Case{"a week in the cloud", 7, 7}, Case{"a value the page does not offer", 5, 30},
                          Case{"no record", std::nullopt, 30}}) {
        SCOPED_TRACE(c.name);
        const std::string id = addAccount("Cloud");
        auto controller = page(id);
        auto row = test::rowWithKey<forms::FormView::SelectCell>(*controller, "syncing.max-archive");
        ASSERT_TRUE(row);
        EXPECT_EQ(row->valueView()->text().value_or(""), "Loading…");
        EXPECT_FALSE(row->popup()->isEnabled());
        auto cloud = std::dynamic_pointer_cast<CloudDouble>(
            synchronized(ServiceConnector::lock(), [&] { return ServiceConnector::connector(*user(id)); }));
        ASSERT_TRUE(cloud && cloud->answer);
        EXPECT_EQ(cloud->fetched, std::vector<std::string>{"syncing.max-archive"});
        cloud->answer(c.cloud);
        EXPECT_EQ(row->selectedValue(), c.shown);
        EXPECT_EQ(controller->defaults()->integer(Key::syncingMaxArchive), c.shown) << "30 is the registered default";
        EXPECT_TRUE(row->popup()->isEnabled());
        row->popup()->selectedValue = 14; // what choosing the entry does
        row->selectWithValue(14);
        EXPECT_EQ(cloud->saved, (std::vector<std::pair<std::string, std::int64_t>>{{"syncing.max-archive", 14}}));
    }
}

TEST_F(AccountFormsTest, NotFetchingOnThisComputerIsStoredOnlyOnceConfirmed) {
    const std::string id = addAccount("Cloud");
    auto presenter = test::FakeSignInPresenter::install();
    auto controller = page(id);
    auto skip = test::rowWithKey<forms::FormView::ToggleCell>(*controller, "skip-refresh");
    auto flip = [&](bool on) {
        skip->toggle()->setOn(on, false);
        skip->toggle()->sendActions(corekit::CoreControl::Event::valueChanged);
    };
    flip(true);
    ASSERT_TRUE(test::runMainUntil([&] { return presenter->alerts.size() == 1; }));
    EXPECT_EQ(presenter->alerts[0].alert.message, "Are you sure you want to disable fetching feeds on this computer?");
    EXPECT_FALSE(controller->defaults()->hasValue(Key::syncingSkipServerRefresh)) << "nothing before the answer";
    presenter->alerts[0].handler(false);
    EXPECT_FALSE(skip->toggle()->isOn()) << "cancelled: switched back";
    EXPECT_FALSE(controller->defaults()->hasValue(Key::syncingSkipServerRefresh));

    flip(true);
    ASSERT_TRUE(test::runMainUntil([&] { return presenter->alerts.size() == 2; }));
    presenter->alerts[1].handler(true);
    EXPECT_TRUE(controller->defaults()->boolValue(Key::syncingSkipServerRefresh));
    flip(false);
    EXPECT_FALSE(controller->defaults()->boolValue(Key::syncingSkipServerRefresh)) << "off without asking";
    EXPECT_EQ(presenter->alerts.size(), 2u);
}

TEST_F(AccountFormsTest, ForceResyncSetsThePocketSwitchForTheNextListing) {
    services::pocket::ServicePocket::forceResync.store(false);
    auto controller = page(addAccount("Pocket"));
    auto toggle = test::rowWithKey<forms::FormView::ToggleCell>(*controller, "force-resync");
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->toggle()->isOn());
    toggle->toggle()->setOn(true, false);
    toggle->toggle()->sendActions(corekit::CoreControl::Event::valueChanged);
    EXPECT_TRUE(services::pocket::ServicePocket::forceResync.load());
    services::pocket::ServicePocket::forceResync.store(false);
}

TEST_F(AccountFormsTest, TheOpeningRowsPushTheirPagesAsColumns) {
    // What each row pushes, told by the account it is for.
    using Opened =
        std::function<std::optional<std::string>(const std::shared_ptr<corekit::nav::CoreSizeableViewController>&)>;
    const Opened errorLog = [](const auto& pushed) -> std::optional<std::string> {
        const auto list = std::dynamic_pointer_cast<services::CloudIssuesViewController>(pushed);
        return list ? std::optional(list->userId()) : std::nullopt;
    };
    const Opened failedFeeds = [](const auto& pushed) -> std::optional<std::string> {
        const auto list = std::dynamic_pointer_cast<lists::FailedFeedsPage>(pushed);
        return list ? std::optional(list->userId()) : std::nullopt;
    };
    const Opened readerView = [](const auto& pushed) -> std::optional<std::string> {
        const auto column = std::dynamic_pointer_cast<forms::FormColumn>(pushed);
        const auto form =
            column ? std::dynamic_pointer_cast<UserReadabilitySettingsViewController>(column->form()) : nullptr;
        return form ? std::optional(form->user()->id()) : std::nullopt;
    };
    const struct {
        const char* service;
        const char* row;
        Opened opened;
    } cases[] = {
        {"Cloud", "issues-cloud", errorLog},    {"ReadLater", "issues-cloud", errorLog},
        {"Local", "issues-feeds", failedFeeds}, {"Cloud", "issues-feeds", failedFeeds},
        {"Local", "readerview", readerView},    {"Feedbin", "readerview", readerView},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.service) + " " + c.row);
        const std::string id = addAccount(c.service);
        auto controller = page(id);
        // The page inside a column of a navigation, so the row has somewhere to push to.
        auto navigation = std::make_shared<test::GroupedNavigation>();
        auto column = test::FakeColumn::create("settings", 400);
        auto window = corekit::CoreWindow::create(ui::Rect(0, 0, 900, 600));
        window->setContentViewController(navigation);
        navigation->view()->setFrame(ui::Rect(0, 0, 900, 600));
        navigation->setViewControllers({column});
        navigation->layout();
        column->view()->addSubview(controller->view());
        const auto row = test::rowWithKey<forms::FormView::MultiButtonCell>(*controller, c.row);
        ASSERT_TRUE(row);
        row->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
        ASSERT_EQ(navigation->viewControllers().size(), 2u);
        const auto pushed = navigation->viewControllers().back();
        EXPECT_EQ(c.opened(pushed), id) << "the account's own page";
        if (const auto list = std::dynamic_pointer_cast<services::CloudIssuesViewController>(pushed)) {
            EXPECT_EQ(list->navigationBarItemIdentifiers().front(), "navback.*");
        }
        window->setContentViewController(nullptr);
    }
}

// settings-fever.png: the Fever page, whose server row shows the address faded, as text that cannot be edited.
TEST_F(AccountFormsTest, TheFeverPageOnScreen) {
    const std::string id = addAccount("Fever");
    Store::realm()->write([&] { user(id)->setTitle("Home server"); });
    auto controller = page(id);
    auto window = test::windowWithPage(*controller, ui::Size(420, 900));
    auto& host = ui::WindowHost::of(window);
    ASSERT_NO_FATAL_FAILURE(test::showAtWindowSize(host));
    test::waitForFrames(host.host().widget(), 2);
    const auto shot = test::Screenshot::take(*window, "settings-fever");
    ASSERT_GT(shot.width(), 0) << shot.error();
    auto onScreen = [&](const ui::View& view) { return test::rectInPicture(view, *window); };
    const auto face = corekit::CoreFace::light();
    const ui::Color row = face->form.cell.background.color;
    const ui::Color ink = test::over(face->title, row);
    const ui::Color faded = test::over(ink.withAlpha(0.7), row);
    const ui::Rect server =
        onScreen(*test::rowWithKey<forms::FormView::TextFieldCell>(*controller, "server")->textField());
    const ui::Rect description =
        onScreen(*test::rowWithKey<forms::FormView::TextFieldCell>(*controller, "title")->textField());
    EXPECT_GT(shot.pointsShowing(server, faded, 0.06), 10) << "the server in the read-only colour";
    EXPECT_EQ(shot.pointsShowing(server, ink, 0.03), 0) << "never at full strength";
    EXPECT_GT(shot.pointsShowing(description, ink, 0.06), 10) << "the editable description at full strength";
    host.close();
}

} // namespace
} // namespace tarvel::accounts
