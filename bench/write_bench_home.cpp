// Writes a settings home as a user's program would leave it, for scripts/bench-program. Not a benchmark itself
// (scripts/bench runs only the bench_ programs).
//
//     write_bench_home HOME ARTICLES        one local account with 50 feeds and that many articles
//     write_bench_home --feeds BASE N HOME  one local account subscribed to BASE/0 … BASE/N-1, no articles yet

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/shell/testsupport/StartupFixture.h"
#include "feeds/CoreParser_Feed.h"
#include "feeds/ServiceLocal.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Version.h"
#include "store/Service.h"
#include "store/ServiceCatalogue.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace {

int count(const char* text) {
    int value = -1;
    const auto* end = text + std::strlen(text);
    const auto [last, error] = std::from_chars(text, end, value);
    return error == std::errc() && last == end ? value : -1;
}

bool emptyOrMissing(const std::filesystem::path& home) {
    std::error_code error;
    return !std::filesystem::exists(home, error) || std::filesystem::is_empty(home, error);
}

// The local account's subscriptions written through its own connector, as subscribing would write them.
void writeSubscriptions(const std::filesystem::path& home, const std::string& base, int feeds) {
    using namespace tarvel;
    ::setenv("TARVEL_HOME", home.c_str(), 1);
    Store::setUpConfiguration();
    ServiceLocal::registerClass();
    std::string userId;
    Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
        ServiceCatalogue::write(database, "On this computer");
        auto user = std::make_shared<User>(database.object<Service>("Local"), "bench");
        user->setTitle("Feeds");
        (void)database.add(user);
        userId = user->id();
    });
    auto connector = std::dynamic_pointer_cast<ServiceLocal>(userConnector(*Store::realm()->object<User>(userId)));
    Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
        auto user = database.object<User>(userId);
        for (int feed = 0; feed < feeds; ++feed) {
            CoreParser::Feed record(base + "/" + std::to_string(feed));
            record.title = "Feed " + std::to_string(feed);
            (void)connector->upsertFeed(record, user, database);
        }
    });
    const auto settings = home / "config" / "tarvel";
    std::filesystem::create_directories(settings);
    const nlohmann::json values = {
        {"app.state.user", userId},
        {"app.state.stream.user", userId},
        {"app.state.stream.type", 0},
        {"app.state.controller", "users"},
        {"boarded", true},
        {"version", std::string(platform::kVersion)},
    };
    std::ofstream(settings / "standard.json") << values.dump(2);
}

} // namespace

int main(int argc, char** argv) {
    const bool subscriptions = argc == 5 && std::string_view(argv[1]) == "--feeds";
    const int number = subscriptions ? count(argv[3]) : argc == 3 ? count(argv[2]) : -1;
    if (number < 0) {
        std::fprintf(stderr, "usage: write_bench_home HOME ARTICLES\n       write_bench_home --feeds BASE N HOME\n");
        return 2;
    }
    const std::filesystem::path home(subscriptions ? argv[4] : argv[1]);
    if (!emptyOrMissing(home)) {
        std::fprintf(stderr, "write_bench_home: %s is not empty\n", home.c_str());
        return 1;
    }
    if (subscriptions)
        writeSubscriptions(home, argv[2], number);
    else
        (void)tarvel::test::StartupFixture::write(home, number);
    // The store's queued writes finish before the process ends without its static destructors.
    tarvel::Store::IO::writer()->performAndWait(false,
                                                [](tarvel::platform::Database& database) { database.checkpoint(); });
    std::fflush(nullptr);
    std::_Exit(0);
}
