/*
 * Holds the process-wide state behind the database openings: the configuration and the alert
 * presenter, each under its own mutex, and atomics for the crash guard and the configuration
 * generation. Arming the guard records whether the previous run left its flag set; the first
 * realm() call then uses up the first-open mark and may show the alert, whose reset choice leads
 * to resetDatabase(). The order matters: the alert depends on what arming recorded, and a reset is
 * refused once a connection is open. The last functions build a row query and a folder path.
 */
#include "store/Store.h"

#include <array>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectdb/Predicate.h"
#include "platform/support/Log.h"
#include "platform/support/SecondsSince1970.h"
#include "store/StoreAlertPresenter.h"
#include "store/StoreSchema.h"
#include "store/Stream.h"

namespace tarvel {
namespace {

using platform::Database;
using platform::UserDefaults;

constexpr const char* kDomain = "Store";

// The saved window state, dropped with the database because it names rows that will no longer exist.
constexpr std::array<std::string_view, 10> kSavedWindowStateKeys = {"app.state.controller",
                                                                    "app.state.user",
                                                                    "app.state.stream.user",
                                                                    "app.state.stream.stream",
                                                                    "app.state.stream.parent",
                                                                    "app.state.stream.type",
                                                                    "app.state.item",
                                                                    "app.state.controller.users",
                                                                    "app.state.controller.streams",
                                                                    "app.state.controller.items"};

// SQLite's companions of a database file; a reset that left one behind would let it replay into the new file.
constexpr std::array<std::string_view, 3> kCompanionSuffixes = {"-wal", "-shm", "-journal"};

std::mutex s_configurationLock;
std::shared_ptr<const Database::Configuration> s_configuration; // s_configurationLock
std::atomic<std::uint64_t> s_configurationGeneration = 0;
std::mutex s_presenterLock;
std::shared_ptr<StoreAlertPresenter> s_presenter; // s_presenterLock
std::atomic<bool> s_isFirstOpen = true;
std::atomic<bool> s_crashedOnLastOpen = false;

std::shared_ptr<const Database::Configuration> launchConfiguration() {
    auto configuration = std::make_shared<Database::Configuration>();
    configuration->path = platform::Paths::applicationSupportDirectory() / kDatabaseFileName;
    configuration->schemaVersion = kSchemaVersion;
    configuration->types = storeTypes();
    configuration->shouldCompactOnOpen = Store::shouldCompact;
    return configuration;
}

[[noreturn]] void fatal(const Error& error) {
    // Logged first, since abort() ends the process without running destructors or exit handlers.
    logLine("Store: fatal: " + error.message + " (" + error.detail + ")");
    std::abort();
}

// Seconds since 1970 in the shortest decimal form that reads back the same, always with a point.
std::string secondsSince1970Text() {
    const double seconds = platform::secondsSince1970();
    char buffer[64];
    // Fixed format keeps an exponent out of the file name. 1700000000.25 prints as it is;
    // 1700000000 prints without a point and becomes 1700000000.0 below.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

Error resetError(std::string message, std::string detail) {
    return Error{.domain = kDomain, .code = 1, .message = std::move(message), .detail = std::move(detail)};
}

void removeSavedWindowState() {
    auto defaults = UserDefaults::standard();
    for (auto key : kSavedWindowStateKeys)
        defaults->removeObject(key);
}

} // namespace

std::shared_ptr<Database> Store::realm() {
    auto current = configuration();
    // The exchange lets one caller in even when threads race, and the mark is down before the
    // alert runs, so a realm() call made while the dialog is up does not show a second one.
    if (s_isFirstOpen.exchange(false)) {
        if (s_crashedOnLastOpen.load()) {
            showOpeningCrashAlert(
                platform::localizedString("Tarvel crashed the last time it was trying to open its database."),
                platform::localizedString(
                    "If this happens repeatedly, it probably means that Tarvel's underlying database is corrupted and "
                    "Tarvel is unable to recover it.\n\nYou can \"Continue\" to try again or \"Reset Tarvel\" to "
                    "delete "
                    "all locally stored data and start over again. Settings and account information are not affected "
                    "by "
                    "this. If you're using a sync service or Cloud Sync, Tarvel will fetch all data again after "
                    "resetting."),
                platform::localizedString("Reset Tarvel"), platform::localizedString("Continue"));
        }
        // A failure here is not reported: control falls through to the second attempt below, and
        // only that one's error is fatal.
        if (auto opened = Database::forCurrentThread(*current))
            return *opened;
    }
    auto opened = Database::forCurrentThread(*current);
    if (!opened)
        fatal(opened.error());
    return *opened;
}

std::shared_ptr<const Database::Configuration> Store::configuration() {
    std::lock_guard lock(s_configurationLock);
    // Until the launch sets it up, the same configuration: an early open must not meet another schema version.
    if (!s_configuration)
        s_configuration = launchConfiguration();
    return s_configuration;
}

void Store::setUpConfiguration() {
    // Built before the lock is taken, so readers wait only for the swap. The generation goes up
    // with the swap; the lazy path in configuration() leaves it alone, so it stays 0 until the
    // first call here.
    auto configuration = launchConfiguration();
    std::lock_guard lock(s_configurationLock);
    s_configuration = std::move(configuration);
    ++s_configurationGeneration;
}

std::uint64_t Store::configurationGeneration() {
    return s_configurationGeneration.load();
}

bool Store::shouldCompact(std::uint64_t totalBytes, std::uint64_t usedBytes) {
    // The comparison is strict: of 300 bytes, 199 used gives 298.5 < 300 and compacts, while 200
    // used gives 300 < 300 and does not.
    return static_cast<double>(usedBytes) * 1.5 < static_cast<double>(totalBytes);
}

bool Store::isFirstOpen() {
    return s_isFirstOpen.load();
}

void Store::setFirstOpen(bool value) {
    s_isFirstOpen = value;
}

bool Store::crashedOnLastOpen() {
    return s_crashedOnLastOpen.load();
}

void Store::setCrashedOnLastOpen(bool value) {
    s_crashedOnLastOpen = value;
}

Result<> Store::armOpeningCrashGuard() {
    auto defaults = platform::UserDefaults::standard();
    // Read before the flag is set on the next line; the other way round, every launch would look
    // like one after a crash.
    s_crashedOnLastOpen = defaults->boolValue(kCrashedOnOpeningRealm);
    defaults->set(true, kCrashedOnOpeningRealm);
    return defaults->flush();
}

void Store::clearOpeningCrashFlag() {
    auto defaults = platform::UserDefaults::standard();
    defaults->set(false, kCrashedOnOpeningRealm);
    // Only logged: if the old value is still on disk at the next start, armOpeningCrashGuard()
    // takes this run for one that crashed.
    if (auto flushed = defaults->flush(); !flushed)
        logLine("Store: the crash flag could not be cleared: " + flushed.error().detail);
}

void Store::setAlertPresenter(std::shared_ptr<StoreAlertPresenter> presenter) {
    std::lock_guard lock(s_presenterLock);
    s_presenter = std::move(presenter);
}

void Store::showOpeningCrashAlert(std::string_view message, std::string_view info, std::string_view resetButton,
                                  std::string_view keepButton) {
    std::shared_ptr<StoreAlertPresenter> presenter;
    {
        // Only the copy is made under the lock. The alert is modal, and holding the mutex through
        // it would block setAlertPresenter() until the user answers; the copy also keeps the
        // presenter alive meanwhile.
        std::lock_guard lock(s_presenterLock);
        presenter = s_presenter;
    }
    if (!presenter) {
        logLine("Store: no alert presenter; keeping the database");
        return;
    }
    auto response = presenter->present(StoreAlert{.message = std::string(message),
                                                  .info = std::string(info),
                                                  .resetButton = std::string(resetButton),
                                                  .keepButton = std::string(keepButton)});
    if (!response) {
        logLine("Store: the alert failed, keeping the database: " + response.error().message + " " +
                response.error().detail);
        return;
    }
    if (*response != StoreAlertPresenter::Response::reset)
        return;
    // A failed reset does not stop the caller: realm() goes on to open the database that is still
    // there.
    if (auto reset = resetDatabase(); !reset)
        logLine("Store: reset failed: " + reset.error().detail);
}

Result<> Store::resetDatabase() {
    const std::filesystem::path source = configuration()->path;
    // Checked before anything is touched, so a refusal here leaves the saved window state in place
    // as well.
    if (Database::openConnectionCount(source) > 0)
        return fail(
            resetError(platform::localizedString("The database cannot be reset while it is open."), source.string()));
    removeSavedWindowState();

    // At 1700000000.5, default.realm becomes default-corrupted-1700000000.5.realm. The companions
    // get their suffix after the full new name, as in default-corrupted-1700000000.5.realm-wal, so
    // the moved files still match each other.
    const std::filesystem::path destination =
        source.parent_path() /
        (source.stem().string() + "-corrupted-" + secondsSince1970Text() + source.extension().string());
    // Companions first and the file itself last, so that whatever fails leaves a file with its own journal.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moves;
    for (auto suffix : kCompanionSuffixes)
        moves.emplace_back(source.string() + std::string(suffix), destination.string() + std::string(suffix));
    moves.emplace_back(source, destination);

    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> done;
    for (const auto& [from, to] : moves) {
        std::error_code error;
        // This looks at a symbolic link itself, so a dangling link is moved too. A name that does
        // not exist is skipped, which is why a reset with no files succeeds.
        if (!std::filesystem::exists(std::filesystem::symlink_status(from, error)))
            continue;
        std::filesystem::rename(from, to, error);
        if (error) {
            // Newest move first, with errors ignored so that the caller gets the failure that
            // stopped the moves. If -wal has moved and -shm fails, -wal goes back and the main
            // file was never touched.
            for (auto undo = done.rbegin(); undo != done.rend(); ++undo) {
                std::error_code ignored;
                std::filesystem::rename(undo->second, undo->first, ignored);
            }
            return fail(resetError(platform::localizedString("The database could not be moved aside."),
                                   from.string() + ": " + error.message()));
        }
        done.emplace_back(from, to);
    }
    return {};
}

platform::Results<Stream> Store::listedStreamsOfType(const User& user, std::string_view representedObjectType,
                                                     platform::Database& database) {
    using platform::Field;
    return database.query<Stream>().filter(Field(Stream::Properties::user) == user &&
                                           Field(Stream::Properties::listed) == true &&
                                           Field(Stream::Properties::representedObjectType) == representedObjectType);
}

std::optional<std::string> applicationSupportPath(std::optional<std::string_view> component) {
    const std::string folder = platform::Paths::applicationSupportDirectory().string();
    // Slashes at both ends are trimmed and put back once each: //a/b// becomes /a/b/, and with the
    // component x the result is /a/b/x. A folder that is empty or only slashes gives nothing.
    const auto first = folder.find_first_not_of('/');
    if (first == std::string::npos)
        return std::nullopt;
    const auto last = folder.find_last_not_of('/');
    std::string path(1, '/');
    path.append(folder, first, last - first + 1);
    path.push_back('/');
    if (component)
        path.append(*component);
    return path;
}

} // namespace tarvel
