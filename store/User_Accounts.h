#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/support/Result.h"
#include "store/User.h"

namespace tarvel {

namespace platform {
class Database;
} // namespace platform

// Posted on main when singleAccountServiceIds() changed: an account of such a service was added or removed.
inline constexpr std::string_view kSingleAccountServicesDidChangeNotification =
    "User.Accounts.singleAccountServicesDidChange";

// Which accounts exist, asked all over the program: lookups on the calling thread's connection, flags that one live
// query of the active accounts keeps current for the whole run, and the snapshot list of those accounts that the
// application saves as "users.json" when it quits and restores from when a launch finds the store without accounts.
//
// Thread: the lookups on any thread, returning objects of that thread. The flags are atomics read anywhere, computed
// on first read and then written on main only, like backups(). The live query and its handler run on the reader.
class User::Accounts final {
public:
    Accounts() = delete;

    // Whether the service has an account that is not deleted.
    static bool hasAccount(std::string_view serviceId);
    // The first such account in the order the database lists the service's accounts.
    static std::shared_ptr<User> firstActiveAccount(std::string_view serviceId);
    static std::shared_ptr<User> readLaterAccount();
    static std::shared_ptr<User> redditAccount();
    static std::shared_ptr<User> twitterAccount();
    // Whether the account shown in the window (its id given) is a read-later list.
    static bool isReadLaterSelected(const std::optional<std::string>& currentUserId);

    static bool hasTwitterAccount();
    static bool hasReadLaterAccount();
    static bool hasInstapaperAccount();
    static bool hasPocketAccount();
    static bool hasCloudAccount();
    // The services that hold at most one account and already do; the add-account list leaves them out.
    static std::vector<std::string> singleAccountServiceIds();

    // Main. The active accounts as the live query last delivered them; empty before the first delivery.
    static std::vector<Backup> backups();
    static bool hasDelivered(); // main: the live query has delivered at least once

    // Reader thread, once at launch with the list read from "users.json" (none when there was no readable file):
    // starts the live query in place of any earlier one, and when the store has no active account and the list is
    // not empty, posts the restore of the list to the writer.
    static void observeAccounts(platform::Database& database, std::optional<std::vector<Backup>> restoring);
    // Main: what the live query's handler hands over; posts kSingleAccountServicesDidChangeNotification when the
    // single-account services in use changed.
    static void applyAccounts(const std::set<std::string>& serviceIds, std::vector<Backup> backups);
    // Main: lays out the window's bars after a read-later flag changed; runs once for several changes at a time.
    static void setLayoutHandler(std::function<void()> handler);
    // Main: runs after a delivery that changed backups(), so the backup file can follow the account list.
    static void setBackupsChangeHandler(std::function<void()> handler);

    // Writer, inside the write transaction: adds an account for every backup whose service exists and whose rebuilt
    // id the store does not hold yet (deleted or not), then has syncRestoredAccounts() run on main after the commit.
    static void restoreAccounts(const std::vector<Backup>& backups, platform::Database& database);
    // The previous major version's export is a folder with "users.json" and, for each local account, "<extId>.json";
    // this reads the latter. An extId that would make a path of the name, and so could reach a file outside the
    // folder ("/", "\", "..", NUL), is refused unread.
    [[nodiscard]] static Result<StreamsBackup> readExportedStreams(const std::filesystem::path& folder,
                                                                   std::string_view extId);
    // Writer, inside the write transaction: adds the exported accounts as restoreAccounts does (never over a stored
    // id, deleted or not; never for an unknown service) and gives each new one its content from `streams`, keyed by
    // the rebuilt account id, with Store::importStreamsBackup. The ids added, for the caller to sync after the commit.
    static std::vector<std::string> importAccounts(const std::vector<Backup>& backups,
                                                   const std::map<std::string, StreamsBackup>& streams,
                                                   platform::Database& database);
    // Main: once the launch has started its own syncs (checked again every 0.1 s until then), starts a full sync of
    // every active account that is not sharing-only.
    static void syncRestoredAccounts();

    // "users.json" in the application-support folder.
    static std::optional<std::string> backupFilePath();
    [[nodiscard]] static Result<std::vector<Backup>> readBackupFile();
    // Main, at termination: replaces the file with backups() through a temporary file. Until the live query has
    // delivered, backups() is not the account list yet, and the saved list is kept as it is.
    [[nodiscard]] static Result<> writeBackupFile();

    // Lets the account settings find an account's service by id on the calling thread's connection.
    static void installSettingsLookup();

    static void resetForTesting(); // flags unread, no query, no backups, no handlers
};

} // namespace tarvel
