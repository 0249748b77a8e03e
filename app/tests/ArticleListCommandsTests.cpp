/*
 * Drives an article list controller through its commands: marking all as read with or without a
 * question, marking rows that scroll off the top, searching, pulling past the end, moving to
 * neighbouring rows, filter buttons and swipes. The fixture installs its own connector hooks and
 * connector factory, which are shared by the whole process, so its teardown installs replacements
 * again. Actions travel from the controller through the source's executor and the database writer
 * back to the main queue, which is why tests wait for those before reading stored values. Moves
 * asked of other columns show up as text entries in the inherited log, and the inherited clock is
 * advanced by hand to reach timed steps.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/ArticleListTestSupport.h"
#include "appcore/Flags.h"
#include "corekit/controls/CorePullViewLayer.h"
#include "corekit/controls/CoreShortcut.h"
#include "corekit/forms/CoreAlert_ConfirmationForm.h"
#include "corekit/forms/FormView.h"
#include "corekit/forms/FormViewController.h"
#include "corekit/forms/FormView_ButtonCell.h"
#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "corekit/tables/CoreTableViewCellSwipe.h"
#include "lists/FilterBarItems.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/Localization.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/AccountConnector.h"
#include "store/ConnectorHooks.h"
#include "store/Counter.h"
#include "store/Item_State.h"
#include "store/User_Defaults.h"
#include "sync/ServiceConnector.h"

namespace tarvel::app {
namespace {

// The read edits each account's connector was given, batch by batch.
struct EditLog {
    // Covers both fields below: the connectors write under it, and the fixture copies the batches
    // out under it.
    std::mutex lock;
    // One entry per recordReadEdits call: the account id, then that call's item ids in sorted
    // order. The number of entries is therefore the number of sends, however many items each held.
    std::vector<std::pair<std::string, std::vector<std::string>>> batches;
    int editSyncs = 0;
};

// The installed factory makes a new connector for every request, so nothing worth checking may
// live in the connector itself. It goes to the log, which all connectors of a test share.
class RecordingConnector final : public AccountConnector {
public:
    RecordingConnector(std::string userId, std::shared_ptr<EditLog> log)
        : m_userId(std::move(userId)), m_log(std::move(log)) {}
    void recordUnreadEdit(Item&, std::int64_t, platform::Database&) override {}
    void recordStarredEdit(Item&, std::int64_t, platform::Database&) override {}
    void recordReadEdits(const std::vector<std::shared_ptr<Item>>& items, const std::optional<std::string>&,
                         platform::Database&) override {
        std::vector<std::string> ids;
        for (const auto& item : items)
            ids.push_back(item->id());
        // Sorting makes a batch comparable with a sorted list of expected ids, whatever order the
        // items were handed over in.
        std::sort(ids.begin(), ids.end());
        // Taken after the ids are gathered, so the lock is held just for the append.
        std::lock_guard guard(m_log->lock);
        m_log->batches.emplace_back(m_userId, std::move(ids));
    }
    void startEditSync() override {
        std::lock_guard guard(m_log->lock);
        ++m_log->editSyncs;
    }
    void updateUnreadCounts(platform::Database&) override {}

private:
    std::string m_userId;
    std::shared_ptr<EditLog> m_log;
};

// The list with a second account beside the fixture's, connectors that record their read edits and a service that
// lets lists be marked read.
class ArticleListCommandsTest : public test::ArticleListTest {
protected:
    // The base class goes first because the steps after it need its database, its account and the
    // hooks it leaves in place.
    void SetUp() override {
        test::ArticleListTest::SetUp();
        // This copy stays unchanged for the teardown. The second copy replaces a single hook, so
        // the others keep working as the base fixture left them.
        m_hooks = ConnectorHooks::current();
        auto hooks = m_hooks;
        hooks.canMarkAsRead = [](const User&) { return true; };
        ConnectorHooks::install(hooks);
        // The lambda captures the shared pointer by value, so the factory and the connectors it
        // makes keep the log alive independently of the fixture.
        AccountConnector::install(
            [edits = edits](const User& account) { return std::make_shared<RecordingConnector>(account.id(), edits); });
        // The keys are removed, not set to false, because a key that was never set is a state of
        // its own here: an absent confirmation setting means asking first.
        for (auto key : {"app.item-confirm-read-all", "app.item-next-feed-after-read-all", "items.pull-bottom"})
            settings().removeObject(key);
        // The account is created inside the write and read back afterwards through its identifier,
        // so that the fixture holds the object the database hands out.
        database()->write(
            [&] { (void)database()->add(std::make_shared<User>(database()->object<Service>("Local"), "you")); });
        other = database()->object<User>(User::identifier("Local", "you"));
        // Every test starts with the fixture's account current; the second one exists to be
        // switched to.
        AppState::shared().setUser(user.get(), 0);
    }
    void TearDown() override {
        User::Defaults::discardCacheForTesting();
        test::ArticleListTest::TearDown();
        // Waiting on the writer here, before the factory is replaced, lets writes still queued
        // from the test meet the recording connectors and not those installed next.
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
        AccountConnector::install(
            [](const User& account) -> std::shared_ptr<AccountConnector> { return userConnector(account); });
        ConnectorHooks::install(m_hooks);
        for (auto key : {"app.item-confirm-read-all", "app.item-next-feed-after-read-all", "items.pull-bottom"})
            settings().removeObject(key);
    }

    // Shows the list, selects a sidebar row and waits until its articles are loaded, since
    // selecting returns before that. An ASSERT that fails in here leaves this helper alone; the
    // calling test runs on with the failure recorded.
    void showReady(const Stream::Object& row, double width = 1300) {
        showList(width);
        select(row);
        ASSERT_TRUE(items->source());
        ASSERT_TRUE(test::runMainUntil([&] { return items->source()->isReady(); }));
        frames(10);
    }
    // Waits for the writer first and drains the main queue second, because updates that a write
    // posts to the main queue exist only after it has run.
    static void waitForWriter() {
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
        test::drainMainQueue();
    }
    // The source's executor has to come before the writer: work running there can queue writes,
    // and the opposite order would return with those still pending. The frames at the end give the
    // list time to show the result.
    void waitForSource() {
        items->source()->io()->performAndWait(false, [](platform::Database&) {});
        waitForWriter();
        frames(10);
    }
    // Reads the article from the database, not from the list, so it tells what was stored and not
    // what a row displays. In these tests 1 is unread and 0 is read; the article must exist.
    std::int64_t storedUnread(int n) { return database()->object<Item>(articleId(n))->unread(); }
    // Finds the first confirmation among the presented controllers and returns null if nothing was
    // asked. Tests answer it by calling its handler with true or false, as no button is pressed.
    std::shared_ptr<forms::CoreAlert::ConfirmationForm> confirmation() {
        for (const auto& presented : items->presentedViewControllers())
            if (auto form = std::dynamic_pointer_cast<forms::CoreAlert::ConfirmationForm>(presented))
                return form;
        return nullptr;
    }
    // Compares whole entries, so "streams: next row" does not match "streams: next after pull".
    bool logged(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }
    // Returns a copy made under the lock, so a test can inspect it while connectors go on
    // recording.
    std::vector<std::pair<std::string, std::vector<std::string>>> batches() {
        std::lock_guard guard(edits->lock);
        return edits->batches;
    }

    // Built with the fixture, hence already there when SetUp captures it in the factory.
    std::shared_ptr<EditLog> edits = std::make_shared<EditLog>();
    std::shared_ptr<User> other;

private:
    ConnectorHooks m_hooks;
};

// Two questions are kept apart: canReadAll says whether the command works now, supportsReadAll
// whether the account has it at all. Under Starred the first is false and the second true; for the
// Pocket account the second is false too and the bar item is gone.
TEST_F(ArticleListCommandsTest, ReadAllIsOffUnderStarredAndAbsentForAReadLaterAccount) {
    showReady(allArticles());
    const auto ids = items->navigationBarItemIdentifiers();
    EXPECT_NE(std::find(ids.begin(), ids.end(), "read-all.items"), ids.end());
    EXPECT_TRUE(items->canReadAll());

    AppState::shared().setFilter(kFilterStarred);
    frames(10);
    // Changing the filter can replace the source, so the pointer is checked again on every poll
    // before it is asked whether it is ready.
    ASSERT_TRUE(test::runMainUntil([&] { return items->source() && items->source()->isReady(); }));
    // Without this, an empty list could be the reason for the refusal below, and the filter would
    // not be what was tested.
    EXPECT_GT(rowCount(), 0) << "the starred list has rows";
    EXPECT_FALSE(items->canReadAll());
    EXPECT_TRUE(items->supportsReadAll());

    database()->write([&] {
        auto service = std::make_shared<Service>();
        service->setId("Pocket");
        (void)database()->add(service);
        (void)database()->add(std::make_shared<User>(database()->object<Service>("Pocket"), "later"));
    });
    const auto later = database()->object<User>(User::identifier("Pocket", "later"));
    AppState::shared().setUser(later.get(), 0);
    EXPECT_FALSE(items->supportsReadAll());
    const auto laterIds = items->navigationBarItemIdentifiers();
    EXPECT_EQ(std::find(laterIds.begin(), laterIds.end(), "read-all.items"), laterIds.end());
}

// Where the list's column shows only in part (a narrow window, the single column), its bar fades the read-all
// item; validating must leave that fade to the bar, or every validation lays out and asks for the next one.
TEST_F(ArticleListCommandsTest, ValidationSettlesWhereTheListsBarFadesItsItems) {
    const struct {
        const char* name;
        double width;
        AppLayout layout;
    } cases[] = {
        {"wide, automatic", 1300, AppLayout::Automatic},
        {"narrow, automatic", 480, AppLayout::Automatic},
        {"wide, single column", 1300, AppLayout::Single},
        {"narrow, single column", 480, AppLayout::Single},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings().set(static_cast<std::int64_t>(rawValue(c.layout)), "app.layout");
        showReady(allArticles(), c.width);
        // The count so far is the baseline. One request follows and the queue is drained three
        // times, so a validation that asked for another would have room to run: from a baseline of
        // 5, the result must be 6, not 7 or 8.
        const int before = column("streams").validations;
        root->validateLater();
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(test::drainMainQueue());
        EXPECT_FALSE(root->needsValidation());
        EXPECT_EQ(column("streams").validations - before, 1) << "every validation asked for another";
        relaunch();
    }
}

TEST_F(ArticleListCommandsTest, TheSidebarReachesTheListsCaptionAndExecutorThroughItsColumn) {
    showReady(allArticles());
    // The calls go through the base type on purpose, as that is the interface the sidebar has.
    // Setting no caption at the end must bring back the counted one, so a syncing caption covers
    // it without overwriting it.
    ArticleListColumn& column = *items;
    EXPECT_EQ(column.sourceIO(), items->source()->io());
    const auto counted = items->caption();
    column.setSyncingCaption("Syncing\u2026");
    EXPECT_EQ(items->caption(), "Syncing\u2026");
    column.setSyncingCaption(std::nullopt);
    EXPECT_EQ(items->caption(), counted);
}

// The title is read after validateShortcut each time, since changing the setting alone is not
// expected to rename the shortcut. The ellipsis marks the form of the command that asks before
// acting.
TEST_F(ArticleListCommandsTest, TheConfirmationSettingNamesTheCommand) {
    showReady(allArticles());
    auto shortcut = corekit::CoreShortcut::markAllAsRead();
    ASSERT_EQ(shortcut->target().get(), items.get());
    EXPECT_TRUE(items->validateShortcut(*shortcut));
    EXPECT_EQ(shortcut->title(), "Mark All as Read\u2026") << "never set means asking first";
    settings().set(false, "app.item-confirm-read-all");
    EXPECT_TRUE(items->validateShortcut(*shortcut));
    EXPECT_EQ(shortcut->title(), "Mark All as Read");
}

TEST_F(ArticleListCommandsTest, ConfirmingMarksExactlyTheListedUnreadArticlesAndMovesOnWhenAsked) {
    // Two unread articles outside the feed that is marked.
    database()->write([&] {
        // The first feed holds articles 0, 3, 6 and so on to 57. Articles 1 and 4 lie outside it,
        // so a mark that reached beyond the listed feed would turn their 1 into 0.
        for (int n : {1, 4})
            database()->object<Item>(articleId(n))->setUnreadColumn(1);
    });
    settings().set(true, "app.item-next-feed-after-read-all");
    showReady(feedRow(0));
    // The action stops at presenting the form; the marking hangs on the handler, which the test
    // calls itself further down.
    items->performAction(lists::ArticleListController::markAllAsReadAction, nullptr);
    auto form = confirmation();
    ASSERT_TRUE(form) << "asked first";
    EXPECT_EQ(storedUnread(0), 1) << "nothing marked before the answer";

    form->handler(true);
    waitForSource();
    for (int n = 0; n < kArticles; n += 3)
        EXPECT_EQ(storedUnread(n), 0) << n;
    EXPECT_EQ(storedUnread(1), 1);
    EXPECT_EQ(storedUnread(4), 1);
    EXPECT_TRUE(logged("streams: next after read all"));

    // Without the setting the sidebar only prepares its moves; cancelling marks nothing.
    settings().set(false, "app.item-next-feed-after-read-all");
    // The first half logged "next after read all", which would make the final EXPECT_FALSE fail if
    // it stayed in the log.
    log.clear();
    select(feedRow(1));
    ASSERT_TRUE(test::runMainUntil([&] { return items->source()->isReady(); }));
    items->markAllAsRead(true, nullptr);
    ASSERT_TRUE(confirmation());
    confirmation()->handler(false);
    waitForSource();
    EXPECT_EQ(storedUnread(1), 1);
    settings().set(false, "app.item-confirm-read-all");
    // The same action as at the start, but with the question switched off, so it marks without a
    // form. With the move-on setting off as well, the sidebar is told to prepare and not to go on.
    items->performAction(lists::ArticleListController::markAllAsReadAction, nullptr);
    waitForSource();
    EXPECT_EQ(storedUnread(1), 0) << "marked at once";
    EXPECT_TRUE(logged("streams: prepare after read all"));
    EXPECT_FALSE(logged("streams: next after read all"));
}

// Under All the marks leave every row listed, so no change of the rows follows the account's recount, which comes
// after them: the count line follows the account's counts themselves.
TEST_F(ArticleListCommandsTest, AfterMarkAllUnderAllTheCountLineFollowsTheRecount) {
    settings().set(false, "app.item-confirm-read-all");
    // Plays the part of the account's recount: it writes the user's own unread count, which is
    // stored apart from the articles. It returns after the write is done, and it holds the user's
    // id by value so each call looks the user up inside its own write.
    const auto setStoredUnread = [id = user->id()](std::int64_t count) {
        Store::IO::writer()->performAndWait(
            true, [&](platform::Database& database) { database.object<User>(id)->setUnreadCount(count); });
    };
    // With 60 articles this stores 20, the number the caption must show next. Marking the articles
    // does not have to change that stored count, which is why a second call follows.
    setStoredUnread(kArticles / 3);
    showReady(allArticles());
    EXPECT_EQ(items->caption(), "20 Unread Items");
    items->performAction(lists::ArticleListController::markAllAsReadAction, nullptr);
    waitForSource();
    EXPECT_EQ(storedUnread(0), 0);
    setStoredUnread(0); // the recount, once the list has shown its marked rows
    // The caption catches up some frames after the count has changed, so it is polled with a frame
    // per attempt instead of being read once.
    EXPECT_TRUE(test::runMainUntil([&] {
        frames(1);
        return items->caption() == "No Unread Items";
    })) << items->caption();
}

// The question names the list and, once its counter is known, how many articles it marks.
TEST_F(ArticleListCommandsTest, TheConfirmationNamesTheListAndItsUnreadCount) {
    // Covers the plural, the singular, a number long enough for digit grouping and a missing
    // count. The grouped text comes from localizedDecimal, so the expectation follows the locale
    // the tests run in.
    const struct {
        const char* name;
        std::optional<std::int64_t> counted;
        std::optional<std::string> info;
    } cases[] = {
        {"many", 20, "20 unread articles will be marked as read."},
        {"one", 1, "1 unread article will be marked as read."},
        {"thousands", 12345, platform::localizedDecimal(12345) + " unread articles will be marked as read."},
        {"not counted yet", std::nullopt, std::nullopt},
    };
    const auto row = feedRow(0);
    ASSERT_TRUE(row.representedStreamId);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is shared and outlives the relaunch between cases. Without the removal, "not
        // counted yet" would still find the 12345 of the case before it and show an info line.
        Stream::counter().removeCounts(*row.representedStreamId);
        if (c.counted)
            Stream::counter().setUnreadCount(*c.counted, *row.representedStreamId);
        showReady(row);
        items->markAllAsRead(true, nullptr);
        auto form = confirmation();
        ASSERT_TRUE(form);
        EXPECT_EQ(form->message, "Mark All in \u201cAlpha\u201d as Read?");
        EXPECT_EQ(form->info, c.info);
        // Declining leaves the articles unread, which lets the next case open the same feed in the
        // same state.
        form->handler(false);
        waitForSource();
        EXPECT_EQ(storedUnread(0), 1) << "cancelled";
        relaunch();
    }
}

TEST_F(ArticleListCommandsTest, KeystrokesQueuedBehindOneAnotherGiveOneSearchReload) {
    showReady(allArticles());
    platform::Semaphore gate;
    // Blocks the source's executor until the gate is signalled, so that all three texts are set
    // while none can be searched. Left unblocked, the first search might run before the second
    // text arrives and the reload count would depend on timing. The block holds the gate by
    // reference, so it must be released before the test ends.
    items->source()->io()->perform(false, [&](platform::Database&) { gate.wait(); });
    for (const auto* text : {"a", "ar", "article 5"})
        items->setSearchText(text);
    gate.signal();
    waitForSource();
    // Three texts, one reload: the earlier ones give way to the last, and "article 5" is what the
    // search ends up with.
    EXPECT_EQ(items->searchReloads(), 1);
    EXPECT_EQ(Item::searchText(), "article 5");
    ASSERT_TRUE(test::runMainUntil([&] {
        frames(1);
        clock.advance(platform::Clock::seconds(0.1)); // a busy table takes the change on a retry
        return rowCount() == 11;
    })) << rowCount()
        << " rows: article 5 and 50 to 59; " << items->source()->itemCount() << " " << items->source()->isFiltering()
        << " " << items->source()->countString();

    // The same text again posts nothing.
    items->setSearchText("article 5");
    waitForSource();
    EXPECT_EQ(items->searchReloads(), 1);
}

// Follows three rows through both stages of read on scroll: they are marked locally at once and
// sent as one batch a second later. The account switch in between shows that the batch remembers
// whose rows were scrolled.
TEST_F(ArticleListCommandsTest, RowsScrolledOffTheTopAreReadAtOnceAndSentTogetherForTheAccountOfTheScroll) {
    User::Defaults::forUser(*user)->set(true, User::Defaults::Key::readingOnScroll);
    AppState::shared().setFilter(kFilterUnread);
    showReady(allArticles());
    auto table = items->tableView();
    std::vector<std::shared_ptr<corekit::tables::CoreTableViewCell>> rows;
    for (const auto& [path, cell] : table->tableLayout().cellForIndexPath())
        rows.push_back(cell);
    ASSERT_GE(rows.size(), 4u);
    rows.resize(3);
    std::vector<std::string> scrolled;
    for (const auto& cell : rows)
        scrolled.push_back((*std::dynamic_pointer_cast<lists::ArticleCell>(cell)->itemData())->id);
    std::sort(scrolled.begin(), scrolled.end());

    // Right after the list appeared nothing is marked, until the user drags.
    for (const auto& cell : rows)
        cell->didScrollOut(40);
    waitForWriter();
    EXPECT_EQ(items->readOnScrollItems(), 0);
    // Marking starts with a drag by the user. The identical didScrollOut calls before this line
    // had no effect; the ones after it do.
    table->willBeginDragging();
    for (const auto& cell : rows) {
        cell->didScrollOut(40);
        cell->didScrollOut(-40); // leaving at the bottom marks nothing
    }
    waitForWriter();
    // Six calls were made, two per row, yet three items are counted: the upward exits count and
    // the downward ones do not.
    EXPECT_EQ(items->readOnScrollItems(), 3);
    for (const auto& id : scrolled) {
        const auto item = database()->object<Item>(id);
        // A plain unread article has 1 and a read one 0. Values from 2 up mark an article that was
        // read but stays in the unread list, so rows do not vanish under the user's finger.
        EXPECT_GE(Item::State::isUnread(*item), 2) << id << ": read to the eye, kept in the unread list";
    }
    EXPECT_EQ(rowCount(), kArticles / 3) << "still listed";
    EXPECT_TRUE(batches().empty()) << "nothing sent before the second is over";
    table->didEndDragging(false);

    // Another account becomes current before the batch is sent.
    AppState::shared().setUser(other.get(), 0);
    // 0.9 seconds leave the batch waiting, and the further 0.1 completes the second. Testing both
    // sides pins the delay, where a single jump of 1 second would also pass with a shorter one.
    clock.advance(platform::Clock::seconds(0.9));
    waitForWriter();
    EXPECT_TRUE(batches().empty());
    clock.advance(platform::Clock::seconds(0.1));
    waitForWriter();
    const auto sent = batches();
    ASSERT_EQ(sent.size(), 1u);
    // The id is that of the account that was current during the scroll, although the other account
    // has been current since before the send.
    EXPECT_EQ(sent[0].first, user->id());
    EXPECT_EQ(sent[0].second, scrolled);
    EXPECT_EQ(items->readOnScrollItems(), 0);

    // The fallback holds one element, so a missing array would count as not empty and fail. The
    // check passes only if the key is still there with an empty array, meaning the ids were taken
    // out after sending.
    EXPECT_TRUE(database()
                    ->object<User>(user->id())
                    ->stringArray(User::kReadOnScrollKey)
                    .value_or(ObjectDataViews::StringArray{"left"})
                    .empty());
}

TEST_F(ArticleListCommandsTest, ReadOnScrollLeavesReadArticlesAndAccountsWithTheSettingOff) {
    User::Defaults::forUser(*user)->set(false, User::Defaults::Key::readingOnScroll);
    showReady(allArticles());
    // A complete drag comes first, so that the refusals below cannot be put down to the rule that
    // nothing is marked before the user drags.
    items->tableView()->willBeginDragging();
    items->tableView()->didEndDragging(false);
    // Each of the two calls breaks one condition and meets the other: article 0 is unread while
    // the setting is off, article 1 is read while the setting is on.
    items->readOnScroll(articleId(0)); // unread, but the setting is off
    User::Defaults::forUser(*user)->set(true, User::Defaults::Key::readingOnScroll);
    items->readOnScroll(articleId(1)); // already read
    waitForWriter();
    EXPECT_EQ(items->readOnScrollItems(), 0);
    EXPECT_EQ(storedUnread(0), 1);
}

TEST_F(ArticleListCommandsTest, ThePullActsFromExactly140AndAsksOnceBeyondIt) {
    // The exact value is about 7.616, which also lies within the 0.05 allowed around 7.6 by the
    // next check. Negative overscroll, meaning the end has not been reached, gives 0.
    EXPECT_NEAR(lists::ArticleListController::rubberBand(140, 700), 7.7 * 700 / 707.7, 1e-9);
    EXPECT_NEAR(lists::ArticleListController::rubberBand(140, 700), 7.6, 0.05);
    EXPECT_EQ(lists::ArticleListController::rubberBand(-20, 700), 0);

    showReady(feedRow(0));
    auto table = items->tableView();
    // Moves the table so that it stands exactly this far past the end. With content 1000 high from
    // 0 and bounds 700 high, an overscroll of 140 gives 0 + 1000 - 700 + 140 = 440. Content
    // shorter than the bounds counts as being as high as they are, so 300 gives 700 - 700 + 140 =
    // 140.
    auto pullTo = [&](double overscroll) {
        const auto content = table->contentRect();
        auto bounds = table->bounds();
        bounds.origin.y = content.minY() + std::max(content.height(), bounds.height()) - bounds.height() + overscroll;
        table->setBounds(bounds);
        ASSERT_NEAR(lists::ArticleListController::overscroll(*table), overscroll, 1e-6)
            << "bounds " << table->bounds().minY() << " " << table->bounds().height() << " content " << content.minY()
            << " " << content.height();
    };

    // Starts a drag, moves and reports the scroll, but leaves the finger down. Callers can then
    // look at the state in mid-pull, and end the drag themselves with didEndDragging.
    auto drag = [&](double overscroll) {
        table->willBeginDragging();
        pullTo(overscroll);
        table->didScroll();
    };

    // Never chosen: exactly 140 asks nothing, the first pull beyond it asks once and stores "none" for now.
    drag(lists::ArticleListController::kPull);
    EXPECT_FALSE(items->isPullEnabled());
    EXPECT_TRUE(items->presentedViewControllers().empty());
    // Still the same drag, one point further at 141, which is where the question comes up.
    pullTo(lists::ArticleListController::kPull + 1);
    table->didScroll();
    ASSERT_EQ(items->presentedViewControllers().size(), 1u);
    // Presence is checked besides the value because "none" chosen and never chosen are different
    // states: the stored 0 goes with not being asked again.
    EXPECT_TRUE(settings().hasValue("items.pull-bottom"));
    EXPECT_EQ(settings().integer("items.pull-bottom"), 0);
    table->didEndDragging(false);
    // The question is dismissed so that an empty list of presented controllers, after the pull to
    // 200 below, really means that no second one appeared.
    items->dismissViewController(items->presentedViewControllers().front());
    drag(lists::ArticleListController::kPull + 60);
    table->didEndDragging(false);
    EXPECT_TRUE(items->presentedViewControllers().empty()) << "asked only once";

    // Chosen: the next subscription, at exactly 140, with the indicator on the way.
    settings().set(std::int64_t(1), "items.pull-bottom");
    // Exactly 140 is enough for a chosen action, while the question needed more than 140. The pull
    // view's progress of 1 is that same distance reached in full.
    drag(lists::ArticleListController::kPull);
    EXPECT_TRUE(items->isPullEnabled());
    ASSERT_TRUE(items->pullView());
    EXPECT_NEAR(items->pullView()->drag(), 1, 1e-9);
    // The action belongs to the release, not to reaching the distance: ending the drag takes the
    // indicator away and moves the sidebar.
    table->didEndDragging(false);
    EXPECT_FALSE(items->pullView());
    EXPECT_TRUE(logged("streams: next after pull"));

    // Short of 140 nothing happens; mark all as read under the starred filter neither, unless it moves on instead.
    log.clear();
    drag(lists::ArticleListController::kPull - 1);
    table->didEndDragging(false);
    EXPECT_FALSE(logged("streams: next after pull"));
    // The value 2 is the "read" choice of the pull question, as 1 is "next" and 0 "none". The
    // confirmation is switched off next, so no form can get in the way.
    settings().set(std::int64_t(2), "items.pull-bottom");
    settings().set(false, "app.item-confirm-read-all");
    AppState::shared().setFilter(kFilterStarred);
    ASSERT_TRUE(test::runMainUntil([&] { return items->source() && items->source()->isReady(); }));
    // The table is fetched again after the filter change. pullTo and drag capture this variable by
    // reference, so they work on the newly assigned table as well.
    table = items->tableView();
    table->willBeginDragging();
    EXPECT_FALSE(items->isPullEnabled());
    table->didEndDragging(false);
    // Under Starred there is nothing to mark, but with this setting the pull still has the move to
    // the next feed to offer. The log was cleared above, so the entry checked last can come from
    // this drag alone.
    settings().set(true, "app.item-next-feed-after-read-all");
    drag(lists::ArticleListController::kPull);
    table->didEndDragging(false);
    EXPECT_TRUE(logged("streams: next after pull"));
}

TEST_F(ArticleListCommandsTest, NextAtEitherEndMovesTheSidebarOrTheFolderColumn) {
    showReady(feedRow(0));
    auto table = items->tableView();
    // Article 0 is the first row, so there is no previous one in the list itself. The false
    // returned by selectPreviousItem goes with handing the move to the sidebar.
    table->selectRow(*pathOf(0), false);
    EXPECT_TRUE(items->canSelectPrevious()) << "the sidebar has a row before";
    EXPECT_FALSE(items->selectPreviousItem(true));
    EXPECT_TRUE(logged("streams: previous row"));

    // 57 is the largest multiple of 3 below 60, which makes it the last row of this feed.
    const auto last = pathOf(57);
    ASSERT_TRUE(last);
    table->selectRow(*last, false);
    // With the list at its end, the answer rests on the sidebar alone, so turning its rows off and
    // on flips canSelectNext.
    column("streams").hasRows = false;
    EXPECT_FALSE(items->canSelectNext()) << "neither the list nor the sidebar has a next row";
    column("streams").hasRows = true;
    EXPECT_TRUE(items->canSelectNext());
    log.clear();
    EXPECT_FALSE(items->selectNextItem(true));
    EXPECT_TRUE(logged("streams: next row"));

    // An arrow key is the same move, never the table's own.
    log.clear();
    EXPECT_EQ(items->tableViewShouldSelectNext(*table), false);
    EXPECT_TRUE(logged("streams: next row"));

    // With a folder column open, that column moves instead.
    root->openFolderColumn(std::nullopt);
    // The folder column gets thirty frames to open before the move is asked for; the pair of
    // checks below then shows that the move went to it and not to both columns.
    frames(30);
    log.clear();
    items->selectNextItem(true);
    EXPECT_TRUE(logged("folder: next row"));
    EXPECT_FALSE(logged("streams: next row"));
}

TEST_F(ArticleListCommandsTest, TheFilterItemWritesTheFilterAndItsPillFollowsEveryChange) {
    AppState::shared().setFilter(kFilterAll);
    auto item = lists::StateFilterBarItem::create("filter");
    EXPECT_TRUE(item->isFlexible());
    auto control = item->control();
    control->setFrame({0, 0, 300, 34});
    using Button = lists::StateFilterBarItem::Button;
    // Each button in a place of its own, as wide as its labelled pill, whichever is selected.
    const auto buttons = {control->starred(), control->unread(), control->archived()};
    // Works out the expected pill independently of the control. Buttons lie side by side, centred
    // in 300, each 56 plus its label wide. With three labels of 40 the total is 288, so the first
    // starts at 6 and the second at 102; the second's pill is then at x 114, y 4, 76 wide and 26
    // high. The literals take kButtonWidth to be 56. Buttons are matched by address, and an
    // unknown one gives an empty rectangle.
    auto pillFor = [&](const Button& selected) {
        double widths = 0;
        for (const auto& button : buttons)
            widths += lists::StateFilterBarItem::kButtonWidth + button->labelWidth();
        double x = std::floor((300 - widths) / 2);
        for (const auto& button : buttons) {
            if (button.get() == &selected)
                return ui::Rect(x + 12, 17 - 13, 56 + selected.labelWidth() - 20, 26);
            x += 56 + button->labelWidth();
        }
        return ui::Rect();
    };
    // archived() is the button that stands for kFilterAll, the filter set at the start.
    EXPECT_TRUE(control->archived()->isSelected());
    EXPECT_EQ(control->selection()->frame(), pillFor(*control->archived()));

    int changes = 0;
    // Counting notifications catches a click that writes the filter it already has, which a
    // comparison of the filter's value would miss.
    auto token = AppState::shared().addFilterObserver([&](std::int64_t, int) { ++changes; });
    control->archived()->performAction(Button::setFilterAction, control->archived().get());
    EXPECT_EQ(changes, 0) << "the selected button clicked again does nothing";
    control->starred()->performAction(Button::setFilterAction, control->starred().get());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(AppState::shared().filter(), kFilterStarred);
    EXPECT_TRUE(control->starred()->isSelected());
    EXPECT_FALSE(control->archived()->isSelected());
    // The target is correct as soon as the filter changes, while the pill's frame is still on its
    // way, so the two are checked separately.
    EXPECT_EQ(control->selectionTarget(), pillFor(*control->starred()));
    EXPECT_NE(control->selection()->frame(), control->selectionTarget()) << "the pill moves with a spring";

    // A change made elsewhere, while animations are off: the pill jumps there.
    animationsDisabled = true;
    // The control has to react inside this call, because the flag is lowered again on the next
    // line; a later reaction would animate and the frame check would fail.
    AppState::shared().setFilter(kFilterUnread);
    animationsDisabled = false;
    EXPECT_TRUE(control->unread()->isSelected());
    EXPECT_EQ(control->selection()->frame(), pillFor(*control->unread()));
    // The label shows on the selected button alone, yet the space for it is reserved on all three,
    // which keeps the buttons from shifting.
    EXPECT_EQ(control->unread()->label()->alpha(), 1);
    EXPECT_EQ(control->archived()->label()->alpha(), 0);
    for (const auto& button : buttons) {
        EXPECT_EQ(button->accessibilityRole(), ui::AccessibilityRole::toggleButton);
        EXPECT_EQ(bool(button->accessibilityStates() & ui::AccessibilityState::checked), button == control->unread())
            << "a screen reader hears the filter that is on";
    }

    // The hover circle only on unselected buttons, and no highlight on the selected one.
    for (const auto& button : {control->starred(), control->unread()}) {
        auto& hover = *button->hoverLayer();
        // One of the two buttons is unselected and one selected. The circle of 24 sits in the
        // middle of the 56 by 34 button: (56 - 24) / 2 = 16 and (34 - 24) / 2 = 5.
        button->configureHoverLayer(*button, hover);
        if (button->isSelected())
            EXPECT_TRUE(hover.frame().isEmpty());
        else
            EXPECT_EQ(hover.frame(), ui::Rect(16, 5, 24, 24));
    }
    control->unread()->setHighlighted(true);
    EXPECT_FALSE(control->unread()->isHighlighted());
}

TEST_F(ArticleListCommandsTest, TheSegmentedItemFlashesTheFilterTitleAndIgnoresValuesOutsideTheRange) {
    database()->write([&] {
        auto service = std::make_shared<Service>();
        service->setId("Pocket");
        (void)database()->add(service);
        (void)database()->add(std::make_shared<User>(database()->object<Service>("Pocket"), "later"));
    });
    const auto later = database()->object<User>(User::identifier("Pocket", "later"));
    AppState::shared().setUser(later.get(), 0);
    AppState::shared().setFilter(kFilterAll);
    auto item = lists::SegmentedFilterBarItem::create();
    EXPECT_EQ(item->identifier(), "filter.segmented");
    auto control = item->control();
    using Control = lists::SegmentedFilterBarItem::Control;

    // Buttons are numbered like the filters, from 1: 1 is Starred, 2 Unread and 3 All. Pressing 3
    // under All changes nothing, so no title flashes.
    control->performAction(Control::selectStateAction, control->button(3).get());
    EXPECT_FALSE(control->flashLabel()) << "the filter shown already";
    control->performAction(Control::selectStateAction, control->button(2).get());
    EXPECT_EQ(AppState::shared().filter(), kFilterUnread);
    ASSERT_TRUE(control->flashLabel());
    EXPECT_EQ(control->flashLabel()->text(), "READING LIST");
    EXPECT_EQ(control->button(2)->alpha(), 1);
    EXPECT_NEAR(control->button(1)->alpha(), 0.33, 1e-6); // a layer keeps floats
    for (std::int64_t filter = 1; filter <= 3; ++filter) {
        EXPECT_EQ(control->button(filter)->accessibilityRole(), ui::AccessibilityRole::toggleButton);
        EXPECT_EQ(bool(control->button(filter)->accessibilityStates() & ui::AccessibilityState::checked), filter == 2)
            << "a screen reader hears the filter that is on";
    }

    // 7 lies outside the range 1 to 3, so the control keeps showing Unread. The valid change after
    // it shows that the control still follows the filter.
    AppState::shared().setFilter(7);
    EXPECT_EQ(control->state(), kFilterUnread) << "no such filter";
    AppState::shared().setFilter(kFilterStarred);
    EXPECT_EQ(control->state(), kFilterStarred);
    EXPECT_TRUE(control->button(1)->accessibilityStates() & ui::AccessibilityState::checked)
        << "a change made elsewhere is heard too";
    EXPECT_FALSE(control->button(2)->accessibilityStates() & ui::AccessibilityState::checked);
}

TEST_F(ArticleListCommandsTest, TheRowsSwipeAndMenuEntriesActOnTheList) {
    settings().set(std::int64_t(articleRows::kToggleRead), "items.leading-swipe");
    showReady(feedRow(0)); // every article of the feed unread
    auto table = items->tableView();
    const auto path = pathOf(3);
    ASSERT_TRUE(path);
    const auto& cells = table->tableLayout().cellForIndexPath();
    ASSERT_TRUE(cells.count(*path));
    auto cell = cells.at(*path);
    // The result is an optional that holds a pointer; value_or(nullptr) folds "no answer" and "an
    // empty answer" into one null to test.
    auto action = items->leadingSwipeActionConfigurationForRowAt(*table, *cell, *path).value_or(nullptr);
    ASSERT_TRUE(action);
    EXPECT_FALSE(items->trailingSwipeActionConfigurationForRowAt(*table, *cell, *path).value_or(nullptr))
        << "a side never set offers nothing";
    bool done = false;
    // The handler reports its end through the callback, which writes to a local variable, so the
    // test must wait for it before going on.
    action->handler(*action, *cell, [&] { done = true; });
    ASSERT_TRUE(test::runMainUntil([&] {
        waitForWriter();
        return done;
    }));
    EXPECT_NE(Item::State::isUnread(*database()->object<Item>(articleId(3))), 1) << "read, perhaps kept listed";

    // The row menu's "mark below as read": the rows after the article, not the ones before it.
    items->markRead(articleId(6), true);
    waitForSource();
    // The feed's rows run 0, 3, 6, 9 up to 57 and the call names article 6. Article 0 above it
    // stays unread, while 9 and 57, the first and last rows below it, are read.
    EXPECT_EQ(storedUnread(0), 1);
    EXPECT_EQ(storedUnread(9), 0);
    EXPECT_EQ(storedUnread(57), 0);
    // The shared teardown does not clear this key, so the test removes it itself to keep the swipe
    // out of later tests.
    settings().removeObject("items.leading-swipe");
}

TEST_F(ArticleListCommandsTest, ThePullQuestionStoresTheChosenAction) {
    showReady(feedRow(0));
    auto form = std::dynamic_pointer_cast<forms::FormViewController>(items->makePullQuestion());
    ASSERT_TRUE(form);
    // Keyed by the cells' own keys, so two choices with the same key would collapse into one and
    // the count of three would fail.
    std::map<std::string, std::shared_ptr<forms::FormView::MultiButtonCell>> choices;
    bool hasInfo = false;
    for (const auto& cell : form->formView()->cells()) {
        if (auto choice = std::dynamic_pointer_cast<forms::FormView::MultiButtonCell>(cell))
            choices[choice->key()] = choice;
        hasInfo = hasInfo || cell->key() == "info";
    }
    EXPECT_TRUE(hasInfo);
    ASSERT_EQ(choices.size(), 3u);
    // SetUp removed the stored setting, so this is what the question shows when nothing was ever
    // chosen.
    EXPECT_TRUE(choices["none"]->button()->isSelected());

    // The order makes every pick a real change: the form opens on "none", so "none" comes last,
    // where choosing it has to store 0 over the 1 before it.
    const std::pair<const char*, std::int64_t> picks[] = {{"read", 2}, {"next", 1}, {"none", 0}};
    for (const auto& [key, value] : picks) {
        choices[key]->performAction(forms::FormView::ButtonCell::pressAction, nullptr);
        EXPECT_EQ(settings().integer("items.pull-bottom"), value) << key;
        for (const auto& [name, cell] : choices)
            EXPECT_EQ(cell->button()->isSelected(), name == key) << key << " chosen, " << name;
    }
    // Choosing the row already chosen stores nothing.
    settings().removeObject("items.pull-bottom");
    // "none" is still selected from the last pick, and the key was removed just above, so a write
    // of any value would bring it back and be noticed.
    choices["none"]->performAction(forms::FormView::ButtonCell::pressAction, nullptr);
    EXPECT_FALSE(settings().hasValue("items.pull-bottom"));
}

} // namespace
} // namespace tarvel::app
