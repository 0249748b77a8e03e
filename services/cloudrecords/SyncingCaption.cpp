/*
 * One process-wide hook sits behind a mutex: an update copies it under the lock and calls the copy
 * after release, so a hook may install another without deadlocking on the lock.
 */
#include "services/cloudrecords/SyncingCaption.h"

#include <mutex>

namespace tarvel::services {

namespace {

std::mutex& handlerLock() {
    static std::mutex lock;
    return lock;
}

SyncingCaption::Handler& handler() {
    static SyncingCaption::Handler installed;
    return installed;
}

} // namespace

void SyncingCaption::setUpdateHandler(Handler value) {
    std::lock_guard lock(handlerLock());
    handler() = std::move(value);
}

void SyncingCaption::update(const std::string& userId) {
    Handler copy;
    {
        std::lock_guard lock(handlerLock());
        copy = handler();
    }
    if (copy)
        copy(userId);
}

} // namespace tarvel::services
