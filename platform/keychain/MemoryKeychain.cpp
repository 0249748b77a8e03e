/*
 * Keeps items in a vector and answers from it as a keyring would, with switches that imitate an
 * absent, locked or write-refusing one. Public operations take the mutex first and then call the
 * private helpers, which rely on it being held and must not lock it again. The switches change
 * only the answers: stored items survive them and are reachable again once the switch is reset.
 */
#include "platform/keychain/MemoryKeychain.h"

#include <algorithm>

namespace tarvel::platform {

namespace {

// Subset test: extra stored attributes do not prevent a match. A synchronizable query without an
// access group therefore also matches an item stored with one.
bool matches(const std::map<std::string, std::string>& stored, const std::map<std::string, std::string>& wanted) {
    return std::all_of(wanted.begin(), wanted.end(), [&](const auto& entry) {
        auto found = stored.find(entry.first);
        return found != stored.end() && found->second == entry.second;
    });
}

} // namespace

Result<> MemoryKeychain::checkUsable() const {
    // Absence is tested before the lock, so a store set to both answers kKeychainNotAvailable.
    if (!m_available)
        return fail(keychainError(kKeychainNotAvailable, "the in-memory keyring is set to be absent"));
    if (m_locked)
        return fail(keychainError(kKeychainInteractionNotAllowed, "the in-memory keyring is set to be locked"));
    return {};
}

// The pointer leads into `m_items`, so it is good only while the lock is held and nothing is added
// or erased.
Result<MemoryKeychain::StoredItem*> MemoryKeychain::firstMatch(const KeychainQuery& query) {
    if (auto usable = checkUsable(); !usable)
        return fail(usable.error());
    const auto wanted = query.attributes();
    auto found = std::find_if(m_items.begin(), m_items.end(),
                              [&](const StoredItem& item) { return matches(item.attributes, wanted); });
    if (found == m_items.end())
        return fail(keychainError(kKeychainItemNotFound, "no item matches"));
    return &*found;
}

Result<KeychainBytes> MemoryKeychain::copyMatching(const KeychainQuery& query) {
    std::lock_guard guard(m_lock);
    return firstMatch(query).transform([](StoredItem* item) { return item->data; });
}

Result<> MemoryKeychain::update(const KeychainQuery& query, const KeychainBytes& data) {
    std::lock_guard guard(m_lock);
    // Refusal applies only once an item is found. With no match, or an unusable store, the second
    // lookup supplies that status instead.
    if (m_refusesWrites && firstMatch(query))
        return fail(keychainError(kKeychainFailed, "the in-memory keyring is set to refuse writes"));
    return firstMatch(query).transform([&](StoredItem* item) { item->data = data; });
}

Result<> MemoryKeychain::add(const KeychainQuery& query, const KeychainBytes& data) {
    std::lock_guard guard(m_lock);
    if (auto usable = checkUsable(); !usable)
        return usable;
    if (m_refusesWrites)
        return fail(keychainError(kKeychainFailed, "the in-memory keyring is set to refuse writes"));
    // Adding the same query twice leaves two items; lookups keep answering with the older one,
    // while remove erases both.
    m_items.push_back(StoredItem{query.attributes(), data});
    return {};
}

Result<> MemoryKeychain::remove(const KeychainQuery& query) {
    std::lock_guard guard(m_lock);
    if (auto usable = checkUsable(); !usable)
        return usable;
    const auto wanted = query.attributes();
    if (std::erase_if(m_items, [&](const StoredItem& item) { return matches(item.attributes, wanted); }) == 0)
        return fail(keychainError(kKeychainItemNotFound, "no item matches"));
    return {};
}

void MemoryKeychain::setLocked(bool locked) {
    std::lock_guard guard(m_lock);
    m_locked = locked;
}

void MemoryKeychain::setRefusesWrites(bool refuses) {
    std::lock_guard guard(m_lock);
    m_refusesWrites = refuses;
}

void MemoryKeychain::setAvailable(bool available) {
    std::lock_guard guard(m_lock);
    m_available = available;
}

// Returns a copy, and ignores the switches, so the contents can be inspected even while the store
// answers as locked.
std::vector<MemoryKeychain::StoredItem> MemoryKeychain::items() const {
    std::lock_guard guard(m_lock);
    return m_items;
}

} // namespace tarvel::platform
