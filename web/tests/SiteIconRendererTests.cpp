#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "lists/SidebarIcons.h"
#include "lists/SidebarSiteIcons.h"
#include "lists/StreamCell.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Image.h"
#include "web/SiteIconCache.h"
#include "web/SiteIconDrawing.h"
#include "web/SiteIconRenderer.h"
#include "web/testsupport/TestImages.h"

namespace tarvel::web {
namespace {

using corekit::CoreFace;

struct Delivery {
    std::string urlString;
    ui::ImageRef image;
};

// One pixel, un-premultiplied, as 0xRRGGBBAA.
std::uint32_t rgbaAt(const ui::Image& image, int x, int y) {
    const std::uint32_t argb = image.bitmap().pixel(x, y);
    const std::uint32_t a = argb >> 24;
    if (a == 0)
        return 0;
    const auto channel = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
    return channel((argb >> 16) & 0xff) << 24 | channel((argb >> 8) & 0xff) << 16 | channel(argb & 0xff) << 8 | a;
}

std::uint32_t rgbaOf(const ui::Color& color) {
    const auto c = color.rgba();
    const auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(v * 255)); };
    return byte(c.red) << 24 | byte(c.green) << 16 | byte(c.blue) << 8 | byte(c.alpha);
}

// Within a few steps per channel: the filters and compositing round.
bool near(std::uint32_t a, std::uint32_t b, int tolerance = 3) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > tolerance)
            return false;
    }
    return true;
}

void writePng(const ui::Image& image, const std::string& name) {
    cairo_surface_write_to_png(image.surface(), (std::filesystem::current_path() / name).c_str());
}

class SiteIconRendererTest : public ::testing::Test {
protected:
    SiteIconRendererTest() {
        SiteIconCache::Configuration configuration;
        configuration.baseFolder = m_temp.path() / "CoreWebImage";
        cache = SiteIconCache::create(std::move(configuration));
        renderer = makeRenderer(SiteIconRenderer::kDefaultCapacity);
    }
    ~SiteIconRendererTest() override { settle(); }

    std::shared_ptr<SiteIconRenderer> makeRenderer(std::size_t capacity) {
        return SiteIconRenderer::create({.cache = cache,
                                         .backingScale = [this] { return scale.load(); },
                                         .bodyPointSize = [] { return 15.0; },
                                         .grayscale = [this] { return grayscale.load(); },
                                         .capacity = capacity});
    }

    // Stores a picture as a run would: TIFF in the key's folder.
    void storeIcon(const std::string& key, const std::string& png) {
        auto image = ui::Image::decode(png);
        ASSERT_TRUE(image);
        auto tiff = tiffRepresentation(**image);
        ASSERT_TRUE(tiff);
        std::filesystem::create_directories(*cache->iconFolder(key));
        ASSERT_TRUE(platform::writeFileAtomically(*cache->iconFolder(key) / "icon.tiff", *tiff, false, 0644));
    }

    SiteIconRenderer::Completion recordingInto(std::vector<Delivery>& deliveries) {
        return
            [&deliveries](const std::shared_ptr<CoreFace>&, const std::string& urlString, const ui::ImageRef& image) {
                deliveries.push_back({urlString, image});
            };
    }

    // Renders and waits for the main queue's deliveries; twice, since a missing touch icon's placeholder is
    // delivered in two hops.
    void settle() {
        for (int round = 0; round < 2; ++round) {
            renderer->waitUntilIdle();
            ASSERT_TRUE(tarvel::test::drainMainQueue());
        }
    }

    tarvel::test::TempDir m_temp;
    std::atomic<double> scale{2};
    std::atomic<bool> grayscale{false};
    std::shared_ptr<SiteIconCache> cache;
    std::shared_ptr<SiteIconRenderer> renderer;
    std::shared_ptr<CoreFace> light = CoreFace::light();
    std::shared_ptr<CoreFace> dark = CoreFace::dark();
};

TEST_F(SiteIconRendererTest, OneRenderServesEveryWaitingRequestInOrderAndThenHits) {
    const std::string site = "https://example.com/";
    storeIcon(site, test::pngBytes(64, 64, 0x3366ccff));
    std::vector<std::string> order;
    std::vector<ui::ImageRef> images;
    for (const std::string name : {"first", "second"}) {
        renderer->favicon(site, light, [&, name](const auto&, const std::string& urlString, const ui::ImageRef& image) {
            EXPECT_TRUE(platform::MainQueue::isCurrent());
            EXPECT_EQ(urlString, site);
            order.push_back(name);
            images.push_back(image);
        });
    }
    EXPECT_TRUE(order.empty()) << "a render answers later, on main";
    settle();
    EXPECT_EQ(renderer->renderCount(), 1U);
    ASSERT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(images[0], images[1]);
    EXPECT_EQ(images[0]->pixelWidth(), 44) << "22 points at 2x";

    bool hit = false;
    renderer->favicon(site, light,
                      [&](const auto&, const auto&, const ui::ImageRef& image) { hit = image == images[0]; });
    EXPECT_TRUE(hit) << "answered synchronously";
    EXPECT_EQ(renderer->renderCount(), 1U);
}

TEST_F(SiteIconRendererTest, SidebarRowsTakeTheirFaviconAndIconBoxFromTheInstalledRenderer) {
    const std::string site = "https://example.com/";
    storeIcon(site, test::pngBytes(64, 64, 0x3366ccff));
    lists::SidebarIcons::install(lists::SidebarSiteIcons::create(renderer));
    const auto face = lists::sidebarFace();
    ASSERT_TRUE(face);
    EXPECT_EQ(lists::sidebarFaviconSize(*face), renderer->faviconSize(*face));

    auto row = corekit::tables::CoreTableViewCell::make<lists::StreamCell>(
        corekit::tables::CoreTableViewCellStyle::defaultStyle, "cell");
    Stream::Object feed;
    feed.isFeed = true;
    feed.title = "Example";
    feed.link = site;
    row->setItem(feed);
    settle();
    ASSERT_TRUE(row->image());
    EXPECT_EQ(row->image()->pixelWidth(), static_cast<int>(renderer->faviconSize(*face).width * scale.load()));
    lists::SidebarIcons::install(nullptr);
}

TEST_F(SiteIconRendererTest, KeysHoldFaceGreyScaleAndSize) {
    const std::string site = "https://example.com/";
    EXPECT_EQ(renderer->faviconKey(site, *dark), "favicon-dark-false-2.0-22.0-https://example.com/");
    EXPECT_EQ(renderer->touchIconKey("/x/icon.tiff", *light), "touchicon-light-2.0-/x/icon.tiff");
    EXPECT_EQ(renderer->placeholderKey(*light), "touchicon-light-2.0-placeholder");

    storeIcon(site, test::pngBytes(64, 64, 0x3366ccff));
    std::set<std::string> keys;
    std::vector<Delivery> deliveries;
    for (const auto& [face, grey, backing] : std::vector<std::tuple<std::shared_ptr<CoreFace>, bool, double>>{
             {light, false, 2}, {dark, false, 2}, {light, true, 2}, {light, false, 1}}) {
        grayscale = grey;
        scale = backing;
        keys.insert(renderer->faviconKey(site, *face));
        renderer->favicon(site, face, recordingInto(deliveries));
    }
    settle();
    EXPECT_EQ(keys.size(), 4U);
    EXPECT_EQ(renderer->renderCount(), 4U);
    EXPECT_EQ(deliveries.size(), 4U);
}

TEST_F(SiteIconRendererTest, FaviconBoxFollowsTheFaceAndTheGreySetting) {
    EXPECT_EQ(renderer->baseFaviconSide(), 22);
    EXPECT_EQ(renderer->faviconSize(*dark), ui::Size(24, 24));
    EXPECT_EQ(renderer->faviconSize(*light), ui::Size(22, 22));
    grayscale = true;
    EXPECT_EQ(renderer->faviconSize(*dark), ui::Size(22, 22));
    EXPECT_EQ(renderer->faviconSize(*light), ui::Size(22, 22));
}

TEST_F(SiteIconRendererTest, AMissingFaviconNeverCallsBackAndRendersAgainLater) {
    std::vector<Delivery> deliveries;
    renderer->favicon("https://none.example/", light, recordingInto(deliveries));
    settle();
    EXPECT_TRUE(deliveries.empty());
    renderer->favicon("https://none.example/", light, recordingInto(deliveries));
    settle();
    EXPECT_TRUE(deliveries.empty());
    EXPECT_EQ(renderer->renderCount(), 2U) << "nothing was cached";
}

TEST_F(SiteIconRendererTest, AMissingTouchIconGetsThePlaceholderAndIsTriedAgain) {
    const std::string path = (*cache->iconFolder("https://none.example/") / "icon.tiff").string();
    std::vector<Delivery> deliveries;
    renderer->touchIcon(path, light, recordingInto(deliveries));
    settle();
    ASSERT_EQ(deliveries.size(), 1U);
    EXPECT_EQ(deliveries[0].urlString, "/placeholder");
    EXPECT_EQ(deliveries[0].image->pixelWidth(), 64);
    EXPECT_FALSE(renderer->renderedIcon(renderer->touchIconKey(path, *light)));
    EXPECT_EQ(renderer->renderedIcon(renderer->placeholderKey(*light)), deliveries[0].image);

    renderer->touchIcon(path, light, recordingInto(deliveries));
    settle();
    EXPECT_EQ(renderer->renderCount(), 3U) << "the path again, the placeholder from memory";
    for (const std::optional<std::string>& none :
         {std::optional<std::string>(), std::optional<std::string>("/placeholder")})
        renderer->touchIcon(none, light, recordingInto(deliveries));
    ASSERT_EQ(deliveries.size(), 4U) << "no path and the placeholder path hit at once";
    EXPECT_EQ(deliveries[3].urlString, "/placeholder");
}

TEST_F(SiteIconRendererTest, TouchIconTilesCentreSmallIconsAndStretchLargeOnes) {
    const std::string small = "https://small.example/", large = "https://large.example/";
    storeIcon(small, test::pngBytes(24, 24, 0x3366ccff));
    storeIcon(large, test::pngBytes(64, 64, 0x3366ccff));
    std::vector<Delivery> deliveries;
    const auto smallPath = (*cache->iconFolder(small) / "icon.tiff").string();
    const auto largePath = (*cache->iconFolder(large) / "icon.tiff").string();
    renderer->touchIcon(smallPath, light, recordingInto(deliveries));
    settle();
    renderer->touchIcon(largePath, light, recordingInto(deliveries));
    settle();
    ASSERT_EQ(deliveries.size(), 2U);
    EXPECT_EQ(deliveries[0].urlString, smallPath);
    const auto& centred = *deliveries[0].image;
    const auto& filled = *deliveries[1].image;
    ASSERT_EQ(centred.pixelWidth(), 64) << "32 points at 2x";
    const auto alpha = [](const ui::Image& image, int x, int y) {
        return static_cast<int>(rgbaAt(image, x, y) & 0xff);
    };
    // 24 pixels at one point each: 4 points of faint square, then the icon.
    EXPECT_NEAR(alpha(centred, 7, 32), 13, 2) << "the faint margin";
    EXPECT_GT(alpha(centred, 9, 32), 40) << "the icon, one point per pixel";
    EXPECT_NEAR(alpha(centred, 32, 7), 13, 2);
    EXPECT_GT(alpha(filled, 6, 32), 40) << "32 pixels or more fill the tile";
    EXPECT_EQ(alpha(filled, 0, 0), 0) << "the rounded corner";
}

TEST_F(SiteIconRendererTest, TouchIconsOutsideTheIconFoldersAreNeverRead) {
    const auto outside = m_temp.path() / "icon.png";
    ASSERT_TRUE(platform::writeFileAtomically(outside, test::pngBytes(32, 32, 0x000000ff), false, 0644));
    std::vector<Delivery> deliveries;
    renderer->touchIcon(outside.string(), light, recordingInto(deliveries));
    renderer->touchIcon("img/a.jpg", light, recordingInto(deliveries));
    settle();
    ASSERT_EQ(deliveries.size(), 2U);
    EXPECT_EQ(deliveries[0].urlString, "/placeholder");
    EXPECT_EQ(deliveries[1].urlString, "/placeholder");
}

TEST_F(SiteIconRendererTest, AnAnnouncementDropsOnlyThatSitesKeys) {
    const std::string a = "https://a.example/", b = "https://b.example/";
    storeIcon(a, test::pngBytes(64, 64, 0x3366ccff));
    storeIcon(b, test::pngBytes(64, 64, 0xcc6633ff));
    std::vector<Delivery> deliveries;
    for (const auto& face : {light, dark}) {
        renderer->favicon(a, face, recordingInto(deliveries));
        renderer->favicon(b, face, recordingInto(deliveries));
    }
    settle();
    ASSERT_EQ(deliveries.size(), 4U);
    cache->announceAvailable(a);
    ASSERT_TRUE(tarvel::test::drainMainQueue());
    EXPECT_FALSE(renderer->renderedIcon(renderer->faviconKey(a, *light)));
    EXPECT_FALSE(renderer->renderedIcon(renderer->faviconKey(a, *dark)));
    EXPECT_TRUE(renderer->renderedIcon(renderer->faviconKey(b, *light)));
    EXPECT_TRUE(renderer->renderedIcon(renderer->faviconKey(b, *dark)));
}

TEST_F(SiteIconRendererTest, TheRenderedCacheIsBounded) {
    auto small = makeRenderer(2);
    std::vector<Delivery> deliveries;
    for (const std::string site : {"https://a.example/", "https://b.example/", "https://c.example/"}) {
        storeIcon(site, test::pngBytes(64, 64, 0x3366ccff));
        small->favicon(site, light, recordingInto(deliveries));
        small->waitUntilIdle();
        ASSERT_TRUE(tarvel::test::drainMainQueue());
    }
    EXPECT_FALSE(small->renderedIcon(small->faviconKey("https://a.example/", *light))) << "least recently used";
    EXPECT_TRUE(small->renderedIcon(small->faviconKey("https://b.example/", *light)));
    EXPECT_TRUE(small->renderedIcon(small->faviconKey("https://c.example/", *light)));
}

// The pictures: a favicon on a light and on a dark face, a small icon's two-tone tile and the placeholder, written
// into the build folder and probed.
TEST_F(SiteIconRendererTest, Pictures) {
    const std::string large = "https://large.example/", small = "https://small.example/";
    storeIcon(large, test::pngBytes(64, 64, 0x3366ccff));
    // A 16-pixel icon: a dark blue frame round a white middle.
    storeIcon(small, test::framedPngBytes(16, 16, 0x102060ff, 0xffffffff));
    scale = 2;
    std::vector<Delivery> deliveries[4];
    renderer->favicon(large, light, recordingInto(deliveries[0]));
    renderer->favicon(large, dark, recordingInto(deliveries[1]));
    settle();
    scale = 1;
    renderer->favicon(small, light, recordingInto(deliveries[2]));
    renderer->placeholderIcon(light, recordingInto(deliveries[3]));
    settle();
    for (const auto& delivered : deliveries)
        ASSERT_EQ(delivered.size(), 1U);
    const auto& lightFavicon = *deliveries[0][0].image;
    const auto& darkFavicon = *deliveries[1][0].image;
    const auto& tile = *deliveries[2][0].image;
    const auto& placeholder = *deliveries[3][0].image;
    writePng(lightFavicon, "siteicon-favicon-light.png");
    writePng(darkFavicon, "siteicon-favicon-dark.png");
    writePng(tile, "siteicon-two-tone-tile.png");
    writePng(placeholder, "siteicon-placeholder.png");

    EXPECT_EQ(lightFavicon.pixelWidth(), 44);
    EXPECT_EQ(rgbaAt(lightFavicon, 0, 0) & 0xff, 0U) << "the rounded corner is clear";
    EXPECT_TRUE(near(rgbaAt(lightFavicon, 22, 22), 0x3366ccbf)) << "the icon at 75 %";

    ASSERT_EQ(darkFavicon.pixelWidth(), 48) << "24 points at 2x";
    const auto frame = IconFaceColors::of(*dark).cellImage;
    EXPECT_TRUE(near(rgbaAt(darkFavicon, 24, 1), rgbaOf(frame)))
        << std::hex << rgbaAt(darkFavicon, 24, 1) << " the dark frame in the cell image colour";
    EXPECT_NE(rgbaAt(darkFavicon, 24, 24), rgbaAt(darkFavicon, 24, 1)) << "the icon inside the frame";

    ASSERT_EQ(tile.pixelWidth(), 22) << "22 points at 1x: not scaled up";
    // The block of the brighter palette colour starts 40 % down and a fifth in: (4, 9 + 4) in the 22-point tile.
    const std::uint32_t block = rgbaAt(tile, 11, 16), top = rgbaAt(tile, 11, 4), side = rgbaAt(tile, 1, 16);
    // White, taken down to the light face's background by the clamp.
    const std::uint32_t background = rgbaOf(IconFaceColors::of(*light).background);
    EXPECT_TRUE(near(block, (background & 0xffffff00) | 0xbf, 4)) << std::hex << block << " the light block";
    EXPECT_TRUE(near(top, 0x102060bf, 4)) << std::hex << top << " the dark top";
    EXPECT_TRUE(near(side, top, 1)) << "the dark frame round the block";

    ASSERT_EQ(placeholder.pixelWidth(), 32);
    const auto star = IconFaceColors::of(*light).cellImage;
    const double a = star.alpha(); // the star laid over the faint square
    EXPECT_TRUE(near(rgbaAt(placeholder, 16, 16), rgbaOf(star.withAlpha(a + 0.05 * (1 - a)))))
        << std::hex << rgbaAt(placeholder, 16, 16) << " vs " << rgbaOf(star) << " the star's centre";
    EXPECT_TRUE(near(rgbaAt(placeholder, 1, 1), rgbaOf(star.withAlpha(0.05)), 8)) << "the faint square";
}

TEST(SiteIconPalette, TakesTheEdgeColourAndTheColourThatStandsOut) {
    auto image = ui::Image::decode(test::framedPngBytes(16, 16, 0x102060ff, 0xffffffff));
    ASSERT_TRUE(image);
    auto palette = extractPalette(**image);
    ASSERT_TRUE(palette);
    EXPECT_TRUE(near(rgbaOf(palette->background), 0x102060ff, 2));
    EXPECT_TRUE(near(rgbaOf(palette->primary), 0xffffffff, 2));
    auto clear = ui::Image::decode(test::pngBytes(8, 8, 0x00000000));
    ASSERT_TRUE(clear);
    EXPECT_FALSE(extractPalette(**clear));
}

} // namespace
} // namespace tarvel::web
