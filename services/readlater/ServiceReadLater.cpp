#include "services/readlater/ServiceReadLater.h"

#include <map>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "services/cloudrecords/CloudAccounts.h"
#include "services/cloudrecords/CloudAlerts.h"
#include "services/cloudrecords/ServiceCloud.h"
#include "store/Edit.h"
#include "store/Item.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User.h"
#include "sync/ServiceConnectorSignInPresenter.h"
#include "sync/ServiceError.h"

namespace tarvel::services {

using platform::Database;
using platform::MainQueue;

void ServiceReadLater::registerClass() {
    ServiceConnector::registerClass(std::string(kClassPrefix) + std::string(kServiceId), [](const User& user) {
        return std::static_pointer_cast<ServiceConnector>(make<ServiceReadLater>(user));
    });
}

ServiceReadLater::ServiceReadLater(const User& user) : ServiceConnector(user) {
}

std::weak_ptr<ServiceReadLater> ServiceReadLater::weakReadLater() {
    return std::static_pointer_cast<ServiceReadLater>(shared_from_this());
}

void ServiceReadLater::performOnWriter(bool transaction, std::function<void(Database&)> block) {
    cloudaccounts::performOnWriter(transaction, std::move(block));
}

void ServiceReadLater::performOnWriterAndWait(bool transaction, std::function<void(Database&)> block) {
    cloudaccounts::performOnWriterAndWait(transaction, std::move(block));
}

std::shared_ptr<ServiceConnectorAuthenticating>
ServiceReadLater::makeAuthController(ServiceConnectorSignInCompletion completion) {
    cloudaccounts::addSingleAccount(
        {.serviceId = kServiceId,
         .extId = kExtId,
         .title = kTitle,
         .username = std::nullopt,
         .alreadyExistsInfo =
             platform::localizable("A Read Later account has already been added to Tarvel. Only one can be used.")},
        std::move(completion));
    return nullptr;
}

std::optional<std::string> ServiceReadLater::sectionTitle(std::string_view streamClass) const {
    if (streamClass == "Feed")
        return platform::localizedString("Sites");
    return ServiceConnector::sectionTitle(streamClass);
}

std::string ServiceReadLater::notSyncedStatusText() const {
    return isAuthenticated() ? ServiceConnector::notSyncedStatusText() : std::string(kLocalUsername);
}

bool ServiceReadLater::isAuthenticated() const {
    return m_cloud && m_cloud->isCloudAvailable();
}

bool ServiceReadLater::isSyncStopped() {
    return syncer()->isStopped();
}

void ServiceReadLater::coreCloudDidChangeAccountStatus(CoreCloud& engine) {
    auto held = engine.shared_from_this();
    performOnWriter(true, [weak = weakReadLater(), held](Database& database) {
        auto self = weak.lock();
        auto account = self ? database.object<User>(self->userid()) : nullptr;
        if (!account)
            return;
        const auto name = held->isCloudAvailable() ? kCloudUsername : kLocalUsername;
        if (account->username() != name)
            account->setUsername(name);
    });
}

void ServiceReadLater::prepare() {
    cloudaccounts::prepare(
        shared_from_this(), *m_cloud,
        [weak = weakReadLater()](const std::shared_ptr<User>& stored, Database& database, bool tellUser) {
            if (auto self = weak.lock())
                self->recordInitialUpload(stored, database, tellUser);
        });
}

void ServiceReadLater::recordInitialUpload(const std::shared_ptr<User>& account, Database& database, bool tellUser) {
    m_cloud->queueRefill(account, database, [&] {
        for (const auto& stream : account->allStreams().objects())
            if (stream->representedObjectType() == "Feed")
                Edit::record(database, *stream, Edit::Action::streamAdded);
        for (const auto& item : account->sortedItems().objects())
            Edit::record(database, *item, Edit::Action::itemAdded);
    });
    CloudAlerts::announceRefill(
        account->id(),
        platform::localizedString("The sync server no longer had the Read Later list of this account. The sites and "
                                  "articles of this computer are being uploaded again."),
        tellUser);
}

void ServiceReadLater::renameStream(std::string extId, std::string title, Completion completion) {
    auto answer = [completion = std::move(completion)](Result<> result) {
        MainQueue::async([completion, result = std::move(result)] {
            if (completion)
                completion(result);
        });
    };
    auto realm = Store::realm();
    auto account = realm->object<User>(userid());
    if (!account || !realm->object<Stream>(Streamable::identifier(account->id(), "Feed", extId))) {
        answer(fail(silentFailure()));
        return;
    }
    std::map<std::string, cloud::FieldValue> values{{"title", std::move(title)}};
    m_cloud->updateRecord({std::move(extId), m_cloud->zone()}, std::move(values),
                          [answer](bool success, std::optional<cloud::CloudError> error) {
                              answer(success ? Result<>() : fail(ServiceCloud::syncError(error)));
                          });
}

} // namespace tarvel::services
