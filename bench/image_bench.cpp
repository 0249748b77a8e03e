// The image loader serving page requests from a local server, with and without requests waiting for an address that
// is being downloaded; and one entry read from the cache's disk store beside the same bytes read from a plain file.
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/TestSupport.h"
#include "web/ImageLoader.h"
#include "web/testsupport/TestImages.h"

namespace {

using namespace tarvel;

constexpr int kAddresses = 10;

test::FakeServer& server() {
    static auto* fake = [] {
        auto* made = new test::FakeServer(test::FakeServer::Connections::keepAlive);
        for (int i = 0; i < kAddresses; ++i)
            made->respond("GET", "/img/" + std::to_string(i) + ".png",
                          {.body = web::test::pngBytes(32, 32, 0x10203000u + static_cast<unsigned>(i)),
                           .contentType = "image/png"});
        return made;
    }();
    return *fake;
}

// Counts the ends of all tasks of one run.
struct Ends {
    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
    void add() {
        {
            const std::lock_guard guard(lock);
            ++count;
        }
        changed.notify_all();
    }
    void waitFor(int expected) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return count >= expected; });
    }
};

class CountingTask final : public web::CoreSchemeTask {
public:
    CountingTask(std::string address, Ends& ends) : m_address(std::move(address)), m_ends(ends) {}
    Kind kind() const override { return Kind::webView; }
    const std::string& address() const override { return m_address; }
    const HeaderFields& headerFields() const override { return m_fields; }
    void sendResponse(const platform::HTTPURLResponse&) override {}
    void sendData(std::string_view data) override { m_bytes += data.size(); }
    void finish() override { m_ends.add(); }
    void fail(const Error&) override { m_ends.add(); }

private:
    std::string m_address;
    HeaderFields m_fields;
    Ends& m_ends;
    std::size_t m_bytes = 0;
};

// Each address's requests in a row, on an empty cache: one download each, the rest wait and are served from the
// cache.
void BM_ImageLoaderServe(benchmark::State& state, int perAddress) {
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<test::TempDir>();
        auto loader = web::ImageLoader::create({.cacheFolder = folder->path() / "cache"});
        Ends ends;
        state.ResumeTiming();
        for (int i = 0; i < kAddresses; ++i)
            for (int n = 0; n < perAddress; ++n)
                loader->startTask(std::make_shared<CountingTask>(
                    "tarvel-" + server().url("/img/" + std::to_string(i) + ".png"), ends));
        ends.waitFor(kAddresses * perAddress);
        state.PauseTiming();
        loader.reset();
        folder.reset();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_ImageLoaderServe, 100x10, 10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImageLoaderServe, 10x10, 1)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr std::size_t kEntrySize = 64 * 1024;

std::string entryBytes() {
    std::string bytes(kEntrySize, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31 % 251);
    return bytes;
}

// No memory capacity: every lookup reads the disk store.
void BM_CacheHitDisk(benchmark::State& state, std::size_t) {
    test::TempDir folder;
    web::ImageURLCache cache(folder.path(), 0);
    cache.store("https://example.invalid/big.png", "image/png", entryBytes());
    for (auto _ : state) {
        auto entry = cache.cachedResponse("tarvel-https://example.invalid/big.png");
        benchmark::DoNotOptimize(entry);
    }
}
BENCHMARK_CAPTURE(BM_CacheHitDisk, 64KB, kEntrySize);

void BM_BareFileRead(benchmark::State& state, std::size_t) {
    test::TempDir folder;
    const auto path = folder.path() / "big.png";
    std::ofstream(path, std::ios::binary) << entryBytes();
    for (auto _ : state) {
        std::ifstream file(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK_CAPTURE(BM_BareFileRead, 64KB, kEntrySize);

} // namespace

BENCHMARK_MAIN();
