#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Error.h"
#include "platform/support/Monitor.h"
#include "platform/support/Result.h"
#include "store/AccountConnector.h"
#include "sync/CoreKeychain_Item.h"
#include "sync/Reader_FeedLink.h"
#include "sync/ServiceConnectorSyncDelegate.h"
#include "sync/ServiceConnector_Sync.h"

namespace tarvel {

namespace platform {
class Database;
struct OAuthCredential;
} // namespace platform

class Feed;
class Item;
class ServiceConnectorItem;
class Stream;
class Tag;
class User;

// Which per-batch request a batched fetch of articles by id uses.
enum class ItemFetchKind { all, unread, starred };

// "ServiceConnector.didShareNotification": a link was shared to a service; object: the sharing service identifier.
inline constexpr std::string_view kDidShareNotification = "ServiceConnector.didShareNotification";
// "ServiceConnector.NetworkError": posted by the local account with its connector; nothing observes it.
inline constexpr std::string_view kNetworkErrorNotification = "ServiceConnector.NetworkError";

class ServiceConnectorAuthenticating;

// The credentials a connector last read from the keychain, and what a sign-in screen collects for it.
struct ServiceConnectorAuthenticatingKeychainData {
    std::optional<std::string> username; // the keychain account
    std::optional<std::string> password; // a password or an access token, stored as text
    std::shared_ptr<platform::OAuthCredential> credential;
};

// Handed to a sign-in screen: called once when its sign-in ends, with the account signed in (the new one when one
// was added); answers whether the screen closes (false keeps it open for another attempt).
using ServiceConnectorSignInCompletion =
    std::function<bool(bool success, std::optional<std::string> userId, std::optional<Error> error)>;

// The base of every account type: one per account for the life of the program, found through the registry, owning
// the account's sync run, the completion of the full sync asked for last and the credentials last read. Its virtual
// operations are the vocabulary the account types override and the interface asks; the base answers for an account
// without a service of its own, which syncs nothing and fails every full sync without an error of its own
// (silentFailure()).
//
// Thread: main for the requests and the run's transitions. The step-end reports (prepareDidFinish, editDidFinish,
// syncDidFinish, cleanDidFinish) may come from any thread, exactly once per step: each hops to main and is dropped
// when its step is over (the run moved on, ended or was reset), so a late or second report changes nothing. Blocks
// posted to other threads hold the connector weakly. Capabilities are constants, safe anywhere.
class ServiceConnector : public ServiceConnectorSyncDelegate,
                         public AccountConnector,
                         public std::enable_shared_from_this<ServiceConnector> {
public:
    using Sync = ServiceConnectorSync;
    using Phase = ServiceConnectorSyncPhase;
    using Completion = std::function<void(Result<> result)>;
    using Factory = std::function<std::shared_ptr<ServiceConnector>(const User& user)>;
    using AuthorizeCompletion = std::function<void(Result<std::string> userId)>;
    using AuthControllerFactory = std::function<std::shared_ptr<ServiceConnectorAuthenticating>(
        std::optional<std::string> userid, ServiceConnectorSignInCompletion completion)>;

    // Account classes are named this followed by their service id ("Tarvel.ServiceLocal").
    static constexpr std::string_view kClassPrefix = "Tarvel.Service";

    // Guards the registry; recursive.
    static const LockObject& lock();
    // The account's connector, made on first use from the registered class named after its service; an account
    // whose service names no registered class gets a plain connector that is not kept, and so does a removed
    // account. The caller holds lock().
    static std::shared_ptr<ServiceConnector> connector(const User& user);
    // Drops the account's registered connector, which cancels its run once nothing else holds it: the account was
    // removed, and one added under the same id later gets a new connector. Takes lock() itself; any thread.
    static void forget(std::string_view userId);
    // The registered connector of the current account; none before one was made. Takes lock() itself.
    static std::shared_ptr<ServiceConnector> currentConnector();
    // The table of account classes, filled by the launch from code: a service id read from the database only ever
    // selects one of these entries. The name must begin with kClassPrefix.
    static void registerClass(std::string_view className, Factory factory);
    static bool isRegisteredClass(std::string_view className); // takes lock() itself
    // Lets the store's article changes reach the accounts' connectors (their edits, recounts); registerClass does it.
    static void installAccountConnectors();
    // Sign-in screens are found the same way: the connector class's name followed by "AuthController"
    // ("Tarvel.ServiceFeedbinAuthController").
    static void registerAuthController(std::string_view className, AuthControllerFactory factory);
    static std::shared_ptr<ServiceConnectorAuthenticating>
    makeRegisteredAuthController(std::string_view className, std::optional<std::string> userid,
                                 ServiceConnectorSignInCompletion completion);

    // Every connector is made so: the credentials are read through the class's own loadCredentials() and the run
    // gets its delegate, which a constructor cannot do.
    template <typename T> static std::shared_ptr<T> create(const User& user) {
        auto connector = std::make_shared<T>(user);
        connector->didCreate();
        return connector;
    }

    explicit ServiceConnector(const User& user); // use create()
    virtual ~ServiceConnector();                 // cancels the run
    ServiceConnector(const ServiceConnector&) = delete;
    ServiceConnector& operator=(const ServiceConnector&) = delete;

    const std::string& userid() const { return m_userid; }
    const std::shared_ptr<Sync>& syncer() const { return m_syncer; }
    std::shared_ptr<User> user() const; // read from the calling thread's connection

    const ServiceConnectorAuthenticatingKeychainData& keychainData() const { return m_keychainData; }
    void setKeychainData(ServiceConnectorAuthenticatingKeychainData data) { m_keychainData = std::move(data); }
    bool isAuthenticating() const { return m_isAuthenticating; } // main
    void setAuthenticating(bool value) { m_isAuthenticating = value; }
    virtual bool isAuthenticated() const { return m_isAuthenticated.load(); }
    void setAuthenticated(bool value) { m_isAuthenticated.store(value); }

    // Texts and capabilities the interface asks before it offers an action.
    virtual std::optional<std::string> sectionTitle(std::string_view streamClass) const;
    virtual std::string sharingServiceIdentifier() const { return {}; }
    virtual std::string syncingStatusText() const;
    virtual std::string notSyncedStatusText() const;
    virtual bool supportsSocialSources() const { return false; }
    virtual bool canExportOPML() const { return true; }
    virtual bool canExportLinks() const { return false; }
    virtual bool canImportOPML() const { return false; }
    virtual bool canMarkAsRead() const { return true; }
    virtual bool canSubscribe() const { return true; }
    virtual bool canAddLinks() const { return false; }
    virtual bool canEdit() const { return true; }
    virtual bool allowsMultipleFolders() const { return true; }
    virtual bool supportsFolders() const { return true; }
    virtual bool supportsItemTags() const { return false; }
    virtual bool supportsItemFolders() const { return false; }
    virtual bool canEditFolders() const { return false; }
    virtual bool isReadLater() const { return false; }
    virtual bool keepsTaggedItems() const { return false; }
    virtual bool isLocal() const { return false; }
    // Whether the clean step purges read articles by the account's archive limit. A class that does not say keeps
    // everything: purging articles on a guess would lose what the user kept.
    virtual bool hasMaxArchiveAge() const { return false; }
    virtual bool usesAlternateStateMerge() const { return false; }
    virtual std::int64_t itemBatchSize() const { return 100; }
    // How many item batches may be requested at once; their answers are still stored in id order.
    virtual std::size_t itemFetchWidth() const { return 1; }

    // Reads the account's keychain item into keychainData(); whether usable credentials were found. Base: true.
    virtual bool loadCredentials() { return true; }
    // The keychain item of the account's secret, the one loadCredentials() reads; none for an account type that
    // keeps no secret or an account that is gone (read on the calling thread's connection). Base: none.
    virtual std::optional<CoreKeychain::Item> credentialsItem() const { return std::nullopt; }
    // Deletes that item, of both kinds (a change of the kind must not strand a secret), so a removed account
    // leaves none behind; whether none remains. Call while the account still exists. Thread: any.
    bool removeCredentials() const;

    // Sign-in. The account type's screen for this account (none for a new one); the base offers none.
    virtual std::shared_ptr<ServiceConnectorAuthenticating>
    makeAuthController(std::optional<std::string> userid, ServiceConnectorSignInCompletion completion);
    // "Tarvel.Service" followed by the service id of the account, the name its class was registered under.
    std::string className() const;
    // The "Sign In" choice of the prompt: resumes the waiting run once a sign-in succeeded.
    void reauthorize();
    // Shows the account's sign-in screen; the continuations in the auth handlers learn how it ended.
    void presentAuthController();
    // Waits for the open sign-in of this account, opening its screen when none is open. Main.
    void addAuthHandler(Completion handler);
    bool signInDidFinish(bool success, std::optional<std::string> userId, std::optional<Error> error);
    // Class level: asks the user to sign in to an account of the type `typeName` ("ServiceReddit") and reports the
    // outcome on main. Concurrent requests for one type share one screen; while another sign-in screen is shown the
    // request waits for it to go. Any thread.
    static void authorize(std::string typeName, AuthorizeCompletion completion);
    static bool finishAuthorization(Result<std::string> userId, const std::string& typeName);

    // The error of the last full sync when it failed with one, kept until a full sync succeeds (a cancelled run or
    // one that ended without an error of its own changes nothing). Set on main before the run's end reaches the
    // account's observers. Thread: any.
    std::optional<Error> lastSyncError() const;
    void setLastSyncError(std::optional<Error> error);

    // Asks for a full sync; false, with the failure "Already syncing." to the completion, while one runs. During an
    // edit-only run the request widens that run, and one made while a cancelled run waits for its end starts after
    // that end. A run that ended without an error of its own (cancelled, or a step's report without one) reports
    // silentFailure().
    virtual bool sync(Completion completion);

    // The steps of a run. Each ends with its report, exactly once, from any thread.
    virtual void prepare(); // base: reports success at once
    virtual void prepareDidFinish(bool success, std::optional<Error> error);
    virtual void didPrepare(bool success, std::optional<Error> error); // main
    virtual void edit();                                               // base: nothing to send, the run goes on
    virtual void editDidFinish(bool success, std::optional<Error> error);
    virtual void didEdit(bool success, std::optional<Error> error); // main
    virtual void syncContent();                                     // base: fails, with no error value
    // A failure goes on behind the blocks already posted to the writer (the pages a fetch queued).
    virtual void syncDidFinish(bool success, std::optional<Error> error);
    virtual void syncDidSucceed(Sync& sync);
    virtual void clean(bool success); // posts the clean step to the writer
    virtual void cleanDidFinish();
    virtual void syncDidEnd(Sync& sync);
    virtual void cancelSync() {} // stops the service work in flight
    virtual void syncAuthenticate(Sync& sync);

    // Recount of the account's unread and starred counts, of the account and of every listed row, from its live
    // items (only the value 1 counts); on the writer, inside the caller's transaction. Without a database the
    // recount is posted to the writer as a transaction of its own.
    void updateUnreadCounts(platform::Database& database) override;
    virtual void updateStarredCounts(platform::Database& database);
    void updateUnreadCounts();
    void updateStarredCounts();

    // Subscriptions and folders; the base answers as an account that supports none of it. Feeds and folders are
    // named by their external ids (a local folder's is its name).
    // Subscribes the feeds one at a time, the last first; once the new folder exists, the later feeds go into it by
    // its external id. Ends at the first failure; the completion runs once. Once every feed is subscribed a full sync
    // starts, so their articles show as soon as the service has them.
    virtual void subscribe(std::vector<Reader::FeedLink> feeds, std::vector<std::string> folders,
                           std::optional<std::string> newFolder, Completion completion);
    virtual void subscribe(Reader::FeedLink feed, std::vector<std::string> folders,
                           std::optional<std::string> newFolder, Completion completion);
    virtual void unsubscribe(std::string extId, Completion completion);
    virtual void renameStream(std::string extId, std::string title, Completion completion);
    virtual bool renameFolder(std::string folderId, std::string title); // false: the name is taken
    virtual void deleteFolder(std::string /*folderId*/) {}
    virtual void streamDidChange(Feed& /*feed*/, Stream& /*stream*/, platform::Database& /*database*/) {}
    // One edit of the feed with this id as the service's requests, each followed by its store update, on the
    // writer in this order: rename, new folder, each add, each remove. A service that sends the whole edit as one
    // request overrides it and applies the changes with applySubscriptionEdit once the service took them.
    virtual void editSubscription(std::string feedId, std::optional<std::string> title,
                                  std::optional<std::string> newFolder, std::vector<std::string> addFolders,
                                  std::vector<std::string> removeFolders);
    // The store side of an edit the service took: the rename, then the feed added to and removed from the folders
    // of these external ids (folders not stored are skipped), each a writer transaction posted in that order.
    void applySubscriptionEdit(std::string feedId, std::optional<std::string> title,
                               std::vector<std::string> addFolders, std::vector<std::string> removeFolders);
    // Unsubscribes the feed with this id and removes its articles; unconfirmed, the user is asked first (main).
    // Named apart from unsubscribe(extId, completion), whose completion a plain lambda would make ambiguous. The
    // optional `done` hears once, on main, whether the subscription went (false also when the feed is gone, the
    // user cancelled or the service refused).
    void unsubscribeFeed(std::string feedId, bool confirmed, std::function<void(bool removed)> done = {});
    // The confirmation's question with the title in it, taken literally.
    static std::string unsubscribeQuestion(std::string_view title);
    virtual void addFolder(std::string title, std::string feedExtId,
                           std::function<void(Result<std::string> folderExtId)> completion);
    virtual void addFeed(std::string feedExtId, std::string folderExtId, Completion completion);
    virtual void removeFeed(std::string feedExtId, std::string folderExtId, Completion completion);
    // An import of only some of the subscriptions fails with importIncompleteError().
    using ImportCompletion = std::function<void(Result<> imported)>;
    virtual void importOPML(std::string data, ImportCompletion completion);
    virtual void importJSON(std::string data, ImportCompletion completion);

    // Local changes recorded as pending edits, inside the write transaction that makes the change; a local account
    // records nothing. Read marks go 1,000 ids to an edit; the list marked (a row id) serves the services' own.
    void recordReadEdits(const std::vector<std::shared_ptr<Item>>& items, const std::optional<std::string>& streamId,
                         platform::Database& database) override;
    void recordUnreadEdit(Item& item, std::int64_t unread, platform::Database& database) override;
    void recordStarredEdit(Item& item, std::int64_t starred, platform::Database& database) override;
    void startEditSync() override;
    // The article's tags changed from the interface: on the writer, in one transaction, the tag named newTag is
    // found or made (listed, titled by the name) and the article put in it, the article put in the tags of the added
    // external ids and taken out of the removed ones (a tag left empty is unlisted), counts and all; when anything
    // changed the change is recorded as one pending edit and an edit-only run starts. Ids without a tag are skipped;
    // nothing happens once the connector, the account or the article is gone. Returns at once. Thread: any.
    void changeTags(std::string itemId, std::optional<std::string> newTag, std::vector<std::string> added,
                    std::vector<std::string> removed);
    virtual void recordTagsEdit(Item& item, const std::shared_ptr<Tag>& created,
                                const std::vector<std::shared_ptr<Tag>>& added,
                                const std::vector<std::shared_ptr<Tag>>& removed, platform::Database& database);
    virtual void recordItemAdded(Item& item, platform::Database& database);
    virtual void recordItemDeleted(Item& item, platform::Database& database);
    virtual void recordItemContentChanged(Item& item, platform::Database& database);
    virtual void recordStreamAdded(Stream& stream, platform::Database& database);
    virtual void recordStreamChanged(Stream& stream, platform::Database& database);

    // One fetched article into the store, inside the caller's write transaction on the writer: a new article gets
    // its text, summary and place in the global lists; a stored one only the state (a pending local change wins).
    // The completion sees (is new, item) before a new article is placed. Nothing when the feed's row, the account or
    // a new article's parsed content is missing. storeItem is what services override; upsertItem the base body.
    using StoreItemCompletion = std::function<void(bool isNew, Item& item)>;
    virtual std::shared_ptr<Item> storeItem(ServiceConnectorItem& record, std::int64_t unread, std::int64_t starred,
                                            const std::shared_ptr<User>& user, platform::Database& database,
                                            const StoreItemCompletion& completion = {});
    std::shared_ptr<Item> upsertItem(ServiceConnectorItem& record, std::int64_t unread, std::int64_t starred,
                                     const std::shared_ptr<User>& user, platform::Database& database,
                                     const StoreItemCompletion& completion = {});

    // Articles: removal, the merge of the server's unread and starred lists, fetching by id.
    void deleteItem(std::string_view itemId, platform::Database& database); // another account's item: nothing
    virtual void deleteItem(Item& item, platform::Database& database);
    virtual void removeFeedItems(User& user, Feed& feed, Stream& stream, platform::Database& database);
    // Brings the stored items in line with the run's unread and starred id lists (pending local changes and the
    // article on screen are spared), then fetches the ids the store lacks. Any thread; returns at once. The
    // completion runs on main after the last batch was stored; never when the run stops or a fetch fails.
    virtual void updateItemStates(bool fetchSeparately, std::function<void()> completion);
    virtual void applyItemStates(bool fetchSeparately, std::function<void()> completion); // background
    // Fetches the ids in batches of itemBatchSize(), up to itemFetchWidth() requests at a time, each batch stored
    // in one transaction with its state from the run's id sets, in id order; the completion on main after the last
    // store. A failed batch ends the sync step with its error: nothing is requested or stored after it. Subclasses
    // overriding the per-batch requests below bring this one back with `using ServiceConnector::fetchItems;`.
    virtual void fetchItems(ItemFetchKind kind, std::vector<std::string> ids, std::size_t from,
                            std::function<void()> completion);
    using ItemsCompletion = std::function<void(Result<std::vector<std::shared_ptr<ServiceConnectorItem>>> items)>;
    // One batch's request; the base answers on main with no records.
    virtual void fetchItems(std::vector<std::string> ids, ItemsCompletion completion);
    // An answer too large for the body cap asked for again as two requests of half the ids each, one after the
    // other; their records delivered together, or the first failure. `what` names the service in the log.
    void fetchItemsInHalves(const std::vector<std::string>& ids, std::string_view what, ItemsCompletion completion);
    virtual void fetchUnreadItems(std::vector<std::string> ids, ItemsCompletion completion);
    virtual void fetchStarredItems(std::vector<std::string> ids, ItemsCompletion completion);
    // The tag's or saved search's article lists set to the stored items of these service ids, newest first, with
    // the row's counts. A missing account, row or object ends the sync step unsuccessfully. The tag form runs at
    // once inside a write transaction of the calling thread, else is posted to the writer; the saved-search form
    // runs inside the caller's transaction on the writer, its completion after the lists are set.
    virtual void updateTagItems(std::string tagId, std::vector<std::string> itemIds);
    using SavedSearchCompletion = std::function<void(platform::Database& database, User& user)>;
    virtual void updateSavedSearchItems(std::string_view searchId, const std::vector<std::string>& itemIds,
                                        platform::Database& database, const SavedSearchCompletion& completion = {});

    // The account's item ids for the service's ids, joined without escaping.
    static std::vector<std::string> itemIds(const std::vector<std::string>& extIds, const User& user);
    // Posts kDidShareNotification on main, from any thread.
    static void postDidShare(std::string serviceId, platform::UserInfo userInfo);

    // The run's calls; through these the Sync reaches the steps above.
    void syncerPrepare(Sync& sync) override;
    void syncerAuthenticate(Sync& sync) override { syncAuthenticate(sync); }
    void syncerEdit(Sync& sync) override;
    void syncerSync(Sync& sync) override;
    void syncerDidSucceed(Sync& sync) override { syncDidSucceed(sync); }
    void syncerDidEnd(Sync& sync) override { syncDidEnd(sync); }
    void syncerDidCancel(Sync&) override { cancelSync(); }
    void syncerAfterQueuedWork(Sync& sync, std::function<void()> then) override; // behind the writer's blocks
    void syncerWillEnd(Sync& sync) override;

private:
    void subscribeInTurn(std::vector<Reader::FeedLink> feeds, std::vector<std::string> folders,
                         std::optional<std::string> newFolder, Completion completion);

    using Continuation = void (ServiceConnector::*)(bool success, std::optional<Error> error);
    void didCreate();
    // Hops a step's report to main, where it continues only while the run is where it was when the report was made;
    // with afterQueuedWrites, behind the blocks already posted to the writer.
    void reportStep(std::initializer_list<Phase> phases, bool success, std::optional<Error> error,
                    Continuation continuation, bool afterQueuedWrites = false);
    void advanceOrFail(bool success, std::optional<Error> error);
    void applyTagItems(const std::string& tagId, const std::vector<std::string>& itemIds, platform::Database& database);
    struct ItemFetch; // one fetchItems run's shared state
    mutable std::mutex m_lastSyncErrorMutex;
    std::optional<Error> m_lastSyncError; // m_lastSyncErrorMutex
    void requestBatch(const std::shared_ptr<ItemFetch>& fetch);
    void batchDidArrive(const std::shared_ptr<ItemFetch>& fetch, std::size_t from, std::size_t end,
                        Result<std::vector<std::shared_ptr<ServiceConnectorItem>>> records);
    void storeBatch(std::uint64_t run, const std::vector<std::string>& ids, std::size_t end,
                    const std::vector<std::shared_ptr<ServiceConnectorItem>>& records,
                    const std::function<void()>& completion, platform::Database& database);
    static void cleanStep(const std::weak_ptr<ServiceConnector>& weak, bool success, bool hasMaxArchiveAge, Sync& sync,
                          const std::optional<std::string>& since, platform::Database& database);

    static void presentClassAuthorization(std::string typeName, AuthorizeCompletion completion);

    ServiceConnectorAuthenticatingKeychainData m_keychainData;
    bool m_isAuthenticating = false;             // main
    std::vector<Completion> m_authHandlers;      // main: continuations waiting for the open sign-in
    std::atomic<bool> m_isAuthenticated = false; // written by the prepare step off main
    const std::string m_userid;
    const std::shared_ptr<Sync> m_syncer;
    Completion m_syncHandler;     // main
    Completion m_nextSyncHandler; // main: asked for while a cancelled run waited for its end
    // The writer's: what its connection could see when the clean step last recounted this account.
    struct Counted {
        std::weak_ptr<platform::Database> database;
        platform::Database::ChangeStamp stamp;
    };
    std::optional<Counted> m_counted;
};

// The account model's connector: takes ServiceConnector::lock() and asks ServiceConnector::connector(for:). Kept
// here because the store sits below the sync engine. Thread: the thread of the user's connection.
std::shared_ptr<ServiceConnector> userConnector(const User& user);

} // namespace tarvel
