#include "extensions/readlater/CloudLater.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "extensions/readlater/ReadLaterMessages.h"
#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/ModifyRecordsOperation.h"
#include "platform/dispatch/Clock.h"
#include "platform/http/URLError.h"

namespace tarvel::ext {

using cloud::CloudError;
using cloud::CloudErrorCode;

std::shared_ptr<CloudLater> CloudLater::readLater(std::shared_ptr<cloud::Container> container) {
    auto cloud = std::make_shared<CloudLater>(std::move(container), cloud::ZoneId{std::string(kReadLaterZone)});
    cloud->m_storeMissing = !cloud::Container::storeExists(kReadLaterContainer);
    return cloud;
}

std::shared_ptr<CloudLater> CloudLater::create() {
    return readLater(cloud::Container::create(std::string(kReadLaterContainer)));
}

std::shared_ptr<CloudLater> CloudLater::createForReading() {
    return readLater(cloud::Container::createForReading(std::string(kReadLaterContainer)));
}

CloudLater::CloudLater(std::shared_ptr<cloud::Container> container, cloud::ZoneId zone)
    : m_container(std::move(container)), m_database(m_container->privateDatabase()), m_zone(std::move(zone)) {
}

std::optional<CloudError> CloudLater::storeDamage() const {
    if (cloud::Container::storeIsOnServer())
        return std::nullopt;
    const auto path = cloud::Container::storePath(m_container->identifier());
    sqlite3* db = nullptr;
    std::string problem;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        // A reader of the WAL store waits for no writer; a busy file is the save's own answer to give.
        sqlite3_busy_timeout(db, 0);
        sqlite3_stmt* check = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(check);
            if (rc == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
                problem = text && std::string_view(text) == "ok" ? "" : (text ? text : "no answer");
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(check);
    }
    const int primary = rc & 0xff;
    if (problem.empty() && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB))
        problem = sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    if (problem.empty())
        return std::nullopt;
    CloudError error = CloudError::make(CloudErrorCode::internalError, "record store: check: " + problem);
    error.userInfo.emplace(std::string(cloud::kStoreDamagedKey), cloud::FieldValue(std::int64_t{1}));
    return error;
}

void CloudLater::save(cloud::Record record, Completion completion) {
    auto operation =
        std::make_shared<cloud::ModifyRecordsOperation>(std::vector{std::move(record)}, std::vector<cloud::RecordId>{});
    // The record's callback normally decides and the operation's then does nothing; the time-out may race both from
    // the clock's thread, hence the atomic.
    struct Once {
        std::atomic<bool> done = false;
        Completion completion;
    };
    auto once = std::make_shared<Once>();
    once->completion = std::move(completion);
    auto finish = [once, weakSelf = weak_from_this()](std::optional<CloudError> error) {
        if (once->done.exchange(true))
            return;
        const bool success = weakSelf.lock() ? cloudSaveSucceeded(error) : false;
        auto report = std::move(once->completion);
        report(success, std::move(error));
    };
    operation->onRecordSaved = [finish](const cloud::RecordId&, const cloud::CloudResult<cloud::Record>& saved) {
        finish(saved ? std::nullopt : std::optional<CloudError>(saved.error()));
    };
    operation->onCompleted = [finish](std::vector<cloud::Record>, std::vector<cloud::RecordId>,
                                      std::optional<CloudError> error) { finish(std::move(error)); };
    platform::Clock::current().schedule(kTimeout,
                                        [finish, container = m_container, weakOperation = std::weak_ptr(operation)] {
                                            if (auto running = weakOperation.lock())
                                                running->cancel();
                                            finish(timeoutError(*container));
                                        });
    m_database->add(std::move(operation));
}

bool cloudSaveSucceeded(const std::optional<CloudError>& error) {
    if (!error)
        return true;
    switch (static_cast<CloudErrorCode>(error->code)) {
    case CloudErrorCode::partialFailure:
    case CloudErrorCode::unknownItem:
    case CloudErrorCode::resultsTruncated:
    case CloudErrorCode::serverRecordChanged:
    case CloudErrorCode::assetFileNotFound:
    case CloudErrorCode::assetFileModified:
    case CloudErrorCode::constraintViolation:
    case CloudErrorCode::tooManyParticipants:
    case CloudErrorCode::alreadyShared:
    case CloudErrorCode::referenceViolation:
    case CloudErrorCode::participantMayNeedVerification:
    case CloudErrorCode::assetNotAvailable:
        return true;
    default:
        return false;
    }
}

std::optional<std::string_view> storeFailureMessage(const CloudError& error) {
    const auto flagged = [&](std::string_view key) {
        const auto found = error.userInfo.find(key);
        return found != error.userInfo.end() && found->second == cloud::FieldValue(std::int64_t{1});
    };
    if (error.is(CloudErrorCode::zoneNotFound) || error.is(CloudErrorCode::userDeletedZone))
        return kNoReadLaterAccount;
    if (error.is(CloudErrorCode::zoneBusy))
        return kDatabaseLocked;
    if (flagged(cloud::kStoreDamagedKey))
        return kDatabaseDamaged;
    if (flagged(cloud::kKeyringUnavailableKey))
        return kNoKeyring;
    if (flagged(cloud::kKeyringLockedKey))
        return kKeyringLocked;
    // A partial failure says no more than its records do.
    for (const auto& recordError : error.partialErrors)
        if (auto message = storeFailureMessage(CloudError::of(recordError)))
            return message;
    return std::nullopt;
}

CloudError timeoutError(const cloud::Container& container) {
    const auto path = cloud::Container::storePath(container.identifier());
    sqlite3* db = nullptr;
    bool locked = false;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 0);
        const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        locked = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
        if (rc == SQLITE_OK)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
    if (locked)
        return CloudError::retryAfter(CloudErrorCode::zoneBusy, 1);
    return CloudError::make(CloudErrorCode::networkFailure, "the record store did not answer in time");
}

bool isNoInternetConnection(const CloudError& error) {
    return error.is(CloudErrorCode::networkUnavailable);
}

bool isNoInternetConnection(const Error& error) {
    return platform::isURLError(error, platform::URLErrorCode::notConnectedToInternet);
}

} // namespace tarvel::ext
