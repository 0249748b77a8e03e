/*
 * Keeps one handler for the full-storage alert and reports zones that are filled again. The
 * handler sits in a function static behind a mutex, so setting and showing it may happen on
 * different threads. The refill notice uses no handler and goes straight to the sign-in
 * presenter's alert queue.
 */
#include "services/cloudrecords/CloudAlerts.h"

#include <mutex>

#include "platform/foundation/Localization.h"
#include "platform/support/Log.h"
#include "sync/ServiceConnectorSignInPresenter.h"

namespace tarvel::services {

namespace {

// Built on first use, so a handler set while other statics are still being constructed finds a
// working lock.
std::mutex& handlerLock() {
    static std::mutex lock;
    return lock;
}

CloudAlerts::Handler& notEnoughStorageHandler() { // handlerLock()
    static CloudAlerts::Handler handler;
    return handler;
}

} // namespace

void CloudAlerts::setNotEnoughStorageHandler(Handler handler) {
    std::lock_guard lock(handlerLock());
    notEnoughStorageHandler() = std::move(handler);
}

void CloudAlerts::showNotEnoughStorage() {
    Handler handler;
    {
        std::lock_guard lock(handlerLock());
        // The copy keeps the callable alive for the call below even if another thread replaces or
        // removes the handler meanwhile.
        handler = notEnoughStorageHandler();
    }
    // Called outside the lock: the alert may post to main, and a handler that sets another must not deadlock.
    if (handler)
        handler();
    else
        logLine("cloud: the cloud storage is full");
}

void CloudAlerts::announceRefill(const std::string& accountId, std::string_view info, bool tellUser) {
    if (!tellUser) {
        logLine("cloud: " + accountId + " syncs with a store new to it; this machine's records go up");
        return;
    }
    logLine("cloud: the records of " + accountId + " were deleted on the server; this machine's go up again");
    // `info` is looked up as a localization key here, so callers pass the untranslated text.
    ServiceConnectorSignInPresenter::queueAlert({.message = platform::localizedString("Synced Records Were Deleted"),
                                                 .info = platform::localizedString(std::string(info)),
                                                 .ok = platform::localizedString("OK"),
                                                 .cancel = std::nullopt});
}

} // namespace tarvel::services
