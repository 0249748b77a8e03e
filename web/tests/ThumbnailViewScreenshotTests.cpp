#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/Appearance.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/base/tests/ToolkitScreenshotTest.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "web/ImageLoader.h"
#include "web/ImageLoader_Thumbnail.h"
#include "web/SiteIconCache.h"
#include "web/SiteIconDrawing.h"
#include "web/SiteIconRenderer.h"
#include "web/ThumbnailView.h"
#include "web/testsupport/TestImages.h"

namespace tarvel::web {
namespace {

constexpr double kWidth = 80, kHeight = 60, kLeft = 20, kTop = 20, kRowHeight = 80;

// A pixel of an image at the point of its picture, as a colour.
ui::Color colorOf(const ui::Image& image, double fx, double fy) {
    const std::uint32_t argb = image.bitmap().pixel(static_cast<int>(fx * (image.pixelWidth() - 1)),
                                                    static_cast<int>(fy * (image.pixelHeight() - 1)));
    const double a = (argb >> 24) / 255.0;
    if (a == 0)
        return ui::Color::clear();
    const auto channel = [a](std::uint32_t c) { return (c & 0xff) / 255.0 / a; };
    return ui::Color::sRGB(channel(argb >> 16), channel(argb >> 8), channel(argb), a);
}

class ThumbnailViewScreenshot : public tarvel::test::ToolkitScreenshotTest {
protected:
    ThumbnailViewScreenshot() : ToolkitScreenshotTest(ui::Rect(0, 0, 140, 260)), m_override(m_clock) {
        loader = ImageLoader::create({.cacheFolder = m_temp.path() / "cache"});
        SiteIconCache::Configuration configuration;
        configuration.baseFolder = m_temp.path() / "CoreWebImage";
        cache = SiteIconCache::create(std::move(configuration));
        renderer = SiteIconRenderer::create({.cache = cache, .backingScale = [] { return 1.0; }});
    }
    void TearDown() override {
        views.clear();
        loader->queue().waitUntilAllFinished();
        renderer->waitUntilIdle();
        ToolkitScreenshotTest::TearDown();
        corekit::Appearance::setCurrent(corekit::Appearance::light());
    }

    // The three rows' pictures, loaded for the current face; the web one after its 0.1 s.
    bool loadAll() {
        for (auto& view : views)
            view->setImageUrl(view->imageUrl());
        loader->queue().waitUntilAllFinished();
        tarvel::test::drainMainQueue();
        m_clock.advance(platform::Clock::seconds(ImageLoader::Thumbnail::kDefaultDelay));
        return tarvel::test::runMainUntil([&] {
            for (const auto& view : views) {
                if (!view->shownImage() || view->imageLayer()->opacity() != 1)
                    return false;
            }
            return true;
        });
    }

    void probe(const tarvel::test::Screenshot& shot, const std::string& face) {
        const ui::Color ground = m_window->backgroundColor();
        const char* names[] = {"the web thumbnail", "the site icon", "the placeholder"};
        for (std::size_t i = 0; i < views.size(); ++i) {
            const auto& view = *views[i];
            const double top = kTop + i * kRowHeight;
            // The picture fills the box; its middle is the middle of what the layer shows.
            const ui::Color middle = colorOf(*view.shownImage(), 0.5, i == 1 ? 0.2 : 0.5);
            const ui::Color seen = tarvel::test::over(middle.withAlpha(middle.alpha() * view.opacity()), ground);
            // The icon's ring where the square tile, filled out to the box's width and centred, shows its top band.
            const double y = i == 1 ? top + (kHeight - kWidth) / 2 + 0.2 * kWidth : top + kHeight / 2;
            EXPECT_TRUE(shot.shows(face + ": " + names[i] + " inside", kLeft + kWidth / 2, y, seen, 0.06));
            EXPECT_TRUE(shot.shows(face + ": " + names[i] + "'s rounded corner", kLeft + 0.3, top + 0.3, ground, 0.06));
        }
    }

    tarvel::test::TempDir m_temp;
    platform::ManualClock m_clock;
    platform::ClockOverride m_override;
    tarvel::test::FakeServer server;
    std::shared_ptr<ImageLoader> loader;
    std::shared_ptr<SiteIconCache> cache;
    std::shared_ptr<SiteIconRenderer> renderer;
    std::vector<std::shared_ptr<ThumbnailView>> views;
};

TEST_F(ThumbnailViewScreenshot, AWebThumbnailASiteIconAndThePlaceholderInLightAndDark) {
    server.respond("GET", "/photo.jpg", {.body = test::jpegBytes(900, 600, 0x3070b0), .contentType = "image/jpeg"});
    const std::string site = "https://example.com/";
    std::filesystem::create_directories(*cache->iconFolder(site));
    const auto iconPath = *cache->iconFolder(site) / "icon.tiff";
    // A ring: the monochrome tile keeps the icon's shape.
    auto icon = ui::Image::decode(test::framedPngBytes(64, 64, 0x202020ff, 0x00000000));
    ASSERT_TRUE(icon);
    ASSERT_TRUE(platform::writeFileAtomically(iconPath, *tiffRepresentation(**icon), false, 0644));

    corekit::Appearance::setCurrent(corekit::Appearance::light());
    auto container = corekit::CoreKitView::create(ui::Rect(0, 0, 140, 260));
    m_window->contentView()->addSubview(container);
    const std::vector<std::string> addresses = {server.url("/photo.jpg"), iconPath.string(), "/placeholder"};
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        auto view = ThumbnailView::create(loader, renderer);
        view->setFrame(ui::Rect(kLeft, kTop + i * kRowHeight, kWidth, kHeight));
        container->layer()->addSublayer(view);
        view->setImageUrl(addresses[i]);
        views.push_back(view);
    }
    m_window->setBackgroundColor(corekit::Appearance::current()->items->background.color);
    auto& host = ui::WindowHost::of(m_window);
    tarvel::test::showAtWindowSize(host);
    ASSERT_TRUE(loadAll());
    ui::Transaction::flush();
    tarvel::test::waitForFrames(host.host().widget(), 2);
    {
        const auto shot = tarvel::test::Screenshot::take(*m_window, "thumbnails_light");
        ASSERT_GT(shot.width(), 0) << shot.error();
        probe(shot, "light");
    }

    corekit::Appearance::setCurrent(corekit::Appearance::dark());
    m_window->setBackgroundColor(corekit::Appearance::current()->items->background.color);
    for (auto& view : views)
        view->faceDidChange();
    ASSERT_TRUE(loadAll());
    ui::Transaction::flush();
    tarvel::test::waitForFrames(host.host().widget(), 2);
    const auto shot = tarvel::test::Screenshot::take(*m_window, "thumbnails_dark");
    ASSERT_GT(shot.width(), 0) << shot.error();
    probe(shot, "dark");
}

} // namespace
} // namespace tarvel::web
