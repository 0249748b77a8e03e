#include "store/User_Accounts.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "store/ConnectorHooks.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User_Backup.h"
#include "store/User_Defaults.h"

namespace tarvel {
namespace {

using platform::Field;

// A flag of the live query: computed from the database by the first reader, on its thread, then written on main.
struct Flag {
    explicit Flag(std::string_view id) : serviceId(id) {}
    const std::string_view serviceId;
    std::atomic<int> state{-1}; // -1 not read yet, else 0 or 1
    std::mutex firstRead;       // held only while the first reader computes the value

    bool read() {
        if (int value = state.load(); value >= 0)
            return value == 1;
        std::lock_guard guard(firstRead);
        if (state.load() < 0)
            state.store(User::Accounts::hasAccount(serviceId) ? 1 : 0);
        return state.load() == 1;
    }
    void store(bool value) { state.store(value ? 1 : 0); }
};

struct AccountsState {
    Flag twitter{"Twitter"};
    Flag readLater{"ReadLater"};
    Flag instapaper{"Instapaper"};
    Flag pocket{"Pocket"};
    Flag cloud{"Cloud"};
    std::vector<User::Backup> backups;                        // main
    bool delivered = false;                                   // main
    bool layoutPending = false;                               // main
    std::function<void()> layoutHandler;                      // main
    std::function<void()> backupsChangeHandler;               // main
    std::optional<platform::NotificationToken> accountsToken; // reader
};

AccountsState& state() {
    static AccountsState s;
    return s;
}

platform::Results<User> activeAccounts(const Service& service) {
    return service.users().filter(Field(User::Properties::deleted) == false);
}

// Several flags changing in one update lay the bars out once.
void readLaterFlagDidChange(bool oldValue, bool newValue) {
    if (oldValue == newValue)
        return;
    state().layoutPending = true;
    platform::MainQueue::async([] {
        auto& s = state();
        if (!s.layoutPending)
            return;
        s.layoutPending = false;
        if (s.layoutHandler)
            s.layoutHandler();
    });
}

void updateAccountFlags(const std::set<std::string>& serviceIds) {
    auto& s = state();
    for (Flag* flag : {&s.readLater, &s.instapaper, &s.pocket}) {
        bool oldValue = flag->read();
        bool newValue = serviceIds.count(std::string(flag->serviceId)) > 0;
        flag->store(newValue);
        readLaterFlagDidChange(oldValue, newValue);
    }
    s.cloud.store(serviceIds.count("Cloud") > 0);
}

void accountsDidChange(const platform::Results<User>& users) {
    std::set<std::string> serviceIds;
    std::vector<User::Backup> backups;
    for (const auto& user : users) {
        auto backup = User::Backup::of(*user);
        if (!backup)
            continue;
        serviceIds.insert(backup->serviceId);
        backups.push_back(std::move(*backup));
    }
    platform::MainQueue::async([serviceIds = std::move(serviceIds), backups = std::move(backups)]() mutable {
        User::Accounts::applyAccounts(serviceIds, std::move(backups));
    });
}

Error backupFileError(std::string detail) {
    return Error{Error::kDomain, 0, platform::localizedString("The account backup could not be read."),
                 std::move(detail)};
}

// The whole file, or what kept it from being read.
Result<std::string> readWholeFile(const std::filesystem::path& path, Error (*error)(std::string detail)) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return fail(error("cannot open " + path.string()));
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        return fail(error("cannot read " + path.string()));
    return text.str();
}

Error exportFileError(std::string detail) {
    return Error{Error::kDomain, 0,
                 platform::localizedString("The accounts of the previous version could not be read."),
                 std::move(detail)};
}

// The backed-up account, stored; nothing for an unknown service or an id the store holds already, deleted or not
// (one waiting for the purge would refuse the add).
std::shared_ptr<User> addBackedUpAccount(const User::Backup& backup, platform::Database& database) {
    auto service = database.object<Service>(backup.serviceId);
    if (!service || database.object<User>(User::identifier(service->id(), backup.extId)))
        return nullptr;
    auto user = std::make_shared<User>(service, backup.extId);
    user->setUsername(backup.username);
    user->setTitle(backup.title);
    user->setSharingOnly(backup.sharingOnly);
    if (auto added = database.add(user); !added) {
        logLine("Account " + user->id() + " skipped: " + added.error().detail);
        return nullptr;
    }
    return user;
}

} // namespace

bool User::Accounts::hasAccount(std::string_view serviceId) {
    return firstActiveAccount(serviceId) != nullptr;
}

std::shared_ptr<User> User::Accounts::firstActiveAccount(std::string_view serviceId) {
    // The calling thread's connection: these lookups answer with objects of the thread that asks.
    auto service = Store::realm()->object<Service>(serviceId);
    return service ? activeAccounts(*service).first() : nullptr;
}

std::shared_ptr<User> User::Accounts::readLaterAccount() {
    return firstActiveAccount("ReadLater");
}
std::shared_ptr<User> User::Accounts::redditAccount() {
    return firstActiveAccount("Reddit");
}
std::shared_ptr<User> User::Accounts::twitterAccount() {
    return firstActiveAccount("Twitter");
}

bool User::Accounts::isReadLaterSelected(const std::optional<std::string>& currentUserId) {
    if (!currentUserId)
        return false;
    for (const auto& serviceId : User::readLaterServiceIds())
        if (currentUserId->starts_with(serviceId))
            return true;
    return false;
}

bool User::Accounts::hasTwitterAccount() {
    return state().twitter.read();
}
bool User::Accounts::hasReadLaterAccount() {
    return state().readLater.read();
}
bool User::Accounts::hasInstapaperAccount() {
    return state().instapaper.read();
}
bool User::Accounts::hasPocketAccount() {
    return state().pocket.read();
}
bool User::Accounts::hasCloudAccount() {
    return state().cloud.read();
}

std::vector<std::string> User::Accounts::singleAccountServiceIds() {
    std::vector<std::string> ids;
    if (hasReadLaterAccount())
        ids.push_back("ReadLater");
    if (hasInstapaperAccount())
        ids.push_back("Instapaper");
    if (hasPocketAccount())
        ids.push_back("Pocket");
    if (hasCloudAccount())
        ids.push_back("Cloud");
    return ids;
}

std::vector<User::Backup> User::Accounts::backups() {
    return state().backups;
}

bool User::Accounts::hasDelivered() {
    return state().delivered;
}

void User::Accounts::observeAccounts(platform::Database& database, std::optional<std::vector<Backup>> restoring) {
    auto accounts = database.query<User>().filter(Field(User::Properties::deleted) == false);
    state().accountsToken =
        accounts.observe([](const platform::Results<User>& users, const platform::CollectionChange& change) {
            if (change.kind != platform::CollectionChange::Kind::error)
                accountsDidChange(users);
        });
    if (restoring && !restoring->empty() && accounts.isEmpty())
        Store::IO::writer()->perform(
            true, [backups = std::move(*restoring)](platform::Database& writer) { restoreAccounts(backups, writer); });
}

void User::Accounts::applyAccounts(const std::set<std::string>& serviceIds, std::vector<Backup> backups) {
    const auto singleBefore = singleAccountServiceIds();
    updateAccountFlags(serviceIds);
    auto& s = state();
    s.twitter.store(serviceIds.count("Twitter") > 0);
    const bool changed = !s.delivered || s.backups != backups;
    s.backups = std::move(backups);
    s.delivered = true;
    // The add-account list reads the flags once per load; it loads again on this.
    if (singleAccountServiceIds() != singleBefore)
        platform::NotificationCenter::defaultCenter().post(std::string(kSingleAccountServicesDidChangeNotification));
    if (changed && s.backupsChangeHandler)
        s.backupsChangeHandler();
}

void User::Accounts::setBackupsChangeHandler(std::function<void()> handler) {
    state().backupsChangeHandler = std::move(handler);
}

void User::Accounts::setLayoutHandler(std::function<void()> handler) {
    state().layoutHandler = std::move(handler);
}

void User::Accounts::restoreAccounts(const std::vector<Backup>& backups, platform::Database& database) {
    for (const auto& backup : backups)
        addBackedUpAccount(backup, database);
    // Main's query must see the accounts.
    Store::IO::writer()->performOnMainAfterCommit(syncRestoredAccounts);
}

// A timer re-check rather than a nested run loop: the main queue keeps running what the launch posted meanwhile.
void User::Accounts::syncRestoredAccounts() {
    auto hooks = ConnectorHooks::current();
    if (!hooks.launchSyncsStarted()) {
        platform::MainQueue::asyncAfter(0.1, syncRestoredAccounts);
        return;
    }
    // Main's own connection: the syncs start from main.
    auto users = Store::realm()->query<User>().filter(Field(User::Properties::deleted) == false &&
                                                      Field(User::Properties::sharingOnly) == false);
    for (const auto& user : users)
        hooks.sync(*user);
}

std::optional<std::string> User::Accounts::backupFilePath() {
    return applicationSupportPath("users.json");
}

Result<std::vector<User::Backup>> User::Accounts::readBackupFile() {
    auto path = backupFilePath();
    if (!path)
        return fail(backupFileError("no application-support folder"));
    return readWholeFile(*path, backupFileError).and_then([](const std::string& text) { return Backup::decode(text); });
}

Result<User::StreamsBackup> User::Accounts::readExportedStreams(const std::filesystem::path& folder,
                                                                std::string_view extId) {
    if (extId.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos ||
        extId.find("..") != std::string_view::npos)
        return fail(exportFileError("account name not usable as a file name: " + std::string(extId)));
    return readWholeFile(folder / (std::string(extId) + ".json"), exportFileError)
        .and_then([](const std::string& text) { return StreamsBackup::decode(text); });
}

std::vector<std::string> User::Accounts::importAccounts(const std::vector<Backup>& backups,
                                                        const std::map<std::string, StreamsBackup>& streams,
                                                        platform::Database& database) {
    std::vector<std::string> added;
    for (const auto& backup : backups) {
        auto user = addBackedUpAccount(backup, database);
        if (!user)
            continue;
        if (auto content = streams.find(user->id()); content != streams.end())
            Store::importStreamsBackup(user, content->second.feeds, content->second.starredItems, database);
        added.push_back(user->id());
    }
    return added;
}

Result<> User::Accounts::writeBackupFile() {
    if (!hasDelivered())
        return {};
    auto path = backupFilePath();
    if (!path)
        return fail(Error{Error::kDomain, 0, platform::localizedString("The account backup could not be saved."),
                          "no application-support folder"});
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(*path).parent_path(), ignored);
    // Owner only: the file names the user's accounts.
    auto written = platform::writeFileAtomically(*path, Backup::encode(backups()), true, 0600);
    if (!written) {
        Error error = written.error();
        error.message = platform::localizedString("The account backup could not be saved.");
        return fail(std::move(error));
    }
    return {};
}

void User::Accounts::installSettingsLookup() {
    User::Defaults::setAccountLookup([](std::string_view userId) -> std::optional<User::Defaults::Account> {
        // Settings are read on any thread; the lookup answers from that thread's connection.
        auto user = Store::realm()->object<User>(userId);
        if (!user)
            return std::nullopt;
        auto service = user->service();
        return User::Defaults::Account{user->id(), service ? std::optional<std::string>(service->id()) : std::nullopt};
    });
}

void User::Accounts::resetForTesting() {
    Store::IO::reader()->performAndWait(false, [](platform::Database&) { state().accountsToken.reset(); });
    auto& s = state();
    for (Flag* flag : {&s.twitter, &s.readLater, &s.instapaper, &s.pocket, &s.cloud})
        flag->state.store(-1);
    s.backups.clear();
    s.delivered = false;
    s.layoutPending = false;
    s.layoutHandler = nullptr;
    s.backupsChangeHandler = nullptr;
}

} // namespace tarvel
