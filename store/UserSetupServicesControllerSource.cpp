#include "store/UserSetupServicesControllerSource.h"

#include <algorithm>

#include "store/StoreDataSourceGrouping.h"
#include "store/User_Accounts.h"

namespace tarvel {

using platform::Field;

std::shared_ptr<UserSetupServicesControllerSource> UserSetupServicesControllerSource::create(bool offersExportService) {
    return makeDataSource<UserSetupServicesControllerSource>(true, offersExportService);
}

UserSetupServicesControllerSource::UserSetupServicesControllerSource(bool offersExportService)
    : Base(
          Options{.sectionKeyName = "serviceType", .sectionOrdering = SectionOrder::ascending},
          [offersExportService](platform::Database& database, Base&) { return query(database, offersExportService); }) {
}

platform::Results<Service> UserSetupServicesControllerSource::query(platform::Database& database,
                                                                    bool offersExportService) {
    auto offered = Field(Service::Properties::listed) == true;
    if (offersExportService)
        offered = offered || Field(Service::Properties::serviceType) == -1;
    std::vector<platform::Operand> taken;
    for (const auto& id : User::Accounts::singleAccountServiceIds())
        taken.emplace_back(id);
    return database.query<Service>()
        .filter(offered)
        .filter(!Field(Service::Properties::id).in(taken))
        .sorted({{platform::keyPath(Service::Properties::serviceType), true},
                 {platform::keyPath(Service::Properties::index), true}});
}

std::vector<UserSetupServicesControllerSourceObject>
UserSetupServicesControllerSource::dataItems(const std::vector<std::shared_ptr<Service>>& services) {
    std::vector<UserSetupServicesControllerSourceObject> rows;
    rows.reserve(services.size());
    for (const auto& service : services)
        rows.push_back(
            {service->id(), service->title(), service->link(), service->serviceType(), "Service" + service->id()});
    return rows;
}

std::vector<UserSetupServicesControllerSource::Section>
UserSetupServicesControllerSource::dataItems(const std::vector<UserSetupServicesControllerSourceObject>& rows) {
    auto sections = groupedSections<std::int64_t>(
        rows, [](const UserSetupServicesControllerSourceObject& row) { return row.section; }, sectionOrdering());
    // The account that needs nothing but this computer comes first, after the import from the previous version.
    const auto local = std::find_if(sections.begin(), sections.end(), [](const Section& s) { return s.name == 1; });
    const auto first = std::find_if(sections.begin(), sections.end(), [](const Section& s) { return s.name >= 0; });
    if (local != sections.end() && first != sections.end() && first < local)
        std::rotate(first, local, local + 1);
    return sections;
}

} // namespace tarvel
