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

// The embedded store, or the server the account file names, decided again at each account check: the settings may
// point the running program at a server, or back at this computer, without a restart. Each store keeps its own
// records; the tokens of one read as expired in the other. Thread: the cloud worker, like every back end.
class ChosenBackend final : public Backend {
public:
    ChosenBackend(std::string identifier, std::shared_ptr<platform::KeychainBackend> keychain, bool makesUser)
        : m_identifier(std::move(identifier)), m_keychain(std::move(keychain)), m_accountPath(Container::accountPath()),
          m_storePath(Container::storePath(m_identifier)), m_makesUser(makesUser) {
        choose();
    }

    AccountState account() override {
        choose();
        return m_current->account();
    }
    CloudResult<ChangeToken> fetchZone(const ZoneId& zone) override { return m_current->fetchZone(zone); }
    CloudResult<ChangeToken> saveZone(const ZoneId& zone) override { return m_current->saveZone(zone); }
    std::optional<CloudError> deleteZone(const ZoneId& zone) override { return m_current->deleteZone(zone); }
    std::vector<CloudResult<Record>> fetchRecords(const std::vector<RecordId>& ids,
                                                  const std::optional<std::vector<std::string>>& keys) override {
        return m_current->fetchRecords(ids, keys);
    }
    CloudResult<ModifyOutcome> modifyRecords(const std::vector<Record>& saves,
                                             const std::vector<RecordId>& deletes) override {
        return m_current->modifyRecords(saves, deletes);
    }
    CloudResult<ChangePage> fetchChanges(const ZoneId& zone, const std::optional<ChangeToken>& since,
                                         const std::optional<std::vector<std::string>>& keys,
                                         std::size_t pageSize) override {
        return m_current->fetchChanges(zone, since, keys, pageSize);
    }
    CloudResult<QueryPage> query(const ZoneId& zone, const Query& query, const std::optional<QueryCursor>& cursor,
                                 std::size_t limit) override {
        return m_current->query(zone, query, cursor, limit);
    }

private:
    void choose() {
        const bool remote = namesServer(m_accountPath);
        if (m_current && remote == m_remote)
            return;
        m_remote = remote;
        if (remote)
            m_current = std::make_shared<RemoteBackend>(m_identifier, m_accountPath, m_keychain);
        else
            m_current = std::make_shared<EmbeddedBackend>(m_storePath, m_accountPath, m_makesUser);
    }

    std::string m_identifier;
    std::shared_ptr<platform::KeychainBackend> m_keychain;
    std::filesystem::path m_accountPath, m_storePath;
    std::shared_ptr<Backend> m_current;
    bool m_remote = false;
    bool m_makesUser = true;
};

} // namespace

std::shared_ptr<Container> Container::create(std::string identifier) {
    return create(std::move(identifier), std::make_shared<platform::SecretServiceKeychain>());
}

std::shared_ptr<Container> Container::create(std::string identifier,
                                             std::shared_ptr<platform::KeychainBackend> keychain) {
    TARVEL_CHECK(isSafeIdentifier(identifier));
    auto backend = std::make_shared<ChosenBackend>(identifier, std::move(keychain), true);
    return create(std::move(identifier), std::move(backend));
}

std::shared_ptr<Container> Container::createForReading(std::string identifier) {
    TARVEL_CHECK(isSafeIdentifier(identifier));
    auto backend =
        std::make_shared<ChosenBackend>(identifier, std::make_shared<platform::SecretServiceKeychain>(), false);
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

bool Container::storeIsOnServer() {
    return namesServer(accountPath());
}

bool Container::storeExists(std::string_view identifier) {
    std::error_code ignored;
    return std::filesystem::exists(storePath(identifier), ignored) || namesServer(accountPath());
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
