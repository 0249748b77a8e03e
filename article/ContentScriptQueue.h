#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace tarvel {

// A script that changes what the article page shows, with the work that waits for the page to have applied it.
// With arguments the script is a function body and they reach it as values (a JSON object, one key a parameter).
struct ContentScript {
    std::string script;
    std::function<void()> handler;
    nlohmann::json arguments;
};

// Hands content scripts to the page one at a time: the next goes out only once the page acknowledged the one before
// ("didRender"). Nothing is sent while held (the page is not ready yet); releasing the hold sends the oldest. A page
// that never acknowledges cannot stall it for good: after the watchdog's span the script in flight counts as
// acknowledged, with a log line. Thread: main; the watchdog runs on the current clock and comes back through the
// main queue.
class ContentScriptQueue {
public:
    using Send = std::function<void(const ContentScript& script)>;
    static constexpr double kWatchdogSeconds = 3;

    explicit ContentScriptQueue(Send send);
    ~ContentScriptQueue();
    ContentScriptQueue(const ContentScriptQueue&) = delete;
    ContentScriptQueue& operator=(const ContentScriptQueue&) = delete;

    void enqueue(ContentScript script);
    // The page applied the script in flight: its handler runs, then the next script is sent. Nothing when none is
    // in flight.
    void didRender();
    // Drops every waiting script and its handler (the page that would acknowledge them is gone).
    void clear();
    void setHeld(bool held);
    bool isHeld() const;

    std::size_t size() const;
    bool inFlight() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace tarvel
