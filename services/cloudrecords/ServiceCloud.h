#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/ServiceLocal.h"
#include "platform/cloud/CloudError.h"
#include "platform/cloud/Record.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/support/Error.h"
#include "services/cloudrecords/CloudSettingRecord.h"
#include "services/cloudrecords/CoreCloud.h"
#include "services/cloudrecords/CoreCloudDelegate.h"
#include "store/Edit.h"
#include "store/Edit_Phase.h"
#include "sync/ServiceConnector.h"

namespace tarvel {
class Feed;
class Item;
class Stream;
class User;
} // namespace tarvel

namespace tarvel::platform {
class Database;
}

namespace tarvel::services {

// "Tarvel.ServiceCloud": the one cloud feed account, "Cloud/default". A local feed account that polls and parses its
// feeds itself, and also keeps its subscriptions, folders, article states, tags and archive setting as records in
// its zone of the cloud, through the CoreCloudFeeds engine it owns and is the delegate of. Its sync phase fetches
// the zone's changes first, then polls the feeds unless this machine was told not to.
//
// Thread: main for the requests and the run's steps as ServiceConnector says; prepare on the background queue;
// engine answers on the cloud worker, store work in writer blocks that never wait for main (main waits for one
// while the account is added). The status line sits under m_statusLock.
class ServiceCloud : public ServiceLocal, public CoreCloudDelegate, public CloudSettingRecord {
public:
    static constexpr std::string_view kServiceId = "Cloud";
    static constexpr std::string_view kExtId = "default";
    // Global (not per account): the next sync fetches every "Stream" record before the changes.
    static constexpr std::string_view kNeedsUpdateKey = "cloudfeeds-needs-update";
    // The record types of the engine's initial fetch, in this order.
    static const std::vector<std::string>& initialFetchRecordTypes();
    // The keys a change fetch asks for once the account has a committed token.
    static const std::vector<std::string>& desiredKeys();

    // "Tarvel.ServiceCloud" into the connector registry. The account-adding hook is not registered as a sign-in
    // screen: it shows none, and the class-level sign-in would report a failure at once for a type without one.
    static void registerClass();
    // The made connector with its engine; what the registry's factory calls (tests name a subclass).
    template <typename T = ServiceCloud> static std::shared_ptr<T> make(const User& user) {
        auto connector = ServiceConnector::create<T>(user);
        // The engine holds its delegate weakly, so it can only be made once the connector is shared.
        static_cast<ServiceCloud&>(*connector).m_cloud = CoreCloudFeeds::create(connector);
        return connector;
    }

    // Adds the account once: no screen is returned. Main. The completion runs on main: (true, id) once the account
    // was written; (false, none, none) with the "iCloud Account Error" alert when no cloud account is available;
    // (false, none, accountAlreadyAddedError()) with the "Account Already Exists" alert when it exists already.
    static std::shared_ptr<ServiceConnectorAuthenticating>
    makeAuthController(ServiceConnectorSignInCompletion completion);

    explicit ServiceCloud(const User& user); // use make()

    const std::shared_ptr<CoreCloudFeeds>& cloud() const { return m_cloud; }

    bool isLocal() const override { return false; }
    bool syncsWithCloud() const override { return true; }
    bool supportsItemTags() const override { return true; }
    bool isAuthenticated() const override;

    // The engine's delegate.
    void coreCloudDidChangeAccountStatus(CoreCloud&) override {}
    std::shared_ptr<User> user() override { return ServiceConnector::user(); }
    std::shared_ptr<User> user() const { return ServiceConnector::user(); }
    bool isSyncStopped() override;

    bool sync(Completion completion) override;
    void prepare() override;
    void syncContent() override;
    void syncDidFinish(bool success, std::optional<Error> error) override;
    // cancelSync is the local account's: its parsers stop counting for the run; cloud operations already sent stop
    // by themselves through isSyncStopped().
    std::string syncingStatusText() const override;

    // Local changes as pending edits for the zone, inside the caller's write transaction on the writer; all but the
    // read marks start an edit-only sync run. Article lists go kEditChunk ids to an edit.
    static constexpr std::size_t kEditChunk = 400;
    void recordStreamChange(Feed& feed, Stream& stream, platform::Database& database) override;
    void streamDidChange(Feed& feed, Stream& stream, platform::Database& database) override;
    void recordItemChanges(const std::vector<std::shared_ptr<Item>>& created, Feed& feed, Stream& stream,
                           platform::Database& database) override;
    void recordFeedChanges(const std::vector<std::shared_ptr<Item>>& purged, Feed& feed, Stream& stream,
                           platform::Database& database) override;
    void recordReadEdits(const std::vector<std::shared_ptr<Item>>& items, const std::optional<std::string>& streamId,
                         platform::Database& database) override;
    // The feed's "Stream" record goes unlisted at once (a record never uploaded counts as done); then its articles
    // that are neither starred nor tagged become one removal edit per chunk. The completion runs on main: a failure
    // changes nothing here or in the zone.
    void unsubscribe(std::string extId, Completion completion) override;

    // The edit phase: the account's pending edits sent to the zone one at a time, oldest first, each deleted once
    // the zone took it. An edit the zone refuses for good is dropped (logged) rather than blocking every later run.
    void edit() override;
    // Invalid arguments, or a partial failure whose every record was refused for a reason no resend changes.
    static bool isRefusedForGood(const cloud::CloudError& error);
    std::vector<cloud::RecordId> recordIDs(const std::vector<std::string>& extIds) const;

    // The line the sidebar shows while fetched records are applied; none shows the default lines.
    std::optional<std::string> syncStatusMessage() const;
    void setSyncStatusMessage(std::optional<std::string> message);
    // Main, always by a hop: the sidebar shows the account's status line again.
    virtual void refreshSyncingCaption();

    // The account-wide setting as a "Setting" record holding "intValue", saved without a report. Any thread.
    void saveSetting(std::int64_t value, std::string key) override;
    void fetchSetting(std::string key, std::function<void(std::optional<std::int64_t> value)> completion) override;
    // The record's integer "intValue" (none without record or integer), or the record itself, to main.
    static void deliverSettingValue(std::optional<cloud::Record> record,
                                    std::function<void(std::optional<std::int64_t> value)> completion);
    static void deliverSettingRecord(std::optional<cloud::Record> record,
                                     std::function<void(std::optional<cloud::Record> record)> completion);

    // The remote read and starred values of a stored article, merged once the fetch's last delivery is in.
    struct RemoteState {
        std::int64_t unread = 0;
        std::int64_t starred = 0;
    };
    // The running state of one change fetch, made fresh by fetchChanges() and handed to each of its deliveries.
    // Writer only: every delivery and follow-up list is applied there, in order.
    struct ChangeFetch {
        bool isInitial = false;                        // no committed token when the fetch began: records come whole
        std::optional<std::int64_t> itemCount;         // the account's articles, counted at the first delivery
        std::map<std::string, RemoteState> itemStates; // by article id; a later delivery replaces the entry
        std::vector<cloud::RecordId> recordsToFetch;   // articles named but not stored: fetched whole at the end
        std::set<std::string> queuedNames;             // the record names in recordsToFetch
        std::int64_t idleDeliveries = 0;               // deliveries in a row that brought no article (initial)
        std::uint64_t run = 0;                         // the generation of the sync run the fetch began in
    };

    // The zone's changes through the engine, each delivery applied on the writer; the completion (main) after the
    // last one was applied and the articles it named were fetched. A failing delivery ends the sync step with the
    // engine's error instead. The fetch belongs to the sync run it began in: once another run began, a delivery is
    // neither applied nor reported.
    virtual void fetchChanges(std::function<void()> completion);
    // Main: the articles' records with every field, applied as "Item" records in batches of the engine's shared
    // size; the completion (main) after the last batch. A failing batch ends the sync step with its error instead.
    // Like the change fetch, it belongs to the run it began in.
    virtual void fetchItemRecords(std::vector<cloud::RecordId> ids, std::function<void()> completion);

    // The record appliers, on the writer inside the caller's transaction. A "Stream" record becomes the feed named
    // by the record with its folders; an "Item" record the article of a stored feed of this account, with its tags.
    using RecordApplier = void (*)(const cloud::Record& record, const std::shared_ptr<User>& user,
                                   platform::Database& database);
    static void applyStreamRecord(const cloud::Record& record, const std::shared_ptr<User>& user,
                                  platform::Database& database);
    static void applyItemRecord(const cloud::Record& record, const std::shared_ptr<User>& user,
                                platform::Database& database);
    // Makes the article's tags exactly the named ones: tags are made when first named and unlisted once empty.
    static void applyTags(const std::vector<std::string>& names, const std::shared_ptr<Item>& item,
                          const std::shared_ptr<User>& user, platform::Database& database);
    // The account-wide settings a "Setting" record may change, each with the one kind of value it takes: any
    // process or machine of the cloud user can write records, and a value of another kind would read as 0.
    static bool isAcceptedSetting(std::string_view key, const platform::PropertyValue& value);

    // The status line of a first sync after a delivery: the count line, or the waiting lines while deliveries in a
    // row bring no article.
    static std::string fetchingStatusText(std::int64_t itemCount, std::int64_t idleDeliveries);

    // The record store's error as the sync run reports it (domain "CloudKit", its code, the full description as
    // detail); silentFailure() when there is none.
    static Error syncError(const std::optional<cloud::CloudError>& error);
    // Why the prepare step found no account, as the user is told: a refused password or an unconfirmed plain http
    // address says so (and is logged); anything else is the unknown error.
    static Error accountError(const std::optional<cloud::CloudError>& error);

protected:
    // The engine's change fetch; what fetchChanges() applies arrives through the handler.
    virtual void requestChanges(std::optional<std::vector<std::string>> desiredKeys,
                                std::vector<std::string> recordTypes, CoreCloud::FetchChangesCompletion handler);
    // The writer's side of one successful delivery, inside its transaction: settings, streams, articles and
    // deletions in order; after the last one the state merge, then (main) the follow-up fetch and the completion.
    virtual void applyChanges(const std::vector<CoreCloud::Change>& changes, ChangeFetch& state,
                              std::int64_t countBefore, const std::optional<cloud::ChangeToken>& token, bool finished,
                              std::function<void()> completion, platform::Database& database);
    // The writer's side of one page of records, inside its transaction; after the page marked last the completion
    // runs on main.
    virtual void applyRecords(const std::vector<cloud::Record>& records, bool isLast, RecordApplier applier,
                              std::function<void()> completion, platform::Database& database);

    // Every writer block of this account runs through here, inside MainQueue::WaitForbidden: main waits for one
    // while the account is added, so none may ever wait for main.
    static void performOnWriter(bool transaction, std::function<void(platform::Database&)> block);
    static void performOnWriterAndWait(bool transaction, std::function<void(platform::Database&)> block);

private:
    std::weak_ptr<ServiceCloud> weakCloud();
    // The steps of one run go on only while the run of generation `run` does (ServiceConnectorSync::isRunning).
    void fetchStreams(std::uint64_t run, std::optional<cloud::QueryCursor> cursor);
    void startChangeFetch(std::uint64_t run);
    void changeFetchDidFinish();
    void commitUpdatedToken(); // on the writer, the engine held weakly
    // The account's row on the writer; without it the sync step ends as cancelled.
    std::shared_ptr<User> writerUser(platform::Database& database);
    void applyArticleChange(const cloud::Record& record, ChangeFetch& state, const std::shared_ptr<User>& user,
                            platform::Database& database);
    void applyDeletion(const cloud::RecordId& id, ChangeFetch& state, const User& user, platform::Database& database);
    void noteInitialFetchPoint(const cloud::Record& record);
    void updateFetchingStatus(ChangeFetch& state, std::int64_t countBefore,
                              const std::optional<cloud::ChangeToken>& token);
    static void applySetting(const cloud::Record& record, const User& user);
    static void mergeItemStates(const ChangeFetch& state, platform::Database& database);
    // Article edits of one action, one per chunk, each for the account of its chunk's first article.
    static void recordItemEdits(const std::vector<std::shared_ptr<Item>>& items, Edit::Action action,
                                platform::Database& database);
    void startEditOnlySync(const User& user);
    // Writer, inside its transaction: a zone found deleted gets everything of this machine again, its feeds and
    // articles queued ahead of the edits waiting; the user is told once when the zone was this cloud user's (else
    // the records moved to a store new to the account, which the user chose).
    void recordInitialUpload(const std::shared_ptr<User>& account, platform::Database& database, bool tellUser);
    // One edit's requests to the engine, built on the writer from what the store holds and run later from any
    // thread; their answer comes once, on the cloud worker or main. None when there is nothing to send.
    using EditCall = std::function<void(CoreCloudFeeds& cloud, CoreCloud::Completion done)>;
    EditCall prepareEdit(const Edit::Phase::Request& request, platform::Database& database) const;
    template <typename Element>
    using BatchRun = void (CoreCloud::*)(std::vector<std::vector<Element>>, int, CoreCloud::Completion);
    template <typename Element> static EditCall inBatches(std::vector<Element> elements, BatchRun<Element> run);

    std::shared_ptr<CoreCloudFeeds> m_cloud; // set by make(), then constant
    mutable std::mutex m_statusLock;
    std::optional<std::string> m_syncStatusMessage; // m_statusLock
};

} // namespace tarvel::services
