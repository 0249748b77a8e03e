/*
 * Moves an OAuth account's credential between the keychain and the client that signs its requests.
 * Loading reads the item named by the service's id and the account's extId, puts the application's
 * key and secret back in and gives the result to the client. Storing writes a renewed credential
 * under the username that loading left in keychainData(), so without that username it writes
 * nothing.
 */
#include "sync/ServiceConnectorOAuthBase.h"

#include <utility>

#include "platform/oauth/OAuthBase.h"
#include "platform/support/Check.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceConnectorOAuthControllerBase.h"

namespace tarvel {

using platform::OAuthCredential;

ServiceConnectorOAuthBase::ServiceConnectorOAuthBase(const User& user, std::shared_ptr<platform::OAuthBase> oauth)
    : ServiceConnector(user), m_oauth(std::move(oauth)) {
    TARVEL_CHECK(m_oauth != nullptr); // every OAuth account type makes its client
}

std::optional<CoreKeychain::Item> ServiceConnectorOAuthBase::credentialsItem() const {
    auto account = user();
    auto service = account ? account->service() : nullptr;
    // The user or its service may be absent; loadCredentials() then finds no item and returns
    // false.
    if (!service)
        return std::nullopt;
    return accountKeychainItem(service->id(), account->extId());
}

bool ServiceConnectorOAuthBase::loadCredentials() {
    // A copy, taken before setClient() below replaces the request client, because the stored JSON
    // has both of these blank.
    const auto application = m_oauth->client()->credential();
    auto data = keychainData();
    bool usable = false;
    auto account = user();
    if (auto item = account ? credentialsItem() : std::nullopt) {
        // Set before the read, so that a locked keychain still leaves the username
        // storeCredential() needs.
        data.username = account->extId();
        auto stored = item->readData(false);
        if (stored) {
            auto decoded = OAuthCredential::fromJSON(
                std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()));
            if (decoded) {
                decoded->consumerKey = application.consumerKey;
                decoded->consumerSecret = application.consumerSecret;
                data.credential = std::make_shared<OAuthCredential>(std::move(*decoded));
                usable = true;
            }
        } else {
            usable = isKeychainLocked(stored.error());
        }
    }
    // data began as a copy of keychainData(), so a credential already held there reaches the
    // client even when the read failed.
    if (data.credential)
        m_oauth->setClient(platform::OAuthClient::create(*data.credential));
    setKeychainData(std::move(data));
    return usable;
}

std::shared_ptr<ServiceConnectorAuthenticating>
ServiceConnectorOAuthBase::makeAuthController(std::optional<std::string> userid,
                                              ServiceConnectorSignInCompletion completion) {
    return makeAuthControllerOfKind<ServiceConnectorOAuthControllerBase>(*this, std::move(userid),
                                                                         std::move(completion));
}

void ServiceConnectorOAuthBase::storeCredential(const OAuthCredential& credential) {
    auto account = user();
    auto service = account ? account->service() : nullptr;
    const auto& username = keychainData().username;
    if (!service || !username)
        return;
    (void)accountKeychainItem(service->id(), *username).saveData(storedCredentialData(credential), false);
}

} // namespace tarvel
