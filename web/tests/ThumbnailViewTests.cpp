#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/Appearance.h"
#include "corekit/base/CoreFace.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/AtomicFile.h"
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

namespace tarvel::web {
namespace {

using namespace std::chrono_literals;
using tarvel::test::FakeServer;

TEST(ThumbnailSize, LargePicturesFill542By304AndStripsAreRefused) {
    struct Case {
        ui::Size pixels;
        std::optional<ui::Size> shown;
    };
    const std::vector<Case> cases = {
        {{2000, 1000}, ui::Size(608, 304)}, {{1000, 2000}, ui::Size(542, 1084)}, {{500, 300}, ui::Size(500, 300)},
        {{1000, 150}, std::nullopt},        {{150, 1000}, std::nullopt},         {{1000, 200}, ui::Size(1520, 304)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThumbnailView::displayPixelSize(c.pixels), c.shown) << c.pixels.width << " x " << c.pixels.height;
}

TEST(ThumbnailDecode, LargerPicturesAreDecodedStraightToTheSizeTheyAreShownAt) {
    struct Case {
        const char* kind;
        int width, height;
        ui::Size decoded;
    };
    const ui::Size box(ThumbnailView::kMaximumWidth, ThumbnailView::kMaximumHeight);
    const std::vector<Case> cases = {
        {"jpeg", 2000, 1000, ui::Size(608, 304)},  {"jpeg", 1600, 900, ui::Size(542, 304)},
        {"jpeg", 1000, 2000, ui::Size(542, 1084)}, {"png", 800, 600, ui::Size(542, 406)},
        {"jpeg", 500, 300, ui::Size(500, 300)},    {"jpeg", 600, 200, ui::Size(600, 200)},
        {"png", 3000, 100, ui::Size(3000, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.width) + " x " + std::to_string(c.height));
        const auto bytes = std::string_view(c.kind) == "png" ? test::pngBytes(c.width, c.height, 0x406080ffu)
                                                             : test::jpegBytes(c.width, c.height, 0x406080);
        const auto whole = ImageLoader::Thumbnail::decode(bytes);
        const auto filled = ImageLoader::Thumbnail::decode(bytes, box);
        ASSERT_TRUE(whole && filled);
        EXPECT_EQ(ui::Size(whole->pixelWidth(), whole->pixelHeight()), ui::Size(c.width, c.height));
        const ui::Size decoded(filled->pixelWidth(), filled->pixelHeight());
        EXPECT_EQ(decoded, c.decoded);
        EXPECT_EQ(ThumbnailView::displayPixelSize(decoded),
                  ThumbnailView::displayPixelSize(ui::Size(c.width, c.height)))
            << "shown as large as from the whole picture";
    }
}

class ThumbnailViewTest : public ::testing::Test {
protected:
    ThumbnailViewTest() : m_override(m_clock) {
        corekit::Appearance::setCurrent(corekit::Appearance::light());
        loader = ImageLoader::create({.cacheFolder = m_temp.path() / "cache"});
        SiteIconCache::Configuration configuration;
        configuration.baseFolder = m_temp.path() / "CoreWebImage";
        cache = SiteIconCache::create(std::move(configuration));
        renderer = SiteIconRenderer::create({.cache = cache, .backingScale = [] { return 2.0; }});
        view = ThumbnailView::create(loader, renderer);
        view->setFrame(ui::Rect(0, 0, 80, 60));
    }
    ~ThumbnailViewTest() override {
        view.reset();
        loader->queue().waitUntilAllFinished();
        renderer->waitUntilIdle();
        tarvel::test::drainMainQueue();
        corekit::Appearance::setCurrent(corekit::Appearance::light());
    }

    void serveJpeg(const std::string& path, int width, int height, std::uint32_t rgb = 0x204060) {
        server.respond("GET", path, {.body = test::jpegBytes(width, height, rgb), .contentType = "image/jpeg"});
    }
    std::size_t requestsFor(std::string_view path) const {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            count += request.path == path;
        return count;
    }
    // The loader's cache check, the 0.1 s on the clock, then the download and the main-queue hand-over.
    bool showsAfterTheDelay() {
        loader->queue().waitUntilAllFinished();
        tarvel::test::drainMainQueue();
        m_clock.advance(platform::Clock::seconds(ImageLoader::Thumbnail::kDefaultDelay));
        return tarvel::test::runMainUntil([&] { return view->shownImage() != nullptr; });
    }

    tarvel::test::TempDir m_temp;
    platform::ManualClock m_clock;
    platform::ClockOverride m_override;
    FakeServer server;
    std::shared_ptr<ImageLoader> loader;
    std::shared_ptr<SiteIconCache> cache;
    std::shared_ptr<SiteIconRenderer> renderer;
    std::shared_ptr<ThumbnailView> view;
};

TEST_F(ThumbnailViewTest, AWebThumbnailIsScaledTintedAndKeptOnlyAtItsShownSize) {
    serveJpeg("/a.jpg", 2000, 1000);
    view->setImageUrl("tarvel-" + server.url("/a.jpg"));
    EXPECT_FALSE(view->isFavicon());
    EXPECT_FALSE(view->isHidden());
    EXPECT_FLOAT_EQ(view->opacity(), 0.85f);
    EXPECT_EQ(view->backgroundColor(), view->face()->cell.image.normal.withAlpha(0.1));
    EXPECT_EQ(view->imageLayer()->opacity(), 0) << "waiting";
    ASSERT_TRUE(showsAfterTheDelay());
    EXPECT_EQ(requestsFor("/a.jpg"), 1U) << "fetched without the prefix";
    EXPECT_EQ(view->shownImage()->pixelWidth(), 608);
    EXPECT_EQ(view->shownImage()->pixelHeight(), 304);
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image(), view->shownImage()) << "the decoded picture of 2000 x 1000 is not kept";
    EXPECT_EQ(view->imageLayer()->opacity(), 1) << "no row: no fade";
    EXPECT_EQ(view->imageLayer()->frame(), view->bounds());
}

TEST_F(ThumbnailViewTest, AReAddressWithinTheDelayStartsNoDownload) {
    serveJpeg("/first.jpg", 400, 300);
    serveJpeg("/second.jpg", 400, 300);
    view->setImageUrl(server.url("/first.jpg"));
    const auto first = view->fetcher();
    loader->queue().waitUntilAllFinished();
    m_clock.advance(platform::Clock::seconds(0.05));
    view->setImageUrl(server.url("/second.jpg"));
    EXPECT_TRUE(first->isCancelled());
    ASSERT_TRUE(showsAfterTheDelay());
    EXPECT_EQ(requestsFor("/first.jpg"), 0U);
    EXPECT_EQ(requestsFor("/second.jpg"), 1U);
}

TEST_F(ThumbnailViewTest, StripsAndBrokenPicturesLeaveTheEmptyLook) {
    serveJpeg("/strip.jpg", 1000, 150);
    server.respond("GET", "/broken.jpg", {.body = "not an image", .contentType = "image/jpeg"});
    for (const std::string path : {"/strip.jpg", "/broken.jpg"}) {
        view->setImageUrl(server.url(path));
        loader->queue().waitUntilAllFinished();
        tarvel::test::drainMainQueue();
        m_clock.advance(platform::Clock::seconds(0.1));
        ASSERT_TRUE(tarvel::test::runMainUntil([&] { return requestsFor(path) == 1; }));
        loader->queue().waitUntilAllFinished();
        tarvel::test::drainMainQueue();
        tarvel::test::drainMainQueue();
        EXPECT_FALSE(view->shownImage()) << path;
        EXPECT_FALSE(view->image()) << path;
        EXPECT_FALSE(view->isHidden()) << "its background colour shows";
    }
}

TEST_F(ThumbnailViewTest, AFaceChangeTintsAgain) {
    serveJpeg("/black.jpg", 300, 200, 0x000000);
    view->setImageUrl(server.url("/black.jpg"));
    ASSERT_TRUE(showsAfterTheDelay());
    const std::uint32_t onLight = view->shownImage()->bitmap().pixel(2, 100);

    corekit::Appearance::setCurrent(corekit::Appearance::dark());
    view->faceDidChange();
    EXPECT_FALSE(view->shownImage()) << "loaded again";
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return view->shownImage() != nullptr; }))
        << "from the loader's cache, without the delay";
    EXPECT_EQ(requestsFor("/black.jpg"), 1U);
    const std::uint32_t onDark = view->shownImage()->bitmap().pixel(2, 100);
    EXPECT_NE(onDark, onLight) << "lifted to the dark background, not kept black";
    EXPECT_GT(onDark & 0xff, onLight & 0xff);
}

TEST_F(ThumbnailViewTest, RootRelativeAddressesAreWebAddressesOfTheArticlesSite) {
    serveJpeg("/img/a.jpg", 300, 200);
    view->setImageUrl("/img/a.jpg");
    EXPECT_FALSE(view->imageUrl()) << "no link: dropped";
    EXPECT_TRUE(view->isHidden());

    view->setImageUrl("/img/a.jpg", server.url("/2024/article.html"));
    EXPECT_EQ(view->imageUrl(), server.url("/img/a.jpg"));
    EXPECT_FALSE(view->isFavicon()) << "never opened as a file";
    ASSERT_TRUE(showsAfterTheDelay());
    EXPECT_EQ(requestsFor("/img/a.jpg"), 1U);
}

TEST_F(ThumbnailViewTest, SiteIconsAndThePlaceholderComeFromTheIconCache) {
    const std::string site = "https://example.com/";
    auto icon = ui::Image::decode(test::pngBytes(64, 64, 0x3366ccff));
    ASSERT_TRUE(icon);
    std::filesystem::create_directories(*cache->iconFolder(site));
    const auto path = *cache->iconFolder(site) / "icon.tiff";
    ASSERT_TRUE(platform::writeFileAtomically(path, *tiffRepresentation(**icon), false, 0644));

    for (const std::string& address : {path.string(), std::string("/placeholder")}) {
        view->setImageUrl(address);
        EXPECT_TRUE(view->isFavicon()) << address;
        EXPECT_FALSE(view->backgroundColor()) << address;
        EXPECT_FLOAT_EQ(view->opacity(), 1.0f);
        ASSERT_TRUE(tarvel::test::runMainUntil([&] { return view->image() && view->shownImage() == view->image(); }))
            << address;
        EXPECT_EQ(view->shownImage()->pixelWidth(), 64) << "the 32-point tile at 2x";
    }
    EXPECT_TRUE(server.requests().empty());

    view->setImageUrl(std::nullopt);
    EXPECT_TRUE(view->isHidden());
    EXPECT_FALSE(view->shownImage());
}

} // namespace
} // namespace tarvel::web
