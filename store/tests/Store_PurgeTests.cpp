/*
 * Checks the purge that removes articles and accounts marked as deleted, in batches of at most
 * 100, and gives way when the store has other work. Two tests call the purge directly with a
 * made-up load figure, so the point where the store turns busy is exact. The other two go through
 * the public entry point: BusyStore puts real blocks on a queue and a manual clock drives the
 * half-second looks. There the order matters: the store must be busy and the clock replaced before
 * a purge is asked for, and the main queue drained after each advance.
 */
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Store_IO.h"
#include "store/tests/ItemTestSupport.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using platform::Field;

// Two blocks held on a queue of their own keep the store busy until calm() lets them go and they have ended.
class BusyStore {
public:
    BusyStore() {
        for (int i = 0; i < 2; ++i)
            m_queue->perform(false, [release = m_release](platform::Database&) { release->waitFor(10s); });
    }
    void calm() {
        // One signal for each of the two waiting blocks; with a single one the other would hold
        // the queue until its time limit.
        m_release->signal();
        m_release->signal();
        // An empty block queued behind the other two: once it has run, they have ended and no
        // longer count as load.
        m_queue->performAndWait(false, [](platform::Database&) {});
    }

private:
    std::shared_ptr<Store::IO> m_queue = Store::IO::create("Test.Busy");
    std::shared_ptr<platform::Semaphore> m_release = std::make_shared<platform::Semaphore>();
};

class StorePurgeTest : public test::ItemModelTest {
protected:
    // Deleted articles of the account, each with an override; the article ids.
    std::vector<std::string> addDeleted(const std::shared_ptr<User>& user, int count, std::string_view prefix) {
        std::vector<std::string> ids;
        write([&] {
            for (int i = 0; i < count; ++i) {
                auto item = std::make_shared<Item>(user, nullptr, std::string(prefix) + std::to_string(i));
                item->setDeleted(true);
                ids.push_back(item->id());
                // A failed assertion returns from this lambda only; the code after the write still
                // runs.
                ASSERT_TRUE(database()->add(item).has_value());
            }
        });
        // Set after the write, when the articles are stored. The purge has to drop these overrides
        // along with the articles.
        for (const auto& id : ids)
            Item::State::setUnread(id, 1);
        return ids;
    }
    void markDeleted(const std::shared_ptr<User>& user) {
        write([&] {
            user->setDeleted(true);
            // Leaves an unsent edit behind for the account, so that a test can see the purge
            // remove edits too.
            Edit::record(*database(), user, Edit::Action::read, "x");
        });
    }
    std::size_t deletedItems() const {
        return database()->query<Item>().filter(Field(Item::Properties::deleted) == true).count();
    }
    // The purge asks load for the current number of blocks instead of reading the real queue,
    // which lets a test decide at which check the store looks busy. The whole run happens inside
    // one write.
    Store::PurgeRun purge(const std::function<std::int64_t()>& load) {
        Store::PurgeRun run;
        write([&] { run = Store::purge(*database(), load); });
        return run;
    }
};

TEST_F(StorePurgeTest, AnIdleRunDeletesArticlesInBatchesThenTheAccounts) {
    auto gone1 = addUser("X", "4");
    auto gone2 = addUser("X", "42");
    auto ids = addDeleted(gone1, 150, "a");
    for (const auto& id : addDeleted(gone2, 100, "b"))
        ids.push_back(id);
    auto live = addItem("live", nullptr, 1);
    markDeleted(gone1);
    markDeleted(gone2);

    auto run = purge([] { return 1; });
    // Batches are filled across accounts: 150 and 100 articles make 250, taken as 100, 100 and 50.
    EXPECT_EQ(run.batches, (std::vector<std::size_t>{100, 100, 50}));
    EXPECT_EQ(run.accounts, 2u);
    EXPECT_FALSE(run.yielded);
    // The live article is what remains, together with the fixture's own account below.
    EXPECT_EQ(database()->query<Item>().count(), 1u);
    EXPECT_EQ(database()->query<User>().count(), 1u);
    EXPECT_EQ(database()->query<Edit>().count(), 0u);
    for (const auto& id : ids) {
        // Both the value shown and the one waiting to be sent must be gone, or an override would
        // outlive its article.
        EXPECT_EQ(Item::State::shownUnread(id), std::nullopt);
        EXPECT_EQ(Item::State::pendingUnread(id), std::nullopt);
    }
    EXPECT_FALSE(live->deleted());
}

TEST_F(StorePurgeTest, GivesWayBetweenBatchesWhileTwoBlocksAreQueued) {
    struct Case {
        const char* name;
        int items;
        int idleChecks; // answers of 1 before the store turns busy
        std::vector<std::size_t> batches;
        std::size_t accounts;
        std::size_t left;
        bool yielded;
    };
    const Case cases[] = {
        {"busy before the first batch", 250, 0, {}, 0, 250, true},
        {"busy after the first batch", 250, 2, {100}, 0, 150, true},
        {"exactly 100 is the last batch", 100, 1, {100}, 1, 0, false},
        // The last batch read while busy stays for the next run, yet the account goes, with its articles.
        {"busy at the last batch", 150, 2, {100}, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name serves as the external id, so each case has an account and article ids of
        // its own.
        auto account = addUser("Y", c.name);
        addDeleted(account, c.items, "i");
        markDeleted(account);
        int checks = 0;
        // Answers 1 for the first idleChecks calls and 2 from then on. With idleChecks at 2, the
        // third call is the first to report a busy store; with 0, the very first one is.
        auto run = purge([&] { return ++checks > c.idleChecks ? 2 : 1; });
        EXPECT_EQ(run.batches, c.batches);
        EXPECT_EQ(run.accounts, c.accounts);
        EXPECT_EQ(run.yielded, c.yielded);
        // In the last case the batches account for 100 of 150 articles, yet none are left: the
        // other 50 go with their account.
        EXPECT_EQ(deletedItems(), c.left);
        // Deleting an account must not leave articles behind that belong to nobody.
        EXPECT_EQ(database()->query<Item>().filter(Field(Item::Properties::user) == nullptr).count(), 0u);
        purge([] { return 1; }); // clean up for the next case
    }
}

TEST_F(StorePurgeTest, WaitsForTheStoreToCalmDownThenPurgesFromTheMainQueue) {
    // The flag stays set once a purge has been posted, so one from an earlier test would spoil the
    // check below that nothing was posted yet.
    Store::resetPurgePostedForTesting();
    addDeleted(m_user, 3, "d");
    BusyStore busy;
    ASSERT_GE(Store::IO::queuedBlocks(), 2);

    platform::ManualClock clock;
    // Has to be in place before the purge is asked for, so that the delay is scheduled on the
    // manual clock and not in real time.
    platform::ClockOverride useClock(clock);
    Store::purgeDeleted();
    EXPECT_FALSE(Store::isPurging());
    EXPECT_EQ(clock.scheduled(), 1u);

    // While the store stays busy, each look comes half a second after the one before and purges nothing.
    clock.advance(499ms);
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_EQ(clock.scheduled(), 1u);
    // Completes the 500 ms. The look fires and, finding the store busy, schedules the next one, so
    // the number of scheduled looks stays at 1.
    clock.advance(1ms);
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_EQ(clock.scheduled(), 1u) << "the look at 0.5 s found the store busy and asks again";
    EXPECT_EQ(deletedItems(), 3u);

    busy.calm();
    clock.advance(499ms);
    ASSERT_TRUE(test::drainMainQueue());
    Store::IO::writer()->performAndWait(false, [](platform::Database&) {}); // a purge begun would have ended
    EXPECT_EQ(deletedItems(), 3u) << "the store is calm, but the next look is due at 1 s";
    EXPECT_FALSE(Store::purgePosted()) << "a look that found the store busy posted nothing";
    clock.advance(1ms);
    // The due look hands the purge on through the main queue, so the test must keep that queue
    // running until the articles are gone. The 10 seconds are a real-time limit, not manual clock
    // time.
    EXPECT_TRUE(test::runMainUntil([&] { return deletedItems() == 0 && !Store::isPurging(); }, 10s));
    EXPECT_EQ(clock.scheduled(), 0u);
    EXPECT_TRUE(Store::purgePosted()) << "stays set after the purge ended";
}

TEST_F(StorePurgeTest, CallsWhileOneWaitsJoinItAndACallAfterItsStartGetsAPurgeOfItsOwn) {
    addDeleted(m_user, 3, "j");
    BusyStore busy;
    ASSERT_GE(Store::IO::queuedBlocks(), 2);

    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    // As every stored feed asks while a long refresh keeps the store busy.
    for (int i = 0; i < 50; ++i)
        Store::purgeDeleted();
    EXPECT_EQ(clock.scheduled(), 1u) << "one look waits for the store, not one per call";
    clock.advance(500ms);
    ASSERT_TRUE(test::drainMainQueue());
    Store::purgeDeleted();
    EXPECT_EQ(clock.scheduled(), 1u) << "the look found the store busy: still one waits";

    busy.calm();
    // Brings the second look, at 1 s, which now finds the store calm.
    clock.advance(500ms);
    EXPECT_TRUE(test::runMainUntil([&] { return deletedItems() == 0 && !Store::isPurging(); }, 10s));
    EXPECT_EQ(clock.scheduled(), 0u) << "nothing looks again once the purge has run";

    // Articles deleted after that purge began are not left behind by a call that joined nothing.
    addDeleted(m_user, 2, "k");
    // The clock is not advanced after this call, so with a calm store the purge has to start
    // without waiting for a look.
    Store::purgeDeleted();
    EXPECT_TRUE(test::runMainUntil([&] { return deletedItems() == 0 && !Store::isPurging(); }, 10s));
}

} // namespace
} // namespace tarvel
