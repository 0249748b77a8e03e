#include "store/ConnectorHooks.h"

#include <mutex>
#include <utility>

namespace tarvel {
namespace {

std::mutex s_hooksLock; // guards s_hooks only; callers get a copy and run it outside
ConnectorHooks s_hooks; // s_hooksLock

} // namespace

ConnectorHooks ConnectorHooks::current() {
    ConnectorHooks hooks;
    {
        std::lock_guard guard(s_hooksLock);
        hooks = s_hooks;
    }
    if (!hooks.isSyncing)
        hooks.isSyncing = [](const User&) { return false; };
    if (!hooks.sectionTitle)
        hooks.sectionTitle = [](std::string_view) { return std::optional<std::string>(); };
    if (!hooks.sync)
        hooks.sync = [](const User&) {};
    if (!hooks.launchSyncsStarted)
        hooks.launchSyncsStarted = [] { return true; };
    if (!hooks.canMarkAsRead)
        hooks.canMarkAsRead = [](const User&) { return false; };
    if (!hooks.lastSyncError)
        hooks.lastSyncError = [](const User&) { return std::optional<Error>(); };
    if (!hooks.accountRemoved)
        hooks.accountRemoved = [](std::string_view) {};
    return hooks;
}

void ConnectorHooks::install(ConnectorHooks hooks) {
    std::lock_guard guard(s_hooksLock);
    s_hooks = std::move(hooks);
}

} // namespace tarvel
