#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/dispatch/ManualClock.h"
#include "services/common/RateLimit.h"

namespace tarvel::services {
namespace {

using platform::Clock;

platform::HTTPURLResponse answer(int status, platform::ResponseHeaderFields headers) {
    return platform::HTTPURLResponse{
        .url = *platform::URL::make("https://api.example.org/listing"), .statusCode = status, .headerFields = headers};
}

double secondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// What a limited service's answers make the next requests wait, for both ways of writing the reset: each case is
// the wait in whole seconds the deferral lasts (0: none), checked a second before it ends and as it ends.
TEST(RateLimit, AnExhaustedLimitOrA429DefersTheNextRequestsUntilTheReset) {
    using Reset = RateLimit::Reset;
    struct Case {
        const char* name;
        Reset reset;
        int status;
        platform::ResponseHeaderFields headers;
        int waits;
    };
    const auto epochIn = [](int seconds) { return std::to_string(static_cast<long>(secondsSince1970()) + seconds); };
    const Case cases[] = {
        {"an answer with requests left",
         Reset::secondsFromNow,
         200,
         {{"x-ratelimit-remaining", "12.0"}, {"x-ratelimit-reset", "300"}},
         0},
        {"the window's last request",
         Reset::secondsFromNow,
         200,
         {{"x-ratelimit-remaining", "0.0"}, {"x-ratelimit-reset", "300"}},
         300},
        {"a 429 with Retry-After",
         Reset::secondsFromNow,
         429,
         {{"Retry-After", "120"}, {"x-ratelimit-reset", "300"}},
         120},
        {"a 429 with only the reset", Reset::secondsFromNow, 429, {{"x-ratelimit-reset", "90"}}, 90},
        {"a bare 429", Reset::secondsFromNow, 429, {}, 60},
        {"a reset past any sense",
         Reset::secondsFromNow,
         200,
         {{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", "99999999"}},
         3600},
        {"an unreadable reset",
         Reset::secondsFromNow,
         200,
         {{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", "soon"}},
         0},
        {"a 500", Reset::secondsFromNow, 500, {}, 0},
        // Twitter writes its reset as a time, in seconds since 1970.
        {"an exhausted window to a time",
         Reset::secondsSince1970,
         200,
         {{"x-rate-limit-remaining", "0"}, {"x-rate-limit-reset", epochIn(600)}},
         600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ManualClock clock;
        platform::ClockOverride installed(clock);
        RateLimit limit = c.reset == Reset::secondsFromNow
                              ? RateLimit("Reddit", "x-ratelimit-remaining", "x-ratelimit-reset", c.reset)
                              : RateLimit("Twitter", "x-rate-limit-remaining", "x-rate-limit-reset", c.reset);
        auto response = answer(c.status, c.headers);
        limit.note(response);
        if (c.waits == 0) {
            EXPECT_FALSE(limit.deferral());
            continue;
        }
        // The epoch case loses up to a second between its header and the note.
        clock.advance(Clock::seconds(c.waits - 2));
        const auto deferred = limit.deferral();
        ASSERT_TRUE(deferred) << "still waiting";
        EXPECT_EQ(deferred->code, 429);
        EXPECT_NE(deferred->message.find("refreshes resume in 1 minute"), std::string::npos) << deferred->message;
        clock.advance(Clock::seconds(2));
        EXPECT_FALSE(limit.deferral()) << "the reset has come";
    }
}

// A later, shorter limit does not cut short the wait an earlier answer asked for.
TEST(RateLimit, AShorterLaterWaitKeepsTheLongerOne) {
    platform::ManualClock clock;
    platform::ClockOverride installed(clock);
    RateLimit limit("Reddit", "x-ratelimit-remaining", "x-ratelimit-reset", RateLimit::Reset::secondsFromNow);
    limit.note(answer(429, {{"Retry-After", "600"}}));
    limit.note(answer(429, {{"Retry-After", "5"}}));
    clock.advance(Clock::seconds(60));
    const auto deferred = limit.deferral();
    ASSERT_TRUE(deferred);
    EXPECT_NE(deferred->message.find("Reddit limits how often it is asked: refreshes resume in 9 minutes."),
              std::string::npos)
        << deferred->message;
}

} // namespace
} // namespace tarvel::services
