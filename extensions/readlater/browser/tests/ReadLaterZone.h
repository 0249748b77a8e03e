/*
 * Prepares and inspects the record store from the test's own process, for tests whose saving is
 * done by another one. Operations are queued on a database and run on the cloud worker, so the
 * helpers that queue one drain the worker before they return. The account file is written first,
 * then the zone is made, and records are fetched once the host has answered.
 */
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extensions/readlater/CloudLater.h"
#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/FetchRecordsOperation.h"
#include "platform/cloud/ModifyZonesOperation.h"
#include "platform/dispatch/Semaphore.h"

// The record store of the test's home as the host process finds it: the account file and the read-later zone the
// program makes when it first syncs, and reads of what the host saved there.
namespace tarvel::test {

inline const cloud::ZoneId kBrowserTestZone{std::string(ext::kReadLaterZone)};

// Queues a marker behind the work already posted and waits for it. The semaphore is shared with
// the block, which may still run after a wait that gave up at 30 seconds.
inline bool drainCloudWorker() {
    auto done = std::make_shared<platform::Semaphore>();
    cloud::postToCloudWorker([done] { done->signal(); });
    return done->waitFor(std::chrono::seconds(30));
}

// 1 available, 3 no account.
inline void writeCloudAccount(int status) {
    const auto path = cloud::Container::accountPath();
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::trunc) << R"({"status": )" << status
                                         << R"(, "userRecordName": "_0123456789abcdef0123456789abcdef"})";
}

inline std::shared_ptr<cloud::Container> makeReadLaterZone() {
    auto container = cloud::Container::create(std::string(ext::kReadLaterContainer));
    container->privateDatabase()->add(
        std::make_shared<cloud::ModifyZonesOperation>(std::vector{kBrowserTestZone}, std::vector<cloud::ZoneId>{}));
    EXPECT_TRUE(drainCloudWorker());
    return container;
}

// Names without a record are simply absent from the result, so its size counts those that exist:
// two names with one stored give 1.
inline std::map<std::string, cloud::Record> fetchReadLaterRecords(const std::shared_ptr<cloud::Container>& container,
                                                                  const std::vector<std::string>& names) {
    std::vector<cloud::RecordId> ids;
    for (const auto& name : names)
        ids.push_back({name, kBrowserTestZone});
    auto operation = std::make_shared<cloud::FetchRecordsOperation>(ids);
    std::map<std::string, cloud::Record> found;
    // Fills `found` by reference while this function waits in the drain below, which therefore has
    // to come before the return.
    operation->onRecordFetched = [&](const cloud::RecordId& id, cloud::CloudResult<cloud::Record> record) {
        if (record)
            found.emplace(id.name, std::move(*record));
    };
    container->privateDatabase()->add(operation);
    EXPECT_TRUE(drainCloudWorker());
    return found;
}

} // namespace tarvel::test
