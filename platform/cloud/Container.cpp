#include "platform/cloud/Container.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/cloud/Backend.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/EmbeddedBackend.h"
#include "platform/cloud/RemoteBackend.h"
#include "platform/foundation/Paths.h"
#include "platform/keychain/SecretServiceKeychain.h"
#include "platform/support/Check.h"

namespace tarvel::cloud {

namespace {

// Identifiers are the program's constants; one that could leave the folder is a bug.
bool isSafeIdentifier(std::string_view identifier) {
    return !identifier.empty() && identifier.front() != '.' &&
           std::all_of(identifier.begin(), identifier.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '-' || c == '_';
           });
}

// An account file that names a server: the user chose the remote store for this machine.
bool namesServer(const std::filesystem::path& accountPath) {
    std::ifstream in(accountPath, std::ios::binary);
    if (!in)
        return false;
    std::stringstream bytes;
    bytes << in.rdbuf();
    const auto document = nlohmann::json::parse(bytes.str(), nullptr, false);
    return !document.is_discarded() && document.is_object() && document.contains("server") &&
           document["server"].is_string();
}

} // namespace

std::shared_ptr<Container> Container::create(std::string identifier) {
    return create(std::move(identifier), std::make_shared<platform::SecretServiceKeychain>());
}

std::shared_ptr<Container> Container::create(std::string identifier,
                                             std::shared_ptr<platform::KeychainBackend> keychain) {
    std::shared_ptr<Backend> backend;
    if (namesServer(accountPath()))
        backend = std::make_shared<RemoteBackend>(identifier, accountPath(), std::move(keychain));
    else
        backend = std::make_shared<EmbeddedBackend>(storePath(identifier), accountPath());
    return create(std::move(identifier), std::move(backend));
}

std::shared_ptr<Container> Container::create(std::string identifier, std::shared_ptr<Backend> backend) {
    TARVEL_CHECK(isSafeIdentifier(identifier));
    return std::make_shared<Container>(std::move(identifier), std::move(backend));
}

Container::Container(std::string identifier, std::shared_ptr<Backend> backend)
    : m_identifier(std::move(identifier)), m_backend(std::move(backend)),
      m_database(std::make_shared<Database>(m_backend)) {
}

std::filesystem::path Container::storePath(std::string_view identifier) {
    TARVEL_CHECK(isSafeIdentifier(identifier));
    return platform::Paths::applicationSupportDirectory() / "cloud" / (std::string(identifier) + ".sqlite");
}

std::filesystem::path Container::accountPath() {
    return platform::Paths::applicationSupportDirectory() / "cloud" / "account.json";
}

void Container::accountStatus(std::function<void(AccountStatus, std::optional<CloudError>)> completion) {
    postToCloudWorker([self = shared_from_this(), completion = std::move(completion)] {
        if (!self->m_database->delayAndCheckNetwork()) {
            completion(AccountStatus::couldNotDetermine, CloudError::make(CloudErrorCode::networkUnavailable));
            return;
        }
        AccountState account = self->m_backend->account();
        completion(account.status, std::move(account.error));
    });
}

void Container::userRecordId(std::function<void(std::optional<RecordId>, std::optional<CloudError>)> completion) {
    postToCloudWorker([self = shared_from_this(), completion = std::move(completion)] {
        if (!self->m_database->delayAndCheckNetwork()) {
            completion(std::nullopt, CloudError::make(CloudErrorCode::networkUnavailable));
            return;
        }
        const AccountState account = self->m_backend->account();
        if (account.status != AccountStatus::available || !account.userRecordName) {
            completion(std::nullopt,
                       account.error ? *account.error : CloudError::make(CloudErrorCode::notAuthenticated));
            return;
        }
        completion(RecordId{*account.userRecordName, ZoneId{"_defaultZone"}}, std::nullopt);
    });
}

} // namespace tarvel::cloud
