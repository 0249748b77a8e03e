#include "platform/cloud/FaultPlan.h"

namespace tarvel::cloud {

void FaultPlan::failNext(OperationKind kind, int count, CloudError error) {
    std::lock_guard lock(m_lock);
    if (count > 0)
        m_operationFaults[kind].push_back({count, std::move(error)});
}

void FaultPlan::failRecords(OperationKind kind, std::vector<RecordError> errors) {
    std::lock_guard lock(m_lock);
    m_records[kind].push_back(std::move(errors));
}

void FaultPlan::setRecordLimit(std::optional<std::size_t> limit) {
    std::lock_guard lock(m_lock);
    m_recordLimit = limit;
}

void FaultPlan::setRecordByteLimit(std::optional<std::size_t> bytes) {
    std::lock_guard lock(m_lock);
    m_recordByteLimit = bytes;
}

void FaultPlan::setLatency(platform::Clock::Duration latency) {
    std::lock_guard lock(m_lock);
    m_latency = latency;
}

void FaultPlan::setNetworkOff(bool off) {
    std::lock_guard lock(m_lock);
    m_networkOff = off;
}

platform::Clock::Duration FaultPlan::latency() const {
    std::lock_guard lock(m_lock);
    return m_latency;
}

bool FaultPlan::isNetworkOff() const {
    std::lock_guard lock(m_lock);
    return m_networkOff;
}

std::optional<CloudError> FaultPlan::takeOperationFault(OperationKind kind, std::size_t recordCount) {
    std::lock_guard lock(m_lock);
    auto& pending = m_operationFaults[kind];
    if (!pending.empty()) {
        CloudError error = pending.front().error;
        if (--pending.front().count == 0)
            pending.erase(pending.begin());
        return error;
    }
    if (m_recordLimit && recordCount > *m_recordLimit)
        return CloudError::limitExceeded(false);
    return std::nullopt;
}

std::vector<RecordError> FaultPlan::takeRecordFaults(OperationKind kind) {
    std::lock_guard lock(m_lock);
    auto& pending = m_records[kind];
    if (pending.empty())
        return {};
    auto errors = std::move(pending.front());
    pending.erase(pending.begin());
    return errors;
}

std::optional<std::size_t> FaultPlan::recordByteLimit() const {
    std::lock_guard lock(m_lock);
    return m_recordByteLimit;
}

std::size_t recordSize(const Record& record) {
    std::size_t size = 0;
    for (const auto& [key, value] : record.fields()) {
        size += key.size();
        if (const auto* text = std::get_if<std::string>(&value))
            size += text->size();
        else if (const auto* list = std::get_if<std::vector<std::string>>(&value))
            for (const auto& element : *list)
                size += element.size();
        else
            size += 8;
    }
    return size;
}

} // namespace tarvel::cloud
