/*
 * Drives the sidebar controller and the page of failed feeds against a test store, and checks both
 * what they show and what they ask of the world outside. Fakes and callbacks put into process-wide
 * slots record each request in vectors. A test usually changes the store, opens the sidebar for an
 * account, which loads and lays out its rows, and then acts on it. Loading and many answers are
 * queued, so tests drain the queues before they read a result. Setup fills the slots before the
 * first account is added, and teardown drops the sidebar before it empties them.
 */
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appcore/AccountsColumn.h"
#include "appcore/AddSubscriptionFlow.h"
#include "appcore/AppState.h"
#include "appcore/DefaultBrowser.h"
#include "appcore/RootAccess.h"
#include "appcore/SetupPresenter.h"
#include "corekit/animation/Animator_Action.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/forms/CoreAlert.h"
#include "corekit/forms/CoreAlert_ConfirmationForm.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "lists/FailedFeedsPage.h"
#include "lists/SidebarController.h"
#include "lists/SidebarIcons.h"
#include "lists/SidebarServices.h"
#include "lists/testsupport/SubscriptionFixture.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "store/ConnectorHooks.h"
#include "store/Service.h"
#include "store/State.h"
#include "store/testsupport/ModelTestSupport.h"
#include "sync/ServiceConnector.h"

namespace tarvel {
namespace {

using lists::SidebarController;

// What an account type can do, by service id, so cached connectors follow each test's table.
struct Capabilities {
    // The defaults are those of the service "Sub", which is registered with an empty list: feeds
    // can be added and edited, folders cannot. Other services name only where they differ.
    bool subscribe = true;
    bool addLinks = false;
    bool edit = true;
    bool editFolders = false;
};
std::map<std::string, Capabilities>& capabilities() {
    // Lives as long as the process. Looking up an unknown service id with the index operator
    // inserts the defaults instead of failing, so a forgotten registration shows up as an account
    // that can subscribe.
    static std::map<std::string, Capabilities> table;
    return table;
}

// A connector with the table's capabilities that records its unsubscribes ("account id: external id") and answers
// them as `refuse` says.
class FakeConnector final : public ServiceConnector {
public:
    using ServiceConnector::ServiceConnector;
    // The records and switches are static because the registered factory creates the connectors
    // and the tests never hold one. They outlast a test, so SetUp resets each of them.
    static inline std::vector<std::string> unsubscribed;
    static inline std::vector<std::string> synced;
    static inline bool refuse = false;
    static inline bool holdSync = false; // the sync's answer waits in heldSync
    static inline Completion heldSync;

    const Capabilities& caps() const { return capabilities()[serviceId()]; }
    // User ids have the form "service/name": "Sub/me" gives "Sub". An id without a slash is
    // returned whole, as find then answers npos.
    std::string serviceId() const { return userid().substr(0, userid().find('/')); }
    bool canSubscribe() const override { return caps().subscribe; }
    bool canAddLinks() const override { return caps().addLinks; }
    bool canEdit() const override { return caps().edit; }
    bool canEditFolders() const override { return caps().editFolders; }
    void unsubscribe(std::string extId, Completion completion) override {
        // Recorded before the answer, so a refused attempt counts too. The completion runs inside
        // this call, and the caller must be ready for an answer before unsubscribe returns.
        unsubscribed.push_back(userid() + ": " + extId);
        completion(refuse ? Result<>(fail(Error{"Test", 1, "refused"})) : Result<>());
    }
    bool sync(Completion completion) override {
        // Only one answer can be held: a second sync while holdSync is set would replace the first
        // completion, which then never runs. The call reports a started sync in both cases.
        synced.push_back(userid());
        if (holdSync)
            heldSync = std::move(completion);
        else
            completion(Result<>());
        return true;
    }
};

void registerFake(const std::string& serviceId, Capabilities caps) {
    // Two places must agree on the service id: the table that the capabilities are read from, and
    // the class name, prefix plus id, under which the connector is registered.
    capabilities()[serviceId] = caps;
    ServiceConnector::registerClass(std::string(ServiceConnector::kClassPrefix) + serviceId,
                                    [](const User& user) { return ServiceConnector::create<FakeConnector>(user); });
}

// Both a view controller and an accounts column, so a test can compare the controller that the
// account setup is presented from with this very object.
class FakeAccounts final : public ui::ViewController, public app::AccountsColumn {
public:
    bool restore(const User&) override { return false; }
};

// A root in the larger layout whose only column is the accounts column. The other lookups answer
// null, so the code under test has to manage without an article list, an article pane or a
// browser.
class FakeRoot final : public app::RootAccess {
public:
    std::shared_ptr<FakeAccounts> accounts = std::make_shared<FakeAccounts>();
    app::ArticleListColumn* itemsCtrl() override { return nullptr; }
    app::AccountsColumn* usersCtrl() override { return accounts.get(); }
    app::SidebarColumn* streamsCtrl() override { return nullptr; }
    app::ArticlePaneColumn* articleController() override { return nullptr; }
    app::BrowserColumn* browserController() override { return nullptr; }
    app::LayoutClass layoutClass() const override { return app::LayoutClass::Larger; }
    bool hasFolderColumn() const override { return false; }
    bool isLastColumnPinned() const override { return false; }
    std::string listPinTarget() const override { return "streams"; }
    bool isListPinned() const override { return false; }
    std::optional<std::string> pinTargetId(std::string_view, int) const override { return std::nullopt; }
    std::optional<std::string> effectivePinnedColumnId() const override { return std::nullopt; }
    app::SidebarColumn* openFolderColumn(std::optional<std::string>) override { return nullptr; }
    void closeFolderColumn(std::optional<std::string>) override {}
    bool closeArticle() override { return false; }
    bool closeBrowser() override { return false; }
};

// Every launch the outside-link rules ask of the desktop.
class FakeApps final : public app::AppInfoProvider {
public:
    // A launch with a chosen application is written as "desktop-id url" and one with the default
    // application as the bare address, so an expected entry also tells which way was taken.
    std::vector<std::string> launches;
    std::optional<std::string> applicationName(std::string_view) override { return std::nullopt; }
    std::optional<std::string> defaultApplicationName(std::string_view) override { return std::nullopt; }
    bool launch(std::string_view desktopId, std::string_view url) override {
        launches.push_back(std::string(desktopId) + " " + std::string(url));
        return true;
    }
    bool launchDefault(std::string_view url) override {
        launches.push_back(std::string(url));
        return true;
    }
};

// Records the icons asked for again.
class ReloadingIcons final : public lists::SidebarIcons {
public:
    std::vector<std::string> reloaded;
    ui::Size faviconSize(const corekit::CoreFace&) const override { return {20, 20}; }
    // Never calls the completion, so no image arrives while this object is installed; only
    // requests to reload are of interest.
    void favicon(const std::string&, const std::shared_ptr<corekit::CoreFace>&, Completion) override {}
    void reloadFavicon(const std::string& urlString) override { reloaded.push_back(urlString); }
};

class FakeClipboard final : public lists::Clipboard {
public:
    // Without a value the clipboard holds no text, which differs from holding an empty one. The
    // answer is given inside readString, from the value at that moment.
    std::optional<std::string> text;
    void readString(std::function<void(std::optional<std::string>)> completion) override { completion(text); }
};

class FakeSetupPresenter final : public lists::SetupPresenter {
public:
    void presentWhatsNew(ui::ViewController&, WhatsNew) override {}
    void presentAccountSetup(ui::ViewController& from) override { setupFrom.push_back(&from); }
    void presentAccountSettings(ui::ViewController&, const std::string& userId) override { settings.push_back(userId); }
    // Plain pointers without ownership, kept for comparing identities and not for calling anything
    // on them.
    std::vector<ui::ViewController*> setupFrom;
    std::vector<std::string> settings;
};

// The titles of a menu, "-" for a separator.
std::vector<std::string> titles(const std::shared_ptr<ui::Menu>& menu) {
    // A missing menu and a menu without items both give an empty list. A test for which the
    // difference matters has to check the pointer itself.
    std::vector<std::string> result;
    if (menu)
        for (const auto& item : menu->items())
            result.push_back(item->isSeparatorItem() ? "-" : item->title());
    return result;
}

// One account of service "Sub" with folders News (Alpha, Bravo) and Tech (Charlie) and the feeds Delta and Echo,
// in a sidebar of 320 × 1200 points; alerts and the add flow are recorded.
class SidebarCommandsTest : public test::ModelTest {
protected:
    void SetUp() override {
        // The base class comes first because the lines below need its store and its m_user. App
        // state, expanded folders and the current face are shared by the whole process, so what an
        // earlier test left in them is thrown away before anything reads it.
        ModelTest::SetUp();
        app::AppState::shared().discardForTesting();
        Folder::discardExpandedIdsForTesting();
        settings().removeObject("expanded");
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        app::RootAccess::setCurrent(&m_root);
        app::AppState::shared().setFilter(kFilterAll);
        FakeConnector::unsubscribed.clear();
        FakeConnector::refuse = false;
        FakeConnector::synced.clear();
        FakeConnector::holdSync = false;
        FakeConnector::heldSync = nullptr;
        // Registered before an account is added, so a connector can be made for it. Plain and
        // Fever can neither subscribe nor edit, Later only takes links, Local may also edit
        // folders, and Twitter has the full defaults although the add command must pass it over.
        registerFake("Sub", {});
        registerFake("Plain", {.subscribe = false, .edit = false});
        registerFake("Later", {.subscribe = false, .addLinks = true, .edit = false});
        registerFake("Fever", {.subscribe = false, .edit = false});
        registerFake("Local", {.editFolders = true});
        registerFake("Twitter", {});
        // Nothing is shown and nothing is answered by itself. A test presses a button later by
        // calling the stored handler, with true for the first button and false for Cancel.
        forms::CoreAlert::setPresenter([this](const forms::CoreAlert::Request& request, auto answer) {
            alerts.push_back(request);
            answers.push_back(std::move(answer));
        });
        app::setAddSubscriptionPresenter(
            [this](ui::ViewController&, const std::vector<std::string>& ids, const std::optional<std::string>& url) {
                flows.push_back({ids, url});
            });
        lists::SetupPresenter::setShared(m_presenter);
        // The two flags are folded into one: savedAsking is true only when the link is shown and
        // the question is asked in any case, so one wrong flag is enough to fail the check.
        lists::SidebarServices::install(
            {.clipboard = m_clipboard,
             .saveReadLaterLink = [this](const std::string& link, bool showsLink, bool alwaysAsks) {
                 saved.push_back(link);
                 savedAsking.push_back(showsLink && alwaysAsks);
             }});
        // The store's own first account has no connector class here: out of the way of the account choices.
        write([&] { database()->object<User>(m_user->id())->setDeleted(true); });
        account = addUser("Sub", "me");
        build(account);
    }
    void TearDown() override {
        // The sidebar goes first, and the queues are drained while the fakes are still installed,
        // so work it had already queued finds them. Then the slots are emptied, because several
        // callbacks capture this fixture, which is destroyed after the test.
        sidebar.reset();
        settle();
        lists::SidebarServices::install({});
        lists::SetupPresenter::setShared(nullptr);
        app::setAddSubscriptionPresenter(nullptr);
        forms::CoreAlert::setPresenter(nullptr);
        app::RootAccess::setCurrent(nullptr);
        corekit::CoreFace::setCurrent(nullptr);
        // Expanded folders are kept both in the settings and in a cache of their own. Clearing
        // only one of them could let a folder opened here appear open in the next test.
        settings().removeObject("expanded");
        User::Defaults::discardCacheForTesting();
        Folder::discardExpandedIdsForTesting();
        app::AppState::shared().discardForTesting();
        ModelTest::TearDown();
    }
    // May be called again for another account. The members news, tech and feeds then point to the
    // streams of the latest account, and those of the earlier one can only be reached through the
    // store.
    void build(const std::shared_ptr<User>& user) {
        User::Defaults::forUser(*user)->set(platform::PropertyValue(std::int64_t{1}),
                                            User::Defaults::Key::sortSubscriptions);
        test::SubscriptionFixture streams(user);
        // The numbers of the folders agree with their contents: News has 2 for Alpha and Bravo
        // with 1 each, and Tech has 1 for Charlie.
        news = streams.add<Folder>("News", 2);
        tech = streams.add<Folder>("Tech", 1);
        for (const char* title : {"Alpha", "Bravo", "Charlie", "Delta", "Echo"})
            feeds[title] = streams.add<Feed>(title, 1);
        streams.putIn(*news, {feeds["Alpha"], feeds["Bravo"]});
        streams.putIn(*tech, {feeds["Charlie"]});
        // Delta is the only feed given a web address, so the menus of feeds with and without a
        // site can be compared within one account.
        write([&] { database()->object<Stream>(feeds["Delta"]->id())->setLink("https://www.delta.example/feed"); });
    }
    static void settle() {
        // An empty job on each queue waits for the jobs ahead of it. One round is not enough,
        // because a finished read can post to the main queue, which can start another read or
        // write; four rounds let such chains run out. A failed drain ends only this function and
        // marks the test as failed, but the caller goes on.
        for (int round = 0; round < 4; ++round) {
            lists::StreamsSource::io()->performAndWait(false, [](platform::Database&) {});
            Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
            ASSERT_TRUE(test::drainMainQueue());
        }
    }
    // Follows the steps a sidebar goes through on screen, without a window. The frame is set first
    // because the layout depends on it; at 1200 points the fixture's few rows all fit. The user is
    // stored in the app state before the sidebar hears of the change, so both name the same
    // account once rows are loaded.
    void open(const std::shared_ptr<User>& user, std::string id = "streams") {
        sidebar = SidebarController::create(std::move(id));
        sidebar->view()->setFrame(ui::Rect(0, 0, 320, 1200));
        app::AppState::shared().saveUser(user.get());
        sidebar->userDidChangeTo(user.get(), 0);
        // No window makes the table appear here, so its first load is started by hand. The layout
        // after settling then works with the loaded rows.
        sidebar->tableView()->reloadOnFirstAppearance();
        settle();
        sidebar->tableView()->layout();
    }
    // Finds the first row with this title in the loaded data. A path holds only until the rows
    // change, for instance when a folder is expanded, so tests look it up again for each use.
    IndexPath pathOf(const std::string& title) const {
        const auto& data = sidebar->source()->data();
        for (std::size_t s = 0; s < data.size(); ++s)
            for (std::size_t r = 0; r < data[s].size(); ++r)
                if (data[s][r].title == title)
                    return makeIndexPath(static_cast<std::int64_t>(s), static_cast<std::int64_t>(r));
        // Marks the test as failed but still returns a path, as a helper with a result cannot end
        // the test. Later failures of the same test may only follow from this one.
        ADD_FAILURE() << "no row " << title;
        return makeIndexPath(0, 0);
    }
    std::optional<std::string> selectedTitle() const {
        // Looks at the first selected row only. No selection gives no title, which tests compare
        // with nullopt.
        const auto rows = sidebar->tableView()->indexPathsForSelectedRows();
        if (rows.empty())
            return std::nullopt;
        return sidebar->source()->row(rows.front()).title;
    }
    void select(const std::string& title) {
        // Selects through the table and not through the app state, so the sidebar's own reaction
        // to a selection runs as well; settling then waits for what it queued.
        sidebar->tableView()->selectRow(pathOf(title), 0);
        settle();
    }
    // Builds a new menu on each call, so titles and check marks show the state of that moment. A
    // menu kept from before a change does not follow it.
    std::shared_ptr<ui::Menu> menuOf(const std::string& title) { return sidebar->contextMenu(nullptr, pathOf(title)); }
    void setServiceType(const std::string& serviceId, std::int64_t type) {
        write([&] { database()->object<Service>(serviceId)->setServiceType(type); });
    }

    FakeRoot m_root;
    std::shared_ptr<FakeClipboard> m_clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeSetupPresenter> m_presenter = std::make_shared<FakeSetupPresenter>();
    std::vector<forms::CoreAlert::Request> alerts;
    // Filled together with alerts: the handler at an index answers the alert at the same index, as
    // long as a test clears neither of the two alone.
    std::vector<forms::CoreAlert::Handler> answers;
    // The url is empty when the command was given no address, which is not the same as an empty
    // address.
    struct Flow {
        std::vector<std::string> userIds;
        std::optional<std::string> url;
    };
    std::vector<Flow> flows;
    std::vector<std::string> saved;
    std::vector<bool> savedAsking; // the link was shown in the tag chooser, asked for whatever the setting says
    std::shared_ptr<User> account;
    std::shared_ptr<Stream> news, tech;
    std::map<std::string, std::shared_ptr<Stream>> feeds;
    std::shared_ptr<SidebarController> sidebar;
};

using Identifiers = std::vector<std::string>;

TEST_F(SidebarCommandsTest, BarIdentifiersFollowTheAccountsCapabilitiesAndTheErrorFlag) {
    const struct {
        const char* service;
        Identifiers expected;
    } cases[] = {
        {"Sub", {"title.streams", "sync", "add.*"}},
        {"Plain", {"title.streams", "sync"}},
        {"Later", {"title.streams", "sync", "add.link"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.service);
        // SetUp has already added the account of "Sub" with its feeds; the other services get a
        // new and empty one. The bar depends on the capabilities alone, so the missing feeds do
        // not matter.
        auto user = std::string(entry.service) == "Sub" ? account : addUser(entry.service, "x");
        open(user);
        EXPECT_EQ(sidebar->navigationBarItemIdentifiers(), entry.expected);
    }

    // The error is put into the store before the sidebar is opened, so the flag has to come from
    // loading the account and not from a call to setDisplayError. Its item stands between the
    // title and the sync button.
    test::SubscriptionFixture(account).setRequestError(*feeds["Echo"]);
    open(account);
    EXPECT_TRUE(sidebar->displayError());
    EXPECT_EQ(sidebar->navigationBarItemIdentifiers(), (Identifiers{"title.streams", "error.*", "sync", "add.*"}));
    sidebar->showFailedFeeds();
    ASSERT_EQ(sidebar->presentedViewControllers().size(), 1u);
    auto panel = std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController>(
        sidebar->presentedViewControllers().front());
    ASSERT_TRUE(panel && panel->isModalCancellablePushPop());
    auto page = std::dynamic_pointer_cast<lists::FailedFeedsPage>(panel->viewControllers().front());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->userId(), account->id());
    // Dismissed before the sidebar is replaced, so the next controller starts with nothing
    // presented.
    sidebar->dismissViewController(panel);

    // This sidebar never gets a user. Its title item takes the id it was created with, and the
    // toolbar does not need an account.
    sidebar = SidebarController::create("folder");
    EXPECT_EQ(sidebar->navigationBarItemIdentifiers().front(), "title.folder");
    EXPECT_EQ(sidebar->toolbarItemIdentifiers(), Identifiers{"filter"});
}

TEST_F(SidebarCommandsTest, AnErrorFlagChangedDuringAPanReachesTheBarsOnlyAtThePin) {
    open(account);
    auto navigation = corekit::nav::CoreNavigationViewController::create();
    auto window = ui::Window::create(ui::Rect(0, 0, 320, 900));
    // The bars belong to the navigation controller, so the sidebar has to sit in a real one,
    // inside a window and laid out, before a bar item can be looked up.
    navigation->setViewControllers({sidebar});
    window->setContentViewController(navigation);
    navigation->layout();
    EXPECT_FALSE(corekit::barItem(*sidebar, "error.*"));

    auto pan = corekit::anim::Animator::Action<double>::create(0, std::nullopt);
    // A running action handed to the navigation controller stands for a finger moving the columns.
    // The assertion below makes sure that it counts as running, as otherwise the flag would be
    // applied at once and the test would prove nothing.
    pan->start();
    navigation->setPanAction(pan);
    ASSERT_TRUE(navigation->panAction()->isRunning());
    ASSERT_FALSE(sidebar->displayError());
    // The flag itself changes now, but the update of the bars is only noted as owed.
    sidebar->setDisplayError(true);
    EXPECT_TRUE(sidebar->displayErrorNeedsUpdateLayout());
    EXPECT_FALSE(corekit::barItem(*sidebar, "error.*")) << "not while the columns move";
    pan->cancel();
    // Ending the pan is not what updates the bars: the notice that the columns are pinned settles
    // the debt and brings the item in.
    sidebar->navigationControllerDidPin(*navigation, sidebar, {sidebar});
    EXPECT_FALSE(sidebar->displayErrorNeedsUpdateLayout());
    EXPECT_TRUE(corekit::barItem(*sidebar, "error.*"));

    navigation->setPanAction(nullptr);
    sidebar->setDisplayError(false);
    EXPECT_FALSE(sidebar->displayErrorNeedsUpdateLayout()) << "no pan: at once";
    window->setContentViewController(nullptr);
}

TEST_F(SidebarCommandsTest, TheBarSeparatorFollowsTheRowsBesideOtherColumnsAndItsInsetAlone) {
    open(account);
    // The column is now only 150 points high, less than its rows need, so the table can scroll.
    // With the 1200 points of the fixture the offset set below would lie past the end of the
    // content.
    sidebar->view()->setFrame(ui::Rect(0, 0, 320, 150)); // rows to scroll
    sidebar->tableView()->layout();
    EXPECT_EQ(sidebar->navigationBarSeparatorVisiblity(), 0) << "at rest under the large title";
    const double top = sidebar->tableView()->contentRect().minY();
    // Scrolls past the spacing above the rows and 20 points further, so that a row, and not just
    // empty space, lies under the bar.
    sidebar->tableView()->setContentOffsetY(top + sidebar->tableView()->spacingTop() + 20);
    EXPECT_EQ(sidebar->navigationBarSeparatorVisiblity(), 1) << "rows under the bar";

    sidebar->layoutClassDidChange(app::LayoutClass::Small);
    EXPECT_EQ(sidebar->navigationBarSeparatorVisiblity(), 1) << "alone, always shown";
    EXPECT_TRUE(sidebar->decoration().navigationBar.animatesSeparatorInset);
    sidebar->tableView()->setContentOffsetY(top);
    // Back at rest in the small layout the separator is pulled in by 100 points beyond the inset
    // of the decoration. The expected value is built from the decoration, so the test holds for
    // another base inset too.
    EXPECT_EQ(sidebar->navigationBarSeparatorInset(), sidebar->decoration().navigationBar.separatorInset + 100);
}

TEST_F(SidebarCommandsTest, NextAndPreviousStopAtBothEndsOfTheList) {
    open(account);
    // Asking for the path after no path gives the first row that can be selected, so the test need
    // not know which rows the list starts with.
    const auto first = sidebar->tableView()->indexPathAfter(std::nullopt);
    const auto last = sidebar->tableView()->lastIndexPath();
    ASSERT_TRUE(first && last);
    sidebar->tableView()->selectRow(*first, 0);
    // A refused step must report false and also leave the selection where it was; a deselected row
    // would lose the reader's place.
    EXPECT_FALSE(sidebar->selectPrevious()) << "nothing before the first row";
    EXPECT_EQ(sidebar->tableView()->indexPathsForSelectedRows(), std::vector<IndexPath>{*first});
    EXPECT_TRUE(sidebar->selectNext());

    sidebar->tableView()->selectRow(*last, 0);
    EXPECT_FALSE(sidebar->selectNext()) << "nothing after the last row";
    EXPECT_EQ(sidebar->tableView()->indexPathsForSelectedRows(), std::vector<IndexPath>{*last});
    EXPECT_TRUE(sidebar->selectPrevious());
}

TEST_F(SidebarCommandsTest, WhatTheArticleListAsksSelectsListedRowsStepsWrapsAndSyncs) {
    // Never given a user, so it has no rows. Each request has to answer false here, the wrapping
    // one included, as there is no row to wrap to.
    const auto empty = SidebarController::create();
    app::SidebarColumn& column = *empty;
    EXPECT_FALSE(column.selectRow(Stream::Object::allOf(account, 0))) << "no rows yet";
    EXPECT_FALSE(column.hasAdjacentRow(1));
    EXPECT_FALSE(column.selectAdjacentRow(1, true));

    open(account);
    app::SidebarColumn& sidebarColumn = *sidebar;
    const auto delta = sidebar->source()->row(pathOf("Delta"));
    ASSERT_TRUE(sidebarColumn.selectRow(delta));
    settle();
    EXPECT_EQ(selectedTitle(), "Delta");
    ASSERT_TRUE(app::AppState::shared().streamId());
    EXPECT_EQ(*app::AppState::shared().streamId(), delta.id) << "the table's selection made it current";

    auto other = addUser("Plain", "other");
    const auto foreign = test::SubscriptionFixture(other).add<Feed>("Elsewhere", 1);
    // A stream of another account is not among the rows shown. The request fails and must not
    // disturb the current selection.
    EXPECT_FALSE(sidebarColumn.selectRow(Stream::Object::topLevel(foreign, 0, other.get())));
    EXPECT_EQ(selectedTitle(), "Delta");

    auto table = sidebar->tableView();
    const auto first = table->indexPathAfter(std::nullopt);
    const auto last = table->lastIndexPath();
    ASSERT_TRUE(first && last);
    table->selectRow(*last, 0);
    settle();
    // Whether there is a neighbour is judged without wrapping: the last row has none after it,
    // although the step below with wrapping succeeds.
    EXPECT_FALSE(sidebarColumn.hasAdjacentRow(1));
    EXPECT_TRUE(sidebarColumn.hasAdjacentRow(-1));
    EXPECT_FALSE(sidebarColumn.selectAdjacentRow(1, false));
    EXPECT_EQ(table->indexPathsForSelectedRows(), std::vector<IndexPath>{*last});
    ASSERT_TRUE(sidebarColumn.selectAdjacentRow(1, true));
    EXPECT_EQ(table->indexPathsForSelectedRows(), std::vector<IndexPath>{*first}) << "wrapped to the top";
    EXPECT_FALSE(sidebarColumn.hasAdjacentRow(-1));
    ASSERT_TRUE(sidebarColumn.selectAdjacentRow(-1, true));
    EXPECT_EQ(table->indexPathsForSelectedRows(), std::vector<IndexPath>{*last}) << "wrapped to the bottom";
    ASSERT_TRUE(sidebarColumn.selectAdjacentRow(-1, false));
    // With wrapping off, a step back from the last row goes to the row before it; the expected
    // path is asked of the table, not counted by hand.
    EXPECT_EQ(table->indexPathsForSelectedRows(), std::vector<IndexPath>{*table->indexPathBefore(*last)});

    // Emptied first, so a sync started earlier in the test cannot be taken for the one asked for
    // here.
    FakeConnector::synced.clear();
    sidebarColumn.syncAccount();
    EXPECT_EQ(FakeConnector::synced, std::vector<std::string>{account->id()});
}

TEST_F(SidebarCommandsTest, AfterMarkAllAFoldersOwnFeedsAreSkippedAndTheEndClearsTheSelection) {
    // Expanded before opening, so Alpha and Bravo are rows of their own right below News. With a
    // closed folder the next row would be Tech anyway and the skipping would go untested.
    Folder::setExpanded(true, news->id(), false);
    open(account);
    select("News");
    // Makes sure that an ordinary step from News would land on Alpha, which gives the result
    // "Tech" its meaning.
    ASSERT_EQ(sidebar->source()->row(sidebar->tableView()->indexPathAfter(pathOf("News")).value()).title, "Alpha");
    sidebar->selectNextAfterMarkAllAsRead();
    EXPECT_EQ(selectedTitle(), "Tech") << "Alpha and Bravo are the read folder's own";

    select("Alpha"); // a feed: its neighbour, even inside the folder
    sidebar->selectNextAfterMarkAllAsRead();
    EXPECT_EQ(selectedTitle(), "Bravo");

    // After the last row there is nothing unread to go to. The command neither wraps nor stays, it
    // clears the selection.
    sidebar->tableView()->selectRow(*sidebar->tableView()->lastIndexPath(), 0);
    settle();
    sidebar->selectNextAfterMarkAllAsRead();
    EXPECT_EQ(selectedTitle(), std::nullopt);
}

TEST_F(SidebarCommandsTest, UnderUnreadTheNeighboursOfTheReadStreamOutliveTheDeselection) {
    app::AppState::shared().setFilter(kFilterUnread);
    open(account);
    select("Delta");
    // Remembered now, because under the unread filter the row of a stream that has been read can
    // leave the list, and its neighbours could then no longer be found from its path.
    const auto before = sidebar->source()->row(*sidebar->tableView()->indexPathBefore(pathOf("Delta"))).title;
    sidebar->prepareMovesAfterMarkAllAsRead();
    EXPECT_EQ(selectedTitle(), std::nullopt);
    ASSERT_TRUE(sidebar->overrideNext() && sidebar->overridePrevious());
    EXPECT_EQ(sidebar->overrideNext()->title, "Echo");
    EXPECT_EQ(sidebar->overridePrevious()->title, before);
    // Nothing is selected at this point, so an ordinary step would have no row to start from. The
    // stored neighbour decides: the row after Delta, which is Echo.
    sidebar->selectNext();
    EXPECT_EQ(selectedTitle(), "Echo");
    EXPECT_FALSE(sidebar->overrideNext()) << "a selection ends the overrides";

    // Under this filter read streams stay listed, so the row can keep its selection and no
    // neighbours need to be stored.
    app::AppState::shared().setFilter(kFilterAll);
    select("Delta");
    sidebar->prepareMovesAfterMarkAllAsRead();
    EXPECT_EQ(selectedTitle(), "Delta") << "other filters keep the selection";
    EXPECT_FALSE(sidebar->overrideNext());
}

TEST_F(SidebarCommandsTest, EachRowKindGetsExactlyItsMenu) {
    open(account);
    EXPECT_EQ(titles(sidebar->contextMenu(nullptr, makeIndexPath(0, 0))), Identifiers{"Account Settings…"});
    EXPECT_EQ(sidebar->contextMenu(nullptr, makeIndexPath(0, 1)), nullptr) << "other account-level rows";
    // The note in the folder menu names the service by its title in the store, so the title is
    // changed to one that differs from the service id.
    write([&] { database()->object<Service>("Sub")->setTitle("FreshRSS"); });
    const auto folderMenu = menuOf("News");
    ASSERT_TRUE(folderMenu) << "a folder the account cannot rename still has its menu";
    EXPECT_EQ(titles(folderMenu),
              (Identifiers{"Expand Folder", "-",
                           "Rename or delete this folder on FreshRSS; the change comes with the next sync"}));
    // The enabled state is worked out when the item is validated, so it has to be validated before
    // it is read.
    folderMenu->items().back()->validate();
    EXPECT_FALSE(folderMenu->items().back()->isEnabled()) << "it says why, and cannot be chosen";
    // Runs the command of the item itself. Each of the following menus is built anew, as the title
    // of this entry depends on whether the folder is open at that moment.
    folderMenu->items().front()->performAction();
    EXPECT_TRUE(Folder::isExpanded(news->id()));
    EXPECT_EQ(titles(menuOf("News")).front(), "Collapse Folder");
    menuOf("News")->items().front()->performAction();
    EXPECT_FALSE(Folder::isExpanded(news->id()));
    EXPECT_EQ(titles(menuOf("Delta")), (Identifiers{"Open delta.example", "-", "Reload Icon", "-", "Unsubscribe…",
                                                    "Edit…", "-", "Open Articles in Reader View by Default"}));
    EXPECT_EQ(titles(menuOf("Echo")), (Identifiers{"Reload Icon", "-", "Unsubscribe…", "Edit…", "-",
                                                   "Open Articles in Reader View by Default"}));

    // Built by hand, because the fixture has no feed that lacks both a link and an id. It goes
    // straight to rowMenu, which takes a row object and needs no path in the table.
    Stream::Object bare;
    bare.isFeed = true;
    bare.id.user = account->id();
    const auto empty = sidebar->rowMenu(nullptr, bare);
    ASSERT_TRUE(empty) << "a feed without link and id still gets a menu";
    EXPECT_TRUE(empty->items().empty());
    // Text without a host is shown whole, where a web address is cut down to its host. With this
    // as the only command there is no separator either.
    bare.link = "not a url at all";
    EXPECT_EQ(titles(sidebar->rowMenu(nullptr, bare)), Identifiers{"Open not a url at all"});

    auto local = addUser("Local", "box");
    build(local);
    open(local);
    // This account may edit folders, so the note about the service gives way to an Edit… command.
    EXPECT_EQ(titles(menuOf("News")), (Identifiers{"Expand Folder", "-", "Edit…"}));

    auto plain = addUser("Plain", "ro");
    build(plain);
    open(plain);
    // Without the right to edit, Unsubscribe… and Edit… are absent from between the separators,
    // which therefore follow each other directly.
    EXPECT_EQ(titles(menuOf("Echo")),
              (Identifiers{"Reload Icon", "-", "-", "Open Articles in Reader View by Default"}));
}

TEST_F(SidebarCommandsTest, TheMenusCommandsActOnTheirRowAndTheReaderEntryTogglesBack) {
    open(account);
    // Opens the menu anew for each search, so an entry reflects the store as it is now. A missing
    // title marks the test as failed and returns null, and the calls below use the result
    // unchecked.
    auto find = [&](const std::string& row, const std::string& title) -> std::shared_ptr<ui::MenuItem> {
        const auto menu = menuOf(row);
        for (const auto& item : menu->items())
            if (item->title() == title)
                return item;
        ADD_FAILURE() << title;
        return nullptr;
    };
    const std::string id = feeds["Echo"]->id();
    // The first pass finds the entry unchecked and turns the reader on; the second finds it
    // checked and turns it off again. The value is read from the store after settling, as the
    // command writes it there on a queue.
    for (bool expected : {true, false}) {
        auto entry = find("Echo", "Open Articles in Reader View by Default");
        EXPECT_EQ(entry->isChecked(), !expected);
        entry->performAction();
        settle();
        EXPECT_EQ(database()->object<Feed>(id)->reader(), expected);
    }

    auto icons = std::make_shared<ReloadingIcons>();
    lists::SidebarIcons::install(icons);
    find("Delta", "Reload Icon")->performAction();
    // Both rows offer the command, but Echo has no link, so the recorder must hold Delta's address
    // alone and no empty string for Echo.
    find("Echo", "Reload Icon")->performAction(); // no web address to ask
    lists::SidebarIcons::install(nullptr);
    EXPECT_EQ(icons->reloaded, std::vector<std::string>{"https://www.delta.example/feed"});

    std::vector<std::string> edited;
    auto record = [&](const char* kind) {
        // The recorders hold a reference to the local vector, so they may be called only while
        // this test runs; TearDown installs an empty set of services afterwards.
        return [&edited, kind](ui::ViewController&, const std::string& userId, const std::string& streamId) {
            edited.push_back(std::string(kind) + " " + userId + " " + streamId);
        };
    };
    lists::SidebarServices::install({.subscriptionEditor = record("feed"), .folderEditor = record("folder")});
    find("Echo", "Edit…")->performAction();
    EXPECT_EQ(edited, std::vector<std::string>{"feed " + account->id() + " " + id});

    auto settingsEntry = sidebar->contextMenu(nullptr, makeIndexPath(0, 0))->items().front();
    settingsEntry->performAction();
    EXPECT_EQ(m_presenter->settings, std::vector<std::string>{account->id()});

    // An object this column did not hand out is no id.
    auto forged = ui::MenuItem::create("Unsubscribe…", SidebarController::unsubscribeAction);
    // The command reaches the sidebar with the id of a real feed, but as a plain string instead of
    // the object its own menus attach. It must be ignored, or any sender could name a stream for
    // this command.
    forged->setRepresentedObject(std::make_shared<std::string>(id));
    sidebar->performAction(SidebarController::unsubscribeAction, forged.get());
    settle();
    EXPECT_TRUE(FakeConnector::unsubscribed.empty());
}

TEST_F(SidebarCommandsTest, UnsubscribeAsksWithTheTitleAsWrittenAndOnlyTheAnswerUnsubscribes) {
    // The title consists of format directives. If it were used as part of a format, it would come
    // out changed or read arguments that do not exist; it has to appear unchanged as the info
    // text.
    write([&] { database()->object<Stream>(feeds["Echo"]->id())->setTitle("100% %d %@"); });
    open(account);
    const auto id = feeds["Echo"]->id();
    // Declined first and confirmed second, on the same feed. One entry at the end therefore proves
    // both that a refusal does nothing and that a confirmation acts once.
    for (bool confirm : {false, true}) {
        sidebar->unsubscribe(id, false);
        ASSERT_EQ(sidebar->presentedViewControllers().size(), 1u);
        auto form =
            std::dynamic_pointer_cast<forms::CoreAlert::ConfirmationForm>(sidebar->presentedViewControllers().front());
        ASSERT_TRUE(form);
        EXPECT_EQ(form->message, "Unsubscribe from");
        EXPECT_EQ(form->info, "100% %d %@");
        EXPECT_EQ(form->ok, "Unsubscribe");
        ASSERT_TRUE(form->image);
        // The image grows with the text: its width is five times the point size of the body font,
        // so a body font of 13 points gives 65.
        EXPECT_EQ(form->image->size().width, 5 * corekit::fonts::preferredFont("body")->pointSize());
        EXPECT_TRUE(FakeConnector::unsubscribed.empty());
        // Copied before the form is dismissed and called afterwards, so the answer arrives when
        // the sidebar no longer presents anything. The next pass again expects exactly one
        // presented form.
        auto handler = form->handler;
        sidebar->dismissViewController(form);
        handler(confirm);
        ASSERT_TRUE(test::drainMainQueue());
    }
    EXPECT_EQ(FakeConnector::unsubscribed, std::vector<std::string>{account->id() + ": Echo"})
        << "once, when confirmed";
}

TEST_F(SidebarCommandsTest, OpeningAFeedsSiteFollowsTheOutsideLinkRules) {
    FakeApps apps;
    // Replaces the application lookup while this object lives. It is declared after apps and so is
    // destroyed before it, and the override never refers to a dead object.
    app::AppInfoProvider::Override installed{apps};
    std::vector<std::string> asked;
    // Only records the question and never answers it, so the magnet link stays unopened. The
    // callback refers to a local vector and is therefore removed at the end of the test.
    app::setExternalLinkConfirmation([&](const std::string& url, std::function<void(bool)>) { asked.push_back(url); });
    const struct {
        const char* link;
        const char* title;
    } cases[] = {
        {"https://www.delta.example/feed", "Open delta.example"},
        {"file:///etc/passwd", "Open file:///etc/passwd"},
        {"magnet:?xt=urn:btih:x", "Open magnet:?xt=urn:btih:x"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.link);
        write([&] { database()->object<Stream>(feeds["Delta"]->id())->setLink(entry.link); });
        open(account);
        const auto menu = menuOf("Delta");
        ASSERT_FALSE(menu->items().empty());
        EXPECT_EQ(menu->items().front()->title(), entry.title);
        menu->items().front()->performAction();
    }
    // The file link appears in neither list: it is not opened and there is no question about it.
    EXPECT_EQ(apps.launches, std::vector<std::string>{"https://www.delta.example/feed"}) << "a local file never";
    EXPECT_EQ(asked, std::vector<std::string>{"magnet:?xt=urn:btih:x"}) << "another scheme asks first";
    app::setExternalLinkConfirmation({});
}

TEST_F(SidebarCommandsTest, ShortcutsAreEnabledOnlyWhereTheirCommandCanRun) {
    Folder::setExpanded(true, news->id(), false);
    open(account);
    auto enabled = [&](ui::Action action) {
        // A shortcut made for the test, with an id, title and key of no importance: validation has
        // to go by the action alone.
        auto shortcut = corekit::CoreShortcut::create("test.shortcut", "Test", 0, "x");
        shortcut->setAction(action);
        return sidebar->validateShortcut(*shortcut);
    };
    EXPECT_FALSE(enabled(SidebarController::toggleFolderAction)) << "nothing selected";
    select("Alpha");
    // A feed inside a folder counts, as the command can then act on the folder around it; Delta
    // lies in no folder and leaves it nothing to toggle.
    EXPECT_TRUE(enabled(SidebarController::toggleFolderAction)) << "a feed inside a folder";
    select("Delta");
    EXPECT_FALSE(enabled(SidebarController::toggleFolderAction)) << "a feed outside any folder";
    EXPECT_TRUE(enabled(SidebarController::addAction));
    EXPECT_TRUE(enabled(SidebarController::syncAction));

    open(addUser("Plain", "ro"));
    EXPECT_FALSE(enabled(SidebarController::addAction)) << "the account cannot subscribe";
    // Called directly, past the disabled shortcut, the command still starts nothing. The account
    // of SetUp could take a subscription, but this command looks only at the account shown.
    sidebar->addSubscription();
    EXPECT_TRUE(flows.empty());
}

TEST_F(SidebarCommandsTest, NewSubscriptionsGoToTheAccountsThatCanTakeThem) {
    open(account);
    // Unlike the calls to add further down, which look through all accounts, this offers the
    // account shown and passes no address.
    sidebar->addSubscription();
    ASSERT_EQ(flows.size(), 1u);
    EXPECT_EQ(flows[0].userIds, std::vector<std::string>{account->id()});
    EXPECT_EQ(flows[0].url, std::nullopt);

    // Only accounts that cannot subscribe: the alert, and its first button opens the account setup.
    write([&] { database()->object<User>(account->id())->setDeleted(true); });
    addUser("Later", "default");
    addUser("Fever", "f");
    flows.clear();
    sidebar->add("https://x.org/feed");
    // The alert comes through the main queue, while the flow in the later steps starts inside the
    // call and is checked without draining.
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_TRUE(flows.empty());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "You first have to create an account before you can add subscriptions.");
    EXPECT_EQ(alerts[0].info, "Note: Read later and Fever API accounts don't support adding subscriptions.");
    EXPECT_EQ(alerts[0].ok, "Add Account…");
    EXPECT_EQ(alerts[0].cancel, "Cancel");

    // A Twitter account is never offered: one local account goes straight to its search page.
    const auto local = addUser("Local", "b");
    addUser("Twitter", "t");
    // Twitter has the capability to subscribe in the table, so it is not the capability that keeps
    // it out of the list.
    sidebar->add("https://x.org/feed");
    ASSERT_EQ(flows.size(), 1u);
    EXPECT_EQ(flows[0].userIds, std::vector<std::string>{local->id()});
    EXPECT_EQ(flows[0].url, "https://x.org/feed");

    // Two: the choice, by service type and then by title.
    write([&] { database()->object<User>(local->id())->setTitle("Zed"); });
    const auto other = addUser("Local", "a");
    write([&] { database()->object<User>(other->id())->setTitle("Ann"); });
    setServiceType("Local", 1);
    const auto hosted = addUser("Sub", "hosted");
    // Type 3 places the hosted account behind the two of type 1, whatever its title. The expected
    // order is Ann, Zed, hosted.
    setServiceType("Sub", 3);
    flows.clear();
    sidebar->add(std::nullopt);
    ASSERT_EQ(flows.size(), 1u);
    EXPECT_EQ(flows[0].userIds, (std::vector<std::string>{other->id(), local->id(), hosted->id()}));
}

TEST_F(SidebarCommandsTest, TheAccountAlertsFirstButtonOpensTheSetupOverTheAccountsColumn) {
    // With the only usable account deleted, both ways to add, with and without an address, end in
    // the same alert, and two handlers are waiting.
    write([&] { database()->object<User>(account->id())->setDeleted(true); });
    open(account);
    sidebar->add(std::nullopt);
    sidebar->add("https://x.org/feed");
    ASSERT_TRUE(test::drainMainQueue());
    ASSERT_EQ(answers.size(), 2u);
    answers[0](false);
    EXPECT_TRUE(m_presenter->setupFrom.empty()) << "Cancel";
    // The setup is presented over the accounts column of the root and not over the sidebar that
    // raised the alert. One entry also shows that the cancelled alert stayed without effect.
    answers[1](true);
    EXPECT_EQ(m_presenter->setupFrom, std::vector<ui::ViewController*>{m_root.accounts.get()});
}

TEST_F(SidebarCommandsTest, APasteboardLinkIsSavedTrimmedAndAnythingElseIsNothingToAdd) {
    const auto later = addUser("Later", "default");
    open(later);
    // Only http and https addresses count as links. Spaces and line ends around them are cut off,
    // a bare host is not completed, and a clipboard without text is treated like one without a
    // link.
    const struct {
        std::optional<std::string> text;
        std::optional<std::string> saved;
    } cases[] = {
        {" https://x.org/a \n", "https://x.org/a"},
        {"http://y.org/", "http://y.org/"},
        {"x.org", std::nullopt},
        {"ftp://x.org/a", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text.value_or("(none)"));
        // The records are shared by all cases and cleared for each, so an alert or link of the
        // case before cannot satisfy this one.
        saved.clear();
        savedAsking.clear();
        alerts.clear();
        m_clipboard->text = entry.text;
        sidebar->addLinkFromPasteboard();
        ASSERT_TRUE(test::drainMainQueue());
        if (entry.saved) {
            EXPECT_EQ(saved, std::vector<std::string>{*entry.saved});
            EXPECT_EQ(savedAsking, std::vector<bool>{true}) << "a pasted link always asks for its tags";
            EXPECT_TRUE(alerts.empty());
        } else {
            EXPECT_TRUE(saved.empty());
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].message, "Nothing to add");
            EXPECT_EQ(alerts[0].info, "No link was found on the clipboard.");
            EXPECT_EQ(alerts[0].ok, "OK");
            // There is nothing to choose, so the alert has a single button and no Cancel.
            EXPECT_EQ(alerts[0].cancel, std::nullopt);
        }
    }
}

// The failed-feeds page of the account "Sub/me" beside the feeds of its fixture, in a column of 400 × 900 points.
class FailedFeedsPageTest : public SidebarCommandsTest {
protected:
    // The page is laid out without a window. Its cells exist only after the layout, and that needs
    // the frame, so the order of these lines matters.
    std::shared_ptr<lists::FailedFeedsPage> openPage(const User& user) {
        auto page = lists::FailedFeedsPage::create(user);
        page->view()->setFrame(ui::Rect(0, 0, 400, 900));
        page->tableView()->layout();
        return page;
    }
    // Reads the titles from the page's collection, not from its cells, so the order is checked
    // without regard to what is laid out.
    static std::vector<std::string> listed(const lists::FailedFeedsPage& page) {
        std::vector<std::string> result;
        for (const auto& stream : page.collection().objects())
            result.push_back(stream->title());
        return result;
    }
    static std::shared_ptr<lists::FailedFeedsPage::Cell> cellAt(lists::FailedFeedsPage& page, std::int64_t row) {
        // Lays the table out first, as a row has a cell only once it is placed in the visible
        // part. The result is null for a row without one, so callers check it before use.
        page.tableView()->layout();
        const auto& cells = page.tableView()->tableLayout().cellForIndexPath();
        const auto found = cells.find(makeIndexPath(0, row));
        return found == cells.end() ? nullptr : std::dynamic_pointer_cast<lists::FailedFeedsPage::Cell>(found->second);
    }
    // Until the page's live query has caught up with the commits.
    static void catchUp(const lists::FailedFeedsPage& page, std::size_t rows) {
        // Waits for the number of rows alone. A change that leaves the number equal would be taken
        // as done at once, so tests make one change at a time, each of which alters the count. The
        // drain afterwards lets the table follow the collection.
        EXPECT_TRUE(test::runMainUntil([&] { return page.collection().count() == rows; }));
        ASSERT_TRUE(test::drainMainQueue());
    }
};

TEST_F(FailedFeedsPageTest, ListsOnlyTheAccountsListedFeedsWithAnErrorValueInTitleOrderAndFollowsTheStore) {
    test::SubscriptionFixture streams(account);
    // Marked in an order that is not alphabetical, so the sorted result cannot come from the order
    // of the writes.
    for (const char* title : {"Echo", "Alpha", "Charlie"})
        streams.setRequestError(*feeds[title]);
    streams.setRequestError(*news);                  // a folder
    streams.setRequestError(*feeds["Bravo"], false); // an entry whose value is none
    // Has a real error and belongs to the right account, but is not listed. Together with the
    // folder, the entry without a value and the feed of another account, it covers each reason to
    // be left out separately.
    const auto hidden = streams.add<Feed>("Hidden", 0);
    streams.setRequestError(*hidden);
    write([&] { database()->object<Stream>(hidden->id())->setListed(false); });
    const auto other = addUser("Sub", "other");
    test::SubscriptionFixture theirs(other);
    theirs.setRequestError(*theirs.add<Feed>("Another's", 0));

    auto page = openPage(*account);
    EXPECT_EQ(listed(*page), (std::vector<std::string>{"Alpha", "Charlie", "Echo"}));
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(page->navigationBarItemIdentifiers(), (Identifiers{"navback.*", "title.fail"}));
    const auto cell = cellAt(*page, 0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->title(), "Alpha");
    // The cell shows the error value the fixture stored for the feed, and the feed's id goes along
    // for its buttons.
    EXPECT_EQ(cell->text(), "404");
    EXPECT_EQ(cell->streamId(), feeds["Alpha"]->id());
    EXPECT_EQ(cell->unsubscribeButton()->title(0), "UNSUBSCRIBE");

    // A feed that fetches again leaves, a newly failing one joins in its place.
    streams.setRequestError(*feeds["Charlie"], false);
    // The count goes from 3 to 2 and, with the next change, back to 3. Delta must then stand
    // between Alpha and Echo, where its title puts it, and not at the end.
    catchUp(*page, 2);
    EXPECT_EQ(listed(*page), (std::vector<std::string>{"Alpha", "Echo"}));
    streams.setRequestError(*feeds["Delta"]);
    catchUp(*page, 3);
    EXPECT_EQ(listed(*page), (std::vector<std::string>{"Alpha", "Delta", "Echo"}));
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 3);

    // The caption depends on the number of rows, and zero has a sentence of its own.
    EXPECT_EQ(lists::FailedFeedsPage::caption(0), "There were no errors during the last sync.");
    EXPECT_EQ(lists::FailedFeedsPage::caption(2), "Feeds with errors during the last sync.");
    EXPECT_GE(lists::FailedFeedsPage::rowHeight(), 100);
}

TEST_F(FailedFeedsPageTest, UnsubscribingGoesThroughTheFeedsOwnAccountAndARefusalGivesTheButtonBack) {
    // The sidebar shows "Sub/me"; the page, opened from the settings, another account.
    app::AppState::shared().saveUser(account.get());
    const auto other = addUser("Sub", "other");
    test::SubscriptionFixture theirs(other);
    const auto feed = theirs.add<Feed>("Theirs", 0);
    theirs.setRequestError(*feed);
    auto page = openPage(*other);
    auto cell = cellAt(*page, 0);
    ASSERT_TRUE(cell);

    // The account shown by the app could unsubscribe as well, so the id recorded below is what
    // proves that the request went to the feed's own account.
    FakeConnector::refuse = true;
    cell->unsubscribeButton()->sendActions(corekit::CoreControl::Event::touchUpInside);
    EXPECT_EQ(FakeConnector::unsubscribed, std::vector<std::string>{other->id() + ": Theirs"});
    EXPECT_TRUE(alerts.empty()) << "no question on this page";
    // The connector has refused inside the press, but the button is restored through the main
    // queue. Only after draining can its title and state be read.
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_EQ(cell->unsubscribeButton()->title(0), "UNSUBSCRIBE");
    EXPECT_TRUE(cell->unsubscribeButton()->isEnabled());

    FakeConnector::refuse = false;
    cell->unsubscribeButton()->sendActions(corekit::CoreControl::Event::touchUpInside);
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_EQ(FakeConnector::unsubscribed.size(), 2u);
    // The fake connector does not touch the store, so the feed stays listed after a successful
    // answer. That makes the waiting state visible, and the disabled button keeps a second request
    // from being sent.
    EXPECT_EQ(cell->unsubscribeButton()->title(0), "UNSUBSCRIBING…") << "until the store drops the row";
    EXPECT_FALSE(cell->unsubscribeButton()->isEnabled());
}

// Try Again refreshes the feed's own account, says so until the refresh ends, and asks one at a time; a feed the
// refresh mended leaves the list.
TEST_F(FailedFeedsPageTest, TryAgainRefreshesTheFeedsOwnAccountAndWaitsForIt) {
    app::AppState::shared().saveUser(account.get());
    const auto other = addUser("Sub", "other");
    test::SubscriptionFixture theirs(other);
    const auto feed = theirs.add<Feed>("Theirs", 0);
    theirs.setRequestError(*feed);
    auto page = openPage(*other);
    auto cell = cellAt(*page, 0);
    ASSERT_TRUE(cell);
    // A reference into the cell: it stays valid because the cell is held for the whole test.
    const auto& button = *cell->tryAgainButton();
    EXPECT_EQ(button.title(0), "TRY AGAIN");

    // Keeps the answer back, so the state during the refresh can be looked at; otherwise the
    // connector would answer before the press returns.
    FakeConnector::holdSync = true;
    cell->tryAgainButton()->sendActions(corekit::CoreControl::Event::touchUpInside);
    EXPECT_EQ(FakeConnector::synced, std::vector<std::string>{other->id()});
    EXPECT_EQ(button.title(0), "TRYING AGAIN…");
    EXPECT_FALSE(button.isEnabled());
    // The event is sent to the disabled button by hand, and still no second sync may reach the
    // connector. It would also replace the held answer that the test needs below.
    cell->tryAgainButton()->sendActions(corekit::CoreControl::Event::touchUpInside);
    EXPECT_EQ(FakeConnector::synced.size(), 1u) << "one refresh at a time";

    ASSERT_TRUE(FakeConnector::heldSync);
    // Moved out before it is called, so the shared slot no longer owns the completion while it
    // runs and another held sync could be stored there.
    auto done = std::move(FakeConnector::heldSync);
    // A failed refresh ends the waiting just as a successful one would, or the button would stay
    // disabled for good. The feed remains listed because its error is still in the store.
    done(Result<>(fail(Error{"Test", 1, "still failing"})));
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_EQ(button.title(0), "TRY AGAIN") << "back for another try";
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(listed(*page), std::vector<std::string>{"Theirs"});

    // No button is pressed for this: the row leaves because the error is gone from the store,
    // which the page follows, and not because of any answer from the connector.
    theirs.setRequestError(*feed, false);
    catchUp(*page, 0);
}

} // namespace
} // namespace tarvel
