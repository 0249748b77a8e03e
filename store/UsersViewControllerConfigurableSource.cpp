#include "store/UsersViewControllerConfigurableSource.h"

#include "store/Service.h"

namespace tarvel {

using platform::Field;

std::shared_ptr<UsersViewControllerConfigurableSource> UsersViewControllerConfigurableSource::create() {
    return makeDataSource<UsersViewControllerConfigurableSource>(true);
}

UsersViewControllerConfigurableSource::UsersViewControllerConfigurableSource()
    : Base([](platform::Database& database, Base::Base&) { return query(database); }) {
}

platform::Results<User> UsersViewControllerConfigurableSource::query(platform::Database& database) {
    return database.query<User>()
        .filter(Field(User::Properties::deleted) == false &&
                !Field(User::Properties::service, Service::Properties::id).in({"Reddit", "Twitter"}))
        .sorted({{platform::keyPath(User::Properties::service, Service::Properties::serviceType), true},
                 {platform::keyPath(User::Properties::title), true}});
}

std::vector<UsersViewControllerSourceObject>
UsersViewControllerConfigurableSource::dataItems(const std::vector<std::shared_ptr<User>>& users) {
    return UsersViewControllerSourceObject::rows(users);
}

} // namespace tarvel
