#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/WorkQueue.h"
#include "sync/ServiceConnector.h"

namespace tarvel::test {

// An account type without a service: it syncs nothing, but answers every step from another thread, as a service
// does, so a run passes through every phase. Tests hold a step by setting its hook and report it themselves.
class TestConnector : public ServiceConnector {
public:
    using ServiceConnector::ServiceConnector;

    bool archive = false;                              // hasMaxArchiveAge
    std::function<void(TestConnector&)> onEdit;        // unset: nothing to send
    std::function<void(TestConnector&)> onSyncContent; // unset: success, from a background thread

    std::vector<std::string> calls() const {
        std::lock_guard guard(m_lock);
        return m_calls;
    }
    int count(const std::string& call) const {
        std::lock_guard guard(m_lock);
        return static_cast<int>(std::count(m_calls.begin(), m_calls.end(), call));
    }
    // The error the last run kept when it ended, which the end's reset clears.
    std::optional<Error> endError() const {
        std::lock_guard guard(m_lock);
        return m_endError;
    }

    bool hasMaxArchiveAge() const override { return archive; }
    void prepare() override {
        record("prepare");
        ServiceConnector::prepare();
    }
    void edit() override {
        record("edit");
        if (onEdit)
            onEdit(*this);
        else
            ServiceConnector::edit();
    }
    void syncContent() override {
        record("fetch");
        if (onSyncContent) {
            onSyncContent(*this);
            return;
        }
        platform::WorkQueue::background().add([this, self = shared_from_this()] { syncDidFinish(true, std::nullopt); });
    }
    void cleanDidFinish() override {
        record("clean");
        ServiceConnector::cleanDidFinish();
    }
    void cancelSync() override { record("cancel"); }
    void syncDidEnd(Sync& sync) override {
        record(sync.sync() ? "end full" : "end edits");
        {
            std::lock_guard guard(m_lock);
            m_endError = sync.error();
        }
        ServiceConnector::syncDidEnd(sync);
    }

private:
    void record(std::string call) {
        std::lock_guard guard(m_lock);
        m_calls.push_back(std::move(call));
    }
    mutable std::mutex m_lock;
    std::vector<std::string> m_calls; // m_lock
    std::optional<Error> m_endError;  // m_lock
};

} // namespace tarvel::test
