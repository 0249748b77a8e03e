#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/cloud/CloudError.h"
#include "platform/cloud/Record.h"
#include "platform/support/Error.h"

namespace tarvel::cloud {
class Container;
class Database;
} // namespace tarvel::cloud

namespace tarvel::ext {

// Where the read-later list lives; the program's read-later account makes the zone, the extensions only address it.
inline constexpr std::string_view kReadLaterContainer = "iCloud.com.tarvelapp.4";
inline constexpr std::string_view kReadLaterZone = "ReadLater/default";

// The extensions' record writer: one save of one record into the read-later zone, which it never creates (a save
// there before the program made it fails with 26). One per save, nothing cached between saves; shared so that the
// operation's callbacks can tell whether it still exists. Thread: any; the completion comes on the cloud worker
// thread, or on the clock's thread when the save times out.
class CloudLater final : public std::enable_shared_from_this<CloudLater> {
public:
    using Completion = std::function<void(bool success, std::optional<cloud::CloudError> error)>;
    // A save that has not answered by then fails with 4 and is cancelled: an extension must not hang without a
    // network. Counted on platform::Clock::current().
    static constexpr std::chrono::seconds kTimeout{10};
    // The most records one operation of a batch save sends.
    static constexpr std::size_t kBatchSize = 400;

    // Opens the container and addresses the zone; makes no request and creates nothing.
    static std::shared_ptr<CloudLater> create();
    // The same for a command that only reads: not even the account file is made.
    static std::shared_ptr<CloudLater> createForReading();

    // The home has no records to read or write (create() found neither the store's file nor a server): asking the
    // record store anyway would make an empty store, so the callers answer without.
    bool storeMissing() const { return m_storeMissing; }
    // The embedded store's own check, before a write: a file with damaged pages may still take a record on the pages
    // that are whole, and the save would say it was kept. The error is flagged damaged (storeFailureMessage), and
    // there is none for a sound store, one on a server or one busy with another program. Blocks; on any thread.
    std::optional<cloud::CloudError> storeDamage() const;

    const std::shared_ptr<cloud::Container>& container() const { return m_container; }
    const std::shared_ptr<cloud::Database>& database() const { return m_database; }
    const cloud::ZoneId& zone() const { return m_zone; }

    // Saves the record's set keys over what is stored (changed keys, no change-tag check); the completion runs
    // exactly once with the success of cloudSaveSucceeded and the error as it came, also when it says success. The
    // caller checks the account first.
    void save(cloud::Record record, Completion completion);
    // Saves the batches one after another, one operation each, with the single save's policy and time-out, and
    // stops at the first that fails; the completion runs exactly once. An operation ending in a partial failure
    // counts as saved only when every record's own error says the record is there (batchSaveSucceeded); otherwise
    // the completion gets the first rejected record's error.
    void save(std::vector<std::vector<cloud::Record>> batches, Completion completion);

    CloudLater(std::shared_ptr<cloud::Container> container, cloud::ZoneId zone);

private:
    static std::shared_ptr<CloudLater> readLater(std::shared_ptr<cloud::Container> container);

    const std::shared_ptr<cloud::Container> m_container;
    const std::shared_ptr<cloud::Database> m_database;
    const cloud::ZoneId m_zone;
    bool m_storeMissing = false;
};

// Whether a save counts as done: no error, or one that says the record is there or will never be (a conflict,
// an unknown item, a partial failure as a whole). A record-store code not listed as such is a failure.
bool cloudSaveSucceeded(const std::optional<cloud::CloudError>& error);
// Whether a batch counts as done: as cloudSaveSucceeded, except that a partial failure needs every record's own error
// to count as done, since a rejected record of a batch is a link the user asked for and does not get.
bool batchSaveSucceeded(const std::optional<cloud::CloudError>& error);
// A missing network: the record store's 3, or the transport's "not connected" (-1009). A failing network (4) is not.
bool isNoInternetConnection(const cloud::CloudError& error);
bool isNoInternetConnection(const Error& error);
// The message of a failure whose cause the user can act on: the read-later zone or the store missing, the store
// locked or damaged, the keyring out of reach; none for any other.
std::optional<std::string_view> storeFailureMessage(const cloud::CloudError& error);
// The error a record-store operation that did not answer in time stands for: 23 (busy) when another program holds the
// store's write lock, else a failing network (4). Tries the lock without waiting.
cloud::CloudError timeoutError(const cloud::Container& container);

} // namespace tarvel::ext
