#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <optional>

#include "sync/Read.h"

namespace tarvel::test {

// Catches the one outcome of a request's completion, so a test can wait for it with a deadline.
class AwaitedOutcome final {
public:
    Read::Completion completion() {
        return [promise = m_promise](auto data, auto response, auto error) {
            promise->set_value(Read::Outcome{std::move(data), std::move(response), std::move(error)});
        };
    }
    bool hasArrived() const { return m_future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    std::optional<Read::Outcome> wait(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        if (m_future.wait_for(timeout) != std::future_status::ready)
            return std::nullopt;
        return m_future.get();
    }

private:
    std::shared_ptr<std::promise<Read::Outcome>> m_promise = std::make_shared<std::promise<Read::Outcome>>();
    std::future<Read::Outcome> m_future = m_promise->get_future();
};

} // namespace tarvel::test
