#include "store/UsersViewControllerSource.h"

#include "store/Service.h"
#include "store/StoreDataSourceGrouping.h"

namespace tarvel {

using platform::Field;

std::shared_ptr<UsersViewControllerSource> UsersViewControllerSource::create() {
    return makeDataSource<UsersViewControllerSource>(true);
}

UsersViewControllerSource::UsersViewControllerSource()
    : Base(Options{.sectionKeyName = "service.serviceType", .sectionOrdering = SectionOrder::ascending},
           [](platform::Database& database, Base&) { return query(database); }) {
}

platform::Results<User> UsersViewControllerSource::query(platform::Database& database) {
    return database.query<User>()
        .filter(Field(User::Properties::deleted) == false && Field(User::Properties::sharingOnly) == false)
        .sorted({{platform::keyPath(User::Properties::service, Service::Properties::serviceType), true},
                 {platform::keyPath(User::Properties::title), true}});
}

std::vector<UsersViewControllerSourceObject>
UsersViewControllerSource::dataItems(const std::vector<std::shared_ptr<User>>& users) {
    return UsersViewControllerSourceObject::rows(users);
}

std::vector<UsersViewControllerSource::Section>
UsersViewControllerSource::dataItems(const std::vector<UsersViewControllerSourceObject>& rows) {
    return groupedSections<std::int64_t>(
        rows, [](const UsersViewControllerSourceObject& row) { return row.type; }, sectionOrdering());
}

} // namespace tarvel
