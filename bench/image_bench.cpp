// The image loader serving page requests from a local server, with and without requests waiting for an address that
// is being downloaded; one entry read from the cache's disk store beside the same bytes read from a plain file; a
// site icon's favicon rendered beside decoding its stored file, a rendered-icon hit with few and many sites; a list
// thumbnail decoded, scaled and tinted beside decoding the same JPEG alone; and a screen of thumbnails downloaded and
// prepared through the loader beside preparing the same pictures one after another; the site icon looks of feeds of one
// site beside fetching their pages alone.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include "corekit/base/CoreFace.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/http/URLRequest.h"
#include "platform/http/URLSession.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "web/ImageLoader.h"
#include "web/ImageLoader_Thumbnail.h"
#include "web/SiteIconCache.h"
#include "web/SiteIconDrawing.h"
#include "web/SiteIconRenderer.h"
#include "web/ThumbnailView.h"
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

// A site icon store with `sites` sites, each holding a 180-pixel icon.tiff of two colours.
struct IconSites {
    test::TempDir folder;
    std::shared_ptr<web::SiteIconCache> cache;
    std::shared_ptr<web::SiteIconRenderer> renderer;
    std::vector<std::string> keys;

    explicit IconSites(int sites) {
        web::SiteIconCache::Configuration configuration;
        configuration.baseFolder = folder.path() / "CoreWebImage";
        cache = web::SiteIconCache::create(std::move(configuration));
        renderer = web::SiteIconRenderer::create({.cache = cache,
                                                  .backingScale = [] { return 2.0; },
                                                  .bodyPointSize = [] { return 15.0; },
                                                  .grayscale = [] { return false; }});
        auto icon = web::BoundedImageDecoder().decode(web::test::framedPngBytes(180, 180, 0x204080ff, 0xf0e0d0ff));
        const auto tiff = web::tiffRepresentation(**icon);
        for (int i = 0; i < sites; ++i) {
            keys.push_back("https://site" + std::to_string(i) + ".example/");
            const auto iconFolder = *cache->iconFolder(keys.back());
            std::filesystem::create_directories(iconFolder);
            (void)platform::writeFileAtomically(iconFolder / "icon.tiff", *tiff, false, 0644);
        }
    }
    std::filesystem::path iconPath(int i) const { return *cache->iconFolder(keys[i]) / "icon.tiff"; }
};

void BM_IconDecodeOnly(benchmark::State& state, int) {
    IconSites sites(1);
    for (auto _ : state) {
        auto image = sites.cache->readIconFile(sites.iconPath(0));
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK_CAPTURE(BM_IconDecodeOnly, 180px, 180)->Unit(benchmark::kMicrosecond);

// What one render does on the render queue: the stored icon read, decoded and drawn for one face at 2x.
void BM_FaviconRender(benchmark::State& state, int) {
    IconSites sites(1);
    const auto face = corekit::CoreFace::light();
    const auto colors = web::IconFaceColors::of(*face);
    const web::siteicons::FaviconInputs inputs{.baseSide = 22, .scale = 2, .grayscale = false};
    for (auto _ : state) {
        auto image = sites.renderer->drawFaviconImage(sites.keys[0], colors, ui::Size(22, 22), inputs);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK_CAPTURE(BM_FaviconRender, 180px, 180)->Unit(benchmark::kMicrosecond);

// A row asking for a favicon that is already rendered: the key, the lookup and the synchronous answer.
void BM_FaviconHit(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    IconSites sites(count);
    const auto face = corekit::CoreFace::light();
    int delivered = 0;
    const web::SiteIconRenderer::Completion completion = [&delivered](const auto&, const auto&, const auto&) {
        ++delivered;
    };
    for (const auto& key : sites.keys)
        sites.renderer->favicon(key, face, completion);
    sites.renderer->waitUntilIdle();
    test::drainMainQueue();
    int i = 0;
    for (auto _ : state) {
        sites.renderer->favicon(sites.keys[i], face, completion);
        i = (i + 1) % count;
    }
    if (delivered < count + static_cast<int>(state.iterations()))
        state.SkipWithError("a hit was not answered synchronously");
}
BENCHMARK(BM_FaviconHit)->Arg(5)->Arg(500);

// A refresh's look at the site icons of many feeds of one site, whose pages name no icon and whose root has none,
// each look a day after the last. Against the pages alone, fetched as the looks fetch them: 3 at a time, each
// worker waiting for its answer.
constexpr int kFeedsOfOneSite = 200;

std::string feedPage(int feed) {
    return "/site/" + std::to_string(feed) + "/";
}

void BM_SiteIconsOfOneSite(benchmark::State& state) {
    test::FakeServer server;
    test::TempDir folder;
    std::atomic<double> now{1'000'000};
    web::SiteIconCache::Configuration configuration;
    configuration.baseFolder = folder.path() / "CoreWebImage";
    configuration.now = [&now] { return now.load(); };
    auto cache = web::SiteIconCache::create(std::move(configuration));
    for (auto _ : state) {
        for (int feed = 0; feed < kFeedsOfOneSite; ++feed)
            cache->fetch(server.url(feedPage(feed)), false);
        cache->waitUntilIdle();
        now = now + web::SiteIconCache::kRefreshInterval;
    }
    state.counters["requests"] =
        benchmark::Counter(static_cast<double>(server.requests().size()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SiteIconsOfOneSite)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SiteIconsOfOneSite_Baseline(benchmark::State& state) {
    test::FakeServer server;
    auto session = platform::URLSession::create({.handlesCookies = false});
    platform::WorkQueue queue(web::SiteIconCache::kMaxConcurrentOperations);
    for (auto _ : state) {
        for (int feed = 0; feed < kFeedsOfOneSite; ++feed)
            queue.add([&server, &session, feed] {
                platform::URLRequest request(*platform::URL::lenient(server.url(feedPage(feed))));
                request.handlesCookies = false;
                std::promise<void> answered;
                session->dataTask(std::move(request), [&answered](auto&&...) { answered.set_value(); });
                answered.get_future().wait();
            });
        queue.waitUntilAllFinished();
    }
    state.counters["requests"] =
        benchmark::Counter(static_cast<double>(server.requests().size()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SiteIconsOfOneSite_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);

const std::string& photoJpeg() {
    static const std::string bytes = web::test::jpegBytes(2000, 1000, 0x3070b0);
    return bytes;
}

void BM_JpegDecodeOnly(benchmark::State& state, int) {
    for (auto _ : state) {
        auto image = web::ImageLoader::Thumbnail::decode(photoJpeg());
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK_CAPTURE(BM_JpegDecodeOnly, 2000x1000, 2000)->Unit(benchmark::kMillisecond);

// What a thumbnail's answer costs off the main thread: the decode, the scaling to fill 542 × 304 and the tint of a
// light face; decoded whole, and straight to the size it is shown at.
void BM_ThumbnailScaleTint(benchmark::State& state, bool toTheBox) {
    const auto background = corekit::CoreFace::light()->background.color;
    const auto box =
        toTheBox
            ? std::optional<ui::Size>(ui::Size(web::ThumbnailView::kMaximumWidth, web::ThumbnailView::kMaximumHeight))
            : std::nullopt;
    for (auto _ : state) {
        auto image = web::ImageLoader::Thumbnail::decode(photoJpeg(), box);
        auto picture = web::ThumbnailView::preparedPicture(*image, false, false, background);
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK_CAPTURE(BM_ThumbnailScaleTint, 2000x1000, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ThumbnailScaleTint, 2000x1000_ToTheBox, true)->Unit(benchmark::kMillisecond);

// A list's screen of rows with pictures, in the sizes and formats articles carry.
const std::vector<std::string>& screenPictures() {
    static const std::vector<std::string> pictures = [] {
        std::vector<std::string> made;
        for (int row = 0; row < 8; ++row) {
            const auto tint = 0x204060u + static_cast<std::uint32_t>(row) * 0x0b0907u;
            made.push_back(row % 3 == 0   ? web::test::jpegBytes(1600, 900, tint)
                           : row % 3 == 1 ? web::test::jpegBytes(1024, 683, tint)
                                          : web::test::framedPngBytes(800, 600, tint << 8 | 0xffu, 0xf0e0d0ffu));
        }
        return made;
    }();
    return pictures;
}

test::FakeServer& pictureServer() {
    static auto* fake = [] {
        auto* made = new test::FakeServer(test::FakeServer::Connections::keepAlive);
        const auto& pictures = screenPictures();
        for (std::size_t i = 0; i < pictures.size(); ++i)
            made->respond("GET", "/screen/" + std::to_string(i),
                          {.body = pictures[i], .contentType = i % 3 == 2 ? "image/png" : "image/jpeg"});
        return made;
    }();
    return *fake;
}

// From the rows' addresses to every picture prepared as its row shows it, on an empty cache.
void BM_ThumbnailScreen(benchmark::State& state) {
    const auto background = corekit::CoreFace::light()->background.color;
    const ui::Size box(web::ThumbnailView::kMaximumWidth, web::ThumbnailView::kMaximumHeight);
    const int count = static_cast<int>(screenPictures().size());
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<test::TempDir>();
        auto loader = web::ImageLoader::create({.cacheFolder = folder->path() / "cache"});
        std::atomic<int> prepared = 0;
        std::vector<std::shared_ptr<web::ImageLoader::Thumbnail>> fetches;
        state.ResumeTiming();
        for (int i = 0; i < count; ++i)
            fetches.push_back(web::ImageLoader::Thumbnail::start(
                loader, pictureServer().url("/screen/" + std::to_string(i)), 0.0,
                [&](ui::ImageRef image, std::optional<Error>) {
                    if (image)
                        benchmark::DoNotOptimize(web::ThumbnailView::preparedPicture(*image, false, false, background));
                    ++prepared;
                },
                box));
        if (!test::runMainUntil([&] { return prepared.load() == count; }, std::chrono::seconds(60)))
            state.SkipWithError("a picture was not answered");
        state.PauseTiming();
        fetches.clear();
        loader->queue().waitUntilAllFinished();
        loader.reset();
        folder.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ThumbnailScreen)->UseRealTime()->Unit(benchmark::kMillisecond);

// The baseline: the same pictures decoded and prepared one after another on one thread.
void BM_ThumbnailScreen_OneAfterAnother(benchmark::State& state) {
    const auto background = corekit::CoreFace::light()->background.color;
    for (auto _ : state)
        for (const auto& bytes : screenPictures()) {
            auto image = web::ImageLoader::Thumbnail::decode(bytes);
            benchmark::DoNotOptimize(web::ThumbnailView::preparedPicture(*image, false, false, background));
        }
}
BENCHMARK(BM_ThumbnailScreen_OneAfterAnother)->UseRealTime()->Unit(benchmark::kMillisecond);

// The allocator's bytes in use (its heap's and its own maps'): what the resident set cannot show once freed pages
// are kept for reuse.
std::int64_t allocatedBytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

// What a screen of 20 rows with thumbnails keeps allocated: each row's picture as shown, against the baseline of
// each row also keeping the decoded picture (as rows did).
void BM_ThumbnailRowsKept(benchmark::State& state, bool whole) {
    const auto background = corekit::CoreFace::light()->background.color;
    double kept = 0;
    for (auto _ : state) {
        std::vector<ui::ImageRef> rows;
        const auto before = allocatedBytes();
        for (int row = 0; row < 20; ++row) {
            auto image = web::ImageLoader::Thumbnail::decode(photoJpeg());
            rows.push_back(web::ThumbnailView::preparedPicture(*image, false, false, background));
            if (whole)
                rows.push_back(std::move(image));
        }
        kept = static_cast<double>(allocatedBytes() - before) / 1e6;
        benchmark::DoNotOptimize(rows);
    }
    state.counters["kept_MB"] = kept;
}
BENCHMARK_CAPTURE(BM_ThumbnailRowsKept, Whole, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ThumbnailRowsKept, Shown, false)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
