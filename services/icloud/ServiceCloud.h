#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/ServiceLocal.h"
#include "platform/cloud/CloudError.h"
#include "platform/cloud/Record.h"
#include "platform/support/Error.h"
#include "services/icloud/CloudSettingRecord.h"
#include "services/icloud/CoreCloud.h"
#include "services/icloud/CoreCloudDelegate.h"
#include "sync/ServiceConnector.h"

namespace tarvel::platform {
class Database;
}

namespace tarvel::services {

// "Tarvel.ServiceCloud": the one iCloud feed account, "Cloud/default". A local feed account that polls and parses its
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

    // The zone's changes through the engine, each delivery applied on the writer; the completion (main) after the
    // last one was applied. A failing delivery ends the sync step with the engine's error instead.
    virtual void fetchChanges(std::function<void()> completion);

    // The record store's error as the sync run reports it (domain "CloudKit", its code, the full description as
    // detail); silentFailure() when there is none.
    static Error syncError(const std::optional<cloud::CloudError>& error);

protected:
    // The store side of one stream-query page and of one change delivery, inside the writer's transaction.
    // TODO(icloud-apply): the records into feeds, folders, articles, tags and settings; nothing is applied yet.
    virtual void applyStreamRecords(const std::vector<cloud::Record>& records, platform::Database& database);
    virtual void applyChanges(const std::vector<CoreCloud::Change>& changes, bool finished,
                              platform::Database& database);

    // Every writer block of this account runs through here, inside MainQueue::WaitForbidden: main waits for one
    // while the account is added, so none may ever wait for main.
    static void performOnWriter(bool transaction, std::function<void(platform::Database&)> block);
    static void performOnWriterAndWait(bool transaction, std::function<void(platform::Database&)> block);

private:
    std::weak_ptr<ServiceCloud> weakCloud();
    void fetchStreams(std::optional<cloud::QueryCursor> cursor);
    void changeFetchDidFinish();

    std::shared_ptr<CoreCloudFeeds> m_cloud; // set by make(), then constant
    mutable std::mutex m_statusLock;
    std::optional<std::string> m_syncStatusMessage; // m_statusLock
};

} // namespace tarvel::services
