#include "sync/TransientRetry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "platform/support/Log.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/text/ArbitraryDateParser.h"

namespace tarvel {

namespace {

// Retry-After as seconds from now: a number of seconds, or an HTTP date; none when absent, unreadable or past.
std::optional<double> retryAfterSeconds(const std::optional<std::string>& value) {
    if (!value || value->empty())
        return std::nullopt;
    double seconds = 0;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), seconds);
    if (error == std::errc() && end == value->data() + value->size())
        return std::isfinite(seconds) && seconds >= 0 ? std::optional(seconds) : std::nullopt;
    if (auto date = sharedDateParser().dateFromString(*value); date && *date > platform::secondsSince1970())
        return *date - platform::secondsSince1970();
    return std::nullopt;
}

} // namespace

bool TransientRetry::isTransientStatus(int status) {
    return status == 429 || status == 502 || status == 503 || status == 504;
}

platform::Clock::Duration TransientRetry::pauseBefore(int resend, const platform::HTTPURLResponse& response) {
    const platform::Clock::Duration longest = kLongestPause;
    if (auto asked = retryAfterSeconds(response.value("Retry-After")))
        return std::min(platform::Clock::seconds(*asked), longest);
    platform::Clock::Duration pause = kFirstPause;
    for (int step = 1; step < resend && pause < longest; ++step)
        pause *= 2;
    return std::min(pause, longest);
}

void TransientRetry::send(Send send, Completion completion) {
    attempt(std::move(send), std::move(completion), 0);
}

void TransientRetry::attempt(Send send, Completion completion, int made) {
    auto shared = std::make_shared<Send>(std::move(send));
    (*shared)([shared, completion = std::move(completion), made](std::optional<std::string> data,
                                                                 std::optional<platform::HTTPURLResponse> response,
                                                                 std::optional<Error> error) mutable {
        const int sent = made + 1;
        if (!response || !isTransientStatus(response->statusCode) || sent >= kAttempts) {
            completion(std::move(data), std::move(response), std::move(error));
            return;
        }
        const auto pause = pauseBefore(sent, *response);
        logLine("The server answered " + std::to_string(response->statusCode) + "; asking again in " +
                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(pause).count()) + " ms");
        platform::Clock::current().schedule(pause, [shared, completion = std::move(completion), sent]() mutable {
            attempt(*shared, std::move(completion), sent);
        });
    });
}

} // namespace tarvel
