#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/dispatch/Clock.h"
#include "platform/http/HTTPURLResponse.h"
#include "platform/support/Error.h"

namespace tarvel::services {

// How long a service asked its clients to hold back, read from its answers: a 429 (its Retry-After, else the reset
// header, else a minute), or a window whose remaining count reached zero (until its reset). The connector asks it
// before each request, so that a limited service is not asked again and again by every feed's refresh; what it
// answers instead is the feed's error, saying when the refreshes resume. Thread: any (one mutex).
class RateLimit final {
public:
    enum class Reset { secondsFromNow, secondsSince1970 };

    RateLimit(std::string serviceName, std::string remainingHeader, std::string resetHeader, Reset reset);

    // Reads an answer's status and headers, a failure's too.
    void note(const platform::HTTPURLResponse& response);
    // The same for a signed request's answer: its response, or its failure's where the failure has one.
    template <typename Answer> void noteAnswer(const Answer& answer) {
        if (answer)
            note(answer->response);
        else if (answer.error().response)
            note(*answer.error().response);
    }
    // The error a request meets while the service asked to wait; none when it may go.
    std::optional<Error> deferral() const;
    const std::string& serviceName() const { return m_serviceName; }

    // A wait is never longer than this, whatever a header says: a broken reset must not stop refreshes for good.
    static constexpr double kLongestWaitSeconds = 3600;
    static constexpr double kDefaultWaitSeconds = 60;

private:
    void deferFor(double seconds); // m_lock held

    std::string m_serviceName;
    std::string m_remainingHeader;
    std::string m_resetHeader;
    Reset m_reset;
    mutable std::mutex m_lock;
    std::optional<platform::Clock::TimePoint> m_until; // m_lock
};

// What a feed's refresh says when the service answered a listing or timeline with a failure: a refusal (403), a
// feed that is gone (404), the limit (429, as deferral() says it), the service's own trouble (5xx), each in plain
// words with its status as the code; any other failure stays `otherwise`. Localized.
Error httpFailureError(std::optional<int> status, Error otherwise, const RateLimit& limit);

} // namespace tarvel::services
