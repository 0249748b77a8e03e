// What the article column keeps allocated for a long list, counted on the C library's allocator as the program runs
// on it (the timed list benchmarks run on mimalloc): All Items after a first refresh of 5,000 feeds of 50 articles
// shown with every row in place and measured, as bytes a row beside the same column over a list of none. What
// giving memory back after a sync that stored nothing costs the next open of such a list. And what rows keep of the
// system's memory once their texts are let go.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/ArticleListFixture.h"
#include "lists/SnapshotCache.h"
#include "platform/support/Memory.h"
#include "platform/support/PooledBlocks.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/text/MD5.h"
#include "store/Items.h"
#include "store/MemoryRelease.h"
#include "store/Service.h"
#include "store/State.h"
#include "store/Store.h"
#include "store/Store_IO.h"

namespace tarvel {
namespace {

using bench_fixture::ListAccount;
using bench_fixture::ShownList;

// The reader's last comparison and the measuring it waits on, then what they posted to main.
void settle(ShownList& shown) {
    const auto source = shown.controller->source();
    for (int pass = 0; pass < 2; ++pass) {
        source->io()->performAndWait(false, [](platform::Database&) {});
        source->operationQueue().waitUntilAllFinished();
        test::drainMainQueue();
    }
}

// The allocator's bytes in use, over every arena and its own maps.
std::int64_t allocatedBytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

// Articles as a refresh of the local account stores them: ids of the feed's address and the entry's hash, titles
// of 4-10 words and summaries of up to 300 characters, each its own, and a picture each. Made once per size.
ListAccount& refreshedAccount(int count) {
    static std::map<int, ListAccount> accounts;
    auto& account = accounts[count];
    if (account.user)
        return account;
    static const char* const kWords[] = {"market", "Über",   "council", "river",  "software", "election", "café",
                                         "season", "report", "energy",  "museum", "release",  "weather",  "school"};
    auto database = bench_fixture::benchStore();
    const std::string name = "refreshed" + std::to_string(count);
    database->write([&] {
        (void)database->add(std::make_shared<User>(database->object<Service>("Bench"), name));
        account.user = database->object<User>(User::identifier("Bench", name));
        auto list = Items::shared(*database)->descending();
        for (int i = 0; i < count; ++i) {
            const int feed = i / 50;
            const std::string site = "http://127.0.0.1:8080/site/" + std::to_string(feed);
            auto item = std::make_shared<Item>();
            item->setExtId(site + "/feed.xml/" + md5(std::to_string(feed) + "-" + std::to_string(i % 50)));
            item->setId(Item::identifier(account.user->id(), item->extId()));
            item->setUser(account.user);
            item->setUnreadColumn(1);
            item->setPublishedDate(1709294400.0 - 17.0 * i);
            std::string title, summary;
            for (int w = 0; w < 4 + (i * 7) % 7; ++w)
                title += std::string(w ? " " : "") + kWords[(i * 31 + w * 17) % 14] + std::to_string(i % (97 + w));
            while (summary.size() < static_cast<std::size_t>(120 + (i * 13) % 180))
                summary += std::string(kWords[(summary.size() + i) % 14]) + " " + std::to_string(summary.size()) + " ";
            item->setTitle(title);
            item->setSummary(summary);
            item->setThumbnail("http://127.0.0.1:8080/img/" + std::to_string(feed) + "-" + std::to_string(i % 50) +
                               "/photo.jpg");
            Item::insertSorted(item, list);
            account.ids.push_back(item->id());
        }
    });
    saveStateFilter(kFilterUnread);
    return account;
}

void BM_ArticleListMemory(benchmark::State& state) {
    static std::int64_t emptyBytes = 0;
    auto& account = refreshedAccount(static_cast<int>(state.range(0)));
    std::int64_t kept = 0;
    for (auto _ : state) {
        lists::SnapshotCache::shared()->clear();
        test::drainMainQueue();
        const auto before = allocatedBytes();
        {
            ShownList shown(account);
            settle(shown);
            // What the program lets go of once it has gone quiet after a refresh: the connections' caches and the
            // identity maps' entries of objects no longer held.
            platform::Database::releaseThreadMemory();
            std::atomic<bool> released = false;
            Store::IO::releaseMemory([&] { released = true; });
            test::runMainUntil([&] { return released.load(); });
            shown.frame();
            if (shown.rows() != static_cast<std::int64_t>(account.ids.size()))
                state.SkipWithError("the table never held every article");
            kept = allocatedBytes() - before;
        }
        lists::SnapshotCache::shared()->clear();
    }
    if (account.ids.empty())
        emptyBytes = kept;
    state.counters["kept_MB"] = static_cast<double>(kept) / 1e6;
    if (!account.ids.empty())
        state.counters["bytes_per_row"] =
            static_cast<double>(kept - emptyBytes) / static_cast<double>(account.ids.size());
}
BENCHMARK(BM_ArticleListMemory)->Arg(0)->Arg(250000)->Unit(benchmark::kMillisecond)->Iterations(1);

// What giving memory back costs once the program has gone quiet after a sync that stored nothing (every feed
// answered 304), at 50,000 articles: at every whole sync's end (the baseline, range 0) against MemoryRelease (range
// 1), which after the first refresh's release finds too little grown to give back. Timed: the release to its end
// (main's connections, the executors' steps, the C library's walk); untimed: the list opened with every row before
// each, as the sync's list updates leave the caches.
void BM_ReleaseAfterUnchangedSync(benchmark::State& state) {
    auto& account = refreshedAccount(50000);
    lists::SnapshotCache::shared()->clear();
    test::drainMainQueue();
    std::atomic<int> started = 0;
    std::atomic<int> finished = 0;
    MemoryRelease::Options options;
    options.release = [&](std::function<void()> done) {
        ++started;
        platform::Database::releaseThreadMemory();
        Store::IO::releaseMemory([&, done = std::move(done)] {
            returnFreedMemory();
            done();
            ++finished;
        });
    };
    MemoryRelease gated(options);
    const auto open = [&] {
        ShownList shown(account);
        settle(shown);
        shown.frame();
        if (shown.rows() != static_cast<std::int64_t>(account.ids.size()))
            state.SkipWithError("the table never held every article");
    };
    // As the first refresh leaves the program: the list loaded once, then everything given back.
    open();
    gated.releaseIfGrown();
    test::runMainUntil([&] { return finished.load() == 1; });
    for (auto _ : state) {
        state.PauseTiming();
        open();
        state.ResumeTiming();
        if (state.range(0) == 0)
            options.release([] {});
        else
            gated.releaseIfGrown();
        test::runMainUntil([&] { return finished.load() == started.load(); });
    }
    state.counters["releases"] = static_cast<double>(started.load() - 1);
    lists::SnapshotCache::shared()->clear();
}
BENCHMARK(BM_ReleaseAfterUnchangedSync)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(8);

// What a long list's rows keep of the system's memory once their texts are let go (measured), the allocator's free
// pages given back: 250,000 rows of the blocks a row keeps (the row, its id, its thumbnail's address), each made
// with its title and summary beside it as the list's reader makes them, then every text freed. The baseline (range
// 0) takes each text from the allocator as a string of its own; range 1 cuts them from PooledBlocks' pages, as the
// rows do. In a child process each, so that neither form reuses the other's freed space. Counter: resident_MB, what
// the process grew by.
void BM_LetGoRowTextsResident(benchmark::State& state) {
    constexpr int kRows = 250000;
    const bool pooled = state.range(0) == 1;
    double grown = 0;
    for (auto _ : state) {
        int pipes[2];
        if (pipe(pipes) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(pipes[0]);
            returnFreedMemory();
            const auto before = residentBytes();
            struct Strings {
                std::string title;
                std::string summary;
            };
            struct Row {
                std::string id;
                std::unique_ptr<char[]> thumbnail;
                char rest[64];
                std::unique_ptr<Strings> strings;
                void* pooled = nullptr;
            };
            PooledBlocks pool;
            std::vector<std::shared_ptr<Row>> rows;
            rows.reserve(kRows);
            for (int i = 0; i < kRows; ++i) {
                auto row = std::make_shared<Row>();
                row->id = "http://127.0.0.1:8080/site/" + std::to_string(i / 50) + "-" + std::to_string(i % 50);
                row->thumbnail = std::make_unique<char[]>(45 + i % 20);
                std::string title(30 + i % 40, 't');
                std::string summary(120 + (i * 13) % 180, 's');
                if (pooled)
                    row->pooled = pool.allocate(8 + title.size() + summary.size());
                else
                    row->strings = std::make_unique<Strings>(Strings{std::move(title), std::move(summary)});
                rows.push_back(std::move(row));
            }
            for (auto& row : rows) {
                row->strings.reset();
                PooledBlocks::release(std::exchange(row->pooled, nullptr));
            }
            returnFreedMemory();
            const std::int64_t held = residentBytes() - before;
            benchmark::DoNotOptimize(rows);
            (void)!write(pipes[1], &held, sizeof held);
            _exit(0);
        }
        close(pipes[1]);
        std::int64_t held = 0;
        const bool read_ = read(pipes[0], &held, sizeof held) == sizeof held;
        close(pipes[0]);
        waitpid(child, nullptr, 0);
        if (!read_) {
            state.SkipWithError("the child told nothing");
            return;
        }
        grown = static_cast<double>(held) / 1e6;
    }
    state.counters["resident_MB"] = grown;
}
BENCHMARK(BM_LetGoRowTextsResident)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace tarvel

BENCHMARK_MAIN();
