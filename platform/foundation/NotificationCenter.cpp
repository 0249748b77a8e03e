/*
 * Keeps observers in a registry keyed by name and calls them on the posting thread. post() copies
 * the name's list under the registry lock and runs the handlers with neither the registry's nor an
 * entry's lock held, so a handler may itself post, add or remove observers. A token holds its
 * entry strongly and the registry weakly, so it can outlive the centre. Removal first deactivates
 * the entry, waiting for its handler on other threads, and only then takes it off the list; the
 * two kinds of lock are never held together.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tarvel::platform {

// One registration. `running` lists the threads inside the handler right now, so that unregistering can wait for
// the others but not for itself.
struct NotificationCenter::Observation::Entry {
    std::string name;
    const void* identity = nullptr; // nullptr: every object
    std::weak_ptr<const void> object;
    Handler handler;

    std::mutex lock;
    std::condition_variable finished;
    bool active = true;                   // lock
    std::vector<std::thread::id> running; // lock

    bool matches(const NotificationObject& posted) const {
        // The expiry check guards against a reused address: a new object placed where the observed
        // one died has the same identity.
        return !identity || (posted.identity() == identity && !object.expired());
    }

    void deliver(const Notification& notification) {
        auto self = std::this_thread::get_id();
        {
            std::lock_guard guard(lock);
            // Testing `active` and joining `running` under one lock leaves no gap: either
            // deactivate() finds this thread listed and waits, or this call finds the entry
            // inactive and skips the handler.
            if (!active)
                return;
            running.push_back(self);
        }
        // Leaves the list even when the handler throws; otherwise deactivate() on another thread
        // would wait forever. A handler that posts to itself again is listed twice, and each
        // return removes one listing.
        struct Leave {
            Entry& entry;
            std::thread::id thread;
            ~Leave() {
                std::lock_guard guard(entry.lock);
                entry.running.erase(std::find(entry.running.begin(), entry.running.end(), thread));
                entry.finished.notify_all();
            }
        } leave{*this, self};
        handler(notification);
    }

    void deactivate() {
        auto self = std::this_thread::get_id();
        std::unique_lock guard(lock);
        active = false;
        // With threads A and B listed, a call from A returns once B has left; a call from inside
        // the handler on A alone returns at once.
        finished.wait(guard, [&] {
            return std::all_of(running.begin(), running.end(), [&](auto thread) { return thread == self; });
        });
    }
};

struct NotificationCenter::Observation::Registry {
    std::mutex lock;
    std::map<std::string, std::vector<std::shared_ptr<Entry>>, std::less<>> entries; // lock
};

NotificationCenter::Observation::Observation(std::weak_ptr<Registry> registry, std::shared_ptr<Entry> entry)
    : m_registry(std::move(registry)), m_entry(std::move(entry)) {
}

NotificationCenter::Observation& NotificationCenter::Observation::operator=(Observation&& other) noexcept {
    if (this != &other) {
        // Ends the old registration first, which may wait for its handler. When a token is
        // assigned from addObserver(), the new handler is already registered by now, so a post
        // just before this can reach both.
        reset();
        m_registry = std::move(other.m_registry);
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

void NotificationCenter::Observation::reset() {
    // Moving the entry out makes a second reset() do nothing. The local reference also outlasts
    // the lock guard below, so the handler's captures are not destroyed under the registry lock.
    auto entry = std::move(m_entry);
    if (!entry)
        return;
    entry->deactivate();
    auto registry = m_registry.lock();
    m_registry.reset();
    if (!registry)
        return;
    std::lock_guard guard(registry->lock);
    auto found = registry->entries.find(entry->name);
    if (found == registry->entries.end())
        return;
    auto& list = found->second;
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
    if (list.empty())
        registry->entries.erase(found);
}

NotificationCenter::NotificationCenter() : m_registry(std::make_shared<Observation::Registry>()) {
}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    // Leaked on purpose: tokens held by statics may outlive any destruction order.
    static auto* center = new NotificationCenter();
    return *center;
}

NotificationCenter::Observation NotificationCenter::addObserver(std::string name, Handler handler) {
    return addObserver(std::move(name), nullptr, {}, std::move(handler));
}

NotificationCenter::Observation NotificationCenter::addObserver(std::string name, const void* identity,
                                                                std::weak_ptr<const void> object, Handler handler) {
    auto entry = std::make_shared<Observation::Entry>();
    entry->name = name;
    entry->identity = identity;
    entry->object = std::move(object);
    entry->handler = std::move(handler);
    {
        // The entry is filled before it is published here, because post() reads its identity,
        // object and handler without taking the entry's lock.
        std::lock_guard guard(m_registry->lock);
        m_registry->entries[std::move(name)].push_back(entry);
    }
    return Observation(m_registry, std::move(entry));
}

void NotificationCenter::post(const Notification& notification) {
    // A snapshot: observers added by a handler hear the next post, not this one; removed ones are skipped.
    std::vector<std::shared_ptr<Observation::Entry>> targets;
    {
        std::lock_guard guard(m_registry->lock);
        auto found = m_registry->entries.find(notification.name);
        if (found == m_registry->entries.end())
            return;
        targets = found->second;
    }
    // An exception from a handler leaves this loop, so the observers after it do not hear the
    // post.
    for (const auto& entry : targets) {
        if (entry->matches(notification.object))
            entry->deliver(notification);
    }
}

void NotificationCenter::post(std::string name, NotificationObject object, UserInfo userInfo) {
    post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

} // namespace tarvel::platform
