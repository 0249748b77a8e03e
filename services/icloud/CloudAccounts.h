#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sync/ServiceConnector.h"

namespace tarvel::platform {
class Database;
}

namespace tarvel::services::cloudaccounts {

// Writer blocks of the iCloud accounts. Main waits on the writer when one of these accounts is added, so none of
// their blocks may wait on main (a debug assertion says so). Thread: any.
void performOnWriter(bool transaction, std::function<void(platform::Database&)> block);
void performOnWriterAndWait(bool transaction, std::function<void(platform::Database&)> block);

// The one account an iCloud service holds.
struct SingleAccount {
    std::string_view serviceId;
    std::string_view extId;
    std::string_view title;
    std::optional<std::string_view> username;
    std::string_view alreadyExistsInfo; // the alert's text when the account is there already
};

// Adds the account once the iCloud account is usable, waiting on the writer from main; the platform's message or
// "Account Already Exists" goes through the sign-in presenter. Thread: main.
void addSingleAccount(const SingleAccount& account, ServiceConnectorSignInCompletion completion);

} // namespace tarvel::services::cloudaccounts
