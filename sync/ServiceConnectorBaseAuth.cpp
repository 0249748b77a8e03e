#include "sync/ServiceConnectorBaseAuth.h"

#include "platform/objectdb/Database.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "sync/CoreKeychain-Item.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceConnectorBaseAuthController.h"

namespace tarvel {

bool ServiceConnectorBaseAuth::loadCredentials() {
    auto account = user();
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
