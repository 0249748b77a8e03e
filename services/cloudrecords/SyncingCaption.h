#pragma once

#include <functional>
#include <string>

namespace tarvel::services {

// The sidebar's syncing caption as the accounts below the interface reach it: a hook the sidebar fills, which shows
// the account's current status line again while it shows that account and its run is syncing. Until it is filled a
// refresh does nothing. Thread: the hook sits under a mutex and is called outside it, on main.
class SyncingCaption final {
public:
    using Handler = std::function<void(const std::string& userId)>;

    SyncingCaption() = delete;

    static void setUpdateHandler(Handler handler); // null removes it
    // Main: asks the sidebar to show the account's status line again.
    static void update(const std::string& userId);
};

} // namespace tarvel::services
