#include "sync/ServiceConnector.h"

#include <cstdint>
#include <map>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Check.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/MemoryRelease.h"
#include "store/ObjectDataViews.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "sync/ServiceError.h"
#include "sync/SyncEnvironment.h"

namespace tarvel {
namespace {

using platform::Database;
using platform::MainQueue;

// Seconds after a whole run ends, then until the process has gone quiet: the lists' updates after the run free much of
// what it held. Soon, so that the program idles small once they are done; a run that grew little gives nothing back.
constexpr double kReturnMemoryDelay = 1;

std::map<std::string, ServiceConnector::Factory, std::less<>>& classes() {
    static std::map<std::string, ServiceConnector::Factory, std::less<>> table; // ServiceConnector::lock()
    TARVEL_CHECK(ServiceConnector::lock().isHeldByCurrentThread());
    return table;
}

// A connector and the store it was made for.
struct Registered {
    std::shared_ptr<ServiceConnector> connector;
    std::uint64_t store = 0; // Store::configurationGeneration()
};

std::map<std::string, Registered, std::less<>>& connectors() {
    // An entry lives as long as its account: forget() drops it when the account is removed, and a lookup once
    // another store is set up.
    static std::map<std::string, Registered, std::less<>> registry; // ServiceConnector::lock()
    TARVEL_CHECK(ServiceConnector::lock().isHeldByCurrentThread());
    return registry;
}

// On main, behind every block already posted to the writer.
void behindQueuedWrites(std::function<void()> then) {
    Store::IO::writer()->perform(false,
                                 [then = std::move(then)](Database&) mutable { MainQueue::async(std::move(then)); });
}

// Its end cancels its run, a transition that belongs on main.
void release(std::shared_ptr<ServiceConnector> dropped) {
    if (dropped && !MainQueue::isCurrent())
        MainQueue::async([dropped = std::move(dropped)] {});
}

} // namespace

const LockObject& ServiceConnector::lock() {
    static const LockObject lockObject;
    return lockObject;
}

std::shared_ptr<ServiceConnector> ServiceConnector::connector(const User& user) {
    TARVEL_CHECK(lock().isHeldByCurrentThread());
    const auto id = user.id();
    const auto store = Store::configurationGeneration();
    if (auto found = connectors().find(id); found != connectors().end()) {
        if (found->second.store == store)
            return found->second.connector;
        // Made for another store's account of this id: its state (what it fetched, its limits) is not this one's.
        // It ends on main, later, outside the registry's lock.
        MainQueue::async([stale = std::move(found->second.connector)] {});
        connectors().erase(found);
    }
    if (auto service = user.service()) {
        const auto name = std::string(kClassPrefix) + service->id();
        if (auto entry = classes().find(name); entry != classes().end()) {
            auto made = entry->second(user);
            TARVEL_CHECK(made != nullptr);
            if (!user.deleted()) // a removed account's is not kept, or an account added again would get it
                connectors().insert_or_assign(made->userid(), Registered{made, store});
            return made;
        }
    }
    return create<ServiceConnector>(user);
}

void ServiceConnector::forget(std::string_view userId) {
    std::shared_ptr<ServiceConnector> dropped;
    synchronized(lock(), [&] {
        if (auto found = connectors().find(userId); found != connectors().end()) {
            dropped = std::move(found->second.connector);
            connectors().erase(found);
        }
    });
    release(std::move(dropped));
}

std::shared_ptr<ServiceConnector> ServiceConnector::currentConnector() {
    auto currentId = SyncEnvironment::current().currentUserId();
    if (!currentId)
        return nullptr;
    return synchronized(lock(), [&]() -> std::shared_ptr<ServiceConnector> {
        auto found = connectors().find(*currentId);
        return found == connectors().end() || found->second.store != Store::configurationGeneration()
                   ? nullptr
                   : found->second.connector;
    });
}

void ServiceConnector::registerClass(std::string_view className, Factory factory) {
    TARVEL_CHECK(className.starts_with(kClassPrefix) && factory);
    installAccountConnectors();
    synchronized(lock(), [&] { classes().insert_or_assign(std::string(className), std::move(factory)); });
}

bool ServiceConnector::isRegisteredClass(std::string_view className) {
    return synchronized(lock(), [&] { return classes().find(className) != classes().end(); });
}

std::shared_ptr<ServiceConnector> userConnector(const User& user) {
    return synchronized(ServiceConnector::lock(), [&] { return ServiceConnector::connector(user); });
}

ServiceConnector::ServiceConnector(const User& user) : m_userid(user.id()), m_syncer(Sync::create(m_userid)) {
}

void ServiceConnector::didCreate() {
    m_isAuthenticated = loadCredentials();
    m_syncer->setDelegate(std::static_pointer_cast<ServiceConnectorSyncDelegate>(shared_from_this()));
}

ServiceConnector::~ServiceConnector() {
    m_syncer->cancel(); // the delegate is already gone, so this only records the end
}

std::shared_ptr<User> ServiceConnector::user() const {
    // The calling thread's connection by contract: a connector serves every thread, and callers use what it reads.
    return Store::realm()->object<User>(m_userid);
}

std::optional<std::string> ServiceConnector::sectionTitle(std::string_view streamClass) const {
    static const std::map<std::string_view, std::string_view> titles{
        {"Feed", platform::localizable("Feeds")},
        {"Folder", platform::localizable("Folders")},
        {"Tag", platform::localizable("Tags")},
        {"SavedSearch", platform::localizable("Saved Searches")}};
    auto found = titles.find(streamClass);
    if (found == titles.end())
        return std::nullopt;
    return platform::localizedString(found->second);
}

std::string ServiceConnector::syncingStatusText() const {
    return platform::localizedString("Syncing\u2026");
}

std::string ServiceConnector::notSyncedStatusText() const {
    return platform::localizedString("Not synced yet");
}

bool ServiceConnector::sync(Completion completion) {
    const bool cancelEnding = m_syncer->phase() == Phase::cancelled && !m_syncer->isEnded();
    if (m_syncer->isSyncing() || (cancelEnding && m_nextSyncHandler)) {
        if (completion)
            completion(fail(alreadySyncingError()));
        return false;
    }
    if (cancelEnding) {
        // The cancelled run's own completion still hears its end; this one the run that follows.
        m_nextSyncHandler = completion ? std::move(completion) : [](Result<>) {};
        m_syncer->start(true);
        return true;
    }
    m_syncHandler = std::move(completion);
    m_syncer->start(true);
    return true;
}

void ServiceConnector::reportStep(std::initializer_list<Phase> phases, bool success, std::optional<Error> error,
                                  Continuation continuation, bool afterQueuedWrites) {
    // Taken where the report is made: a report of a step that is no longer the running one is dropped here, and
    // one of the running step is dropped on main when the run moved on meanwhile (a second report, a cancel, an end).
    const auto phase = m_syncer->phase();
    const auto position = m_syncer->position();
    bool expected = false;
    for (auto candidate : phases)
        expected = expected || candidate == phase;
    if (!expected || m_syncer->isEnded())
        return;
    auto report = [weak = weak_from_this(), position, success, error = std::move(error), continuation] {
        auto self = weak.lock();
        if (!self || self->m_syncer->position() != position)
            return;
        ((*self).*continuation)(success, error);
    };
    if (afterQueuedWrites)
        behindQueuedWrites(std::move(report));
    else
        MainQueue::async(std::move(report));
}

void ServiceConnector::syncerAfterQueuedWork(Sync&, std::function<void()> then) {
    behindQueuedWrites(std::move(then));
}

void ServiceConnector::advanceOrFail(bool success, std::optional<Error> error) {
    if (success)
        m_syncer->next();
    else
        m_syncer->fail(std::move(error));
}

void ServiceConnector::syncerPrepare(Sync&) {
    platform::WorkQueue::background().add([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || self->m_syncer->isStopped())
            return;
        self->m_isAuthenticated = self->loadCredentials();
        self->prepare();
    });
}

void ServiceConnector::prepare() {
    prepareDidFinish(true, std::nullopt);
}

void ServiceConnector::prepareDidFinish(bool success, std::optional<Error> error) {
    reportStep({Phase::began}, success, std::move(error), &ServiceConnector::didPrepare);
}

void ServiceConnector::didPrepare(bool success, std::optional<Error> error) {
    advanceOrFail(success, std::move(error));
}

void ServiceConnector::syncerEdit(Sync&) {
    if (!isAuthenticated()) {
        editDidFinish(false, unableToSignInError());
        return;
    }
    Store::IO::writer()->perform(true, [weak = weak_from_this()](Database& database) {
        auto self = weak.lock();
        if (!self)
            return;
        if (auto user = database.object<User>(self->m_userid))
            user->commitReadOnScroll(database, false); // inside the run's edit phase, which sends what this records
    });
    // The account's own edit work reaches the writer after that block: the writer runs its blocks in order.
    edit();
}

void ServiceConnector::edit() {
    m_syncer->next();
}

void ServiceConnector::editDidFinish(bool success, std::optional<Error> error) {
    if (success) {
        // The local changes are on the server, so their pending states no longer need to win over its lists.
        Item::State::clearPrefix(m_userid);
    }
    // Accepted in auth too: the sign-in prompt ends the waiting step with the step's own report.
    reportStep({Phase::edit, Phase::auth}, success, std::move(error), &ServiceConnector::didEdit);
}

void ServiceConnector::didEdit(bool success, std::optional<Error> error) {
    advanceOrFail(success, std::move(error));
}

void ServiceConnector::syncerSync(Sync& sync) {
    if (!isAuthenticated()) {
        syncDidFinish(false, unableToSignInError());
        return;
    }
    auto account = user();
    sync.since = account ? ObjectDataViews::dataValue("since", account->data()) : std::nullopt;
    syncContent();
}

void ServiceConnector::syncContent() {
    syncDidFinish(false, std::nullopt);
}

void ServiceConnector::syncDidFinish(bool success, std::optional<Error> error) {
    SyncEnvironment::current().refreshWidgets(); // whatever the outcome
    // A failure ends the run, whose reset replaces the sets that the stores the fetch already queued read on the
    // writer: it goes on behind them. A success reaches the end through the clean step, on the writer too.
    reportStep({Phase::sync, Phase::auth}, success, std::move(error), &ServiceConnector::advanceOrFail, !success);
}

void ServiceConnector::syncDidSucceed(Sync& sync) {
    clean(sync.phase() == Phase::success);
}

void ServiceConnector::clean(bool success) {
    Store::IO::writer()->perform(true, [weak = weak_from_this(), success, archive = hasMaxArchiveAge(),
                                        syncer = m_syncer, since = m_syncer->since](Database& database) {
        cleanStep(weak, success, archive, *syncer, since, database);
    });
}

void ServiceConnector::cleanDidFinish() {
    const auto position = m_syncer->position();
    const bool expected = m_syncer->phase() == Phase::success && !m_syncer->isEnded();
    MainQueue::async([weak = weak_from_this(), position, expected] {
        if (auto self = weak.lock(); self && expected && self->m_syncer->position() == position)
            self->m_syncer->next();
        // Also when the connector went away meanwhile: the clean step marked articles that only the purge removes.
        auto environment = SyncEnvironment::current();
        if (!environment.isPurgeScheduled())
            environment.purgeDeleted();
    });
}

void ServiceConnector::syncerWillEnd(Sync& sync) {
    if (!sync.sync())
        return;
    if (sync.phase() == Phase::success)
        setLastSyncError(std::nullopt);
    else if (sync.error())
        setLastSyncError(sync.error());
}

void ServiceConnector::syncDidEnd(Sync& sync) {
    const bool full = sync.sync();
    const bool succeeded = full && sync.phase() == Phase::success;
    auto result = resultOf(succeeded, sync.error());
    auto handler = std::move(m_syncHandler);
    m_syncHandler = std::exchange(m_nextSyncHandler, nullptr); // the run that starts after this one's end
    // Reset before the completion runs, so that a completion asking for the next sync starts a run this reset
    // cannot wipe out.
    sync.reset();
    // A whole run wrote many pages into the store's log: they go into the file now, so that the log does not grow
    // with every run while readers keep it from restarting, nor stay behind at quit.
    if (full) {
        Store::IO::writer()->perform(false, [](Database& database) { database.checkpoint(); });
        // What the run and the lists' reloads after it freed goes back to the system once those are done: at the
        // run's end itself most of it is still in use. The connections' caches and pages filled for the run go with
        // it; the next reads load what they need. Once the process has gone quiet rather than after a fixed delay:
        // the lists' last updates can outlast any delay.
        MemoryRelease::shared().afterQuiet(kReturnMemoryDelay);
    }
    if (full && handler)
        handler(std::move(result));
    if (succeeded)
        m_syncer->start(false); // edits made while the sync ran; an edit-only run never starts another
}

std::optional<Error> ServiceConnector::lastSyncError() const {
    std::lock_guard guard(m_lastSyncErrorMutex);
    return m_lastSyncError;
}

void ServiceConnector::setLastSyncError(std::optional<Error> error) {
    std::lock_guard guard(m_lastSyncErrorMutex);
    m_lastSyncError = std::move(error);
}

void ServiceConnector::subscribe(Reader::FeedLink, std::vector<std::string>, std::optional<std::string>,
                                 Completion completion) {
    if (completion)
        completion(fail(silentFailure()));
}

void ServiceConnector::unsubscribe(std::string, Completion completion) {
    if (completion)
        completion(fail(silentFailure()));
}

void ServiceConnector::renameStream(std::string, std::string, Completion completion) {
    if (completion)
        completion({});
}

bool ServiceConnector::renameFolder(std::string, std::string) {
    return true;
}

void ServiceConnector::addFolder(std::string, std::string,
                                 std::function<void(Result<std::string> folderExtId)> completion) {
    if (completion)
        completion(fail(silentFailure()));
}

void ServiceConnector::addFeed(std::string, std::string, Completion completion) {
    if (completion)
        completion({});
}

void ServiceConnector::removeFeed(std::string, std::string, Completion completion) {
    if (completion)
        completion({});
}

void ServiceConnector::importOPML(std::string, ImportCompletion completion) {
    if (completion)
        completion(fail(silentFailure()));
}

void ServiceConnector::importJSON(std::string, ImportCompletion completion) {
    if (completion)
        completion(fail(silentFailure()));
}

void ServiceConnector::deleteItem(std::string_view itemId, Database& database) {
    auto account = database.object<User>(m_userid);
    auto item = database.object<Item>(itemId);
    if (!account || !item)
        return;
    auto owner = item->user();
    if (!owner || !owner->isSameObject(*account))
        return;
    deleteItem(*item, database);
}

std::vector<std::string> ServiceConnector::itemIds(const std::vector<std::string>& extIds, const User& user) {
    const auto userId = user.id();
    std::vector<std::string> ids;
    ids.reserve(extIds.size());
    for (const auto& extId : extIds)
        ids.push_back(Item::identifier(userId, extId));
    return ids;
}

void ServiceConnector::postDidShare(std::string serviceId, platform::UserInfo userInfo) {
    MainQueue::async(
        [serviceId = std::make_shared<const std::string>(std::move(serviceId)), userInfo = std::move(userInfo)] {
            platform::NotificationCenter::defaultCenter().post(std::string(kDidShareNotification), serviceId, userInfo);
        });
}

bool ServiceConnector::removeCredentials() const {
    const auto item = credentialsItem();
    if (!item)
        return true;
    bool removed = true;
    for (const bool synchronizable : {true, false}) {
        auto result = item->remove(synchronizable);
        using KeychainError = CoreKeychain::Item::KeychainError;
        if (!result && KeychainError::from(result.error()) != KeychainError{KeychainError::Case::noPassword})
            removed = false;
    }
    return removed;
}

} // namespace tarvel
