#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/support/Error.h"

namespace tarvel {

class User;

// What the store asks of the account connectors, which sit above it in sync/: the sync layer installs the real
// functions at launch. Until then an account never syncs (nor fails to), has no section titles and the launch counts as
// having started its syncs. Thread: any (install and current() take a lock; each function says where it is called).
struct ConnectorHooks {
    // Whether the account's connector is running a sync. On the thread of the account's connection.
    std::function<bool(const User& user)> isSyncing;
    // The sidebar's section title that the current account's connector class gives for a stream class ("Feed",
    // "Tag"); absent when there is no connector class or it has no title. Any thread.
    std::function<std::optional<std::string>(std::string_view streamClass)> sectionTitle;
    // Starts a full sync of the account through its connector, with an empty completion. Main.
    std::function<void(const User& user)> sync;
    // Whether the launch has started its own syncs, so that restored accounts wait for them. Main.
    std::function<bool()> launchSyncsStarted;
    // Whether the account's connector lets a list mark all its articles read at once. On the thread of the account's
    // connection.
    std::function<bool(const User& user)> canMarkAsRead;
    // The error the account's last full sync failed with, until one succeeds. On the thread of the account's
    // connection.
    std::function<std::optional<Error>(const User& user)> lastSyncError;
    // The account with this id was removed: its connector goes, so an account added later under the same id gets a
    // new one. On the writer, inside the removal's transaction.
    std::function<void(std::string_view userId)> accountRemoved;

    static ConnectorHooks current();
    static void install(ConnectorHooks hooks);
};

} // namespace tarvel
