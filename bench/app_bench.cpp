// The widget export against the reads it is made of: 30 accounts of 2,000 articles each, half of them unread, and
// 20 rows shown by widgets. The write is the same reads plus one change of the group suite; the ratio is the figure.
// The program's cold start to its first drawn frame over 1,000 and over 100,000 stored articles: the larger store
// should cost little more than the smaller (the figure is their ratio).
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/shell/testsupport/StartupFixture.h"
#include "appcore/WidgetCenter.h"
#include "appcore/WidgetData.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/TestSupport.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/Service.h"
#include "store/ServiceCatalogue.h"
#include "store/SharedDefaults.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User.h"

namespace tarvel {
namespace {

using platform::Database;

constexpr int kAccounts = 30;
constexpr int kArticlesPerAccount = 2000;
constexpr int kConfiguredRows = 20;

// Each account has a feed inside a folder holding all its articles; the widgets show the feeds and folders of the
// first accounts. One store for the whole program, in a folder of its own.
const std::vector<std::string>& prepareStore() {
    static const std::vector<std::string> configured = [] {
        static const test::TempDir home;
        ::setenv("TARVEL_HOME", home.path().c_str(), 1);
        Store::setUpConfiguration();
        std::vector<std::string> rows;
        Store::IO::writer()->performAndWait(true, [&rows](Database& database) {
            ServiceCatalogue::write(database, "On this computer");
            auto service = database.object<Service>("Feedly");
            std::vector<std::shared_ptr<Item>> items;
            for (int account = 0; account < kAccounts; ++account) {
                auto user = std::make_shared<User>(service, "user" + std::to_string(account));
                user->setTitle("Account " + std::to_string(account));
                (void)database.add(user);
                auto feedRow = Streamable::fetchOrCreate<Feed>(user, "feed", true, database);
                feedRow->setTitle("Feed " + std::to_string(account));
                auto folderRow = Streamable::fetchOrCreate<Folder>(user, "folder", true, database);
                folderRow->setTitle("Folder " + std::to_string(account));
                for (const auto& row : {feedRow, folderRow}) {
                    row->setListed(true);
                    (void)database.add(row->representedObject());
                    (void)database.add(row);
                }
                auto feed = std::static_pointer_cast<Feed>(feedRow->representedObject());
                std::static_pointer_cast<Folder>(folderRow->representedObject())->feeds().append(feed);
                if (static_cast<int>(rows.size()) < kConfiguredRows)
                    rows.push_back((account % 2 == 0 ? feedRow : folderRow)->id());
                for (int index = 0; index < kArticlesPerAccount; ++index) {
                    auto item = std::make_shared<Item>();
                    item->setId(user->id() + "/" + std::to_string(index));
                    item->setExtId(std::to_string(index));
                    item->setUser(user);
                    item->setFeed(feed);
                    // Accounts interleaved in time, as syncs leave them.
                    item->setPublishedDate(1.0e9 + index * kAccounts + account);
                    item->setUnreadColumn(index % 2);
                    item->setTitle("Article " + std::to_string(index));
                    item->setThumbnail("tarvel-https://images.example/" + std::to_string(index) + ".png");
                    items.push_back(std::move(item));
                }
            }
            std::sort(items.begin(), items.end(),
                      [](const auto& a, const auto& b) { return a->publishedDate() > b->publishedDate(); });
            auto newestFirst = Items::shared(database)->descending();
            for (const auto& item : items)
                newestFirst.append(item);
        });
        return rows;
    }();
    return configured;
}

// Only the reads: the accounts, their rows, the 5 newest unread articles of each account and shown row, and each
// article's feed title.
void BM_WidgetRead(benchmark::State& state) {
    const auto& configured = prepareStore();
    std::size_t keys = 0;
    for (auto _ : state) {
        Store::IO::writer()->performAndWait(
            false, [&](Database& database) { keys = app::WidgetData::collect(database, configured).size(); });
    }
    benchmark::DoNotOptimize(keys);
}
BENCHMARK(BM_WidgetRead)->Name("BM_WidgetRead/30x20")->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole export as the writer runs it: the same reads, then every key in one change of the group suite.
void BM_WidgetWrite(benchmark::State& state) {
    const auto& configured = prepareStore();
    std::vector<app::WidgetInfo> widgets;
    for (const auto& id : configured)
        widgets.push_back(app::WidgetInfo{app::WidgetConfigurationIntent{app::WidgetUser{id, "Feed"}}});
    app::WidgetData::collectConfiguredStreams(widgets, [] {});
    for (auto _ : state)
        Store::IO::writer()->performAndWait(false, [](Database& database) { app::WidgetData::write(database); });
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(sharedGroupDefaults().file()));
}
BENCHMARK(BM_WidgetWrite)->Name("BM_WidgetWrite/30x20")->Unit(benchmark::kMillisecond)->UseRealTime();

// One X server for every start, the program's own unless the run already has a display.
void ensureDisplay() {
    static const bool ready = [] {
        if (std::getenv("DISPLAY"))
            return true;
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        static pid_t server = 0;
        server = ::fork();
        if (server == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::atexit([] {
            if (server > 0) {
                ::kill(server, SIGTERM);
                ::waitpid(server, nullptr, 0);
            }
        });
        char number[16] = {};
        const auto got = ::read(fds[0], number, sizeof number - 1);
        ::close(fds[0]);
        if (got <= 0)
            return false;
        std::string display = ":" + std::string(number, static_cast<std::size_t>(got));
        while (!display.empty() && (display.back() == '\n' || display.back() == ' '))
            display.pop_back();
        ::setenv("DISPLAY", display.c_str(), 1);
        return true;
    }();
    if (!ready)
        std::fprintf(stderr, "BM_ColdStart: no X server\n");
}

// A settings home per store size, made once.
const std::filesystem::path& coldStartHome(int articles) {
    static std::map<int, std::unique_ptr<test::TempDir>> homes;
    auto& home = homes[articles];
    if (!home) {
        home = std::make_unique<test::TempDir>();
        (void)test::StartupFixture::write(home->path(), articles);
    }
    return home->path();
}

// The milliseconds the program reports from its start to the first frame; negative when it reported none.
double startOnce(const std::filesystem::path& home) {
    const std::string command = "TARVEL_HOME='" + home.string() +
                                "' GSK_RENDERER=gl dbus-run-session -- '" TARVEL_PROGRAM
                                "' --exit-after-first-frame 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    double milliseconds = -1;
    char line[256];
    while (std::fgets(line, sizeof line, pipe))
        (void)std::sscanf(line, "first frame %lf ms", &milliseconds);
    ::pclose(pipe);
    return milliseconds;
}

void BM_ColdStart(benchmark::State& state) {
    ensureDisplay();
    const auto& home = coldStartHome(static_cast<int>(state.range(0)));
    (void)startOnce(home); // the first start also migrates the fresh settings; it is not measured
    for (auto _ : state) {
        const double milliseconds = startOnce(home);
        if (milliseconds < 0) {
            state.SkipWithError("the program drew no frame");
            break;
        }
        state.SetIterationTime(milliseconds / 1000);
    }
}
BENCHMARK(BM_ColdStart)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace
} // namespace tarvel

BENCHMARK_MAIN();
