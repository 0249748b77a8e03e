#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "store/Counter.h"
#include "store/StoreObject.h"
#include "store/User.h"

namespace tarvel {

// The observed snapshot of one account for the account list and the sidebar's account rows: title, user name, the
// newest counts and last sync, whether its connector syncs and how its last sync failed. Besides the account's own
// changes, every start and end of the account's sync calls every callback once. Thread: as StoreObject; data() any.
class User::Observer final : public StoreObject<User> {
public:
    struct Data {
        std::string title;
        std::string username;
        Counter::Counts counts;
        std::optional<double> lastSync;
        bool isSyncing = false;
        std::optional<Error> syncError; // of the last full sync, until one succeeds
        bool operator==(const Data&) const = default;
    };

    // On main; object is one the caller read on its own thread.
    static std::shared_ptr<Observer> create(std::string id, bool deferLoad = false,
                                            const std::shared_ptr<User>& object = nullptr);
    explicit Observer(std::string id); // use create()

    Data data() const; // under this monitor

private:
    bool update(const User& user) override;
    void syncStateDidChange(const platform::Notification& notification);

    Data m_data; // this monitor
    platform::NotificationCenter::Observation m_syncStateObservation;
};

} // namespace tarvel
