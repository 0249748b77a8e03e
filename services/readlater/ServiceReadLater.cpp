#include "services/readlater/ServiceReadLater.h"

#include <map>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/objectdb/Database.h"
#include "services/icloud/ServiceCloud.h"
#include "store/Edit.h"
#include "store/Service.h"
#include "store/Store-IO.h"
#include "store/Store.h"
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

// TODO(icloud-shared): the same guard as the iCloud feed account's; one home for both once that account settles.
void ServiceReadLater::performOnWriter(bool transaction, std::function<void(Database&)> block) {
    Store::IO::writer()->perform(transaction, [block = std::move(block)](Database& database) {
        MainQueue::WaitForbidden forbidden;
        block(database);
    });
}

void ServiceReadLater::performOnWriterAndWait(bool transaction, std::function<void(Database&)> block) {
    Store::IO::writer()->performAndWait(transaction, [&block](Database& database) {
        MainQueue::WaitForbidden forbidden;
        block(database);
    });
}

std::shared_ptr<ServiceConnectorAuthenticating>
ServiceReadLater::makeAuthController(ServiceConnectorSignInCompletion completion) {
    CoreCloud::accountStatus([completion = std::move(completion)](bool ok, std::optional<std::string> message) {
        if (!ok) {
            // The platform's own texts, shown as they are.
            ServiceConnectorSignInPresenter::queueAlert(
                {.message = "iCloud Account Error", .info = message.value_or(""), .ok = "OK", .cancel = std::nullopt});
            if (completion)
                completion(false, std::nullopt, std::nullopt);
            return;
        }
        enum class Outcome { added, exists, noService } outcome = Outcome::noService;
        std::string userId;
        performOnWriterAndWait(true, [&](Database& database) {
            auto service = database.object<Service>(kServiceId);
            if (!service)
                return;
            if (User::exists(*service, kExtId)) {
                outcome = Outcome::exists;
                return;
            }
            auto user = std::make_shared<User>(service, kExtId);
            user->setTitle(kTitle);
            userId = user->id();
            outcome = database.add(user) ? Outcome::added : Outcome::exists;
        });
        if (outcome == Outcome::exists)
            ServiceConnectorSignInPresenter::queueAlert(
                {.message = platform::localizedString("Account Already Exists"),
                 .info = platform::localizedString(
                     "A Read Later account has already been added to Tarvel. Only one can be used."),
                 .ok = platform::localizedString("OK"),
                 .cancel = std::nullopt});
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
    return nullptr;
}

std::optional<std::string> ServiceReadLater::sectionTitle(std::string_view streamClass) const {
    if (streamClass == "Feed")
        return "Sites";
    return ServiceConnector::sectionTitle(streamClass);
}

std::string ServiceReadLater::notSyncedStatusText() const {
    return isAuthenticated() ? ServiceConnector::notSyncedStatusText() : std::string(kLocalUsername);
}

bool ServiceReadLater::isAuthenticated() const {
    return m_cloud && m_cloud->hasCloudKitAccount();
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
        const auto name = held->hasCloudKitAccount() ? kCloudUsername : kLocalUsername;
        if (account->username() != name)
            account->setUsername(name);
    });
}

void ServiceReadLater::prepare() {
    const auto account = user();
    const auto lastCloudUser = account ? account->dataValue("id") : std::nullopt;
    auto weak = weakReadLater();
    m_cloud->prepare([weak, lastCloudUser](bool ok) {
        auto self = weak.lock();
        if (!self)
            return;
        const auto cloudUser = ok ? self->m_cloud->cloudUser() : std::nullopt;
        if (!cloudUser) {
            self->prepareDidFinish(false, unknownError());
            return;
        }
        performOnWriter(true, [weak, lastCloudUser, name = cloudUser->name](Database& database) {
            auto again = weak.lock();
            if (!again)
                return;
            auto stored = database.object<User>(again->userid());
            if (!stored) {
                again->prepareDidFinish(false, unknownError());
                return;
            }
            stored->setDataValue(name, "id");
            // Another cloud user's zone lacks this machine's sites: each is pushed again.
            if (lastCloudUser != name) {
                for (const auto& stream : Store::listedStreamsOfType(*stored, "Feed", database).objects())
                    Edit::record(database, *stream, Edit::Action::streamAdded);
            }
            again->prepareDidFinish(true, std::nullopt);
        });
    });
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
