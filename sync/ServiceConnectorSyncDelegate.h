#pragma once

#include <functional>

namespace tarvel {

class ServiceConnectorSync;

// How a sync run calls its account connector, one requirement per phase it enters. Each is called synchronously from
// the run's transition; the step's work moves to other threads and ends with the run's next() or fail() on main.
class ServiceConnectorSyncDelegate {
public:
    virtual void syncerPrepare(ServiceConnectorSync& sync) = 0;      // entered began
    virtual void syncerAuthenticate(ServiceConnectorSync& sync) = 0; // a step failed with the sign-in error: auth
    virtual void syncerEdit(ServiceConnectorSync& sync) = 0;         // entered edit
    virtual void syncerSync(ServiceConnectorSync& sync) = 0;         // entered sync (full runs only)
    virtual void syncerDidSucceed(ServiceConnectorSync& sync) = 0;   // from sync to success; the clean step follows
    virtual void syncerDidEnd(ServiceConnectorSync& sync) = 0;       // once per run, whatever the outcome
    virtual void syncerDidCancel(ServiceConnectorSync& sync) = 0;    // before the end of a cancelled run
    // Calls `then` once the work the run already handed to other threads is done (the stores it queued): a
    // cancelled run ends, and is reset, only then. Base: at once.
    virtual void syncerAfterQueuedWork(ServiceConnectorSync& /*sync*/, std::function<void()> then) { then(); }
    // Just before a run that succeeded or failed is marked ended, so what it records is there when the end is
    // announced.
    virtual void syncerWillEnd(ServiceConnectorSync& /*sync*/) {}

protected:
    ~ServiceConnectorSyncDelegate() = default;
};

} // namespace tarvel
