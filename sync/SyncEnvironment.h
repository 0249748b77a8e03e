#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tarvel {

// What a sync run needs from layers above the sync engine: the application's current account and article, the
// store's purge of deleted objects, the icon cache and the widgets. The program's start-up installs the real ones;
// until then each has a harmless default (the ids are read from the standard settings, the rest does nothing).
// Thread: any (a copy is taken under a lock; the functions themselves say on which thread they are called).
struct SyncEnvironment {
    std::function<std::optional<std::string>()> currentUserId; // "app.state.user"; read on any thread
    std::function<std::optional<std::string>()> currentItemId; // "app.state.item"; read on any thread
    // The store's purge flag and its purge of deleted objects; the tests leave deleted rows in place to read them.
    // Called on main.
    std::function<bool()> isPurgeScheduled;
    std::function<void()> purgeDeleted;
    // Queues the site icon of a feed's link unless cached or under way. On the writer.
    std::function<void(const std::string& link)> fetchIcon;
    // Writes the widget data and reload their timelines. Any thread.
    std::function<void()> refreshWidgets;

    // The installed functions, with the defaults filled in where none was given.
    static SyncEnvironment current();
    static void install(SyncEnvironment environment);
};

} // namespace tarvel
