#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/RunMainUntil.h"
#include "sync/Read.h"
#include "sync/TransientRetry.h"
#include "sync/tests/AwaitedOutcome.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using platform::Clock;

platform::HTTPURLResponse answerWith(std::optional<std::string> retryAfter) {
    platform::HTTPURLResponse response{.url = *platform::URL::make("http://127.0.0.1/r"), .statusCode = 503};
    if (retryAfter)
        response.headerFields.emplace_back("Retry-After", *retryAfter);
    return response;
}

TEST(TransientRetry, PausesAsTheServerAsksElseDoublingAndNeverPastTheLongest) {
    struct PauseCase {
        const char* name;
        int resend;
        std::optional<std::string> retryAfter;
        Clock::Duration pause;
    };
    const PauseCase cases[] = {
        {"no header, first resend", 1, std::nullopt, 2s},
        {"no header, second resend", 2, std::nullopt, 4s},
        {"no header, far on", 12, std::nullopt, 60s},
        {"seconds", 1, "7", 7s},
        {"zero", 2, "0", 0s},
        {"beyond the longest", 1, "3600", 60s},
        {"unreadable", 2, "soon", 4s},
        {"a date long past", 1, "Tue, 10 Jun 2003 04:00:00 GMT", 2s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TransientRetry::pauseBefore(c.resend, answerWith(c.retryAfter)), c.pause);
    }
}

class TransientRetryTest : public testing::Test {
protected:
    // Sends GET /r through the retry; the answers come from `statuses` in turn, the last one again and again.
    test::AwaitedOutcome send() {
        server.handle("GET", "/r", [this](const test::FakeServer::Request&) {
            const auto index = std::min<std::size_t>(served++, statuses.size() - 1);
            test::FakeServer::Response response{.status = statuses[index], .body = std::to_string(index)};
            if (statuses[index] != 200)
                response.headers = {{"Retry-After", "5"}};
            return response;
        });
        test::AwaitedOutcome awaited;
        TransientRetry::send(
            [address = server.url("/r")](TransientRetry::Completion answered) {
                Read::get(platform::URLRequest(*platform::URL::make(address)), std::nullopt, std::move(answered));
            },
            awaited.completion());
        return awaited;
    }
    // Waits until a resend is due on the clock.
    bool resendScheduled() {
        return test::runMainUntil([&] { return clock.scheduled() > 0; });
    }

    platform::ManualClock clock;
    platform::ClockOverride useClock{clock};
    test::FakeServer server;
    std::vector<int> statuses;
    std::atomic<std::size_t> served = 0;
};

TEST_F(TransientRetryTest, ABusyServerIsAskedAgainAfterItsRetryAfter) {
    statuses = {503, 200};
    auto awaited = send();
    ASSERT_TRUE(resendScheduled());
    clock.advance(4900ms);
    EXPECT_EQ(served, 1u) << "asked again before the server's five seconds";
    clock.advance(100ms);
    auto outcome = awaited.wait();
    ASSERT_TRUE(outcome && outcome->response);
    EXPECT_EQ(outcome->response->statusCode, 200);
    EXPECT_EQ(outcome->data, "1");
    EXPECT_EQ(served, 2u);
}

TEST_F(TransientRetryTest, OnlyPassingTroublesAreAskedAgainAndAtMostThreeTimesInAll) {
    struct StatusCase {
        int status;
        std::size_t sends;
    };
    const StatusCase cases[] = {{429, 3}, {502, 3}, {503, 3}, {504, 3}, {500, 1}, {404, 1}, {401, 1}, {200, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        served = 0;
        statuses = {c.status};
        auto awaited = send();
        for (std::size_t resend = 1; resend < c.sends; ++resend) {
            ASSERT_TRUE(resendScheduled());
            clock.advance(5s);
        }
        auto outcome = awaited.wait();
        ASSERT_TRUE(outcome && outcome->response);
        EXPECT_EQ(outcome->response->statusCode, c.status) << "the last answer, as it came";
        EXPECT_EQ(served, c.sends);
        EXPECT_EQ(clock.scheduled(), 0u);
    }
}

} // namespace
} // namespace tarvel
