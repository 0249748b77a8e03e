// The local account's refresh without the window, for scripts/bench-program to set beside the program's own: opens a
// settings home's store, refreshes its one local account once and prints the wall time and the articles stored.
//
//     refresh_driver HOME

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "feeds/ServiceLocal.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Item.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "sync/SyncEnvironment.h"

int main(int argc, char** argv) {
    using namespace tarvel;
    if (argc != 2) {
        std::fprintf(stderr, "usage: refresh_driver HOME\n");
        return 2;
    }
    ::setenv("TARVEL_HOME", argv[1], 1);
    const auto started = std::chrono::steady_clock::now();
    Store::setUpConfiguration();
    ServiceLocal::registerClass();
    SyncEnvironment::install({});
    std::shared_ptr<ServiceConnector> connector;
    for (const auto& user : Store::realm()->query<User>())
        if (user->id().starts_with("Local/"))
            connector = userConnector(*user);
    if (!connector) {
        std::fprintf(stderr, "refresh_driver: no local account in %s\n", argv[1]);
        return 1;
    }
    std::atomic<bool> done = false;
    platform::MainQueue::async([&] { connector->sync([&](Result<>) { done = true; }); });
    if (!test::runMainUntil([&] { return done.load(); }, std::chrono::minutes(10))) {
        std::fprintf(stderr, "refresh_driver: the refresh did not end\n");
        return 1;
    }
    // Timed up to the last stored write, as the program's refresh is timed up to its idle.
    Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    std::printf("refresh %.3f s, %zu articles\n", elapsed.count(), Store::realm()->query<Item>().count());
    Store::IO::writer()->performAndWait(false, [](platform::Database& database) { database.checkpoint(); });
    std::fflush(nullptr);
    std::_Exit(0);
}
