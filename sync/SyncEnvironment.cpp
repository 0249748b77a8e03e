#include "sync/SyncEnvironment.h"

#include <mutex>
#include <utility>

#include "platform/foundation/UserDefaults.h"

namespace tarvel {
namespace {

std::mutex s_lock;
SyncEnvironment s_installed; // s_lock

std::function<std::optional<std::string>()> standardSetting(const char* key) {
    return [key] { return platform::UserDefaults::standard()->string(key); };
}

} // namespace

SyncEnvironment SyncEnvironment::current() {
    SyncEnvironment environment;
    {
        std::lock_guard guard(s_lock);
        environment = s_installed;
    }
    if (!environment.currentUserId)
        environment.currentUserId = standardSetting("app.state.user");
    if (!environment.currentItemId)
        environment.currentItemId = standardSetting("app.state.item");
    if (!environment.isPurgeScheduled)
        environment.isPurgeScheduled = [] { return false; };
    if (!environment.purgeDeleted)
        environment.purgeDeleted = [] {};
    if (!environment.fetchIcon)
        environment.fetchIcon = [](const std::string&) {};
    if (!environment.refreshWidgets)
        environment.refreshWidgets = [] {};
    return environment;
}

void SyncEnvironment::install(SyncEnvironment environment) {
    std::lock_guard guard(s_lock);
    s_installed = std::move(environment);
}

} // namespace tarvel
