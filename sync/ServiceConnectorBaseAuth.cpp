#include "sync/ServiceConnectorBaseAuth.h"

#include "platform/objectdb/Database.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "sync/CoreKeychain-Item.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceConnectorBaseAuthController.h"

namespace tarvel {

using KeychainError = CoreKeychain::Item::KeychainError;

bool ServiceConnectorBaseAuth::loadCredentials() {
    auto account = Store::realm()->object<User>(userid());
    auto service = account ? account->service() : nullptr;
    if (!service)
        return false;
    auto data = keychainData();
    data.username = account->username();
    auto password = accountKeychainItem(service->id(), account->username()).readPassword(storesPassword());
    bool usable = password.has_value();
    if (password)
        data.password = *password;
    else
        usable = KeychainError::from(password.error()) == KeychainError{KeychainError::Case::locked};
    setKeychainData(std::move(data));
    return usable;
}

std::shared_ptr<ServiceConnectorAuthenticating>
ServiceConnectorBaseAuth::makeAuthController(std::optional<std::string> userid,
                                             ServiceConnectorSignInCompletion completion) {
    auto screen =
        makeRegisteredAuthController(className() + "AuthController", std::move(userid), std::move(completion));
    // A screen of the other kind is dropped, and its release tells the completion the sign-in was cancelled.
    if (!std::dynamic_pointer_cast<ServiceConnectorBaseAuthController>(screen))
        return nullptr;
    return screen;
}

} // namespace tarvel
