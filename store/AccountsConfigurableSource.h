#pragma once

#include <memory>
#include <vector>

#include "platform/objectdb/Results.h"
#include "store/AccountsSourceObject.h"
#include "store/Store_FlatDataSource.h"
#include "store/User.h"

namespace tarvel {

// The preferences window's accounts: every active account but the Reddit and Twitter ones, which have no settings
// there, in one section, by service type and then title. Loads on the shared reader. Thread: as Store::DataSource.
// Owned by the preferences sidebar, which is its delegate.
class AccountsConfigurableSource final : public Store::FlatDataSource<User, AccountsSourceObject> {
public:
    using Base = Store::FlatDataSource<User, AccountsSourceObject>;
    using Generic = Base::Base; // the generic source its delegate is typed on

    // Returns once the first batch is in data(); main.
    static std::shared_ptr<AccountsConfigurableSource> create();
    AccountsConfigurableSource(); // use create(), which loads

    static platform::Results<User> query(platform::Database& database);

protected:
    std::vector<AccountsSourceObject> dataItems(const std::vector<std::shared_ptr<User>>& users) override;
    using Base::dataItems; // the one section
};

} // namespace tarvel
