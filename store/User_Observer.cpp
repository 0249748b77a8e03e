#include "store/User_Observer.h"

#include <utility>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "store/ConnectorHooks.h"
#include "store/Store_IO.h"

namespace tarvel {

User::Observer::Observer(std::string id) : StoreObject(std::move(id)) {
}

std::shared_ptr<User::Observer> User::Observer::create(std::string id, bool deferLoad,
                                                       const std::shared_ptr<User>& object) {
    auto observer = make<Observer>(std::move(id), deferLoad, object);
    std::weak_ptr<Observer> weak = observer;
    observer->m_syncStateObservation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kUserSyncStateDidChangeNotification), [weak](const platform::Notification& notification) {
            if (auto self = weak.lock())
                self->syncStateDidChange(notification);
        });
    return observer;
}

User::Observer::Data User::Observer::data() const {
    return synchronized(*this, [&] { return m_data; });
}

bool User::Observer::update(const User& user) {
    const auto hooks = ConnectorHooks::current();
    Data data{user.title(),        user.username(),       user.counts(),
              user.lastSyncDate(), hooks.isSyncing(user), hooks.lastSyncError(user)};
    return synchronized(*this, [&] {
        bool changed = !(data == m_data);
        m_data = std::move(data);
        return changed;
    });
}

// Every callback runs once per sync start and end, changed or not: the first through the normal delivery (which
// also marks the snapshot ready), the rest from a main-queue block queued after it.
void User::Observer::syncStateDidChange(const platform::Notification& notification) {
    if (isInvalidated())
        return;
    const auto* userId = notification.value<std::string>("id");
    if (!userId || *userId != id())
        return;
    auto callbacks = this->callbacks();
    if (callbacks.empty())
        return;
    io()->perform(false, [weak = weak_from_this(), callbacks = std::move(callbacks)](platform::Database&) {
        auto self = weak.lock();
        if (!self || !self->notifyObservers(true, callbacks.front()))
            return;
        platform::MainQueue::async([weak, callbacks] {
            auto observer = weak.lock();
            if (!observer || observer->isInvalidated())
                return;
            for (std::size_t i = 1; i < callbacks.size(); ++i)
                callbacks[i](*observer);
        });
    });
}

} // namespace tarvel
