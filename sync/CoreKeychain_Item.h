#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keychain/KeychainBackend.h"
#include "platform/support/Result.h"
#include "sync/CoreKeychain.h"

namespace tarvel {

// One account secret: the keychain item of a service ("com.tarvelapp." + the Service id) and an account. Reads
// and saves are synchronous; a save updates the item when a read finds it and adds it when there is none. Every
// call says whether the item is synchronizable, and must say it the same way for reading and writing one kind of
// item: the two kinds never find each other. Thread: any (the value holds no shared state).
class CoreKeychain::Item final {
public:
    struct KeychainError;

    Item(std::string service, std::string account, std::optional<std::string> accessGroup);

    const std::string& service() const { return m_service; }
    const std::string& account() const { return m_account; }
    void setAccount(std::string account) { m_account = std::move(account); }
    const std::optional<std::string>& accessGroup() const { return m_accessGroup; }

    // Failures are KeychainError values (KeychainError::from reads them back out of the Error).
    Result<std::string> readPassword(bool synchronizable) const; // bytes that are not UTF-8 fail
    Result<platform::KeychainBytes> readData(bool synchronizable) const;
    Result<> savePassword(std::string_view password, bool synchronizable) const;
    Result<> saveData(const platform::KeychainBytes& data, bool synchronizable) const;
    // Deletes the item of that kind; noPassword when there is none.
    Result<> remove(bool synchronizable) const;

private:
    // The access group only goes with synchronizable items; device-only ones never carry it.
    platform::KeychainQuery query(bool synchronizable) const;
    Result<> write(const platform::KeychainBytes& data, bool synchronizable, Result<> found) const;

    std::string m_service;
    std::string m_account;
    std::optional<std::string> m_accessGroup;
};

// What a keychain call failed with. Callers tell `noPassword` (nothing stored yet) and `locked` (the keychain
// cannot be read now, which is no reason to sign out) from the rest, which are plain failures.
struct CoreKeychain::Item::KeychainError {
    enum class Case { unhandledError, noPassword, unexpectedPasswordData, unexpectedItemData, locked };
    static constexpr const char* kDomain = "CoreKeychain.Item.KeychainError";

    Case kind = Case::unhandledError;
    std::int32_t status = 0; // unhandledError only: the keychain's status (platform::kKeychain...)

    // As an Error: `code` is the case, or the status (always negative) for unhandledError.
    Error error(std::string detail = {}) const;
    // The KeychainError an Error of this domain holds; none for an Error of any other domain.
    static std::optional<KeychainError> from(const Error& error);

    bool operator==(const KeychainError&) const = default;
};

} // namespace tarvel
