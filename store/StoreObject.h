#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/objectdb/NotificationToken.h"
#include "platform/support/Monitor.h"
#include "store/Store.h"

namespace tarvel {

// What a view holds instead of one database object (an account, a sidebar row, an article): the object's primary
// key and a value snapshot of it. The snapshot is built on the calling thread at creation when the object is at hand,
// then the object is looked up and watched on the store's reader; when a change alters the snapshot, the callbacks
// run on the main queue. Blocks posted to other threads hold the observer weakly, so releasing it ends all of its
// work; invalidation (the object deleted, invalidate(), or the observer's end) is final.
//
// Thread: made and observed on main; the object, its token and update() live on the reader (io()). The observer is
// its own monitor, which guards the callbacks, the invalidated flag, the object and token handles and the subclass
// snapshot. Lock order: the item-state lock may be held while an observer is entered, never the other way round; the
// monitor is never held while a token is invalidated, since that waits for a callback which may want the monitor.
template <typename T> class StoreObject : public Monitor, public std::enable_shared_from_this<StoreObject<T>> {
public:
    using Callback = std::function<void(StoreObject& observer)>;

    // The reader executor, on which every observer loads and observes.
    static const std::shared_ptr<Store::IO>& io();

    virtual ~StoreObject();
    StoreObject(const StoreObject&) = delete;
    StoreObject& operator=(const StoreObject&) = delete;

    const std::string& id() const { return m_id; }
    bool isReady() const { return m_isReady.load(); } // a snapshot has been built
    bool isInvalidated() const;                       // any thread

    // Adds a callback, run on main whenever a change alters the snapshot; changes of the object reach the callback
    // of the latest observe() only. Nothing once invalidated.
    void observe(Callback callback);
    // Reader thread: rebuilds the snapshot from the object and, when it changed or force is set, hands the callback
    // to the main queue; whether it did. A deleted object invalidates the observer instead.
    bool notifyObservers(bool force, const Callback& callback);
    void invalidate(); // any thread

    bool operator==(const StoreObject& other) const { return m_id == other.m_id; }

protected:
    explicit StoreObject(std::string id);
    // The second step of a subclass's create(): the virtual hooks work only once construction is over. With an
    // object (of the calling thread) the snapshot is built from it; otherwise, unless deferLoad, it is looked up on
    // the calling thread's connection.
    void start(bool deferLoad, const std::shared_ptr<T>& object);
    // The create() of a subclass whose constructor takes the id alone.
    template <typename Subclass>
    static std::shared_ptr<Subclass> make(std::string id, bool deferLoad, const std::shared_ptr<T>& object) {
        auto observer = std::make_shared<Subclass>(std::move(id));
        static_cast<StoreObject&>(*observer).start(deferLoad, object);
        return observer;
    }

    // Rebuilds the subclass snapshot (stored under this monitor) and answers whether it differs from the previous.
    // On the thread that read the object.
    virtual bool update(const T& /*object*/) { return false; }
    // Reader thread, after the object's change registration, with the callback of that observe().
    virtual void didObserve(const std::shared_ptr<T>& /*object*/, const Callback& /*callback*/) {}
    // Once, during invalidation, after the object's token was invalidated and outside this monitor.
    virtual void didInvalidate() {}

    std::vector<Callback> callbacks() const; // a copy, under this monitor

private:
    void invalidate(bool runHook);
    void fetch();                                   // reader thread
    void registerChanges(const Callback& callback); // reader thread

    const std::string m_id;
    std::atomic<bool> m_isReady{false};
    bool m_invalidated = false;                         // this monitor
    std::vector<Callback> m_observers;                  // this monitor
    std::shared_ptr<T> m_object;                        // this monitor; an object of the reader's connection
    std::optional<platform::NotificationToken> m_token; // this monitor; the reader's registration for m_object
};

} // namespace tarvel
