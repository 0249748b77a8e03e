#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/cloud/CloudError.h"
#include "platform/cloud/Record.h"
#include "platform/dispatch/Clock.h"

namespace tarvel::cloud {

enum class OperationKind { fetchZones, modifyZones, fetchRecords, modifyRecords, fetchZoneChanges, query };

// Makes a database answer as the platform does when things go wrong, so that the engine's batching and error policy
// and the extensions' messages can be tested without a network: the next operations of a kind fail with a code,
// single records fail inside a partial failure, operations and records have size limits, answers come late, the
// network is off. Inert until a test installs it on a database (Database::installFaultPlan). Thread: any (m_lock).
class FaultPlan final {
public:
    static std::shared_ptr<FaultPlan> create() { return std::make_shared<FaultPlan>(); }

    // The next `count` operations of the kind fail as a whole with the error (and do nothing).
    void failNext(OperationKind kind, int count, CloudError error);
    // The next operation of the kind fails for these records only; the others are carried out, and the operation
    // ends with a partial failure (2) carrying every record's error.
    void failRecords(OperationKind kind, std::vector<RecordError> errors);
    // An operation of more records fails with 27 (limit exceeded) and does nothing.
    void setRecordLimit(std::optional<std::size_t> limit);
    // A saved record larger than this (keys and values, as UTF-8 bytes) fails with 27 "record too large".
    void setRecordByteLimit(std::optional<std::size_t> bytes);
    // Every answer, account checks included, waits this long on platform::Clock::current().
    void setLatency(platform::Clock::Duration latency);
    // Every operation fails with 3 (network unavailable); the account status cannot be determined.
    void setNetworkOff(bool off);

    // For the database, on the worker thread.
    platform::Clock::Duration latency() const;
    bool isNetworkOff() const;
    std::optional<CloudError> takeOperationFault(OperationKind kind, std::size_t recordCount);
    std::vector<RecordError> takeRecordFaults(OperationKind kind);
    std::optional<std::size_t> recordByteLimit() const;

private:
    struct Pending {
        int count = 0;
        CloudError error;
    };
    mutable std::mutex m_lock;
    std::map<OperationKind, std::vector<Pending>> m_operationFaults;          // m_lock; in order of installing
    std::map<OperationKind, std::vector<std::vector<RecordError>>> m_records; // m_lock; one entry per operation
    std::optional<std::size_t> m_recordLimit;                                 // m_lock
    std::optional<std::size_t> m_recordByteLimit;                             // m_lock
    platform::Clock::Duration m_latency{};                                    // m_lock
    bool m_networkOff = false;                                                // m_lock
};

// A record's size as the byte limit counts it: keys, texts and list elements as UTF-8 bytes, numbers as 8.
std::size_t recordSize(const Record& record);

} // namespace tarvel::cloud
