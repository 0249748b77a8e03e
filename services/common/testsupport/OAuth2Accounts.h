#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/keychain/KeychainBackend.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/oauth/OAuthCredential.h"
#include "platform/support/Result.h"
#include "services/common/OAuth2Connector.h"
#include "services/common/testsupport/ServiceTestAccounts.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::test {

// The memory keychain, counting the writes that reach it: a renewed token is written back once, a refused
// renewal never.
class CountingKeychain final : public platform::KeychainBackend {
public:
    Result<platform::KeychainBytes> copyMatching(const platform::KeychainQuery& query) override {
        return memory->copyMatching(query);
    }
    Result<> update(const platform::KeychainQuery& query, const platform::KeychainBytes& data) override {
        ++writes;
        return memory->update(query, data);
    }
    Result<> add(const platform::KeychainQuery& query, const platform::KeychainBytes& data) override {
        ++writes;
        return memory->add(query, data);
    }
    Result<> remove(const platform::KeychainQuery& query) override { return memory->remove(query); }

    std::shared_ptr<platform::MemoryKeychain> memory = std::make_shared<platform::MemoryKeychain>();
    std::atomic<int> writes = 0;
};

// The answers of an OAuth 2 account's requests (services::OAuth2Connector), which arrive on a background thread.
using AwaitedAnswers = AwaitedValues<Result<services::OAuth2Connector::Answer>>;

// A new account "<serviceId>/<extId>" signed in: its keychain item holds `credential`, as a sign-in stores it.
// Fails when the item could not be written. Thread: main.
inline Result<> addOAuth2Account(const std::string& serviceId, const std::string& extId,
                                 const platform::OAuthCredential& credential) {
    addAccount(serviceId, extId);
    return accountKeychainItem(serviceId, extId).saveData(storedCredentialData(credential), false);
}

// The account's keychain item as JSON (the stored credential), none when it holds no item.
inline std::optional<nlohmann::json> storedItemJSON(const std::string& service, const std::string& account) {
    auto data = accountKeychainItem(service, account).readData(false);
    if (!data)
        return std::nullopt;
    return nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
}

} // namespace tarvel::test
