#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/objectdb/Database.h"
#include "platform/objectdb/Results.h"
#include "platform/support/Result.h"
#include "store/User.h"

namespace tarvel {

class Feed;
class Folder;
class Stream;
class StoreAlertPresenter;

// Standard settings key: true from the moment a launch begins opening the store until that launch is over, so that
// a value of true at the next start means the previous run died in between.
inline constexpr std::string_view kCrashedOnOpeningRealm = "crashed.on.opening.realm";

// The local store's entry points: every thread's database connection, the one configuration of the program, and the
// crash guard around the first opening. Holds no instances; the store's types nest in it. Thread: any, except where
// marked main.
class Store final {
public:
    class IO;
    struct Block;
    class Changes;
    template <typename T, typename S, typename I, typename R = platform::Results<T>> class DataSource;
    template <typename T, typename I, typename R = platform::Results<T>> class FlatDataSource;

    Store() = delete;

    // The calling thread's connection, opened with configuration(). Never fails: the first call of the process shows
    // the crash alert when the last start died while opening, then tries twice; a failure after that stops the
    // program with the database's error, since none of the callers could go on without the store.
    static std::shared_ptr<platform::Database> realm();

    static std::shared_ptr<const platform::Database::Configuration> configuration();
    // "default.realm" in the application-support folder, schema 2, every model type, the compaction rule below.
    // The launch calls it once before the first database access; it reads the folders again at every call.
    static void setUpConfiguration();
    // Counts the configurations set up: what is kept for the objects of one store (an account's connector) is not
    // handed on to another store's objects of the same id.
    static std::uint64_t configurationGeneration();
    // Compact when more than a third of the file is free, asked when the process first opens the file.
    static bool shouldCompact(std::uint64_t totalBytes, std::uint64_t usedBytes);

    // Cleared by the first realm() of the process; tests set it again to act out a new start.
    static bool isFirstOpen();
    static void setFirstOpen(bool value);
    static bool crashedOnLastOpen();
    static void setCrashedOnLastOpen(bool value);

    // The launch's side of the crash guard, before it opens the store: takes crashedOnLastOpen from the settings
    // flag, then sets the flag and waits until it is on disk, so that a crash during the open is seen next time.
    [[nodiscard]] static Result<> armOpeningCrashGuard();
    // Clears the flag and writes it to disk at once; the launch queues it on the main queue once it is done.
    static void clearOpeningCrashFlag();

    // The dialog of the interface layer; without one the alerts keep the data.
    static void setAlertPresenter(std::shared_ptr<StoreAlertPresenter> presenter);
    // Main thread. Asks, modally, and resets only when the user explicitly chose the reset button.
    static void showOpeningCrashAlert(std::string_view message, std::string_view info, std::string_view resetButton,
                                      std::string_view keepButton);
    // Removes the saved window state and moves the database file, with its journal companions, aside within its
    // folder as "<name>-corrupted-<seconds since 1970>.realm", so the next opening starts an empty store. Refused
    // while any connection of the process is open, since that connection would write into the moved file or
    // recreate a half of it; a failed move puts back what had moved. A missing file is no error.
    [[nodiscard]] static Result<> resetDatabase();

    // Removes the articles and accounts marked deleted, on the writer, giving way while 2 or more blocks are queued
    // anywhere in the store (then it tries again 0.5 s later from the main queue). Callers start it only while
    // isPurging() is false; a call while an earlier one still waits for its purge to begin joins that one.
    static void purgeDeleted();
    static bool isPurging(); // any thread: an atomic, set from the post until that purge ends
    // Any thread: an atomic that stays set once purgeDeleted() has posted its write in this process, so the launch's
    // delayed purge can tell that another caller ran one already.
    static bool purgePosted();
    static void resetPurgePostedForTesting();
    struct PurgeRun {
        std::vector<std::size_t> batches; // the articles deleted, batch by batch
        std::size_t accounts = 0;
        bool yielded = false; // stopped for other work; a retry is due
    };
    // One purge inside the caller's write transaction, asking queuedBlocks between batches (the caller counts as 1).
    static PurgeRun purge(platform::Database& database, const std::function<std::int64_t()>& queuedBlocks);

    // The folder upsert of every account type: makes the folder of this external id with its row when missing, sets
    // its membership to exactly `feeds` (each once; kept feeds keep their order, new ones follow), lists it with the
    // given title and no link, and sums its counts from the feeds' rows. Never deletes or unlists. The handler sees
    // (is new, row, folder) before new rows are added. Nothing when the row stands for no folder. Writer, inside the
    // caller's write transaction.
    using FolderHandler = std::function<void(bool isNew, Stream& stream, Folder& folder)>;
    static std::shared_ptr<Folder> upsertFolder(std::string_view extId, std::string_view title,
                                                const std::vector<std::shared_ptr<Feed>>& feeds,
                                                const std::shared_ptr<User>& user, platform::Database& database,
                                                const FolderHandler& handler = {});

    // The account's listed rows of one kind of object ("Feed", "Folder", "Tag"), in the order they were stored, read on
    // the given connection, which is the account's.
    static platform::Results<Stream> listedStreamsOfType(const User& user, std::string_view representedObjectType,
                                                         platform::Database& database);

    // A local account's subscriptions and starred articles from the previous major version's export, into the
    // account (already stored): feeds with their rows and folders (listed feeds only), then the starred articles of
    // those feeds as read, starred articles with their own publication date. Found rows and articles are updated, so
    // running it again adds nothing. A record that cannot be placed is skipped. Writer, inside the caller's write
    // transaction.
    static void importStreamsBackup(const std::shared_ptr<User>& user, const std::vector<User::FeedBackup>& feeds,
                                    const std::vector<User::ItemBackup>& starredItems, platform::Database& database);
};

// The absolute application-support folder with a slash at its end, followed by the component unchanged; nothing
// when there is no such folder.
std::optional<std::string> applicationSupportPath(std::optional<std::string_view> component = std::nullopt);

} // namespace tarvel
