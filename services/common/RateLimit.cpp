#include "services/common/RateLimit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/foundation/Localization.h"
#include "platform/support/Log.h"

namespace tarvel::services {

namespace {

// A number of seconds as a header writes it ("57", "599.0"); none for anything else.
std::optional<double> secondsIn(const std::optional<std::string>& text) {
    if (!text || text->empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    if (end == text->c_str() || *end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

RateLimit::RateLimit(std::string serviceName, std::string remainingHeader, std::string resetHeader, Reset reset)
    : m_serviceName(std::move(serviceName)), m_remainingHeader(std::move(remainingHeader)),
      m_resetHeader(std::move(resetHeader)), m_reset(reset) {
}

void RateLimit::note(const platform::HTTPURLResponse& response) {
    const auto remaining = secondsIn(response.value(m_remainingHeader));
    auto reset = secondsIn(response.value(m_resetHeader));
    if (reset && m_reset == Reset::secondsSince1970) {
        const auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        reset = *reset - now;
    }
    std::lock_guard guard(m_lock);
    if (response.statusCode == 429) {
        const auto retryAfter = secondsIn(response.value("Retry-After"));
        deferFor(retryAfter.value_or(reset.value_or(kDefaultWaitSeconds)));
        return;
    }
    if (remaining && *remaining < 1 && reset)
        deferFor(*reset);
}

void RateLimit::deferFor(double seconds) {
    seconds = std::clamp(seconds, 1.0, kLongestWaitSeconds);
    const auto until = platform::Clock::current().now() + platform::Clock::seconds(seconds);
    if (!m_until || *m_until < until)
        m_until = until;
    logLine(m_serviceName + ": the service limits requests; the next ones wait " +
            std::to_string(static_cast<long>(std::ceil(seconds))) + " s");
}

std::optional<Error> RateLimit::deferral() const {
    const auto now = platform::Clock::current().now();
    std::lock_guard guard(m_lock);
    if (!m_until || now >= *m_until)
        return std::nullopt;
    const auto minutes =
        std::max<long>(1, static_cast<long>(std::ceil(std::chrono::duration<double>(*m_until - now).count() / 60)));
    return Error{
        .domain = m_serviceName,
        .code = 429,
        .message = platform::fillingPlaceholders(
            platform::localizedPlural("%@ limits how often it is asked: refreshes resume in %@ minute.",
                                      "%@ limits how often it is asked: refreshes resume in %@ minutes.", minutes),
            m_serviceName, platform::localizedDecimal(minutes)),
        .detail = "rate limited"};
}

Error httpFailureError(std::optional<int> status, Error otherwise, const RateLimit& limit) {
    using platform::fillingPlaceholder;
    using platform::localizedString;
    if (!status)
        return otherwise;
    const auto& service = limit.serviceName();
    const auto failure = [&](std::string message) {
        return Error{.domain = service, .code = *status, .message = std::move(message), .detail = otherwise.detail};
    };
    if (*status == 429)
        return limit.deferral().value_or(failure(fillingPlaceholder(
            localizedString("%@ limits how often it is asked: the next refresh tries again."), service)));
    if (*status == 403)
        return failure(fillingPlaceholder(
            localizedString("%@ refuses this feed: it is private, or closed to this account."), service));
    if (*status == 404)
        return failure(fillingPlaceholder(
            localizedString("%@ has no such feed any more: it was removed or banned, or never existed."), service));
    if (*status >= 500 && *status <= 599)
        return failure(platform::fillingPlaceholders(
            localizedString("%@ is not answering (status %@). The next refresh tries again."), service,
            std::to_string(*status)));
    return otherwise;
}

} // namespace tarvel::services
