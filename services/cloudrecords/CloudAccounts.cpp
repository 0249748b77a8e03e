/*
 * Adds cloud accounts to the store and readies a connector's cloud engine before it syncs. Both
 * jobs first ask the cloud side for its state and then change the database on the store's writer.
 * Adding waits for the writer and reports through the main queue, while preparing queues its write
 * and reports from inside it. Results reach the caller through callbacks, so a return from these
 * functions says nothing about success.
 */
#include "services/cloudrecords/CloudAccounts.h"

#include <memory>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/objectdb/Database.h"
#include "services/cloudrecords/CoreCloud.h"
#include "services/cloudrecords/ServiceCloud.h"
#include "store/Edit.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User.h"
#include "sync/ServiceConnectorSignInPresenter.h"
#include "sync/ServiceError.h"

namespace tarvel::services::cloudaccounts {

using platform::Database;
using platform::MainQueue;

// Returns without waiting for the block, which is moved into the writer's closure so that it
// outlives this call. The guard covers exactly the time the block runs.
void performOnWriter(bool transaction, std::function<void(Database&)> block) {
    Store::IO::writer()->perform(transaction, [block = std::move(block)](Database& database) {
        MainQueue::WaitForbidden forbidden;
        block(database);
    });
}

// The block is captured by reference, which is sound because this call returns only after it has
// run. If the caller is the main thread, a block that waited for the main queue would deadlock,
// hence the guard.
void performOnWriterAndWait(bool transaction, std::function<void(Database&)> block) {
    Store::IO::writer()->performAndWait(transaction, [&block](Database& database) {
        MainQueue::WaitForbidden forbidden;
        block(database);
    });
}

void addSingleAccount(const SingleAccount& account, ServiceConnectorSignInCompletion completion) {
    CoreCloud::accountStatus([account, completion = std::move(completion)](bool ok,
                                                                           std::optional<std::string> message) {
        if (!ok) {
            ServiceConnectorSignInPresenter::queueAlert(
                {.message = platform::localizedString("Cloud Sync Account Error"),
                 .info = message.value_or(""),
                 .ok = platform::localizedString("OK"),
                 .cancel = std::nullopt});
            // No error is passed, as the alert has already told the user. Unlike the outcomes
            // further down, this call is made directly in the status callback and not through the
            // main queue.
            if (completion)
                completion(false, std::nullopt, std::nullopt);
            return;
        }
        // Starts as noService, so the early return for a missing service row needs no assignment.
        enum class Outcome { added, exists, noService } outcome = Outcome::noService;
        std::string userId;
        // Waiting is required: the block writes outcome and userId by reference, and both are read
        // right after it.
        performOnWriterAndWait(true, [&](Database& database) {
            auto service = database.object<Service>(account.serviceId);
            if (!service)
                return;
            if (User::exists(*service, account.extId)) {
                outcome = Outcome::exists;
                return;
            }
            auto user = std::make_shared<User>(service, account.extId);
            user->setTitle(
                platform::localizedString(account.title)); // the program's own name, in the desktop's language
            if (account.username)
                user->setUsername(*account.username);
            // Only the id leaves the writer's block, not the User object.
            userId = user->id();
            // A refused add is treated like an account found by the check above, so both lead to
            // the same alert and error.
            outcome = database.add(user) ? Outcome::added : Outcome::exists;
        });
        if (outcome == Outcome::exists)
            ServiceConnectorSignInPresenter::queueAlert({.message = platform::localizedString("Account Already Exists"),
                                                         .info = platform::localizedString(account.alreadyExistsInfo),
                                                         .ok = platform::localizedString("OK"),
                                                         .cancel = std::nullopt});
        // Copies everything it needs, since the locals are gone by the time the main queue runs
        // it.
        MainQueue::async([completion, outcome, userId] {
            if (!completion)
                return;
            switch (outcome) {
            case Outcome::added:
                completion(true, userId, std::nullopt);
                break;
            case Outcome::exists:
                completion(false, std::nullopt, accountAlreadyAddedError());
                break;
            case Outcome::noService:
                // The launch writes every service row; a store without it cannot hold the account.
                completion(false, std::nullopt, unknownError());
                break;
            }
        });
    });
}

// The connector is held weakly, so a pending preparation does not keep it alive; if it goes away,
// nothing is reported. The cloud object is held by bare pointer and must outlive both callbacks.
// The last cloud user is read up front, before the stored id is overwritten.
void prepare(const std::shared_ptr<ServiceConnector>& connector, CoreCloud& cloud, ZoneRefill refill) {
    const auto account = connector->user();
    const auto lastCloudUser = account ? account->dataValue("id") : std::nullopt;
    std::weak_ptr<ServiceConnector> weak = connector;
    cloud.prepare([weak, engine = &cloud, lastCloudUser, refill = std::move(refill)](bool ok) {
        auto self = weak.lock();
        if (!self)
            return;
        const auto cloudUser = ok ? engine->cloudUser() : std::nullopt;
        if (!cloudUser) {
            self->prepareDidFinish(false, ServiceCloud::accountError(engine->accountError()));
            return;
        }
        performOnWriter(true, [weak, engine, lastCloudUser, refill, name = cloudUser->name](Database& database) {
            // Locked a second time, because the connector may have been released while this block
            // waited for the writer.
            auto again = weak.lock();
            if (!again)
                return;
            auto stored = database.object<User>(again->userid());
            // The account may have been removed from the store in the meantime; then there is
            // nothing to update and preparation fails.
            if (!stored) {
                again->prepareDidFinish(false, unknownError());
                return;
            }
            stored->setDataValue(name, "id");
            // Read here, on the writer: a token the account holds means it synced with the zone that was missing.
            if (engine->takeZoneRefill()) {
                // The last argument tells the refill whether the cloud user is the same as last
                // time.
                refill(stored, database, lastCloudUser == name);
            } else if (lastCloudUser != name) {
                // With another cloud user, or none known yet, the listed feeds are recorded as
                // added so that they can be sent to that user's zone. Last "A" and now "B" records
                // them; "A" twice records nothing.
                for (const auto& stream : Store::listedStreamsOfType(*stored, "Feed", database).objects())
                    Edit::record(database, *stream, Edit::Action::streamAdded);
            }
            // Called inside the writer's block, so the connector's handler runs there and must not
            // wait for the main queue.
            again->prepareDidFinish(true, std::nullopt);
        });
    });
}

} // namespace tarvel::services::cloudaccounts
