#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dispatch/WorkQueue.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/MainThread.h"
#include "store/Edit.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"
#include "sync/testsupport/TestConnector.h"

namespace tarvel::test {

// Writes on the store's writer and returns once committed, as the program's writes run.
inline void writeAndWait(const std::function<void(platform::Database&)>& block) {
    Store::IO::writer()->performAndWait(true, block);
}

// The CPU time the store's writer thread has used so far, read on that thread once its queued blocks have run: a
// benchmark's figure for the writer's own work, which a loaded machine's waits do not inflate.
inline double writerCpuMilliseconds() {
    double milliseconds = 0;
    Store::IO::writer()->performAndWait(false, [&](platform::Database&) {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        milliseconds = static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    });
    return milliseconds;
}

// Waits until what the runs handed to the background queue, the writer and main has run, twice over, since each may
// hand on to the next: nothing of a test's runs may reach the store once its folder is gone.
inline void settleRuns() {
    for (int round = 0; round < 3; ++round) {
        platform::WorkQueue::background().waitUntilAllFinished(std::chrono::seconds(10));
        writeAndWait([](platform::Database&) {});
        drainMain();
    }
}

// The account's edits still queued, as (action, data), read in one version of the store: a sync pushing them
// meanwhile deletes rows that a read across versions would still list.
inline std::vector<std::pair<std::int64_t, std::string>> queuedEdits(std::string_view account) {
    std::vector<std::pair<std::int64_t, std::string>> out;
    auto database = Store::realm();
    database->read([&] {
        for (const auto& edit : Edit::queue(*database, *database->object<User>(account)).objects())
            out.emplace_back(edit->action(), edit->data());
    });
    return out;
}

// An account "<serviceId>/<extId>" of that service, the service row made when missing.
inline void addAccount(const std::string& serviceId, const std::string& extId) {
    writeAndWait([&](platform::Database& database) {
        auto service = database.object<Service>(serviceId);
        if (!service) {
            service = std::make_shared<Service>();
            service->setId(serviceId);
            (void)database.add(service);
        }
        auto user = std::make_shared<User>();
        user->setId(serviceId + "/" + extId);
        user->setExtId(extId);
        user->setService(database.object<Service>(serviceId));
        (void)database.add(user);
    });
}

// A new account "<serviceId>/<extId>" whose service is registered to the test connector, and its connector.
inline std::shared_ptr<TestConnector> addTestAccount(const std::string& serviceId, const std::string& extId) {
    ServiceConnector::registerClass(std::string(ServiceConnector::kClassPrefix) + serviceId,
                                    [](const User& user) { return ServiceConnector::create<TestConnector>(user); });
    addAccount(serviceId, extId);
    auto user = Store::realm()->object<User>(serviceId + "/" + extId);
    return std::dynamic_pointer_cast<TestConnector>(userConnector(*user));
}

} // namespace tarvel::test
