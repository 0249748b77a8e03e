#pragma once

#include <chrono>
#include <functional>

namespace tarvel::test {

// Iterates the default GMainContext (the main queue) on the calling thread until the condition holds or the time-out
// passes; returns whether it held. The condition is tested at least every 10 ms, so it may watch other threads.
bool runMainUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Iterates the default GMainContext until everything posted to the main queue before the call has run (the queue is
// strictly in order), so a test can see that something did not happen without waiting for time to pass.
bool drainMainQueue(std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace tarvel::test
