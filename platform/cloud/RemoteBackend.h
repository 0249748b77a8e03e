#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/cloud/Backend.h"

namespace tarvel::platform {
class KeychainBackend;
class URLSession;
} // namespace tarvel::platform

namespace tarvel::cloud {

// The records of one container on a server the user names, spoken to in CouchDB's HTTP API, so that one user's
// machines share one account. A database per zone ("tarvel_" and the MD5 of "<container>/<zone>") with a
// "_local/tarvel-zone" document that holds the readable names and the epoch made with it; a record is a document
// whose "_rev" is its change tag, with its type and its fields in the typed JSON form; change tokens carry the
// epoch and the "_changes" sequence; queries read the zone once and decide the predicate here, keeping the result
// for the query's later pages. The server and user come from the account file (ServerAccount: plain http to another
// machine only once the user confirmed that address), the password from the keychain. Thread: the cloud worker;
// requests block it until answered.
class RemoteBackend final : public Backend {
public:
    RemoteBackend(std::string containerIdentifier, std::filesystem::path accountPath,
                  std::shared_ptr<platform::KeychainBackend> keychain);
    ~RemoteBackend() override;

    AccountState account() override;
    CloudResult<ChangeToken> fetchZone(const ZoneId& zone) override;
    CloudResult<ChangeToken> saveZone(const ZoneId& zone) override;
    std::optional<CloudError> deleteZone(const ZoneId& zone) override;
    std::vector<CloudResult<Record>> fetchRecords(const std::vector<RecordId>& ids,
                                                  const std::optional<std::vector<std::string>>& desiredKeys) override;
    CloudResult<ModifyOutcome> modifyRecords(const std::vector<Record>& saves,
                                             const std::vector<RecordId>& deletes) override;
    CloudResult<ChangePage> fetchChanges(const ZoneId& zone, const std::optional<ChangeToken>& since,
                                         const std::optional<std::vector<std::string>>& desiredKeys,
                                         std::size_t pageSize) override;
    CloudResult<QueryPage> query(const ZoneId& zone, const Query& query, const std::optional<QueryCursor>& cursor,
                                 std::size_t limit) override;

    // Any thread: the requests sent so far, for the log and the benchmarks.
    std::uint64_t requestsSent() const { return m_requestsSent.load(); }

    static constexpr std::string_view kKeychainService = "com.tarvelapp.CloudServer";
    static constexpr std::size_t kQueryPageSize = 100;
    // A document another writer changed between our read and our write is read, merged and written again this
    // many times in all before the record reports 23 (busy) with this retry-after: the save is not done.
    static constexpr int kWriteAttempts = 4;
    static constexpr double kContendedRetrySeconds = 1;

    // "tarvel_" and the lowercase hex MD5 of "<container>/<zone>": database names allow no capitals.
    static std::string databaseName(std::string_view container, const ZoneId& zone);
    // A record name as a document id and back: names starting "_" (reserved by the server) or "~" get a "~".
    static std::string documentId(std::string_view recordName);
    static std::string recordName(std::string_view documentId);

private:
    struct Config;
    struct Answer;
    struct Current;
    struct QueryRead;
    CloudResult<Answer> send(std::string_view method, const std::string& path, std::optional<std::string> body);
    CloudError statusError(const Answer& answer);
    CloudResult<std::uint64_t> zoneEpoch(const ZoneId& zone);
    CloudResult<std::map<std::string, Current>> readCurrent(const ZoneId& zone, const std::vector<std::string>& ids);
    CloudResult<std::vector<Record>> readZone(const ZoneId& zone, std::uint64_t& snapshot, bool pinned,
                                              std::string* lastSequence = nullptr);
    CloudResult<std::set<std::string>> changedSince(const ZoneId& zone, std::string since);
    // Pages through the zone's change feed from `since` to its end, each change handed to `each` (false: the
    // answer is malformed); the server's last sequence.
    CloudResult<std::string> readChanges(const ZoneId& zone, std::string since, bool withDocuments,
                                         const std::function<bool(const nlohmann::json&)>& each);
    void modifyZone(const ZoneId& zone, const std::vector<const Record*>& saves,
                    const std::vector<const RecordId*>& deletes, std::map<const void*, CloudResult<Record>>& saved,
                    std::map<const void*, std::optional<CloudError>>& deleted, std::optional<CloudError>& failure);

    std::string m_container;
    std::filesystem::path m_accountPath;
    std::shared_ptr<platform::KeychainBackend> m_keychain;
    std::shared_ptr<platform::URLSession> m_session;
    std::unique_ptr<Config> m_config;       // as the last account check read it
    std::optional<std::string> m_verified;  // the server, user and password the server last accepted
    std::unique_ptr<QueryRead> m_queryRead; // the last query's matching records, for its next page
    std::atomic<std::uint64_t> m_requestsSent = 0;
};

// A change sequence as the server spells it (a number, or a text starting with one), as a number: its leading digits.
std::uint64_t sequenceNumber(std::string_view sequence);

} // namespace tarvel::cloud
