/*
 * Drives the accounts column through the store, the filter, notifications, menus and window
 * events, and checks its rows, its selection and which column is pinned. The row tests ask the
 * controller for cells and read their text, a status line and a counts line parted by a newline.
 * Where navigation matters, a test pins a column, acts, lets frames run and then compares
 * pinnedId, the current account and the selected ids. Changes that travel through the store or a
 * notification are waited for, while a filter change is read back at once. Hooks and locale belong
 * to the whole process, so tests that set them put them back.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/AccountsColumnTestSupport.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "feeds/DateFormatter.h"
#include "lists/SidebarController.h"
#include "platform/foundation/Localization.h"
#include "platform/http/URLError.h"
#include "platform/ui/Menu.h"
#include "preferences/accounts/AccountCell.h"
#include "store/AccountsConfigurableSource.h"
#include "store/ConnectorHooks.h"
#include "sync/ServiceError.h"

namespace tarvel::app {
namespace {

using namespace std::chrono_literals;

class AccountsColumnRowsTest : public test::AccountsColumnTest {
protected:
    // Asks the controller directly instead of looking among the cells on screen, so it works for
    // rows that are not laid out. The result is null when the cell is of another type.
    std::shared_ptr<lists::AccountCell> cellAt(IndexPath path) {
        auto table = users->tableView();
        return std::dynamic_pointer_cast<lists::AccountCell>(users->cellForRowAt(*table, path));
    }
};

TEST_F(AccountsColumnRowsTest, ListsTheAccountsInSectionsByServiceTypeWithTitlesInOrder) {
    addFiveAccounts();
    // Neither of these two may appear: "Gone" is marked deleted and "Sharer" is for sharing only.
    // They belong to services that have other accounts, so a failure shows as an extra title in a
    // section that is expected anyway.
    addUser("Reader", "Gone", 0, 0, true);
    addUser("Cloud", "Sharer", 0, 0, false, true);
    showColumn();
    auto table = users->tableView();
    // Fatal, because the loop below indexes the three expected lists by section.
    ASSERT_EQ(table->numberOfSections(), 3);
    const std::vector<std::vector<std::string>> expected = {{"Home", "Work"}, {"Alpha", "Beta"}, {"Mine"}};
    for (std::int64_t s = 0; s < 3; ++s) {
        std::vector<std::string> titles;
        for (std::int64_t r = 0; r < table->numberOfRowsInSection(s); ++r)
            titles.push_back(*cellAt(makeIndexPath(s, r))->title());
        EXPECT_EQ(titles, expected[s]) << "section " << s;
    }
    // The caption-sized gap above the first section only, one and a half of it below the last only.
    const double gap = *users->heightForHeaderInSection(*table, 0);
    EXPECT_GT(gap, 0);
    EXPECT_EQ(*users->heightForHeaderInSection(*table, 1), 0);
    EXPECT_EQ(*users->heightForFooterInSection(*table, 1), 0);
    // The result is rounded down to a whole number: a gap of 15 gives 22.5 and so a footer of 22.
    EXPECT_EQ(*users->heightForFooterInSection(*table, 2), std::floor(gap * 1.5));
}

TEST_F(AccountsColumnRowsTest, RedditAndTwitterAccountsAreListedHereButNotInThePreferences) {
    addFiveAccounts();
    // Both services get type 2, the type of "Reader". Sections go by type and not by service, so
    // all four accounts share section 1.
    addService("Reddit", 2);
    addService("Twitter", 2);
    addUser("Reddit", "r");
    addUser("Twitter", "t");
    showColumn();
    EXPECT_EQ(users->source()->numberOfItems(1), 4) << "Alpha, Beta, r and t";
    const auto preferences = AccountsConfigurableSource::create();
    std::vector<std::string> titles;
    for (const auto& row : preferences->data()->items)
        titles.push_back(row.title);
    // "Alpha" and "Beta" remain although their service has the same type as the two left out, so
    // the preferences cannot be choosing by type.
    EXPECT_EQ(titles, (std::vector<std::string>{"Home", "Work", "Alpha", "Beta", "Mine"}));
}

TEST_F(AccountsColumnRowsTest, StatusAndCountsLinesFollowTheFilterInBothForms) {
    addFiveAccounts();
    // Only "Home" gets a sync time, so its status line is a date while the other rows tell that
    // they have not synced.
    database()->write([&] { user("Local", "Home")->setLastSync(1'700'000'000); });
    showColumn();
    struct Case {
        std::int64_t filter;
        IndexPath row;
        const char* counts;
    };
    const Case cases[] = {
        {2, makeIndexPath(0, 0), "No Unread Items"}, // "Home": 7 unread, 1 starred
        {3, makeIndexPath(0, 1), "No Unread Items"}, // "Work": none
        {1, makeIndexPath(0, 0), "1 Starred Item"},
        {1, makeIndexPath(1, 0), "No Starred Items"},
        {2, makeIndexPath(1, 0), "1 Unread Item"},
        {3, makeIndexPath(2, 0), "12345"}, // the all-items filter counts unread ones
        {1, makeIndexPath(2, 0), "2 Starred Items"},
    };
    // Takes "Home" from 7 unread to 0 after the column is shown, which is why the first case
    // expects no unread items. The cells are made later, inside the loop, and read the new count.
    database()->write([&] { user("Local", "Home")->setUnreadCount(0); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counts);
        // The expected lines show what the numbers select: 1 counts starred items, 2 unread ones,
        // and 3 counts unread ones too.
        AppState::shared().setFilter(c.filter);
        auto cell = cellAt(c.row);
        ASSERT_TRUE(cell->text());
        const auto& text = *cell->text();
        const auto newline = text.find('\n');
        ASSERT_NE(newline, std::string::npos) << text;
        // "12345" is a marker and not the literal line: the number is formatted for the current
        // locale, so its grouping is not written into the case. The comparison goes through a
        // std::string because two character pointers would compare addresses.
        const std::string counts = c.counts == std::string("12345")
                                       ? platform::localizedDecimal(12345) + " Unread Items"
                                       : std::string(c.counts);
        EXPECT_EQ(text.substr(newline + 1), counts);
        // Work's connector can answer for each of the other rows, as all these services use the
        // same test connector class and none of their accounts has a sync time.
        EXPECT_EQ(text.substr(0, newline), c.row == makeIndexPath(0, 0)
                                               ? DateFormatter::standardDateAndTime().string(1'700'000'000)
                                               : userConnector(*user("Local", "Work"))->notSyncedStatusText());
    }

    // The compact form: the user name instead of the sync state, and no totals.
    auto compact = lists::AccountCell::make<lists::AccountCell>(corekit::tables::CoreTableViewCellStyle::defaultStyle,
                                                                std::string("cell"));
    // The form is chosen before the account is set, so the text is built in the compact form from
    // the start.
    compact->setUseUserNameAsText(true);
    compact->setUserId(User::identifier("Reader", "Beta"));
    EXPECT_EQ(compact->title(), "Beta");
    EXPECT_EQ(compact->text(), "Beta@example.org");
}

// The counts line was put together in English ("1 Unread Item") whatever the desktop's language.
TEST_F(AccountsColumnRowsTest, TheCountsLineReadsInTheCataloguesLanguageWithItsPluralForms) {
    addFiveAccounts();
    showColumn();
    // Comes before the other switches, so when the locale is not installed the test ends with the
    // language and the number format still as they were.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/install-deps makes the German locale";
    ::setenv("LANGUAGE", "de", 1);
    platform::bindMessageCatalogs();
    // Words and numbers are switched separately: the catalogue gives "ungelesene Artikel", and
    // this gives the point in "12.345".
    platform::setFormattingLocale("de_DE");
    struct Case {
        std::int64_t filter;
        IndexPath row;
        const char* counts;
    };
    // The starred cases go through the three forms, none for "Alpha", one for "Home" and two for
    // "Mine", while the unread cases add one and a large number.
    const Case cases[] = {
        {1, makeIndexPath(0, 0), "1 markierter Artikel"},      {1, makeIndexPath(1, 0), "Keine markierten Artikel"},
        {2, makeIndexPath(1, 0), "1 ungelesener Artikel"},     {1, makeIndexPath(2, 0), "2 markierte Artikel"},
        {3, makeIndexPath(2, 0), "12.345 ungelesene Artikel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counts);
        AppState::shared().setFilter(c.filter);
        const auto text = cellAt(c.row)->text().value_or("");
        // Takes what follows the newline. If there is none, find gives npos, adding one wraps to 0
        // and the whole text is compared, so the case fails with the text in its message instead
        // of throwing.
        EXPECT_EQ(text.substr(text.find('\n') + 1), c.counts) << text;
    }
    ::unsetenv("LANGUAGE");
    // The locale is shared by the whole process, and other tests here compare English text.
    std::setlocale(LC_ALL, "C");
    platform::setFormattingLocale("en_US");
}

TEST_F(AccountsColumnRowsTest, OnlyTheExtendedRowSaysSyncingWhileItsAccountSyncs) {
    std::atomic<bool> syncing = false; // the sync layer's answer, as the launch installs it
    // Installed before the column is shown, so the cells already get this answer the first time
    // they ask.
    ConnectorHooks::install({.isSyncing = [&](const User&) { return syncing.load(); }});
    addFiveAccounts();
    showColumn();
    auto extended = cellAt(makeIndexPath(2, 0)); // "Mine"
    auto compact = lists::AccountCell::make<lists::AccountCell>(corekit::tables::CoreTableViewCellStyle::defaultStyle,
                                                                std::string("cell"));
    compact->setUseUserNameAsText(true);
    compact->setUserId(User::identifier("Cloud", "Mine"));
    // Changing the flag tells nobody. The notification, with the account's id in it, is what makes
    // a cell of that account ask the hook again.
    const auto announce = [] {
        platform::NotificationCenter::defaultCenter().post(std::string(kUserSyncStateDidChangeNotification), {},
                                                           {{"id", User::identifier("Cloud", "Mine")}});
    };

    syncing = true;
    announce();
    EXPECT_TRUE(test::runMainUntil([&] { return extended->text()->starts_with("Syncing…\n"); })) << *extended->text();
    // Checked after the extended cell has changed, when the notification is known to have been
    // delivered; checked earlier, it would pass without proving anything.
    EXPECT_EQ(compact->text(), "Mine@example.org");
    syncing = false;
    announce();
    EXPECT_TRUE(test::runMainUntil([&] { return !extended->text()->starts_with("Syncing…"); }));
    // The hook refers to the local flag, so it is replaced before the flag goes out of scope.
    ConnectorHooks::install({});
}

// A failed last sync marks the extended row and names the failure; being offline marks nothing, and the next good
// sync takes the mark away.
TEST_F(AccountsColumnRowsTest, TheExtendedRowMarksAFailedLastSyncUntilOneSucceeds) {
    std::mutex lock;
    std::optional<Error> failure; // lock
    // The error is copied out under the lock, so the caller holds a value of its own while the
    // test sets the next one.
    ConnectorHooks::install({.lastSyncError = [&](const User&) {
        std::lock_guard guard(lock);
        return failure;
    }});
    addFiveAccounts();
    showColumn();
    auto extended = cellAt(makeIndexPath(2, 0)); // "Mine"
    const auto endWith = [&](std::optional<Error> error) {
        {
            // The lock is released before the notification is posted. An observer that runs during
            // the post and asks the hook would otherwise wait on a mutex that its own thread
            // already holds.
            std::lock_guard guard(lock);
            failure = std::move(error);
        }
        platform::NotificationCenter::defaultCenter().post(std::string(kUserSyncStateDidChangeNotification), {},
                                                           {{"id", User::identifier("Cloud", "Mine")}});
    };

    endWith(platform::urlError(platform::URLErrorCode::cannotConnectToHost));
    EXPECT_TRUE(test::runMainUntil([&] { return extended->text()->starts_with("\u26a0 Couldn't reach the server\n"); }))
        << *extended->text();
    // Follows a marked state on purpose: the mark has to go away, which shows that the row was
    // read again. Starting from an unmarked row, the wait would succeed at once.
    endWith(platform::urlError(platform::URLErrorCode::notConnectedToInternet));
    EXPECT_TRUE(test::runMainUntil([&] { return !extended->text()->starts_with("\u26a0"); })) << *extended->text();
    endWith(serviceError("Too Many Requests", 429));
    EXPECT_TRUE(test::runMainUntil([&] { return extended->text()->starts_with("\u26a0 The sync server is busy\n"); }));
    // Again a marked row comes first, from the 429 before it, so the success has a mark to remove.
    endWith(std::nullopt);
    EXPECT_TRUE(test::runMainUntil([&] { return !extended->text()->starts_with("\u26a0"); })) << *extended->text();
    ConnectorHooks::install({});
}

TEST_F(AccountsColumnRowsTest, AReusedRowFollowsTheFilterThroughItsNewObserver) {
    addFiveAccounts();
    showColumn();
    auto cell = cellAt(makeIndexPath(1, 1)); // "Beta": 3 unread, 1 starred
    // Reuse ends what the cell was following, and setting the same account starts it afresh. If
    // the cell took the id for unchanged and skipped this, the filter changes below would not
    // reach its text.
    cell->prepareForReuse();
    cell->setUserId(User::identifier("Reader", "Beta"));
    AppState::shared().setFilter(1);
    EXPECT_TRUE(cell->text()->ends_with("\n1 Starred Item")) << *cell->text();
    // Going to 1 and then to 2 makes at least this second step a real change, whatever the filter
    // was at the start. No main loop runs in between, so the text has to follow at once.
    AppState::shared().setFilter(2);
    EXPECT_TRUE(cell->text()->ends_with("\n3 Unread Items")) << *cell->text();
}

TEST_F(AccountsColumnRowsTest, ARenameKeepsTheRowAndItsSelection) {
    addFiveAccounts();
    showColumn();
    ASSERT_TRUE(users->select(*user("Reader", "Alpha")));
    database()->write([&] { user("Reader", "Alpha")->setTitle("Zulu"); });
    // "Zulu" sorts after "Beta", so the account moves from row 0 of its section to row 1. Waiting
    // for it there shows that the move has arrived before the selection is checked.
    ASSERT_TRUE(
        test::runMainUntil([&] { return users->source()->data()->object(makeIndexPath(1, 1)).title == "Zulu"; }));
    // The id still contains "Alpha", since a rename leaves it alone, and the selection is followed
    // by id and not by row.
    EXPECT_EQ(selectedIds(), std::vector<std::string>{User::identifier("Reader", "Alpha")});
    EXPECT_EQ(AppState::shared().userId(), User::identifier("Reader", "Alpha"));
}

class AccountsColumnSelectionTest : public test::AccountsColumnTest {};

TEST_F(AccountsColumnSelectionTest, AKeyboardSelectionStaysOnTheColumnAndAClickPinsTheSubscriptions) {
    addFiveAccounts();
    showColumn(700); // a class where the accounts and the subscriptions are pinned apart
    root->pin(users, nullptr, false);
    frames(120);
    ASSERT_EQ(pinnedId(), "users");

    // Key events go to the first responder, so without this the table would not get the press.
    window->makeFirstResponder(users->tableView());
    ui::Event down;
    down.type = ui::EventType::keyDown;
    down.keyCode = 125;
    down.characters = down.charactersIgnoringModifiers = std::u32string(1, U'\uF701');
    down.modifierFlags = ui::modifierFlags::numericPad | ui::modifierFlags::function;
    window->sendEvent(down);
    frames(120);
    // One press lands on the first row and makes its account the current one, yet the accounts
    // stay pinned, so a person can go on through the list with the keyboard.
    EXPECT_EQ(AppState::shared().userId(), User::identifier("Local", "Home"));
    EXPECT_EQ(pinnedId(), "users");

    const auto& cells = users->tableView()->tableLayout().cellForIndexPath();
    // The click needs a place in the window, so this takes the cell the table has laid out, not
    // one made for the asking by cellForRowAt.
    ASSERT_TRUE(cells.contains(makeIndexPath(1, 1)));
    const auto& beta = *cells.at(makeIndexPath(1, 1));
    const ui::Rect row = beta.convertRectToView(beta.bounds(), nullptr);
    for (const auto type : {ui::EventType::leftMouseDown, ui::EventType::leftMouseUp}) {
        ui::Event click;
        click.type = type;
        click.locationInWindow = {row.midX(), row.midY()};
        click.clickCount = 1;
        window->sendEvent(click);
    }
    frames(120);
    EXPECT_EQ(AppState::shared().userId(), User::identifier("Reader", "Beta"));
    EXPECT_EQ(pinnedId(), "streams");
    // The subscriptions column is a recording one here, and its last entry shows that it was given
    // the clicked account and not the one chosen by key.
    EXPECT_EQ(log.back(), "streams: user " + User::identifier("Reader", "Beta"));
}

TEST_F(AccountsColumnSelectionTest, ANewAccountOrAnImportShowsTheColumnAndKeepsTheReadAccount) {
    addFiveAccounts();
    showColumn(700);
    users->tableView()->selectRow(makeIndexPath(0, 0), 0);
    frames(120);
    ASSERT_EQ(pinnedId(), "streams");

    // One new account, in a section of its own or among others, leaves the window on the account being read and
    // brings the column into view, so that the person sees the account added beside it.
    for (const auto& [service, title, rows] : {std::tuple{"Reader", "Gamma", 6}, std::tuple{"Local", "Attic", 7}}) {
        // The subscriptions are brought back before each addition, so that the accounts being
        // pinned afterwards can come only from the new account.
        root->pin(root->viewController("streams"), nullptr, false);
        frames(120);
        ASSERT_EQ(pinnedId(), "streams");
        addUser(service, title);
        ASSERT_TRUE(rowsBecome(rows));
        frames(120);
        // "Attic" sorts before "Home" and pushes it from row 0 to row 1, so a selection kept by
        // row would now be on the wrong account. "Gamma" goes to another section and moves nothing
        // here.
        EXPECT_EQ(selectedIds(), std::vector<std::string>{User::identifier("Local", "Home")}) << title;
        EXPECT_EQ(AppState::shared().userId(), User::identifier("Local", "Home")) << title;
        EXPECT_EQ(pinnedId(), "users") << title;
    }

    // Three at once: the column comes into view with the selection left alone.
    root->pin(root->viewController("streams"), nullptr, false);
    frames(120);
    ASSERT_EQ(pinnedId(), "streams");
    // One write for all three, so that they arrive as a single change; seven rows become ten.
    database()->write([&] {
        for (const auto* title : {"Imported 1", "Imported 2", "Imported 3"})
            EXPECT_TRUE(database()->add(makeUser("Cloud", title)).has_value());
    });
    ASSERT_TRUE(rowsBecome(10));
    frames(120);
    EXPECT_EQ(pinnedId(), "users");
    EXPECT_EQ(selectedIds(), std::vector<std::string>{User::identifier("Local", "Home")});

    // The current account deleted: no row is selected while an account is still current, so the column shows.
    root->pin(root->viewController("streams"), nullptr, false);
    frames(120);
    // The account is only marked, not removed from the store, and leaves the list all the same:
    // ten rows become nine.
    database()->write([&] { user("Local", "Home")->setDeleted(true); });
    ASSERT_TRUE(rowsBecome(9));
    frames(120);
    EXPECT_TRUE(selectedIds().empty());
    EXPECT_EQ(pinnedId(), "users");
}

TEST_F(AccountsColumnSelectionTest, MenuSendersAndTheContextMenuReachTheirAccounts) {
    addFiveAccounts();
    showColumn();
    auto table = users->tableView();
    auto cell = users->cellForRowAt(*table, makeIndexPath(1, 0));
    const auto menu = users->contextMenuForCell(*table, *cell, makeIndexPath(1, 0), ui::Event{});
    // Two things are checked: that the controller gives an answer at all, and that the answer
    // holds a menu.
    ASSERT_TRUE(menu && *menu);
    ASSERT_EQ((*menu)->numberOfItems(), 1u);
    const auto& settingsItem = (*menu)->itemAt(0);
    EXPECT_EQ(settingsItem->title(), "Account Settings…");
    // The action is sent with the item as its sender, as a click in the menu would, so the account
    // has to be found from the item and not from the selection, which is empty.
    users->performAction(settingsItem->action(), settingsItem.get());
    EXPECT_EQ(presenter->calls, std::vector<std::string>{"settings " + User::identifier("Reader", "Alpha")});
    // There is no section 7, so the answer is present but holds no menu.
    EXPECT_EQ(*users->contextMenuForCell(*table, *cell, makeIndexPath(7, 0), ui::Event{}), nullptr);

    // select: reads only the row objects made for it; anything else is ignored.
    auto stranger = ui::MenuItem::create("x", lists::AccountsController::selectAction);
    // Carries the id of a real account as a plain string, so it is the type of the object that
    // gets it refused and not an unknown id.
    stranger->setRepresentedObject(std::make_shared<std::string>(User::identifier("Cloud", "Mine")));
    users->performAction(stranger->action(), stranger.get());
    EXPECT_TRUE(selectedIds().empty());
    auto item = ui::MenuItem::create("Mine", lists::AccountsController::selectAction);
    item->setRepresentedObject(
        lists::AccountsController::menuObject(users->source()->data()->object(makeIndexPath(2, 0))));
    users->performAction(item->action(), item.get());
    EXPECT_EQ(selectedIds(), std::vector<std::string>{User::identifier("Cloud", "Mine")});
}

TEST_F(AccountsColumnSelectionTest, SyncAllAsksEveryListedAccountsConnector) {
    addFiveAccounts();
    addUser("Reader", "Gone", 0, 0, true);
    showColumn();
    users->syncAll();
    // Each full run hands on to an edit-only run; both end before the test's store goes.
    ASSERT_TRUE(test::runMainUntil([&] {
        for (const auto& account : {user("Local", "Home"), user("Local", "Work"), user("Reader", "Alpha"),
                                    user("Reader", "Beta"), user("Cloud", "Mine")}) {
            auto connector = std::dynamic_pointer_cast<test::TestConnector>(userConnector(*account));
            // All three conditions are needed. The phase is also none before a sync has begun, and
            // the counts alone could be reached while the syncer is still finishing.
            if (connector->count("end full") == 0 || connector->count("end edits") == 0 ||
                connector->syncer()->phase() != ServiceConnectorSyncPhase::none)
                return false;
        }
        return true;
    }));
    // Asked once the other accounts have finished, so a sync wrongly begun for the deleted account
    // would have had its chance to be counted.
    EXPECT_EQ(std::dynamic_pointer_cast<test::TestConnector>(userConnector(*user("Reader", "Gone")))->count("prepare"),
              0);
}

TEST_F(AccountsColumnSelectionTest, TheColumnIsFlexibleWithAToolbarOnlyInTheSmallClass) {
    constexpr double flexible = corekit::nav::CoreSizeableViewController::kFlexibleWidth;
    // Made without the root, so these are the column's own widths before a window's size has any
    // say in them.
    auto alone = lists::AccountsController::create(presenter);
    EXPECT_EQ(alone->width(), 320);
    EXPECT_EQ(alone->maxWidth(), 666);
    EXPECT_FALSE(alone->hasToolbar());
    alone->setWidth(flexible);
    EXPECT_EQ(alone->maxWidth(), flexible) << "a stored flexible width stays flexible";

    struct Case {
        double windowWidth;
        double width, maxWidth;
        bool toolbar;
    };
    // Taken at both ends: at 400 the column fills the width and has a toolbar, at 1,300 it goes
    // back to the fixed 320 to 666 without one.
    for (const auto& c : {Case{400, flexible, flexible, true}, Case{1300, 320, 666, false}}) {
        SCOPED_TRACE(c.windowWidth);
        showColumn(c.windowWidth);
        EXPECT_EQ(users->width(), c.width);
        EXPECT_EQ(users->maxWidth(), c.maxWidth);
        EXPECT_EQ(users->hasToolbar(), c.toolbar);
        relaunch();
        // The old column is let go, so that the check in showColumn can pass only on one made for
        // the next width.
        users.reset();
    }
}

TEST_F(AccountsColumnSelectionTest, ShowTogglesWithTheSubscriptionsAndAddOpensTheSetupOnlyWhenShown) {
    addFiveAccounts();
    showColumn(700);
    root->pin(users, nullptr, false);
    frames(120);
    // With the accounts pinned, show goes to the subscriptions; the same call further down, made
    // from there, comes back.
    users->show();
    frames(120);
    EXPECT_EQ(pinnedId(), "streams");

    auto add = corekit::nav::CoreBarItem::Button::create("add.*");
    // Refusing is told by the false result and by the presenter's empty log. The same item is
    // accepted below once the column is pinned.
    EXPECT_FALSE(users->performActionForItem(*add, {})) << "the column is not on screen";
    EXPECT_TRUE(presenter->calls.empty());

    users->show();
    frames(120);
    EXPECT_EQ(pinnedId(), "users");
    EXPECT_TRUE(users->performActionForItem(*add, {}));
    EXPECT_EQ(presenter->calls, std::vector<std::string>{"setup"});
    // The column is on screen by now, so it is the unknown identifier alone that makes this one
    // fail.
    EXPECT_FALSE(users->performActionForItem(*corekit::nav::CoreBarItem::Button::create("other"), {}));
}

// An account that cannot subscribe, as Fever's.
class NoSubscribing final : public test::TestConnector {
public:
    using TestConnector::TestConnector;
    bool canSubscribe() const override { return false; }
};

// The sidebar's bar items, left to right, by where they are drawn in the window.
std::vector<std::pair<double, std::string>> sidebarItems(lists::SidebarController& sidebar) {
    std::vector<std::pair<double, std::string>> placed;
    for (const char* id : {"sync", "add.*", "add.link", "error.*"}) {
        auto item = std::dynamic_pointer_cast<corekit::nav::CoreBarItem>(corekit::barItem(sidebar, id));
        auto* shown = item ? item->asView() : nullptr;
        // Each condition leaves an item out for a different reason: it has no view, it is hidden
        // itself, its view is in no hierarchy, or its view is hidden. What remains is what can be
        // seen in the bar.
        if (!shown || !shown->view() || shown->isHidden() || !shown->view()->superview() || shown->view()->isHidden())
            continue;
        const auto& view = *shown->view();
        // Middles are taken in window coordinates, so items in different parent views can be
        // compared. As the first half of the pair, the position decides the sort.
        placed.emplace_back(view.convertRectToView(view.bounds(), nullptr).midX(), id);
    }
    std::sort(placed.begin(), placed.end());
    return placed;
}

// Chosen in the accounts column, an account that cannot subscribe shows the sidebar's refresh alone, with no add
// item left drawn over it; back on one that can, both stand where they stood, refresh first.
TEST_F(AccountsColumnSelectionTest, TheSidebarShowsOnlyTheItemsOfTheChosenAccount) {
    addService("Fever", 3);
    ServiceConnector::registerClass(std::string(ServiceConnector::kClassPrefix) + "Fever", [](const User& account) {
        return ServiceConnector::create<NoSubscribing>(account);
    });
    std::shared_ptr<lists::SidebarController> sidebar;
    // Replaces the recording column with a real sidebar, and has to do so before showColumn, when
    // the root asks for its columns.
    factory->setMaker("streams", [&] { return sidebar = lists::SidebarController::create("streams"); });
    addUser("Local", "Home");
    addUser("Fever", "Hot");
    showColumn(1000);
    ASSERT_TRUE(sidebar);
    const auto choose = [&](IndexPath row) {
        root->pin(users, nullptr, false);
        frames(120);
        users->tableView()->selectRow(row, 0);
        frames(120);
        // Work that the choice left on the main queue runs here, and the frames after it lay out
        // the bar before the items are read.
        EXPECT_TRUE(test::drainMainQueue());
        frames(120);
        EXPECT_EQ(pinnedId(), "streams");
        return sidebarItems(*sidebar);
    };
    const auto home = choose(makeIndexPath(0, 0));
    ASSERT_EQ(home.size(), 2u);
    EXPECT_EQ(home[0].second, "sync");
    EXPECT_EQ(home[1].second, "add.*");

    const auto hot = choose(makeIndexPath(1, 0));
    ASSERT_EQ(hot.size(), 1u) << "the add item is gone";
    EXPECT_EQ(hot[0].second, "sync");

    // The pairs hold positions as well as names, so both items must be back at exactly the same x
    // and not just in the same order.
    EXPECT_EQ(choose(makeIndexPath(0, 0)), home);
}

} // namespace
} // namespace tarvel::app
