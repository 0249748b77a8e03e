#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/ManualClock.h"
#include "platform/http/URL.h"
#include "platform/http/URLRequest.h"
#include "platform/http/URLSession.h"
#include "platform/support/Result.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::test {

// A service's connector that keeps what its sync and edit steps reported, for the tests that look past a run's own
// result: the run turns "Unable to sign in." into a sign-in prompt, whose cancel is then the run's error.
template <typename Connector> class ReportingConnector : public Connector {
public:
    struct Report {
        bool success;
        std::optional<Error> error;
    };
    using Connector::Connector;
    void syncDidFinish(bool success, std::optional<Error> error) override {
        {
            std::lock_guard guard(m_lock);
            m_syncs.push_back({success, error});
        }
        Connector::syncDidFinish(success, std::move(error));
    }
    void editDidFinish(bool success, std::optional<Error> error) override {
        {
            std::lock_guard guard(m_lock);
            m_edits.push_back({success, error});
        }
        Connector::editDidFinish(success, std::move(error));
    }
    std::vector<Report> syncReports() {
        std::lock_guard guard(m_lock);
        return m_syncs;
    }
    std::vector<Report> editReports() {
        std::lock_guard guard(m_lock);
        return m_edits;
    }

private:
    std::mutex m_lock;
    std::vector<Report> m_syncs;
    std::vector<Report> m_edits;
};

// The results a request's completion hands over, which arrive on another thread: the first once it came, main
// running meanwhile (the request's client may report there before its answer step moves on).
template <typename Value> class AwaitedValues final {
public:
    std::function<void(Value)> completion() {
        return [this](Value value) {
            std::lock_guard guard(m_lock);
            m_values.push_back(std::move(value));
        };
    }
    std::optional<Value> wait() {
        if (!runMainUntil([&] { return count() > 0; }))
            return std::nullopt;
        std::lock_guard guard(m_lock);
        return m_values.front();
    }
    std::size_t count() {
        std::lock_guard guard(m_lock);
        return m_values.size();
    }

private:
    std::mutex m_lock;
    std::vector<Value> m_values;
};

// The completion's result of an operation started on main, once what it handed on has run too.
template <typename Start> Result<> onMainUntilDone(Start start) {
    auto done = std::make_shared<std::optional<Result<>>>();
    onMain([&] { start([done](Result<> result) { *done = std::move(result); }); });
    EXPECT_TRUE(runMainUntil([&] { return done->has_value(); }));
    settleRuns();
    return done->value_or(fail(unknownError()));
}

// One full run of the connector from main (edits, sync, clean) and its result, once what it handed on has run too.
template <typename Connector> Result<> syncToEnd(Connector& connector) {
    auto done = std::make_shared<std::optional<Result<>>>();
    onMain([&] { connector.sync([done](Result<> synced) { *done = std::move(synced); }); });
    EXPECT_TRUE(runMainUntil([&] { return done->has_value(); }, std::chrono::seconds(60)));
    settleRuns();
    return done->value_or(fail(unknownError()));
}

// The same on a manual clock, moved on whenever something waits on it, so that the pauses between a request's
// sends pass at once.
template <typename Connector> Result<> syncToEnd(Connector& connector, platform::ManualClock& clock) {
    auto done = std::make_shared<std::optional<Result<>>>();
    onMain([&] { connector.sync([done](Result<> synced) { *done = std::move(synced); }); });
    EXPECT_TRUE(runMainUntil(
        [&] {
            if (clock.scheduled() > 0)
                clock.advance(std::chrono::seconds(60));
            return done->has_value();
        },
        std::chrono::seconds(60)));
    settleRuns();
    return done->value_or(fail(unknownError()));
}

// Two runs of the connector: the first is cancelled while its request that `late` takes waits on the server, the
// next one starts and waits at its own first request (`first`), and only then the first run's answer comes. `between`
// runs before the next run starts (what it changes on the server is what the next run must read). The next run is let
// go once what the late answer handed on has run, requests and all. The connector's requests go through the shared
// session.
struct CancelledRunEnds {
    std::size_t nextEndsWhileHeld = 0; // the next run's completions before it could read anything
    std::size_t cancelledEnds = 0;
    Result<> next = fail(unknownError());
    // The requests `late` takes, both runs', counted when the next run ended: 2 once it ended on its own answer.
    std::size_t lateAskedAtNextEnd = 0;
};
template <typename Connector>
CancelledRunEnds syncCancelledWhileWaiting(Connector& connector, FakeServer& server, const FakeServer::Match& late,
                                           const FakeServer::Match& first, const std::function<void()>& between = {}) {
    const auto asked = [&](const FakeServer::Match& which) {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            count += which(request) ? 1 : 0;
        return count;
    };
    std::promise<void> lateAnswer;
    std::promise<void> nextGoes;
    server.hold(late, lateAnswer.get_future().share());
    AwaitedValues<Result<>> cancelled;
    AwaitedValues<Result<>> next;
    const auto lateAsked = asked(late);
    onMain([&] { connector.sync(cancelled.completion()); });
    CancelledRunEnds ends;
    if (!runMainUntil([&] { return asked(late) > lateAsked; })) {
        ADD_FAILURE() << "the first run never made its late request";
        lateAnswer.set_value();
        return ends;
    }
    if (between)
        between();
    const auto firstAsked = asked(first);
    server.hold(first, nextGoes.get_future().share());
    std::atomic<std::size_t> lateAskedAtNextEnd = 0;
    onMain([&] {
        connector.syncer()->cancel();
        connector.sync([&, record = next.completion()](Result<> result) {
            lateAskedAtNextEnd = asked(late) - lateAsked;
            record(std::move(result));
        });
    });
    EXPECT_TRUE(runMainUntil([&] { return asked(first) > firstAsked; })) << "the next run's first request";
    lateAnswer.set_value();
    // The one network thread reads answers in turn, so an exchange begun after the late answer was let go ends
    // after that answer was read, and the queues' settling runs what it handed on. Whatever that asked the server
    // next is answered the same way: the next run stays held until rounds of one exchange and a settling bring no
    // other request.
    std::size_t seen = server.requests().size();
    for (int round = 0, quiet = 0; round < 100 && quiet < 3; ++round) {
        std::promise<void> probed;
        platform::URLSession::shared().dataTask(platform::URLRequest(*platform::URL::make(server.url("/probe"))),
                                                [&](auto&&...) { probed.set_value(); });
        EXPECT_EQ(probed.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        settleRuns();
        const auto requests = server.requests();
        const bool others = std::any_of(requests.begin() + static_cast<std::ptrdiff_t>(seen), requests.end(),
                                        [](const FakeServer::Request& request) { return request.path != "/probe"; });
        seen = requests.size();
        // A request made while the round before settled is recorded before this round's exchange ends. A chain may
        // hop between main, the background queue and the writer more often than one settling follows (a sign-in
        // client's answers come through main), so it is taken as done after three quiet rounds.
        quiet = others ? 0 : quiet + 1;
    }
    ends.nextEndsWhileHeld = next.count();
    nextGoes.set_value();
    if (auto result = next.wait())
        ends.next = std::move(*result);
    settleRuns();
    ends.cancelledEnds = cancelled.count();
    ends.lateAskedAtNextEnd = lateAskedAtNextEnd;
    return ends;
}

// What the runs of syncCancelledWhileWaiting must have done: the cancelled one ended once, and the next one ended
// only on its own answers, after reading what it waited on (`unread`) and asking for `ownRequest` itself.
inline void expectTheNextRunEndedOnItsOwn(const CancelledRunEnds& ends, const std::string& unread,
                                          const std::string& ownRequest) {
    EXPECT_EQ(ends.nextEndsWhileHeld, 0u) << "the next run ended while " << unread << " unread";
    EXPECT_TRUE(ends.next);
    EXPECT_EQ(ends.lateAskedAtNextEnd, 2u) << "the next run ended before it " << ownRequest;
    EXPECT_EQ(ends.cancelledEnds, 1u);
}

} // namespace tarvel::test
