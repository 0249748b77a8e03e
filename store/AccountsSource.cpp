/*
 * Lists the accounts that are neither deleted nor sharing-only, grouped by service type. Users
 * found by query() become rows in the first dataItems, and the second one gathers those rows into
 * sections.
 */
#include "store/AccountsSource.h"

#include "store/Service.h"
#include "store/StoreDataSourceGrouping.h"

namespace tarvel {

using platform::Field;

std::shared_ptr<AccountsSource> AccountsSource::create() {
    return makeDataSource<AccountsSource>(true);
}

AccountsSource::AccountsSource()
    : Base(Options{.sectionKeyName = "service.serviceType", .sectionOrdering = SectionOrder::ascending},
           [](platform::Database& database, Base&) { return query(database); }) {
}

platform::Results<User> AccountsSource::query(platform::Database& database) {
    return database.query<User>()
        .filter(Field(User::Properties::deleted) == false && Field(User::Properties::sharingOnly) == false)
        .sorted({{platform::keyPath(User::Properties::service, Service::Properties::serviceType), true},
                 {platform::keyPath(User::Properties::title), true}});
}

std::vector<AccountsSourceObject> AccountsSource::dataItems(const std::vector<std::shared_ptr<User>>& users) {
    return AccountsSourceObject::rows(users);
}

// The key is the type copied into the row, so an account whose service is gone lands in section 0,
// the type that rows() gives it.
std::vector<AccountsSource::Section> AccountsSource::dataItems(const std::vector<AccountsSourceObject>& rows) {
    return groupedSections<std::int64_t>(
        rows, [](const AccountsSourceObject& row) { return row.type; }, sectionOrdering());
}

} // namespace tarvel
