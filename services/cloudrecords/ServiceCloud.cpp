#include "services/cloudrecords/ServiceCloud.h"

#include <utility>

#include "platform/cloud/Database.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/objectdb/Database.h"
#include "services/cloudrecords/CloudAccounts.h"
#include "services/cloudrecords/CloudFeedRecords.h"
#include "services/cloudrecords/SyncingCaption.h"
#include "store/Service.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "sync/ServiceConnectorSignInPresenter.h"
#include "sync/ServiceError.h"

namespace tarvel::services {

using platform::Database;
using platform::MainQueue;

const std::vector<std::string>& ServiceCloud::initialFetchRecordTypes() {
    static const std::vector<std::string> types = {"Setting", "Item"};
    return types;
}

const std::vector<std::string>& ServiceCloud::desiredKeys() {
    static const std::vector<std::string> keys = {"unread",   "starred",          "tags",     "f_folders",    "f_link",
                                                  "f_listed", "f_override_title", "f_newest", "f_previously", "f_title",
                                                  "f_url",    "boolValue",        "intValue", "stringValue"};
    return keys;
}

void ServiceCloud::registerClass() {
    ServiceConnector::registerClass(std::string(kClassPrefix) + std::string(kServiceId), [](const User& user) {
        return std::static_pointer_cast<ServiceConnector>(make<ServiceCloud>(user));
    });
}

ServiceCloud::ServiceCloud(const User& user) : ServiceLocal(user) {
}

std::weak_ptr<ServiceCloud> ServiceCloud::weakCloud() {
    return std::static_pointer_cast<ServiceCloud>(shared_from_this());
}

void ServiceCloud::performOnWriter(bool transaction, std::function<void(Database&)> block) {
    cloudaccounts::performOnWriter(transaction, std::move(block));
}

void ServiceCloud::performOnWriterAndWait(bool transaction, std::function<void(Database&)> block) {
    cloudaccounts::performOnWriterAndWait(transaction, std::move(block));
}

std::shared_ptr<ServiceConnectorAuthenticating>
ServiceCloud::makeAuthController(ServiceConnectorSignInCompletion completion) {
    cloudaccounts::addSingleAccount(
        {.serviceId = kServiceId,
         .extId = kExtId,
         // Named apart from the local account's "Feeds", so the two rows read differently.
         .title = platform::localizable("Cloud Sync"),
         .username = "Cloud Sync",
         .alreadyExistsInfo =
             platform::localizable("A Cloud Sync account has already been added to Tarvel. Only one can be used.")},
        std::move(completion));
    return nullptr;
}

bool ServiceCloud::isAuthenticated() const {
    return m_cloud && m_cloud->isCloudAvailable();
}

bool ServiceCloud::isSyncStopped() {
    return syncer()->isStopped();
}

std::optional<std::string> ServiceCloud::syncStatusMessage() const {
    std::lock_guard lock(m_statusLock);
    return m_syncStatusMessage;
}

void ServiceCloud::setSyncStatusMessage(std::optional<std::string> message) {
    std::lock_guard lock(m_statusLock);
    m_syncStatusMessage = std::move(message);
}

std::string ServiceCloud::syncingStatusText() const {
    if (auto message = syncStatusMessage())
        return *message;
    auto account = user();
    return account && account->lastSync() ? platform::localizedString("Syncing\u2026")
                                          : platform::localizedString("Initial sync\u2026");
}

void ServiceCloud::refreshSyncingCaption() {
    MainQueue::async([id = userid()] { SyncingCaption::update(id); });
}

void ServiceCloud::saveSetting(std::int64_t value, std::string key) {
    m_cloud->saveRecord(CloudFeedRecords::settingRecord(key, value, m_cloud->zone()));
}

void ServiceCloud::fetchSetting(std::string key, std::function<void(std::optional<std::int64_t>)> completion) {
    m_cloud->fetchFullRecord({std::move(key), m_cloud->zone()},
                             [completion = std::move(completion)](std::optional<cloud::Record> record) {
                                 deliverSettingValue(std::move(record), completion);
                             });
}

void ServiceCloud::deliverSettingValue(std::optional<cloud::Record> record,
                                       std::function<void(std::optional<std::int64_t>)> completion) {
    const auto value = record ? CloudFeedRecords::settingIntValue(*record) : std::nullopt;
    MainQueue::async([completion = std::move(completion), value] {
        if (completion)
            completion(value);
    });
}

void ServiceCloud::deliverSettingRecord(std::optional<cloud::Record> record,
                                        std::function<void(std::optional<cloud::Record>)> completion) {
    MainQueue::async([completion = std::move(completion), record = std::move(record)]() mutable {
        if (completion)
            completion(std::move(record));
    });
}

Error ServiceCloud::syncError(const std::optional<cloud::CloudError>& error) {
    if (!error)
        return silentFailure();
    // The store's description is for the log: it may hold a server's text, which the user is not shown.
    return Error{kCloudErrorDomain, error->code, platform::localizedString("The Cloud Sync request failed."),
                 CoreCloud::EngineError::describe(*error)};
}

} // namespace tarvel::services
