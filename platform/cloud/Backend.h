#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/cloud/ChangeToken.h"
#include "platform/cloud/CloudError.h"
#include "platform/cloud/Query.h"
#include "platform/cloud/Record.h"

namespace tarvel::cloud {

struct AccountState {
    AccountStatus status = AccountStatus::couldNotDetermine;
    std::optional<std::string> userRecordName; // "_" and 32 hex digits, when there is a user
    // Why the status could not be determined, when a back end knows (a server out of reach: 3 or 4; refused
    // credentials: 9); operations then fail with it.
    std::optional<CloudError> error;
};

// One page of a zone's changes, in the order they were made: changed records and the ids of deleted ones.
struct ChangePage {
    std::vector<std::variant<Record, RecordId>> changes;
    ChangeToken token;       // covers exactly this page and everything before it
    bool moreComing = false; // another page follows
};

struct QueryPage {
    std::vector<Record> records;
    std::optional<QueryCursor> cursor;
};

// What each saved record and each deleted id came to, in the order they were given.
struct ModifyOutcome {
    std::vector<CloudResult<Record>> saved; // the stored record after the save
    std::vector<std::optional<CloudError>> deleted;
};

// Where a container's records are kept: the embedded store on this machine, or a remote one. Every call runs on the
// cloud worker thread and blocks it until answered; results are values, errors the platform's codes. Thread: the
// cloud worker.
class Backend {
public:
    virtual ~Backend() = default;

    virtual AccountState account() = 0;
    virtual CloudResult<ChangeToken> fetchZone(const ZoneId& zone) = 0;   // 26 when missing
    virtual CloudResult<ChangeToken> saveZone(const ZoneId& zone) = 0;    // an existing zone stays as it is
    virtual std::optional<CloudError> deleteZone(const ZoneId& zone) = 0; // its records and tombstones go too
    // One result per id: the record with the desired keys only (all keys when none are given), or 11 when unknown.
    virtual std::vector<CloudResult<Record>>
    fetchRecords(const std::vector<RecordId>& ids, const std::optional<std::vector<std::string>>& desiredKeys) = 0;
    // Saves merge the records' changed keys into what is stored (creating absent records), deletes report 11 for an
    // absent id; all in one transaction. The outer error is one for the whole operation.
    virtual CloudResult<ModifyOutcome> modifyRecords(const std::vector<Record>& saves,
                                                     const std::vector<RecordId>& deletes) = 0;
    // The changes after `since` (the whole zone without one), at most `pageSize` of them; 21 for a token that no
    // longer reads this zone.
    virtual CloudResult<ChangePage> fetchChanges(const ZoneId& zone, const std::optional<ChangeToken>& since,
                                                 const std::optional<std::vector<std::string>>& desiredKeys,
                                                 std::size_t pageSize) = 0;
    // One page of a query, from its start or from a cursor of this back end; `limit` 0 is the back end's page size.
    virtual CloudResult<QueryPage> query(const ZoneId& zone, const Query& query,
                                         const std::optional<QueryCursor>& cursor, std::size_t limit) = 0;
};

} // namespace tarvel::cloud
