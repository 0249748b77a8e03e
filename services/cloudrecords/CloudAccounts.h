#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sync/ServiceConnector.h"

namespace tarvel {
class User;
} // namespace tarvel

namespace tarvel::platform {
class Database;
}

namespace tarvel::services {
class CoreCloud;
} // namespace tarvel::services

namespace tarvel::services::cloudaccounts {

// Writer blocks of the cloud accounts. Main waits on the writer when one of these accounts is added, so none of
// their blocks may wait on main (a debug assertion says so). Thread: any.
void performOnWriter(bool transaction, std::function<void(platform::Database&)> block);
void performOnWriterAndWait(bool transaction, std::function<void(platform::Database&)> block);

// The one account a cloud service holds.
struct SingleAccount {
    std::string_view serviceId;
    std::string_view extId;
    std::string_view title;
    std::optional<std::string_view> username;
    std::string_view alreadyExistsInfo; // the alert's text when the account is there already
};

// Adds the account once the cloud account is usable, waiting on the writer from main; the platform's message or
// "Account Already Exists" goes through the sign-in presenter. Thread: main.
void addSingleAccount(const SingleAccount& account, ServiceConnectorSignInCompletion completion);

// On the writer, in the prepare step's transaction: queues everything of this computer for upload into a zone the
// server no longer had; tellUser when the cloud user is the one the account last synced as.
using ZoneRefill =
    std::function<void(const std::shared_ptr<User>& account, platform::Database& database, bool tellUser)>;

// The prepare step of a cloud account: the engine prepares, its signed-in user's name becomes the account's "id"
// (without one the step fails with the engine's account error), a zone found missing is refilled, and an account
// meeting another cloud user than the one it last synced with records every subscription as added, since that
// user's zone lacks this machine's. The end goes to the connector's prepareDidFinish, never once the connector has
// gone; the engine is the connector's own and lives as long. Thread: any.
void prepare(const std::shared_ptr<ServiceConnector>& connector, CoreCloud& cloud, ZoneRefill refill);

} // namespace tarvel::services::cloudaccounts
