#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/cloud/ChangeToken.h"
#include "platform/cloud/CloudError.h"
#include "platform/cloud/Query.h"
#include "platform/cloud/Record.h"
#include "platform/foundation/Localization.h"
#include "platform/support/Check.h"
#include "platform/support/Error.h"
#include "platform/support/Monitor.h"
#include "services/cloudrecords/CoreCloudDelegate.h"

namespace tarvel::cloud {
class Container;
class Database;
} // namespace tarvel::cloud
namespace tarvel::platform {
class Database;
}

namespace tarvel::services {

// What the user is told when the sync server refuses the user name or password.
inline constexpr std::string_view kCredentialsRefusedMessage =
    platform::localizable("The server refused the user name or password.");

// Posted on main after each new entry of an engine's error log, with the engine as object.
inline constexpr std::string_view kCoreCloudDidAddErrorNotification = "CoreCloud.DidAddError";

// The cloud engine of one cloud account, bound to its kind's container (CoreCloudFeeds, CoreCloudLater): it follows
// the account status, makes sure the account's zone (named after the account's id) exists, keeps the change tokens
// in the account's data and judges every error the record store reports. Owned by the account's connector, which is
// its delegate. Thread: any, as marked; record-store answers arrive on the cloud worker, the error log lives on main.
class CoreCloud : public std::enable_shared_from_this<CoreCloud> {
public:
    // One entry of the error log.
    struct EngineError {
        double date = 0; // seconds since 1970
        cloud::CloudError error;

        // The date, a colon, then what failed in plain words with the code's name and number ("The sync server
        // was busy. (zoneBusy, code 23)") and the error's full description on the lines after.
        std::string logText() const;
        // What failed, in the words of the Cloud Sync log, for a code of the record store.
        static std::string meaning(int code);
        // The error's full description (code, text, user info, the records' errors), for the log.
        static std::string describe(const cloud::CloudError& error);
        bool operator==(const EngineError& other) const;
    };

    // Where an unfinished first fetch of the whole zone stands, stored as JSON under "initial-fetch".
    struct InitialFetch {
        std::optional<std::string> token;         // the zone's token when the fetch began, in the stored token form
        std::map<std::string, double> timestamps; // record type -> "published" of the last applied record

        // None when the value cannot be written as JSON (text that is not UTF-8, a number that is not finite).
        std::optional<std::string> json() const;
        // None when the text is not such a document ("timestamps" is required).
        static std::optional<InitialFetch> fromJSON(std::string_view text);
        bool operator==(const InitialFetch&) const = default;
    };

    static constexpr std::string_view kInitialSyncToken = "initial-sync-token";
    static constexpr std::string_view kToken = "token";
    static constexpr std::string_view kInitialFetch = "initial-fetch";

    // Records per modify or fetch operation of the batch operations, shared by every engine of the process; a reduced
    // size holds until batchSizeResetTime (seconds on platform::Clock::current(), in memory only). Atomics: main and
    // the sync steps use them unlocked.
    static constexpr int kDefaultBatchSize = 400;
    static std::atomic<int> batchSize;
    static std::atomic<double> batchSizeResetTime;
    // For a run about to start: batchSize, put back to 400 first once its reset time has passed.
    static int startingBatchSize();
    static double now(); // the clock batchSizeResetTime is on

    using Completion = std::function<void(bool success, std::optional<cloud::CloudError> error)>;
    using FetchRecordCompletion =
        std::function<void(bool success, std::optional<cloud::CloudError> error, std::optional<cloud::Record> record)>;
    using FetchRecordsCompletion = std::function<void(bool success, std::optional<cloud::CloudError> error,
                                                      std::vector<cloud::Record> records, bool finished)>;

    // One element of a change list: a changed (or fetched) record, or the id of a deleted one.
    using Change = std::variant<cloud::Record, cloud::RecordId>;
    // (success, error, changes, token, finished): finished false is one delivery of a fetch that goes on.
    using FetchChangesCompletion =
        std::function<void(bool success, std::optional<cloud::CloudError> error, std::vector<Change> changes,
                           std::optional<cloud::ChangeToken> token, bool finished)>;

    // Text of more UTF-8 bytes than this under "fullHtmlContent" is left out of a single save (the stored value stays).
    static constexpr std::size_t kMaxFullHtmlContentBytes = 1'048'576;

    virtual ~CoreCloud() = default;
    CoreCloud(const CoreCloud&) = delete;
    CoreCloud& operator=(const CoreCloud&) = delete;

    // The platform's account check for the sign-in screens: ok, or the message to show; answers on main.
    static void accountStatus(std::function<void(bool ok, std::optional<std::string> message)> completion);
    // What a refused password or a plain-http server not yet confirmed means to the person, and what to do; none
    // for any other error.
    static std::optional<std::string> accountErrorText(const std::optional<cloud::CloudError>& error);

    virtual std::string_view containerIdentifier() const = 0;

    // Account status, then the user's record id, then the zone, saved when the fetch does not find it. The completion
    // (optional) runs on the cloud worker: false when no account is available or the engine is gone, else true,
    // whatever became of the zone (the first operation that needs it reports its own error).
    void prepare(std::function<void(bool ok)> completion);

    const std::shared_ptr<cloud::Container>& container() const { return m_container; }
    const std::shared_ptr<cloud::Database>& database() const { return m_database; }
    const cloud::ZoneId& zone() const { return m_zone; }
    std::optional<cloud::RecordId> cloudUser() const;
    bool isCloudAvailable() const { return m_isCloudAvailable; }
    bool isReady() const { return m_isReady; }
    std::shared_ptr<CoreCloudDelegate> delegate() const { return m_delegate.lock(); }
    // Any thread, each true once: prepare() found the account's zone missing and made it (new, or deleted on the
    // server if the account holds a token of it); a change fetch met a token of the zone from before it was
    // deleted and made again. Either way a zone the account synced with lost its records.
    bool takeZoneMade() { return m_zoneMade.exchange(false); }
    // Any thread: why the last account check found no account, when the store said (a server out of reach, a
    // refused password); none after an available account.
    std::optional<cloud::CloudError> accountError() const;
    bool takeZoneRecreated() { return m_zoneRecreated.exchange(false); }
    // Writer thread, once per prepare: whether the zone the account's tokens read is gone, so that everything of
    // the account goes up again. Made while the account held a token, recreated as a change fetch met it, or found
    // with another epoch than the stored tokens' (another machine made it again, or the records moved to another
    // store): then the first fetch need not fail once before the refill.
    bool takeZoneRefill();
    // Writer thread, inside its transaction: drops the tokens and a first fetch's resume point of the zone that
    // went, lets `queueUpload` record the account's whole upload, and puts those edits ahead of the ones queued
    // before, so that a queued star or read mark finds its record again.
    void queueRefill(const std::shared_ptr<User>& account, platform::Database& database,
                     const std::function<void()>& queueUpload);

    // The stored tokens, read from the delegate's account on the calling thread; a value that does not decode is
    // none. The setters write the account's data and so run on the writer inside its transaction; without a
    // delegate or account they write nothing.
    std::optional<cloud::ChangeToken> initialSyncToken() const;
    virtual void setInitialSyncToken(const std::optional<cloud::ChangeToken>& token);
    std::optional<cloud::ChangeToken> token() const;
    virtual void setToken(const std::optional<cloud::ChangeToken>& token);
    // Any thread: the newest token the running fetch has seen, not yet committed.
    std::optional<cloud::ChangeToken> updatedToken() const;
    void setUpdatedToken(std::optional<cloud::ChangeToken> token);

    // The resume point of an initial fetch, held under initialFetchDataLock(), which the account takes too while it
    // applies records.
    const LockObject& initialFetchDataLock() const { return m_initialFetchDataLock; }
    InitialFetch initialFetchData() const;
    void setInitialFetchData(InitialFetch data);
    // Writer thread, inside its transaction: initialFetchData() as JSON under "initial-fetch" (none when it cannot
    // be encoded).
    virtual void saveInitialFetchData();

    // Any thread: whether the caller may go on as if the operation succeeded. Logs the error, adds it to the error
    // log (on main), resets the tokens on an expired token (21) and raises the storage alert on a full storage (25).
    virtual bool handle(const std::optional<cloud::CloudError>& error);
    // An error from outside the record store: logged, and no reason to stop.
    bool handle(const Error& error);
    // Main: appends the error to the log and posts kCoreCloudDidAddErrorNotification.
    void addError(const cloud::CloudError& error);
    const std::vector<EngineError>& errors() const; // main

    // The zone's changes since the stored token (the committed one, else the initial-sync one), delivered at each
    // token the store moves to, which becomes updatedToken() (committed only by storeUpdatedToken()); deletions only
    // once the account has synced. With record types and neither token: the initial fetch, one typed query per type,
    // resumable from "initial-fetch". A stopped sync run ends the fetch without a completion. Cloud worker.
    virtual void fetchChanges(std::optional<std::vector<std::string>> desiredKeys, std::vector<std::string> recordTypes,
                              FetchChangesCompletion completion);
    // Writer thread, inside its transaction: updatedToken() becomes "token", and "initial-sync-token" goes.
    void storeUpdatedToken();
    // Every record of a type, page by page, on main. A failing page ends the query with its error and no records, so
    // that nobody takes what came before it for the whole list; handle() has seen the error.
    using QueryRecordsCompletion =
        std::function<void(std::vector<cloud::Record> records, bool isLast, std::optional<cloud::CloudError> error)>;
    virtual void queryRecords(std::string type, std::optional<cloud::QueryCursor> cursor,
                              QueryRecordsCompletion completion);

    // Record reads and writes. Completions run once, on the cloud worker; a success is handle()'s verdict.
    // Only "extId" is fetched; an unknown id is a success with its error (11) and no record.
    virtual void fetchRecord(const cloud::RecordId& id, FetchRecordCompletion completion);
    // Every field; a failure is only a missing record, and is not logged.
    virtual void fetchFullRecord(const cloud::RecordId& id,
                                 std::function<void(std::optional<cloud::Record>)> completion);
    // Saves only the given fields of an existing record; a missing record is a success with nothing saved.
    void updateRecord(const cloud::RecordId& id, std::map<std::string, cloud::FieldValue> values,
                      Completion completion);
    void saveRecord(cloud::Record record, Completion completion);
    virtual void saveRecord(cloud::Record record); // nothing reported, nothing logged
    virtual void deleteRecord(const cloud::RecordId& id, Completion completion);

    // Batch runs: one batch in flight; the next starts from main after a pause (0.1 s, 0.01 s while batchSize is
    // below 10). A retry-after answer retries from the failed batch after its delay (saves and deletes at half the
    // size, process-wide for 300 s); 27 re-cuts this run's batches at half the size at once. Each run ends with one
    // completion: success after the last batch, else the failing error (also when the engine went, or the account's
    // sync run was stopped before a retry).
    virtual void saveRecords(std::vector<std::vector<cloud::Record>> batches, int batchSize, Completion completion);
    virtual void deleteRecords(std::vector<std::vector<cloud::RecordId>> batches, int batchSize, Completion completion);
    // Each batch's records are delivered (finished false) before its error is judged; the end is (true, none, {}, true)
    // or (false, error, {}, false).
    virtual void fetchRecords(std::vector<std::vector<cloud::RecordId>> batches, int batchSize,
                              FetchRecordsCompletion completion);

    template <typename T> static std::vector<std::vector<T>> batches(const std::vector<T>& list, std::size_t size) {
        TARVEL_CHECK(size >= 1);
        std::vector<std::vector<T>> slices;
        for (std::size_t start = 0; start < list.size(); start += size)
            slices.emplace_back(list.begin() + static_cast<std::ptrdiff_t>(start),
                                list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), start + size)));
        return slices;
    }

    // The verdict of the policy table alone, without log or actions. A partial failure succeeds only when every
    // record's own error does.
    static bool isSuccess(const cloud::CloudError& error);
    // How long the store asks to wait before the operation is tried again: the error's own retry-after, or for a
    // partial failure the longest of its records' (one busy record is enough to send the batch again).
    static std::optional<double> retryAfterSeconds(const cloud::CloudError& error);
    // Whether the error says the storage is full, itself or for one record of a partial failure.
    static bool isStorageFull(const cloud::CloudError& error);

protected:
    // Reads the account through the delegate on the calling thread; the connector makes an engine only for an
    // account that exists. The subclass's create() runs prepare() once it is shared.
    CoreCloud(std::string_view containerIdentifier, const std::shared_ptr<CoreCloudDelegate>& delegate);

private:
    static std::string encodeToken(const cloud::ChangeToken& token);
    static std::optional<cloud::ChangeToken> decodeToken(std::string_view text); // none unless strict base64 of one
    void fetchZoneChanges(std::optional<std::vector<std::string>> desiredKeys,
                          std::optional<cloud::ChangeToken> previous, FetchChangesCompletion completion);
    void startInitialFetch(std::vector<std::string> recordTypes, FetchChangesCompletion completion);
    void beginInitialFetch(std::vector<std::string> recordTypes, FetchChangesCompletion completion);
    void continueInitialFetch(std::vector<std::string> recordTypes, FetchChangesCompletion completion);
    void queryInitialFetchPage(std::string type, std::optional<cloud::QueryCursor> cursor,
                               std::vector<std::string> rest, FetchChangesCompletion completion);
    std::optional<cloud::ChangeToken> storedToken(std::string_view key) const;
    void storeToken(std::string_view key, const std::optional<cloud::ChangeToken>& token);
    void accountStatusDidArrive(cloud::AccountStatus status);
    void ensureZone(std::function<void(bool)> completion);
    void resetTokens();

    std::shared_ptr<cloud::Container> m_container;
    std::shared_ptr<cloud::Database> m_database;
    cloud::ZoneId m_zone;
    std::optional<cloud::RecordId> m_cloudUser; // m_lock
    std::atomic<bool> m_isCloudAvailable = false;
    std::atomic<bool> m_isReady = false;
    std::atomic<bool> m_zoneMade = false;
    std::atomic<bool> m_zoneRecreated = false;
    static constexpr std::uint64_t kNoEpoch = ~std::uint64_t{0};
    std::atomic<std::uint64_t> m_foundEpoch = kNoEpoch; // the zone's epoch as the last prepare found it
    std::weak_ptr<CoreCloudDelegate> m_delegate;
    std::optional<cloud::ChangeToken> m_updatedToken; // m_lock
    std::optional<cloud::CloudError> m_accountError;  // m_lock
    std::vector<EngineError> m_errors;                // main
    LockObject m_initialFetchDataLock;
    InitialFetch m_initialFetchData; // m_initialFetchDataLock
    mutable std::mutex m_lock;
};

// The engine of the cloud feed account.
class CoreCloudFeeds final : public CoreCloud {
public:
    static constexpr std::string_view kContainerIdentifier = "iCloud.com.tarvelapp.feeds";
    static std::shared_ptr<CoreCloudFeeds> create(const std::shared_ptr<CoreCloudDelegate>& delegate);
    std::string_view containerIdentifier() const override { return kContainerIdentifier; }

    explicit CoreCloudFeeds(const std::shared_ptr<CoreCloudDelegate>& delegate) // through create()
        : CoreCloud(kContainerIdentifier, delegate) {}
};

// The engine of the cloud read-later account (the extensions' writer is a class of their own).
class CoreCloudLater final : public CoreCloud {
public:
    static constexpr std::string_view kContainerIdentifier = "iCloud.com.tarvelapp.4";
    static std::shared_ptr<CoreCloudLater> create(const std::shared_ptr<CoreCloudDelegate>& delegate);
    std::string_view containerIdentifier() const override { return kContainerIdentifier; }

    explicit CoreCloudLater(const std::shared_ptr<CoreCloudDelegate>& delegate) // through create()
        : CoreCloud(kContainerIdentifier, delegate) {}
};

} // namespace tarvel::services
