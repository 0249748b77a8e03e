#pragma once

#include <mutex>
#include <vector>

#include "platform/keychain/KeychainBackend.h"

namespace tarvel::platform {

// Items kept in memory with the same matching and statuses as the Secret Service, for tests. It can be made to
// answer as a locked or an absent keychain. Thread: any (one mutex guards everything).
class MemoryKeychain final : public KeychainBackend {
public:
    struct StoredItem {
        std::map<std::string, std::string> attributes;
        KeychainBytes data;
    };

    Result<KeychainBytes> copyMatching(const KeychainQuery& query) override;
    Result<> update(const KeychainQuery& query, const KeychainBytes& data) override;
    Result<> add(const KeychainQuery& query, const KeychainBytes& data) override;
    Result<> remove(const KeychainQuery& query) override;

    void setLocked(bool locked);         // every operation answers kKeychainInteractionNotAllowed
    void setAvailable(bool available);   // every operation answers kKeychainNotAvailable
    void setRefusesWrites(bool refuses); // reads answer, adds and updates answer kKeychainFailed
    std::vector<StoredItem> items() const;

private:
    Result<StoredItem*> firstMatch(const KeychainQuery& query); // m_lock held
    Result<> checkUsable() const;                               // m_lock held

    mutable std::mutex m_lock;
    std::vector<StoredItem> m_items; // m_lock
    bool m_locked = false;           // m_lock
    bool m_available = true;         // m_lock
    bool m_refusesWrites = false;    // m_lock
};

} // namespace tarvel::platform
