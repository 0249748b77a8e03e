#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/support/Error.h"
#include "store/Edit_Phase.h"
#include "store/tests/ItemTestSupport.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using Edits = std::vector<std::pair<std::int64_t, std::string>>;

// A service that handles read, unread and itemsRead, accepting requests until the given one fails; with m_inBlocks
// the same requests go through prepared sendings.
class EditPhaseTest : public test::ItemModelTest {
protected:
    struct Outcome {
        bool success = false;
        std::vector<std::string> sent; // action ":" data, or the split ids joined with "|"
    };
    Outcome runPhase(std::optional<std::size_t> failAt = std::nullopt, bool refusedForGood = false) {
        auto owner = std::make_shared<int>(0);
        auto state = std::make_shared<std::pair<std::mutex, Outcome>>();
        std::promise<void> finished;
        Edit::Phase::Service service;
        service.handles = [](std::int64_t action) { return action == 0 || action == 1 || action == 7; };
        service.send = [state, failAt, refusedForGood](const Edit::Phase::Request& request, Edit::Phase::Sent sent) {
            std::string text = std::to_string(request.action) + ":";
            for (std::size_t i = 0; i < request.extIds.size(); ++i)
                text += (i ? "|" : "") + request.extIds[i];
            if (request.extIds.empty())
                text += request.data;
            std::size_t index;
            {
                std::lock_guard guard(state->first);
                state->second.sent.push_back(text);
                index = state->second.sent.size() - 1;
            }
            if (failAt && index == *failAt)
                sent(fail(Error{Error::kDomain, refusedForGood ? 400 : 1, "Request Failed", "the answer"}));
            else
                sent({});
        };
        if (m_inBlocks)
            service.prepare = [send = service.send](const Edit::Phase::Request& request, platform::Database&) {
                return [send, request](Edit::Phase::Sent sent) { send(request, std::move(sent)); };
            };
        service.refusedForGood = [](const Error& error) { return error.code == 400; };
        service.finish = [&finished, state](Result<> result) {
            std::lock_guard guard(state->first);
            state->second.success = result.has_value();
            finished.set_value();
        };
        Edit::Phase::run(m_user->id(), owner, std::move(service));
        EXPECT_EQ(finished.get_future().wait_for(10s), std::future_status::ready);
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
        std::lock_guard guard(state->first);
        return state->second;
    }
    void queue(const Edits& queued) {
        write([&] {
            for (const auto& [action, data] : queued)
                Edit::record(*database(), m_user, static_cast<Edit::Action>(action), data);
        });
    }

    bool m_inBlocks = false;
};

// What holds for both ways of sending.
class EditPhaseModesTest : public EditPhaseTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        EditPhaseTest::SetUp();
        m_inBlocks = GetParam();
    }
};
INSTANTIATE_TEST_SUITE_P(Modes, EditPhaseModesTest, ::testing::Bool(),
                         [](const auto& mode) { return mode.param ? "InBlocks" : "OneByOne"; });

TEST_P(EditPhaseModesTest, SendsOldestFirstAndDropsWhatCannotBeSent) {
    queue({{0, "a"}, {2, "starred"}, {1, " \n"}, {7, "x,y"}, {1, " b "}});
    auto outcome = runPhase();
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(outcome.sent, (std::vector<std::string>{"0:a", "7:x|y", "1: b "}));
    EXPECT_TRUE(edits().empty());
}

TEST_P(EditPhaseModesTest, AFailedSendKeepsThatEditAndEveryLaterOneInOrder) {
    queue({{0, "a"}, {1, "b"}, {0, "c"}});
    auto outcome = runPhase(1);
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(edits(), (Edits{{1, "b"}, {0, "c"}}));
    EXPECT_EQ(runPhase().sent, (std::vector<std::string>{"1:b", "0:c"}));
}

TEST_P(EditPhaseModesTest, AnEditRefusedForGoodIsDroppedAndTheLaterOnesGoOutInTheSameRun) {
    queue({{0, "a"}, {1, "refused"}, {0, "c"}, {7, "d,e"}});
    ::testing::internal::CaptureStderr();
    auto outcome = runPhase(1, true);
    const auto logged = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(outcome.sent, (std::vector<std::string>{"0:a", "1:refused", "0:c", "7:d|e"}));
    EXPECT_TRUE(edits().empty());
    EXPECT_NE(logged.find("action 1"), std::string::npos) << logged;
    EXPECT_NE(logged.find("the answer"), std::string::npos) << logged;
}

// More edits than a block holds, and edits queued while a block is on its way (one the same as an answered one):
// each is sent once and deleted.
TEST_F(EditPhaseTest, InBlocksEveryEditGoesOnceEvenWhenQueuedMidBlock) {
    Edits queued;
    for (int i = 0; i < 150; ++i)
        queued.push_back({0, "e" + std::to_string(i)});
    queue(queued);
    const auto userId = m_user->id();
    auto owner = std::make_shared<int>(0);
    std::vector<std::string> sent; // one answer at a time, so unlocked
    std::promise<Result<>> finished;
    Edit::Phase::Service service;
    service.handles = [](std::int64_t) { return true; };
    service.prepare = [&](const Edit::Phase::Request& request, platform::Database&) -> Edit::Phase::Sending {
        return [&, request](Edit::Phase::Sent answer) {
            sent.push_back(request.data);
            if (request.data != "e1") {
                answer({});
                return;
            }
            // Answered from a writer block that first queues more: one the same as an answered edit, and one older
            // than them all, which goes to the head of the queue.
            Store::IO::writer()->perform(true, [&, answer](platform::Database& database) {
                auto user = database.object<User>(userId);
                Edit::record(database, user, Edit::Action::read, "late");
                Edit::record(database, user, Edit::Action::read, "e0");
                auto early = std::make_shared<Edit>();
                early->setUser(user);
                early->setAction(static_cast<std::int64_t>(Edit::Action::read));
                early->setData("early");
                early->setStamp(0);
                ASSERT_TRUE(database.add(early).has_value());
                answer({});
            });
        };
    };
    service.finish = [&](Result<> result) { finished.set_value(result); };
    Edit::Phase::run(userId, owner, std::move(service));
    auto done = finished.get_future();
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    Store::IO::writer()->performAndWait(false, [](platform::Database&) {}); // the last block's commit
    EXPECT_TRUE(done.get().has_value());
    std::vector<std::string> expected;
    for (int i = 0; i < 150; ++i) {
        if (i == Edit::Phase::kBlockEdits)
            expected.push_back("early");
        expected.push_back("e" + std::to_string(i));
    }
    expected.insert(expected.end(), {"late", "e0"});
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(edits().empty());
}

TEST_F(EditPhaseTest, StopsSilentlyOnceTheOwnerIsGone) {
    queue({{0, "a"}});
    bool reported = false;
    Edit::Phase::Service service;
    service.handles = [](std::int64_t) { return true; };
    service.send = [](const Edit::Phase::Request&, Edit::Phase::Sent sent) { sent({}); };
    service.finish = [&reported](Result<>) { reported = true; };
    // The writer is held until the owner is gone, so the phase's first block surely finds it dead.
    std::promise<void> gate;
    Store::IO::writer()->perform(
        false, [released = gate.get_future().share()](platform::Database&) { released.wait_for(10s); });
    auto owner = std::make_shared<int>(0);
    Edit::Phase::run(m_user->id(), owner, std::move(service));
    owner.reset();
    gate.set_value();
    Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
    EXPECT_FALSE(reported);
    EXPECT_EQ(edits().size(), 1u);
}

TEST_F(EditPhaseTest, PendingStatesRecordedDuringThePhaseSurviveItsSuccess) {
    const auto userId = m_user->id();
    const auto before = m_user->id() + "/before";
    const auto during = m_user->id() + "/during";
    Item::State::setUnread(before, 0);
    queue({{0, "a"}});
    auto owner = std::make_shared<int>(0);
    std::promise<void> finished;
    Edit::Phase::Service service;
    service.handles = [](std::int64_t) { return true; };
    service.send = [&](const Edit::Phase::Request&, Edit::Phase::Sent sent) {
        Item::State::setUnread(during, 1); // the user changes an article while the edit is on its way
        sent({});
    };
    service.finish = [&](Result<> result) {
        if (result)
            Item::State::clearPrefix(userId);
        finished.set_value();
    };
    Edit::Phase::run(m_user->id(), owner, std::move(service));
    ASSERT_EQ(finished.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(Item::State::pendingUnread(before), std::nullopt);
    EXPECT_EQ(Item::State::pendingUnread(during), 1);
}

} // namespace
} // namespace tarvel
