/*
 * Tests the run object that takes a sync through its phases and calls its delegate at each one. A
 * full run goes from prepare through edit, sync and succeed to end, an edit-only run skips sync
 * and succeed, and a failure or cancel goes to end early. The fake delegate can call next() from
 * inside its callbacks, so that a whole run happens within start(); with that switched off, the
 * test makes each step itself. ObservedRun ties a run to such a delegate and records the two
 * notifications. Runs are driven on main, and reset() makes the object idle again.
 */
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/testsupport/MainThread.h"
#include "sync/ServiceConnectorSyncDelegate.h"
#include "sync/ServiceConnector_Sync.h"
#include "sync/ServiceError.h"

namespace tarvel {
namespace {

using platform::NotificationCenter;
using Phase = ServiceConnectorSyncPhase;
using test::onMain;

// Records the calls of the run; with autoAdvance it finishes every step at once and resets at the end, as the
// connector does.
class FakeDelegate final : public ServiceConnectorSyncDelegate {
public:
    // When false, the run stays in each phase until the test calls next(), fail() or cancel().
    bool autoAdvance = true;
    std::vector<std::string> calls;
    // One entry for each end, copied before reset() is called; empty when the run ended without an
    // error to show.
    std::vector<std::optional<Error>> endErrors;
    std::thread::id prepareThread;

    void syncerPrepare(ServiceConnectorSync& sync) override {
        calls.push_back("prepare");
        prepareThread = std::this_thread::get_id();
        if (autoAdvance)
            sync.next();
    }
    // Does not advance even with autoAdvance, so a run that needs a sign-in waits until the test
    // lets it go on.
    void syncerAuthenticate(ServiceConnectorSync&) override { calls.push_back("authenticate"); }
    void syncerEdit(ServiceConnectorSync& sync) override {
        calls.push_back("edit");
        if (autoAdvance)
            sync.next();
    }
    void syncerSync(ServiceConnectorSync& sync) override {
        calls.push_back("sync");
        if (autoAdvance)
            sync.next();
    }
    void syncerDidSucceed(ServiceConnectorSync& sync) override {
        calls.push_back("succeed");
        if (autoAdvance)
            sync.next();
    }
    // The error is read first and the run reset afterwards. With autoAdvance off it stays in its
    // final phase, where a test can inspect it.
    void syncerDidEnd(ServiceConnectorSync& sync) override {
        calls.push_back("end");
        endErrors.push_back(sync.error());
        if (autoAdvance)
            sync.reset();
    }
    void syncerDidCancel(ServiceConnectorSync&) override { calls.push_back("cancel"); }
};

using Calls = std::vector<std::string>;

// A run with its delegate and the two notifications counted.
struct ObservedRun {
    std::shared_ptr<FakeDelegate> delegate = std::make_shared<FakeDelegate>();
    std::shared_ptr<ServiceConnectorSync> sync = ServiceConnectorSync::create("Test/1");
    std::vector<bool> userStates; // isSyncing as each user-state notification found it
    std::vector<std::string> userIds;
    int stateChanges = 0;
    // Bound to this run as the sender. The block captures this, so an ObservedRun must stay where
    // it was built; the observations come after the members they use and are therefore destroyed
    // before them.
    NotificationCenter::Observation userObservation = NotificationCenter::defaultCenter().addObserver(
        std::string(kUserSyncStateDidChange), sync, [this](const platform::Notification& note) {
            userStates.push_back(sync->isSyncing());
            if (const auto* id = note.value<std::string>("id"))
                userIds.push_back(*id);
        });
    // No sender is given, so this counts the notification whichever run posts it.
    NotificationCenter::Observation stateObservation = NotificationCenter::defaultCenter().addObserver(
        std::string(kSyncStateDidChange), [this](const platform::Notification&) { ++stateChanges; });

    explicit ObservedRun(bool autoAdvance = true) {
        delegate->autoAdvance = autoAdvance;
        sync->setDelegate(delegate);
    }
};

TEST(ServiceConnectorSyncPhase, RawValuesAreTheExactNames) {
    // Walks the values from 0 to success, and each name must lead back to its own value. The
    // lookup below is exact: a capital letter or an empty name finds nothing.
    for (int i = 0; i <= static_cast<int>(Phase::success); ++i) {
        auto phase = static_cast<Phase>(i);
        EXPECT_EQ(syncPhase(rawValue(phase)), phase);
    }
    EXPECT_EQ(rawValue(Phase::cancelled), "cancelled");
    EXPECT_EQ(syncPhase("Cancelled"), std::nullopt);
    EXPECT_EQ(syncPhase(""), std::nullopt);
}

// An edit-only run posts no user-state notification, and its end has already reset the phase to
// none when start() returns.
TEST(ServiceConnectorSync, EditOnlyRunEndsInSuccessWithoutEverShowingAsSyncing) {
    ObservedRun run;
    onMain([&] { run.sync->start(false); });
    EXPECT_EQ(run.delegate->calls, (Calls{"prepare", "edit", "end"}));
    EXPECT_TRUE(run.userStates.empty());
    EXPECT_EQ(run.sync->phase(), Phase::none);
}

// The user-state notification comes twice, first with isSyncing() true and then false, so an
// observer can read the new state from the run itself.
TEST(ServiceConnectorSync, FullRunAnnouncesItsSyncingStateAtStartAndEnd) {
    ObservedRun run;
    onMain([&] { run.sync->start(true); });
    EXPECT_EQ(run.delegate->calls, (Calls{"prepare", "edit", "sync", "succeed", "end"}));
    EXPECT_EQ(run.userStates, (std::vector<bool>{true, false}));
    EXPECT_EQ(run.userIds, (std::vector<std::string>{"Test/1", "Test/1"}));
    EXPECT_EQ(run.stateChanges, 5); // one per next()
}

// Covers the three phases where an edit-only run can still become a full one: just begun, in its
// edit, and waiting for a sign-in. The run goes on from where it is and does not prepare again.
TEST(ServiceConnectorSync, AFullRequestWidensAnEditOnlyRunThatHasNotPassedItsEdit) {
    struct Case {
        const char* name;
        std::function<void(ServiceConnectorSync&)> reach;
        Calls callsAfter; // once the widened run is let go
    };
    // The second member brings the run into the phase named by the first. From "edit" the edit is
    // not repeated, so its remaining calls start with "sync"; the other two still have it ahead.
    const Case cases[] = {
        {"began", [](ServiceConnectorSync&) {}, {"edit", "sync", "succeed", "end"}},
        {"edit", [](ServiceConnectorSync& s) { s.next(); }, {"sync", "succeed", "end"}},
        {"auth", [](ServiceConnectorSync& s) { s.fail(unableToSignInError()); }, {"edit", "sync", "succeed", "end"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObservedRun run(false);
        onMain([&] {
            run.sync->start(false);
            c.reach(*run.sync);
            EXPECT_EQ(rawValue(run.sync->phase()), c.name);
            run.sync->start(true);
            EXPECT_TRUE(run.sync->isSyncing());
            // A narrower request during a full run does not take the sync step away again.
            run.sync->start(false); // changes nothing
            EXPECT_TRUE(run.sync->sync());
            // Cleared here so that callsAfter covers just what follows the widening. From this
            // point the fake advances by itself, and one next() carries the run to its end.
            run.delegate->calls.clear();
            run.delegate->autoAdvance = true;
            run.sync->next();
        });
        EXPECT_EQ(run.delegate->calls, c.callsAfter);
        EXPECT_EQ(run.userStates, (std::vector<bool>{true, false}));
    }
}

TEST(ServiceConnectorSync, SignInErrorWaitsInAuthAndAnotherOf400EndsTheRun) {
    ObservedRun run(false);
    onMain([&] {
        run.sync->start(true);
        const int before = run.stateChanges;
        // A sign-in error is not an end: the run keeps no error, posts no state change and waits
        // in auth. The next() below resumes it at the edit.
        run.sync->fail(unableToSignInError());
        EXPECT_EQ(run.sync->phase(), Phase::auth);
        EXPECT_EQ(run.sync->error(), std::nullopt);
        EXPECT_EQ(run.stateChanges, before);
        EXPECT_TRUE(run.sync->isSyncing()); // still a full run while it waits
        run.sync->next();
        EXPECT_EQ(run.sync->phase(), Phase::edit);

        // Code 400 in another domain is not taken for a sign-in error, so the run ends in the
        // error phase and passes this error to its delegate.
        Error foreign{.domain = "HTTP", .code = 400, .message = "Bad Request"};
        run.sync->fail(foreign);
        EXPECT_EQ(run.sync->phase(), Phase::error);
        EXPECT_TRUE(run.sync->isEnded());
        EXPECT_EQ(run.delegate->endErrors, (std::vector<std::optional<Error>>{foreign}));
    });
    EXPECT_EQ(run.delegate->calls, (Calls{"prepare", "authenticate", "edit", "end"}));
}

TEST(ServiceConnectorSync, FailureEndsTheRunOnceWithItsErrorOrNone) {
    struct Case {
        const char* name;
        std::optional<Error> reported;
        std::optional<Error> kept;
    };
    // A silent failure ends the run like any other, but its error is dropped, so the delegate sees
    // the same as when none was reported.
    const Case cases[] = {
        {"none", std::nullopt, std::nullopt},
        {"a silent failure", silentFailure(), std::nullopt},
        {"a service error", unknownError(), unknownError()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObservedRun run(false);
        onMain([&] {
            run.sync->start(true);
            run.sync->fail(c.reported);
            // Must not reach the delegate again: the expected calls hold a single "end".
            run.sync->next(); // after the end: only the notification
        });
        EXPECT_EQ(run.delegate->calls, (Calls{"prepare", "end"}));
        EXPECT_EQ(run.delegate->endErrors, (std::vector<std::optional<Error>>{c.kept}));
        EXPECT_FALSE(run.sync->isSyncing());
    }
}

// Cancelling an idle run does nothing, not even a notification. A running one reports "cancel" and
// then "end", and a second cancel adds neither.
TEST(ServiceConnectorSync, CancelEndsARunningRunOnceAndLeavesAnIdleOneAlone) {
    ObservedRun run(false);
    onMain([&] {
        run.sync->cancel();
        EXPECT_EQ(run.stateChanges, 0);
        run.sync->start(true);
        run.sync->next(); // edit
        run.sync->cancel();
        run.sync->cancel(); // already ended
    });
    EXPECT_EQ(run.delegate->calls, (Calls{"prepare", "edit", "cancel", "end"}));
    EXPECT_EQ(run.userStates, (std::vector<bool>{true, false}));
    // Still readable because this fake does not reset at the end.
    EXPECT_EQ(run.sync->phase(), Phase::cancelled);
}

// An ended run does not block the next start, even if nobody called reset(). The generation goes
// up by one, so the two runs can be told apart.
TEST(ServiceConnectorSync, StartAfterAnEndWithoutResetBeginsANewRun) {
    ObservedRun run(false);
    onMain([&] {
        run.sync->start(false);
        run.sync->fail(std::nullopt); // ended, the fake does not reset
        const auto generation = run.sync->generation();
        run.sync->start(false);
        EXPECT_EQ(run.sync->phase(), Phase::began);
        EXPECT_FALSE(run.sync->isEnded());
        EXPECT_EQ(run.sync->generation(), generation + 1);
    });
}

// Stopped is narrower than ended: a run that reached success is not stopped, nor is one waiting in
// auth, while cancelling that waiting run makes it so.
TEST(ServiceConnectorSync, StoppedOnlyWhenIdleCancelledOrFailed) {
    ObservedRun run(false);
    EXPECT_TRUE(run.sync->isStopped());
    onMain([&] {
        run.sync->start(true);
        EXPECT_FALSE(run.sync->isStopped()); // began
        run.sync->next();
        EXPECT_FALSE(run.sync->isStopped()); // edit
        // The first of these two steps leads from edit to sync, the second to success.
        run.sync->next();
        run.sync->next();
        EXPECT_EQ(run.sync->phase(), Phase::success);
        EXPECT_FALSE(run.sync->isStopped());
        run.sync->reset();
        run.sync->start(true);
        run.sync->fail(unableToSignInError());
        EXPECT_FALSE(run.sync->isStopped()); // auth
        run.sync->cancel();
        EXPECT_TRUE(run.sync->isStopped());
    });
}

TEST(ServiceConnectorSync, AStartOffMainIsPostedToMain) {
    ObservedRun run;
    // Joined before the checks, so start() has returned by then. The phase is still none because
    // the posted work waits until main is run below.
    std::thread([&] { run.sync->start(false); }).join();
    EXPECT_EQ(run.sync->phase(), Phase::none);
    EXPECT_TRUE(run.delegate->calls.empty());
    // Three calls make a complete edit-only run: prepare, edit and end.
    ASSERT_TRUE(test::runMainUntil([&] { return run.delegate->calls.size() == 3; }));
    EXPECT_EQ(run.delegate->prepareThread, std::this_thread::get_id());
}

// The set is derived from the list, so "a", "b", "a" gives two members. A reset must clear both
// forms together with the tag state and the caching headers, or the next run would start with
// leftovers.
TEST(ServiceConnectorSync, ItemIdSetsFollowTheirListsAndResetEmptiesThem) {
    ObservedRun run;
    run.sync->setUnreadItemIds({"a", "b", "a"});
    run.sync->setStarredItemIds({"c"});
    run.sync->deleteTagIds = {"t"};
    run.sync->didDeleteTags = true;
    run.sync->cachingHeaders["feeds"] = {{"ETag", "x"}};
    EXPECT_EQ(run.sync->unreadItemIdsSet(), (std::unordered_set<std::string>{"a", "b"}));
    run.sync->reset();
    EXPECT_TRUE(run.sync->unreadItemIds().empty());
    EXPECT_TRUE(run.sync->unreadItemIdsSet().empty());
    EXPECT_TRUE(run.sync->starredItemIdsSet().empty());
    EXPECT_TRUE(run.sync->deleteTagIds.empty());
    EXPECT_FALSE(run.sync->didDeleteTags);
    EXPECT_TRUE(run.sync->cachingHeaders.empty());
}

} // namespace
} // namespace tarvel
