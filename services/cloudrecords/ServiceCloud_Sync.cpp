#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "services/cloudrecords/CloudAccounts.h"
#include "services/cloudrecords/CloudAlerts.h"
#include "services/cloudrecords/ServiceCloud.h"
#include "store/Edit.h"
#include "store/Item.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "sync/ServiceConnectorSignInPresenter.h"
#include "sync/ServiceError.h"

namespace tarvel::services {

using platform::Database;
using platform::MainQueue;

bool ServiceCloud::sync(Completion completion) {
    setSyncStatusMessage(std::nullopt);
    return ServiceConnector::sync(std::move(completion));
}

void ServiceCloud::prepare() {
    cloudaccounts::prepare(
        shared_from_this(), *m_cloud,
        [weak = weakCloud()](const std::shared_ptr<User>& stored, Database& database, bool tellUser) {
            if (auto self = weak.lock())
                self->recordInitialUpload(stored, database, tellUser);
        });
}

Error ServiceCloud::accountError(const std::optional<cloud::CloudError>& error) {
    if (auto address = error ? error->unconfirmedPlainHttpAddress() : std::nullopt) {
        Error unconfirmed{kCloudErrorDomain, kCloudServerUnconfirmedCode,
                          CoreCloud::accountErrorText(error).value_or(""), error->description};
        logLine("cloud: " + unconfirmed.message);
        return unconfirmed;
    }
    if (!error || !error->isCredentialsRefused())
        return unknownError();
    Error refused{kCloudErrorDomain, error->code, platform::localizedString(kCredentialsRefusedMessage),
                  error->description};
    logLine("cloud: " + refused.message + " (" + refused.detail + ")");
    return refused;
}

void ServiceCloud::recordInitialUpload(const std::shared_ptr<User>& account, Database& database, bool tellUser) {
    m_cloud->queueRefill(account, database, [&] {
        // Every feed, the unsubscribed too: the articles kept of them name their feed.
        for (const auto& stream : account->allStreams().objects())
            if (stream->representedObjectType() == "Feed")
                Edit::record(database, *stream, Edit::Action::streamAdded);
        recordItemEdits(account->sortedItems().objects(), Edit::Action::itemsChanged, database);
    });
    CloudAlerts::announceRefill(
        account->id(),
        platform::localizedString("The sync server no longer had the records of this account. The subscriptions and "
                                  "articles of this computer are being uploaded again."),
        tellUser);
}

void ServiceCloud::syncContent() {
    auto weak = weakCloud();
    performOnWriter(true, [weak](Database& database) {
        auto self = weak.lock();
        auto account = self ? database.object<User>(self->userid()) : nullptr;
        if (!account)
            return;
        // Each sync starts the feeds without their last error; the entry stays, empty.
        for (const auto& stream : Store::listedStreamsOfType(*account, "Feed", database).objects()) {
            if (stream->dataValue("request-error"))
                stream->setDataValue(std::nullopt, "request-error");
        }
    });
    auto defaults = platform::UserDefaults::standard();
    const auto run = syncer()->generation();
    if (m_cloud->token() && !defaults->boolValue(kNeedsUpdateKey)) {
        startChangeFetch(run);
        return;
    }
    defaults->removeObject(kNeedsUpdateKey);
    fetchStreams(run, std::nullopt);
}

void ServiceCloud::fetchStreams(std::uint64_t run, std::optional<cloud::QueryCursor> cursor) {
    // Pages come on main, one at a time. A failing page fails the sync before the change fetch: a first sync that
    // went on would commit a token past feeds it never read, and every later sync would ask only for what came
    // after it. Without a token the next sync reads the whole list again.
    m_cloud->queryRecords("Stream", std::move(cursor),
                          [weak = weakCloud(), run](std::vector<cloud::Record> records, bool isLast,
                                                    std::optional<cloud::CloudError> error) {
                              if (!weak.lock())
                                  return;
                              performOnWriter(true, [weak, run, records = std::move(records), isLast,
                                                     error = std::move(error)](Database& database) {
                                  auto self = weak.lock();
                                  // A page of an earlier run: the run going on reads the list itself.
                                  if (!self || self->syncer()->generation() != run)
                                      return;
                                  if (error) {
                                      if (self->syncer()->isRunning(run))
                                          self->syncDidFinish(false, syncError(error));
                                      return;
                                  }
                                  self->applyRecords(
                                      records, isLast, &ServiceCloud::applyStreamRecord,
                                      [weak, run] {
                                          auto last = weak.lock();
                                          if (last && last->syncer()->isRunning(run))
                                              last->startChangeFetch(run);
                                      },
                                      database);
                              });
                          });
}

void ServiceCloud::startChangeFetch(std::uint64_t run) {
    setSyncStatusMessage(std::nullopt);
    fetchChanges([weak = weakCloud(), run] {
        if (auto self = weak.lock(); self && self->syncer()->isRunning(run))
            self->changeFetchDidFinish();
    });
}

void ServiceCloud::requestChanges(std::optional<std::vector<std::string>> desiredKeys,
                                  std::vector<std::string> recordTypes, CoreCloud::FetchChangesCompletion handler) {
    m_cloud->fetchChanges(std::move(desiredKeys), std::move(recordTypes), std::move(handler));
}

void ServiceCloud::fetchChanges(std::function<void()> completion) {
    auto state = std::make_shared<ChangeFetch>();
    state->isInitial = !m_cloud->token().has_value();
    state->run = syncer()->generation();
    std::optional<std::vector<std::string>> keys;
    if (!state->isInitial)
        keys = desiredKeys();
    requestChanges(std::move(keys), initialFetchRecordTypes(),
                   [weak = weakCloud(), state, completion = std::move(completion)](
                       bool success, std::optional<cloud::CloudError> error, std::vector<CoreCloud::Change> changes,
                       std::optional<cloud::ChangeToken> token, bool finished) {
                       auto self = weak.lock();
                       // A delivery of a fetch an earlier run began: the run going on fetches the changes itself.
                       if (!self || self->syncer()->generation() != state->run)
                           return;
                       if (!success) {
                           self->syncDidFinish(false, syncError(error));
                           return;
                       }
                       // Deliveries are posted in the order they come, so the writer applies them in that order, and
                       // the state is only ever touched there.
                       performOnWriter(true, [weak, state, completion, changes = std::move(changes),
                                              token = std::move(token), finished](Database& database) {
                           auto again = weak.lock();
                           if (!again || again->syncer()->generation() != state->run)
                               return;
                           if (!state->itemCount) {
                               if (auto account = database.object<User>(again->userid()))
                                   state->itemCount = static_cast<std::int64_t>(account->sortedItems().count());
                           }
                           // Taken when the delivery is applied rather than when it arrived: an earlier delivery still
                           // waiting for the writer would otherwise count as this one's articles.
                           const auto countBefore = state->itemCount.value_or(0);
                           again->applyChanges(changes, *state, countBefore, token, finished, completion, database);
                       });
                   });
}

void ServiceCloud::fetchItemRecords(std::vector<cloud::RecordId> ids, std::function<void()> completion) {
    const int size = CoreCloud::startingBatchSize();
    auto weak = weakCloud();
    const auto run = syncer()->generation();
    if (ids.empty()) {
        performOnWriter(true, [weak, completion = std::move(completion)](Database& database) {
            if (auto self = weak.lock())
                self->applyRecords({}, true, &ServiceCloud::applyItemRecord, completion, database);
        });
        return;
    }
    m_cloud->fetchRecords(
        CoreCloud::batches(ids, static_cast<std::size_t>(size)), size,
        [weak, run, completion = std::move(completion)](bool success, std::optional<cloud::CloudError> error,
                                                        std::vector<cloud::Record> records, bool finished) {
            if (!weak.lock())
                return;
            // Posted like the batches before it, so a failure ends the step after what came was applied.
            performOnWriter(true, [weak, run, completion, success, error = std::move(error),
                                   records = std::move(records), finished](Database& database) {
                auto self = weak.lock();
                if (!self || self->syncer()->generation() != run)
                    return;
                if (!success) {
                    // The run would otherwise never end; the token stays uncommitted, so the next sync asks again.
                    self->syncDidFinish(false, syncError(error));
                    return;
                }
                self->applyRecords(records, finished, &ServiceCloud::applyItemRecord, completion, database);
            });
        });
}

void ServiceCloud::changeFetchDidFinish() {
    setSyncStatusMessage(std::nullopt);
    auto account = user();
    const bool skipsRefresh =
        account && User::Defaults::forUser(*account)->boolValue(User::Defaults::Key::syncingSkipServerRefresh);
    if (skipsRefresh) {
        ServiceConnector::syncDidFinish(true, std::nullopt);
        commitUpdatedToken();
        return;
    }
    setSyncStatusMessage(std::nullopt);
    // The local account's poll of every listed feed; its end comes back through syncDidFinish.
    ServiceLocal::syncContent();
}

void ServiceCloud::syncDidFinish(bool success, std::optional<Error> error) {
    ServiceConnector::syncDidFinish(success, std::move(error));
    if (!success)
        return; // the committed token stays, so the next sync fetches the same changes again
    commitUpdatedToken();
}

void ServiceCloud::commitUpdatedToken() {
    performOnWriter(true, [engine = std::weak_ptr<CoreCloudFeeds>(m_cloud)](Database&) {
        if (auto cloud = engine.lock())
            cloud->storeUpdatedToken();
    });
}

} // namespace tarvel::services
