#include "services/icloud/CloudAlerts.h"

#include <mutex>

#include "platform/support/Log.h"

namespace tarvel::services {

namespace {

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
        handler = notEnoughStorageHandler();
    }
    // Called outside the lock: the alert may post to main, and a handler that sets another must not deadlock.
    if (handler)
        handler();
    else
        logLine("cloud: the iCloud storage is full");
}

} // namespace tarvel::services
