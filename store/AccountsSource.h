#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/objectdb/Results.h"
#include "store/AccountsSourceObject.h"
#include "store/Store_DataSource.h"
#include "store/User.h"

namespace tarvel {

// The accounts column's source: the active accounts that are not sharing-only, one section per service type in
// ascending order, by title within it. Loads on the shared reader. Thread: as Store::DataSource. Owned by the
// accounts column, which is its delegate.
class AccountsSource final : public Store::DataSource<User, std::int64_t, AccountsSourceObject> {
public:
    using Base = Store::DataSource<User, std::int64_t, AccountsSourceObject>;
    using Generic = Base; // the generic source its delegate is typed on

    // Returns once the first batch is in data(); main.
    static std::shared_ptr<AccountsSource> create();
    AccountsSource(); // use create(), which loads

    static platform::Results<User> query(platform::Database& database);

protected:
    std::vector<AccountsSourceObject> dataItems(const std::vector<std::shared_ptr<User>>& users) override;
    std::vector<Section> dataItems(const std::vector<AccountsSourceObject>& rows) override;
};

} // namespace tarvel
