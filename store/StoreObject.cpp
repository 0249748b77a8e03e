#include "store/StoreObject.h"

#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/objectdb/Database.h"
#include "store/Item.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User.h"

namespace tarvel {

template <typename T> const std::shared_ptr<Store::IO>& StoreObject<T>::io() {
    return Store::IO::reader();
}

template <typename T> StoreObject<T>::StoreObject(std::string id) : m_id(std::move(id)) {
}

// The subclass is gone by now, so its hook does not run; its own tokens end with its members.
template <typename T> StoreObject<T>::~StoreObject() {
    invalidate(false);
}

template <typename T> void StoreObject<T>::start(bool deferLoad, const std::shared_ptr<T>& object) {
    if (object) {
        update(*object);
        m_isReady = true;
    } else if (!deferLoad) {
        // The observing thread's own connection (main for the interface): the snapshot is read where it is used.
        if (auto found = Store::realm()->template object<T>(m_id)) {
            if (found->isInvalidated())
                invalidate(true);
            else
                update(*found);
            m_isReady = true;
        }
    }
    fetch();
}

template <typename T> bool StoreObject<T>::isInvalidated() const {
    return synchronized(*this, [&] { return m_invalidated; });
}

template <typename T> std::vector<typename StoreObject<T>::Callback> StoreObject<T>::callbacks() const {
    return synchronized(*this, [&] { return m_observers; });
}

template <typename T> void StoreObject<T>::fetch() {
    io()->perform(false, [weak = this->weak_from_this()](platform::Database& database) {
        auto self = weak.lock();
        if (!self)
            return;
        bool wanted = synchronized(*self, [&] { return !self->m_invalidated && !self->m_object; });
        if (!wanted)
            return;
        auto found = database.object<T>(self->m_id);
        synchronized(*self, [&] {
            if (!self->m_invalidated && !self->m_object)
                self->m_object = std::move(found);
        });
    });
}

template <typename T> void StoreObject<T>::observe(Callback callback) {
    bool added = synchronized(*this, [&] {
        if (m_invalidated)
            return false;
        m_observers.push_back(callback);
        return true;
    });
    if (!added)
        return;
    io()->perform(false, [weak = this->weak_from_this(), callback = std::move(callback)](platform::Database&) {
        if (auto self = weak.lock())
            self->registerChanges(callback);
    });
}

template <typename T> void StoreObject<T>::registerChanges(const Callback& callback) {
    bool invalidated = false;
    auto object = synchronized(*this, [&] {
        invalidated = m_invalidated;
        return m_object;
    });
    if (invalidated)
        return;
    std::optional<platform::NotificationToken> previous;
    if (object && !object->isInvalidated()) {
        auto token = object->observe([weak = this->weak_from_this(), callback](const platform::ObjectChange&) {
            if (auto self = weak.lock())
                self->notifyObservers(false, callback);
        });
        bool kept = synchronized(*this, [&] {
            if (m_invalidated)
                return false;
            previous = std::move(m_token);
            m_token = std::move(token);
            return true;
        });
        if (!kept)
            return;       // invalidated meanwhile: the new token ends here
        previous.reset(); // outside the monitor: ending a token waits for its running callback
        didObserve(object, callback);
    } else {
        synchronized(*this, [&] {
            previous = std::move(m_token);
            m_token.reset();
        });
        previous.reset();
    }
    notifyObservers(false, callback);
}

template <typename T> bool StoreObject<T>::notifyObservers(bool force, const Callback& callback) {
    bool invalidated = false;
    auto object = synchronized(*this, [&] {
        invalidated = m_invalidated;
        return m_object;
    });
    if (!object || invalidated)
        return false;
    if (object->isInvalidated()) {
        invalidate(true);
        return false;
    }
    if (!update(*object) && !force)
        return false;
    platform::MainQueue::async([weak = this->weak_from_this(), callback] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_isReady = true;
        if (!self->isInvalidated())
            callback(*self);
    });
    return true;
}

template <typename T> void StoreObject<T>::invalidate() {
    invalidate(true);
}

template <typename T> void StoreObject<T>::invalidate(bool runHook) {
    std::optional<platform::NotificationToken> token;
    std::shared_ptr<T> object;
    bool first = synchronized(*this, [&] {
        if (m_invalidated)
            return false;
        m_invalidated = true;
        m_observers.clear();
        token = std::move(m_token);
        m_token.reset();
        object = std::move(m_object);
        return true;
    });
    if (!first)
        return;
    if (token)
        token->invalidate();
    if (runHook)
        didInvalidate();
    // The object belongs to the reader's connection and is let go there.
    if (object && !io()->isCurrent())
        io()->perform(false, [object](platform::Database&) {});
}

template class StoreObject<User>;
template class StoreObject<Stream>;
template class StoreObject<Item>;

} // namespace tarvel
