#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/objectdb/Results.h"
#include "store/Service.h"
#include "store/Store_DataSource.h"

namespace tarvel {

// One service offered when the user adds an account, copied into every snapshot; its identity is the service id.
// Thread: any (a value).
struct UserSetupServicesControllerSourceObject {
    std::string id;
    std::string title;
    std::string text;                  // the service's link
    std::int64_t section = 0;          // the service's type: names the row's section
    std::string imageName = "Service"; // the interface's image: "Service" followed by id

    friend bool operator==(const UserSetupServicesControllerSourceObject& a,
                           const UserSetupServicesControllerSourceObject& b) {
        return a.id == b.id;
    }
};

} // namespace tarvel

template <> struct std::hash<tarvel::UserSetupServicesControllerSourceObject> {
    std::size_t operator()(const tarvel::UserSetupServicesControllerSourceObject& row) const {
        return std::hash<std::string>{}(row.id);
    }
};

namespace tarvel {

// The services the user may add an account of: the listed ones (and the previous version's export, type -1, when
// the application that opens its link is installed), without the single-account services that already have their
// account, one section per service type in ascending order. The services of one account are those of the first
// load. Loads on the shared reader. Thread: as Store::DataSource. Owned by the setup's services list, its delegate.
class UserSetupServicesControllerSource final
    : public Store::DataSource<Service, std::int64_t, UserSetupServicesControllerSourceObject> {
public:
    using Base = Store::DataSource<Service, std::int64_t, UserSetupServicesControllerSourceObject>;
    using Generic = Base; // the generic source its delegate is typed on

    // Returns once the first batch is in data(); main.
    static std::shared_ptr<UserSetupServicesControllerSource> create(bool offersExportService);
    explicit UserSetupServicesControllerSource(bool offersExportService); // use create(), which loads

    static platform::Results<Service> query(platform::Database& database, bool offersExportService);

protected:
    std::vector<UserSetupServicesControllerSourceObject>
    dataItems(const std::vector<std::shared_ptr<Service>>& services) override;
    std::vector<Section> dataItems(const std::vector<UserSetupServicesControllerSourceObject>& rows) override;
};

} // namespace tarvel
