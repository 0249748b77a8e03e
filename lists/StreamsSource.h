#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lists/StreamsSourceDelegate.h"
#include "lists/SubscriptionTree.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/objectdb/NotificationToken.h"
#include "platform/objectdb/Results.h"
#include "platform/support/Monitor.h"
#include "store/IndexPath.h"
#include "store/Store_IO.h"

namespace tarvel {
class Folder;
} // namespace tarvel

namespace tarvel::lists {

// The data source of one subscriptions column: an account's tree of rows, or a folder column's. It follows the
// account's listed streams and two of its settings on the store's reader, rebuilds the tree at most once every 0.5 s
// (a rebuild asked for immediately is not held back), and hands the rows that changed to its delegate's table on
// main, deferring while the table is busy.
//
// Thread: made and read on main; the query, the throttle and every build on io(). The reader never waits for main:
// applying a tree is posted to main, which posts the stamp of the rebuild (and a retry) back, so main may create a
// source, waiting for the reader, at any time. The source is the monitor of its token and its selection, a leaf.
// Every block posted elsewhere holds it weakly. Owned by its column; made with create().
class StreamsSource : public Monitor, public std::enable_shared_from_this<StreamsSource> {
public:
    static constexpr double kUpdateInterval = 0.5; // seconds between rebuilds

    // Returns once the first tree is in data(). Main.
    static std::shared_ptr<StreamsSource> create(const User& user, const Folder* folder,
                                                 std::optional<Stream::Object> selectedStream);
    virtual ~StreamsSource();
    StreamsSource(const StreamsSource&) = delete;
    StreamsSource& operator=(const StreamsSource&) = delete;

    static const std::shared_ptr<Store::IO>& io(); // the store's reader

    // Main.
    std::shared_ptr<StreamsSourceDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<StreamsSourceDelegate> delegate) { m_delegate = std::move(delegate); }
    const Tree& data() const { return m_data; }
    const std::string& userId() const { return m_userId; }
    const std::optional<std::string>& folderId() const { return m_folderId; }
    bool hasRequestErrors() const { return m_hasRequestErrors; }
    // The first row in table order with the row's identity.
    std::optional<IndexPath> indexPath(const Stream::Object& row) const;
    const Stream::Object& row(IndexPath indexPath) const; // the path must lie inside data()

    // Any thread; a build takes the old or the new row whole.
    std::optional<Stream::Object> selectedStream() const;
    void setSelectedStream(std::optional<Stream::Object> row);

    // Reader. Throttled, or at once; the column posts it after changing what the tree depends on (a folder opened).
    void setNeedsUpdate(bool immediately);
    // Builds now and has main apply the tree; the completion runs on main after that, unless the source went.
    virtual void rebuildTree(std::function<void()> completion = {});

protected:
    StreamsSource(const User& user, const Folder* folder, std::optional<Stream::Object> selectedStream);
    // The second half of creation: the first tree, waited for on the reader, and the settings observed. Main.
    static void start(const std::shared_ptr<StreamsSource>& source);
    // "list.tags-in-starred" changed: under the Starred filter a selected tag may be about to vanish, so the table's
    // selection goes first; then a throttled rebuild. On the setting's thread.
    virtual void listTagsInStarredDidChange();

private:
    void loadInitialTree(platform::Database& database);
    SourceTree build();
    void streamsDidChange();
    void throttledRebuild();
    void setNeedsDelayedUpdate();
    void performDelayedUpdate();
    void didApply(bool retry);
    void applyTree(Tree tree, const std::function<void()>& completion, bool throttled);
    void publishRequestErrors(std::optional<bool> hasErrors);
    void applyRequestErrors(bool hasErrors);
    bool hasToken() const;
    double secondsSinceLastUpdate() const;

    const std::string m_userId;
    const std::optional<std::string> m_folderId;
    const std::shared_ptr<User::Defaults> m_userDefaults;

    // Main only (and the initial load, while main waits for it).
    std::weak_ptr<StreamsSourceDelegate> m_delegate;
    Tree m_data;
    bool m_hasRequestErrors = false;

    // Reader only after creation.
    std::shared_ptr<platform::Database> m_database;
    std::optional<platform::Results<Stream>> m_results;
    bool m_needsDelayedUpdate = false;
    bool m_delayedUpdateScheduled = false; // one delayed step pending at a time
    bool m_rebuildingAtOnce = false;       // the rebuild under way was asked for immediately
    platform::Clock::TimePoint m_lastUpdate;

    platform::NotificationToken m_token;                                            // this monitor
    std::optional<Stream::Object> m_selectedStream;                                 // this monitor
    platform::NotificationCenter::Observation m_sortObservation, m_tagsObservation; // main
};

} // namespace tarvel::lists
