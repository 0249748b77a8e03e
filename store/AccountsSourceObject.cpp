/*
 * Turns accounts into the plain row values that the account lists show, after asking for each
 * account's connector.
 */
#include "store/AccountsSourceObject.h"

#include <utility>

#include "store/AccountConnector.h"
#include "store/Service.h"
#include "store/User.h"

namespace tarvel {

// Members are initialised in the order of their declaration, so imageName can read serviceId:
// "Pocket" gives "ServicePocket", and no service gives plain "Service".
AccountsSourceObject::AccountsSourceObject(std::string accountId, std::int64_t serviceType, const Service* service,
                                           std::optional<std::string> accountTitle)
    : id(std::move(accountId)), serviceId(service ? service->id() : std::string()),
      serviceTitle(service ? service->title() : std::string()), title(std::move(accountTitle).value_or("")),
      type(serviceType), imageName("Service" + serviceId) {
}

std::vector<AccountsSourceObject> AccountsSourceObject::rows(const std::vector<std::shared_ptr<User>>& users) {
    // Only for the effect: the lookup makes the connector of an account that has none yet.
    for (const auto& user : users)
        AccountConnector::forUser(*user);
    std::vector<AccountsSourceObject> rows;
    rows.reserve(users.size());
    for (const auto& user : users) {
        // Held in a local so that the raw pointer passed on stays valid while the row is built.
        const auto service = user->service();
        rows.emplace_back(user->id(), service ? service->serviceType() : 0, service.get(), user->title());
    }
    return rows;
}

} // namespace tarvel
