#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/objectdb/NotificationToken.h"
#include "platform/objectdb/Results.h"

struct _GMainContext;

namespace tarvel::platform {

// The rows one or more commits changed, by table name; list tables count by name only (their row sets stay empty),
// the written rows of a type include owners whose lists changed.
struct ChangeSet {
    struct Rows {
        std::unordered_set<std::int64_t> written; // inserted or updated
        std::unordered_set<std::int64_t> deleted;
    };
    std::unordered_map<std::string, Rows> tables;

    bool isEmpty() const { return tables.empty(); }
    // Takes over what `other` holds of the named tables.
    void merge(const ChangeSet& other, const std::set<std::string>& names);
};

// One registered observer, shared by its token, the registry (weakly) and the deliveries posted to its thread. The
// committing thread merges what changed into `pending` and posts one delivery; commits that arrive before it runs
// join it. Private to this folder.
struct Observation : std::enable_shared_from_this<Observation> {
    Observation(std::filesystem::path file, std::set<std::string> dependencies);
    virtual ~Observation();

    // Registers it for the file's commits and posts the first delivery. Thread: the observer's own.
    static void start(const std::shared_ptr<Observation>& observation);
    // Hands a commit's changes to every observation of the file that depends on one of the tables. Thread: any.
    static void publish(const std::filesystem::path& file, const ChangeSet& changes);

    void invalidate(); // any thread
    bool isValid() const { return !m_invalidated.load(); }

protected:
    // On the observer's thread with the changes since the last delivery; the first call has none. Returns how long
    // to put the delivery off (seconds; 0 for not at all): then wait() runs outside the callback lock, and resume()
    // with the same changes, unless the observation was invalidated meanwhile.
    virtual double deliver(const ChangeSet& changes) = 0;
    virtual void wait(double) {}
    virtual void resume(const ChangeSet&) {}
    // Drops what belongs to the observer's thread (results, objects); runs there.
    virtual void release() = 0;
    std::recursive_mutex m_callbackLock; // held while a callback runs and while invalidating

private:
    static int dispatch(void* data);
    void schedule();
    void run();

    const std::filesystem::path m_file;
    const std::set<std::string> m_tables;
    _GMainContext* m_context; // one reference
    std::mutex m_lock;
    ChangeSet m_pending;      // m_lock
    bool m_scheduled = false; // m_lock
    std::atomic<bool> m_invalidated{false};
    bool m_delivering = false;    // m_callbackLock
    bool m_deliveredOnce = false; // m_callbackLock: the first delivery has run
};

// A result set's observer: keeps the keys it last delivered and diffs the re-run results against them.
struct CollectionObservation final : Observation {
    using Callback = std::function<void(const ResultsCore&, const CollectionChange&)>;
    CollectionObservation(ResultsCore results, std::set<std::string> dependencies, Callback callback,
                          CollectionPacing pacing = {});

private:
    double deliver(const ChangeSet& changes) override;
    void wait(double seconds) override;
    void resume(const ChangeSet& changes) override;
    void release() override;
    // Reads the results in one snapshot and delivers what changed since m_last, unless the pacing (when asked) puts
    // it off: then nothing is delivered and the wait is returned.
    double readAndDeliver(const ChangeSet& changes, bool askPacing);

    std::optional<ResultsCore> m_results;
    std::vector<std::int64_t> m_last;
    bool m_started = false;
    Callback m_callback;
    CollectionPacing m_pacing;
};

// The observer of one row.
struct ObjectObservation final : Observation {
    using Callback = std::function<void(const ObjectChange&)>;
    ObjectObservation(std::shared_ptr<Object> object, Callback callback);

private:
    double deliver(const ChangeSet& changes) override;
    void release() override;

    std::shared_ptr<Object> m_object;
    std::string m_table;
    std::int64_t m_key;
    Callback m_callback;
};

// Turns the keys of the previous results into those of the new ones: survivors are the longest subsequence of common
// rows whose order is kept (O(n log n)); every other old row is deleted and every other new row inserted. A key may
// appear more than once (lists allow duplicates); its n-th occurrences match.
CollectionChange collectionChange(const std::vector<std::int64_t>& before, const std::vector<std::int64_t>& after,
                                  const std::unordered_set<std::int64_t>& written);

} // namespace tarvel::platform
