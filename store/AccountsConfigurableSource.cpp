/*
 * Lists the accounts for the preferences in one flat section. The constructor hands query() to the
 * base as its loader, and the users found pass through dataItems to AccountsSourceObject::rows,
 * which also sees to their connectors.
 */
#include "store/AccountsConfigurableSource.h"

#include "store/Service.h"

namespace tarvel {

using platform::Field;

std::shared_ptr<AccountsConfigurableSource> AccountsConfigurableSource::create() {
    return makeDataSource<AccountsConfigurableSource>(true);
}

AccountsConfigurableSource::AccountsConfigurableSource()
    : Base([](platform::Database& database, Base::Base&) { return query(database); }) {
}

platform::Results<User> AccountsConfigurableSource::query(platform::Database& database) {
    // Deleted accounts keep their objects in the store, so they have to be filtered out here.
    return database.query<User>()
        .filter(Field(User::Properties::deleted) == false &&
                !Field(User::Properties::service, Service::Properties::id).in({"Reddit", "Twitter"}))
        .sorted({{platform::keyPath(User::Properties::service, Service::Properties::serviceType), true},
                 {platform::keyPath(User::Properties::title), true}});
}

std::vector<AccountsSourceObject>
AccountsConfigurableSource::dataItems(const std::vector<std::shared_ptr<User>>& users) {
    return AccountsSourceObject::rows(users);
}

} // namespace tarvel
