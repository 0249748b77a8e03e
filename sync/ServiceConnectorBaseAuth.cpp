/*
 * Ties a password account to its keychain item: the User row gives the service id and user name,
 * these two name the item, and the password read from it goes into the connector's keychain data.
 * The sign-in form comes from the registered screens.
 */
#include "sync/ServiceConnectorBaseAuth.h"

#include "platform/objectdb/Database.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "sync/CoreKeychain_Item.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceConnectorBaseAuthController.h"

namespace tarvel {

std::optional<CoreKeychain::Item> ServiceConnectorBaseAuth::credentialsItem() const {
    auto account = user();
    auto service = account ? account->service() : nullptr;
    if (!service)
        return std::nullopt;
    return accountKeychainItem(service->id(), account->username());
}

bool ServiceConnectorBaseAuth::loadCredentials() {
    auto account = user();
    auto item = credentialsItem();
    if (!account || !item)
        return false;
    auto data = keychainData();
    data.username = account->username();
    auto password = item->readPassword(storesPassword());
    bool usable = password.has_value();
    if (password)
        data.password = *password;
    else
        usable = isKeychainLocked(password.error());
    setKeychainData(std::move(data));
    return usable;
}

std::shared_ptr<ServiceConnectorAuthenticating>
ServiceConnectorBaseAuth::makeAuthController(std::optional<std::string> userid,
                                             ServiceConnectorSignInCompletion completion) {
    return makeAuthControllerOfKind<ServiceConnectorBaseAuthController>(*this, std::move(userid),
                                                                        std::move(completion));
}

} // namespace tarvel
