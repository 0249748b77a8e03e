#pragma once

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/EmbeddedBackend.h"
#include "platform/cloud/FetchRecordsOperation.h"
#include "platform/cloud/FetchZoneChangesOperation.h"
#include "platform/cloud/ModifyRecordsOperation.h"
#include "platform/cloud/ModifyZonesOperation.h"
#include "platform/cloud/QueryOperation.h"
#include "platform/cloud/RemoteBackend.h"
#include "platform/cloud/testsupport/CouchServer.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/testsupport/TestSupport.h"

namespace tarvel::test {

// Returns once everything posted to the cloud worker before the call has run (the worker runs in order).
inline bool drainCloud() {
    auto done = std::make_shared<platform::Semaphore>();
    cloud::postToCloudWorker([done] { done->signal(); });
    return done->waitFor(std::chrono::seconds(30));
}

struct SaveOutcome {
    std::map<std::string, cloud::CloudResult<cloud::Record>> perRecord; // by record name
    std::map<std::string, std::optional<cloud::CloudError>> perDelete;
    std::vector<cloud::Record> saved;
    std::optional<cloud::CloudError> error;
    bool completed = false;
};

struct ChangesOutcome {
    std::vector<std::string> changed; // record names, in delivery order
    std::vector<std::string> deleted;
    std::vector<cloud::ChangeToken> tokens; // after each page
    std::optional<cloud::ChangeToken> finalToken;
    std::optional<cloud::CloudError> error;
    bool completed = false;
};

struct QueryOutcome {
    std::vector<cloud::Record> records;
    std::optional<cloud::QueryCursor> cursor;
    std::optional<cloud::CloudError> error;
    bool completed = false;

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& record : records)
            out.push_back(record.id().name);
        return out;
    }
};

// The two back ends every interface test runs against.
enum class StoreKind { embedded, remote };
inline std::string storeKindName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param == StoreKind::embedded ? "Embedded" : "Remote";
}

// A record store in a temporary folder (embedded, or remote on a loopback server of its own started here) with the
// zone "ReadLater/default", and the operations run to their end.
class CloudStore {
public:
    static inline const cloud::ZoneId kZone{"ReadLater/default"};

    explicit CloudStore(StoreKind kind = StoreKind::embedded) : server(dir.path() / "server") {
        if (kind == StoreKind::embedded) {
            embedded =
                std::make_shared<cloud::EmbeddedBackend>(dir.path() / "store.sqlite", dir.path() / "account.json");
            backend = embedded;
        } else {
            if (const std::string failure = server.start(); !failure.empty())
                ADD_FAILURE() << failure;
            configureRemote(server.url());
            backend = std::make_shared<cloud::RemoteBackend>("test.container", dir.path() / "account.json", keychain);
        }
        container = cloud::Container::create("test.container", backend);
        database = container->privateDatabase();
    }

    // The account file and keychain item of a remote store.
    void configureRemote(const std::string& url, const std::string& user = CouchServer::kUser,
                         const std::string& password = CouchServer::kPassword) {
        std::ofstream(dir.path() / "account.json", std::ios::trunc)
            << R"({"server": ")" << url << R"(", "user": ")" << user << R"("})";
        const platform::KeychainQuery query{std::string(cloud::RemoteBackend::kKeychainService), user, false, {}};
        const platform::KeychainBytes secret(password.begin(), password.end());
        if (!keychain->update(query, secret))
            (void)keychain->add(query, secret);
    }

    void makeZone(const cloud::ZoneId& zone = kZone) { modifyZones({zone}, {}); }

    std::optional<cloud::CloudError> modifyZones(std::vector<cloud::ZoneId> saves, std::vector<cloud::ZoneId> deletes) {
        auto operation = std::make_shared<cloud::ModifyZonesOperation>(std::move(saves), std::move(deletes));
        std::optional<cloud::CloudError> result;
        operation->onCompleted = [&](auto, auto, std::optional<cloud::CloudError> error) { result = std::move(error); };
        database->add(operation);
        EXPECT_TRUE(drainCloud());
        return result;
    }

    SaveOutcome modify(std::vector<cloud::Record> saves, std::vector<cloud::RecordId> deletes = {}) {
        auto operation = std::make_shared<cloud::ModifyRecordsOperation>(std::move(saves), std::move(deletes));
        SaveOutcome outcome;
        operation->onRecordSaved = [&](const cloud::RecordId& id, const cloud::CloudResult<cloud::Record>& record) {
            outcome.perRecord.insert_or_assign(id.name, record);
        };
        operation->onRecordDeleted = [&](const cloud::RecordId& id, std::optional<cloud::CloudError> error) {
            outcome.perDelete.insert_or_assign(id.name, std::move(error));
        };
        operation->onCompleted = [&](std::vector<cloud::Record> saved, auto, std::optional<cloud::CloudError> error) {
            outcome.saved = std::move(saved);
            outcome.error = std::move(error);
            outcome.completed = true;
        };
        database->add(operation);
        EXPECT_TRUE(drainCloud());
        return outcome;
    }

    std::optional<cloud::Record> fetch(const std::string& name,
                                       std::optional<std::vector<std::string>> desiredKeys = std::nullopt) {
        auto operation = std::make_shared<cloud::FetchRecordsOperation>(std::vector{id(name)});
        operation->desiredKeys = std::move(desiredKeys);
        std::optional<cloud::Record> found;
        operation->onRecordFetched = [&](const cloud::RecordId&, cloud::CloudResult<cloud::Record> record) {
            if (record)
                found = std::move(*record);
        };
        database->add(operation);
        EXPECT_TRUE(drainCloud());
        return found;
    }

    ChangesOutcome changes(std::optional<cloud::ChangeToken> since, std::size_t pageSize = 400,
                           const cloud::ZoneId& zone = kZone) {
        auto operation = std::make_shared<cloud::FetchZoneChangesOperation>(zone, std::move(since));
        operation->pageSize = pageSize;
        ChangesOutcome outcome;
        operation->onRecordChanged = [&](const cloud::Record& record) { outcome.changed.push_back(record.id().name); };
        operation->onRecordDeleted = [&](const cloud::RecordId& id) { outcome.deleted.push_back(id.name); };
        operation->onTokenUpdated = [&](const cloud::ZoneId&, const cloud::ChangeToken& token) {
            outcome.tokens.push_back(token);
        };
        operation->onZoneCompleted = [&](const cloud::ZoneId&, std::optional<cloud::ChangeToken> token, auto) {
            outcome.finalToken = std::move(token);
        };
        operation->onCompleted = [&](std::optional<cloud::CloudError> error) {
            outcome.error = std::move(error);
            outcome.completed = true;
        };
        database->add(operation);
        EXPECT_TRUE(drainCloud());
        return outcome;
    }

    QueryOutcome runQuery(std::shared_ptr<cloud::QueryOperation> operation) {
        QueryOutcome outcome;
        operation->onRecordFetched = [&](const cloud::Record& record) { outcome.records.push_back(record); };
        operation->onCompleted = [&](std::optional<cloud::QueryCursor> cursor, std::optional<cloud::CloudError> error) {
            outcome.cursor = std::move(cursor);
            outcome.error = std::move(error);
            outcome.completed = true;
        };
        database->add(operation);
        EXPECT_TRUE(drainCloud());
        return outcome;
    }

    static cloud::RecordId id(const std::string& name, const cloud::ZoneId& zone = kZone) { return {name, zone}; }

    // An RLItem as the extensions write it.
    static cloud::Record item(const std::string& name, double published, const std::string& title = {},
                              std::optional<std::vector<std::string>> tags = std::nullopt) {
        cloud::Record record("RLItem", id(name));
        record.set("link", "https://example.com/" + name);
        record.set("publishedDate", published);
        record.set("stream", std::string("ReadLater/default/Feed/0123456789abcdef0123456789abcdef"));
        record.set("unread", std::int64_t{1});
        record.set("starred", std::int64_t{0});
        record.set("htmlContent", std::string("<tarvel-read-later />"));
        if (!title.empty())
            record.set("title", title);
        if (tags)
            record.set("tags", *tags);
        return record;
    }

    TempDir dir;
    CouchServer server;
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    std::shared_ptr<cloud::EmbeddedBackend> embedded; // null for the remote store
    std::shared_ptr<cloud::Backend> backend;
    std::shared_ptr<cloud::Container> container;
    std::shared_ptr<cloud::Database> database;
};

} // namespace tarvel::test
