#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "platform/dispatch/Clock.h"
#include "platform/http/HTTPURLResponse.h"
#include "platform/http/URLSession.h"

namespace tarvel {

// Sends a service request again while the server answers with a passing trouble of its own (429, 502, 503, 504):
// at most kAttempts sends in all, between them the answer's Retry-After (seconds or an HTTP date) or else a pause
// that doubles from kFirstPause, never longer than kLongestPause, so that a busy server holds a sync back a little
// instead of failing it, and a server that stays down fails it soon. The pauses run on platform::Clock::current().
// The last answer reaches the caller as it came, for the caller to judge. Thread: any; a resend leaves from the
// clock's thread.
class TransientRetry final {
public:
    using Completion = platform::URLSession::Completion;
    // Sends the request once more, with its completion.
    using Send = std::function<void(Completion completion)>;

    static constexpr int kAttempts = 3;
    static constexpr std::chrono::seconds kFirstPause{2};
    static constexpr std::chrono::seconds kLongestPause{60};

    TransientRetry() = delete;

    static bool isTransientStatus(int status);
    // The pause before the given resend (1 for the first), as the answer asks or else by the doubling.
    static platform::Clock::Duration pauseBefore(int resend, const platform::HTTPURLResponse& response);
    // Sends once at once, then again as above.
    static void send(Send send, Completion completion);

private:
    static void attempt(Send send, Completion completion, int made);
};

} // namespace tarvel
