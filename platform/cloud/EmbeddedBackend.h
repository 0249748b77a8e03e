#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/cloud/Backend.h"

namespace tarvel::cloud {

// The records of one container in a SQLite file on this machine, shared by every process of the user (the program
// and the extension executables): WAL, so readers never wait for a writer, and a busy time-out with retries, so two
// processes writing at once both get through. Tables: zones (name, epoch, sequence, the last pruned sequence),
// records (zone, name, type, fields as typed JSON, change tag, sequence, search words), tombstones (zone, name,
// sequence). Every save and delete takes the zone's next sequence number, which orders the change feed. The
// account comes from a small JSON file beside the stores ({"status": 1, "userRecordName": "_..."}), made on first
// use. Thread: the cloud worker (the connection is opened there, on first use).
class EmbeddedBackend final : public Backend {
public:
    // makesUser false: a missing account file reads as an available account without a user, and is not made, for a
    // process that only reads records (a user is needed only to name its user record).
    EmbeddedBackend(std::filesystem::path storePath, std::filesystem::path accountPath, bool makesUser = true);
    ~EmbeddedBackend() override;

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

    // Forgets the deletions up to `sequence`; tokens older than that are answered with 21 from then on.
    std::optional<CloudError> pruneTombstones(const ZoneId& zone, std::uint64_t throughSequence);

    static constexpr std::size_t kQueryPageSize = 100;

private:
    struct Connection; // the SQLite details stay in EmbeddedBackend.cpp
    CloudResult<Connection*> connection();

    std::filesystem::path m_storePath;
    std::filesystem::path m_accountPath;
    bool m_makesUser = true;
    std::unique_ptr<Connection> m_connection;
};

// The typed JSON form of a record's fields ({"key": {"s": "text"}}, "i", "d", "l"), and back; a value of any other
// form, which another process could have written, reads as absent.
std::string encodeFields(const Record& record);
std::map<std::string, FieldValue, std::less<>> decodeFields(std::string_view json);

} // namespace tarvel::cloud
