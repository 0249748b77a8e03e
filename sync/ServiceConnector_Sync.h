#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/support/Error.h"
#include "sync/ServiceConnectorSyncPhase.h"

namespace tarvel {

namespace platform {
class Database;
} // namespace platform

class ServiceConnectorSyncDelegate;

// "ServiceConnector.Sync.StateDidChangeNotfication" (spelled so): after every transition; object: the connector.
inline constexpr std::string_view kSyncStateDidChange = "ServiceConnector.Sync.StateDidChangeNotfication";
// When isSyncing() changes; object: the run, user info {"id": std::string account id}.
inline constexpr std::string_view kUserSyncStateDidChange = "User.syncStateDidChangeNotification";

// The state machine of one account's sync runs, one run after another: decides the next phase, keeps the phase, the
// error and the end flag, carries the scratch state the service code fills during a run, and calls its delegate (the
// connector) at each phase. It does no network or store work itself. Reached as ServiceConnector::Sync; declared at
// namespace level so the delegate interface can name it without the whole connector.
//
// Thread: main for the transitions. start() from another thread is posted to main, so edit-only runs begun on the
// writer cannot race main's transitions. phase(), isSyncing(), isStopped() and the counters are atomics, readable
// anywhere. The scratch fields belong to the step that runs: service code fills them before the clean step, which
// runs only after the fetch step ended. Owner: the connector; the run holds it weakly.
class ServiceConnectorSync final : public std::enable_shared_from_this<ServiceConnectorSync> {
public:
    using Phase = ServiceConnectorSyncPhase;
    using StringDictionary = std::map<std::string, std::string>;

    static std::shared_ptr<ServiceConnectorSync> create(std::string userId);
    explicit ServiceConnectorSync(std::string userId); // use create()

    void setDelegate(std::weak_ptr<ServiceConnectorSyncDelegate> delegate);
    std::shared_ptr<ServiceConnectorSyncDelegate> delegate() const;

    // Idle or ended: a new run of this kind. Running: true widens an edit-only run into a full one, false does
    // nothing. Any thread.
    void start(bool sync);
    void next();
    // The sign-in error (domain "Tarvel", 400) moves the run to auth and asks the delegate; anything else, or
    // nothing, ends the run in error. silentFailure() is stored as no error.
    void fail(std::optional<Error> error);
    // A running run only: it stops at once (isStopped()), and ends, reset by its delegate, once the work it already
    // queued is done (syncerAfterQueuedWork); a start asked for meanwhile follows that end.
    void cancel();
    // Back to idle for the next run; posts nothing. The delegate and the account id stay.
    void reset();

    Phase phase() const { return m_phase.load(); }
    bool isSyncing() const { return m_isSyncing.load(); } // a full run is under way
    bool isEnded() const { return m_ended.load(); }
    bool sync() const { return m_sync.load(); } // the run includes the fetch step
    bool isStopped() const;                     // none, cancelled or error; any thread
    const std::optional<Error>& error() const { return m_error; }
    const std::string& userId() const { return m_userId; }
    // Counts runs; a report of a step carries it, so one that arrives after its run ended is dropped.
    std::uint64_t generation() const { return m_generation.load(); }
    // Whether the run of this generation is the one going on, not stopped: a request chain started by a run goes on
    // only while it holds, so a chain of a cancelled run cannot drive the next. Any thread.
    bool isRunning(std::uint64_t generation) const { return !isStopped() && m_generation.load() == generation; }
    // Counts every change of phase, end flag or reset: a step's report is good only while it is unchanged.
    std::uint64_t position() const { return m_position.load(); }

    const std::vector<std::string>& unreadItemIds() const { return m_unreadItemIds; }
    const std::unordered_set<std::string>& unreadItemIdsSet() const { return m_unreadItemIdsSet; }
    void setUnreadItemIds(std::vector<std::string> ids);
    const std::vector<std::string>& starredItemIds() const { return m_starredItemIds; }
    const std::unordered_set<std::string>& starredItemIdsSet() const { return m_starredItemIdsSet; }
    void setStarredItemIds(std::vector<std::string> ids);

    // The removals the server reported during this run, as local primary keys. Each operation applies its list at
    // most once per run, wherever it is first called from (a service's own store step or the clean step); an empty
    // list counts as applied. On the writer, inside the caller's write transaction.
    void deleteFeeds(platform::Database& database);    // unlists; read, unstarred articles are marked deleted
    void deleteFolders(platform::Database& database);  // deletes the folder, its row and the row's data
    void deleteSearches(platform::Database& database); // unlists and empties; the articles stay
    void deleteTags(platform::Database& database);     // the same for tags

    // Per-run scratch of the service code, emptied by reset().
    std::vector<std::string> deleteFolderIds;
    std::vector<std::string> deleteFeedIds;
    std::vector<std::string> deleteSearchIds;
    std::vector<std::string> deleteTagIds;
    bool didDeleteFeeds = false;
    bool didDeleteFolders = false;
    bool didDeleteSearches = false;
    bool didDeleteTags = false;
    std::optional<std::string> since; // loaded before the fetch step, stored back by the clean step
    bool hasSubscriptionChanges = false;
    std::map<std::string, StringDictionary> cachingHeaders; // per resource key, saved by the clean step
    std::map<std::string, std::any> data;
    // External ids of read articles that the server itself counts inside the archive window (it may judge age by
    // when it fetched an article, not by its date). The age purge spares them, so what a sync fetches it keeps and
    // the next sync need not fetch again.
    std::unordered_set<std::string> archivedItemIds;
    // External ids of the account's live articles as the state merge read them, so that a later step looks up only
    // the ids it does not hold; an article stored since is not among them.
    std::unordered_set<std::string> mergedItemIds;

private:
    void endCancelled();
    void setPhase(Phase phase);
    void setEnded(bool ended);
    void setSync(bool sync);
    void updateIsSyncing();
    void postStateDidChange();

    const std::string m_userId;
    std::weak_ptr<ServiceConnectorSyncDelegate> m_delegate;
    std::atomic<Phase> m_phase = Phase::none;
    std::atomic<bool> m_ended = false;
    std::atomic<bool> m_sync = false;
    std::atomic<bool> m_isSyncing = false;
    std::atomic<std::uint64_t> m_generation = 0;
    std::atomic<std::uint64_t> m_position = 0;
    std::optional<Error> m_error;
    std::optional<bool> m_startAfterCancel; // main: the start asked for while a cancelled run waits for its end
    std::vector<std::string> m_unreadItemIds;
    std::unordered_set<std::string> m_unreadItemIdsSet;
    std::vector<std::string> m_starredItemIds;
    std::unordered_set<std::string> m_starredItemIdsSet;
};

} // namespace tarvel
