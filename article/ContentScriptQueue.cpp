/*
 * Sends page scripts in order, with one awaiting its acknowledgement at a time. Adding a script,
 * changing the hold and acknowledging all end in sendNext, which alone decides whether the front
 * script may go out. The state is a shared object that watchdog callbacks hold weakly, so a
 * pending callback does not prolong its life.
 */
#include "article/ContentScriptQueue.h"

#include <utility>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/support/Log.h"

namespace tarvel {

struct ContentScriptQueue::State : std::enable_shared_from_this<State> {
    Send send;
    std::deque<ContentScript> scripts;
    bool held = false;
    bool inFlight = false;
    // Tells a watchdog apart from the ones of scripts already acknowledged or dropped.
    std::uint64_t generation = 0;

    void sendNext() {
        if (held || inFlight || scripts.empty())
            return;
        // Set before the send, so an enqueue made from inside it finds the queue busy and only
        // appends.
        inFlight = true;
        const auto token = ++generation;
        std::weak_ptr<State> weak = shared_from_this();
        platform::Clock::current().schedule(platform::Clock::seconds(kWatchdogSeconds), [weak, token] {
            platform::MainQueue::async([weak, token] {
                auto state = weak.lock();
                if (!state || !state->inFlight || state->generation != token)
                    return;
                logLine("article page: no \"didRender\" for a content script; sending the next");
                state->acknowledge();
            });
        });
        // Copied: the send may reach back into the queue.
        const ContentScript script = scripts.front();
        if (send)
            send(script);
    }

    void acknowledge() {
        if (!inFlight || scripts.empty())
            return;
        // The script leaves the queue before its handler runs. An enqueue from the handler can
        // therefore send the next script already, and the sendNext below then returns.
        inFlight = false;
        ++generation;
        auto done = std::move(scripts.front());
        scripts.pop_front();
        // Keeps the state alive while the handler may drop the owner.
        auto self = shared_from_this();
        if (done.handler)
            done.handler();
        sendNext();
    }
};

ContentScriptQueue::ContentScriptQueue(Send send) : m_state(std::make_shared<State>()) {
    m_state->send = std::move(send);
}

ContentScriptQueue::~ContentScriptQueue() {
    // When a handler drops the owner, acknowledge still holds the state; the emptied queue makes
    // its last sendNext return.
    m_state->send = nullptr;
    m_state->scripts.clear();
}

void ContentScriptQueue::enqueue(ContentScript script) {
    m_state->scripts.push_back(std::move(script));
    m_state->sendNext();
}

void ContentScriptQueue::didRender() {
    m_state->acknowledge();
}

void ContentScriptQueue::clear() {
    m_state->scripts.clear();
    m_state->inFlight = false;
    ++m_state->generation;
}

void ContentScriptQueue::setHeld(bool held) {
    // A script in flight is not recalled: its acknowledgement still runs the handler, but the next
    // one waits.
    m_state->held = held;
    m_state->sendNext();
}

bool ContentScriptQueue::isHeld() const {
    return m_state->held;
}

std::size_t ContentScriptQueue::size() const {
    return m_state->scripts.size();
}

bool ContentScriptQueue::inFlight() const {
    return m_state->inFlight;
}

} // namespace tarvel
