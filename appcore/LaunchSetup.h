#pragma once

#include <atomic>
#include <compare>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/User_Backup.h"

namespace tarvel {

namespace platform {
class Database;
} // namespace platform

namespace app {

// Standard settings keys of the launch's version check.
inline constexpr std::string_view kVersionKey = "version"; // the version of the last launch; absent on the first
// Read and removed by the cloud feed account, which then fetches every subscription record again.
inline constexpr std::string_view kCloudFeedsNeedsUpdateKey = "cloudfeeds-needs-update";
// The font name the 5.3 release stopped offering, and what it becomes.
inline constexpr std::string_view kRetiredArticleFont = "San Francisco";
inline constexpr std::string_view kDefaultArticleFont = "Default";

// Set by the migration when the last launch ran a version before 5.3, so that the accounts column shows the
// what's-new screen; never cleared here. Written on main before the window exists, read anywhere.
extern std::atomic<bool> whatsNewPending;

// The store work of every launch before the window exists: the one Items row, the service catalogue, the version
// check with the settings migration, the delayed purge of deleted objects, the account restore from "users.json"
// and the site-icon prefetch. The launch calls run() once, on main, after it configured the store and set the crash
// flag, which this leaves set. Thread: main, except where marked.
class LaunchSetup final {
public:
    // Fetches a subscription's site icon unless it is cached or being fetched (force: fetch anyway).
    using IconFetcher = std::function<void(const std::string& link, bool force)>;

    static constexpr double kPurgeDelay = 5.0; // seconds after the launch, once the first syncs have begun
    static constexpr std::string_view kLocalLink = "On This Computer";

    LaunchSetup() = delete;

    // Returns once the catalogue is written on the writer; the purge, the account observation and the icon
    // prefetch finish later on main, the reader and the writer.
    static void run();
    // The old version is the empty string on a first launch.
    static void migrate(std::string_view oldVersion);
    // Writer: the icon of every listed subscription of every account that has a link, in query order.
    static void prefetchSubscriptionIcons(platform::Database& database);
    // The delayed block: a purge unless one was posted already in this process.
    static void purgeDeletedOnce();
    // "users.json"; absent when there is no such file or it does not decode. Not an error: nothing is restored.
    static std::optional<std::vector<User::Backup>> readBackupList();

    // Dotted versions component by component: numbers by value, a missing component as 0, a component that is not
    // a number as text ("5.10" comes after "5.3", "5.3" equals "5.3.0").
    static std::strong_ordering compareVersions(std::string_view a, std::string_view b);

    // Any thread. The site-icon cache installs its fetch; until then the prefetch asks nobody.
    static void setIconFetcher(IconFetcher fetcher);
};

} // namespace app
} // namespace tarvel
