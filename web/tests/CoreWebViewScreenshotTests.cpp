#include <memory>
#include <string>

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/base/tests/ToolkitScreenshotTest.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "platform/webkit/WebContext.h"
#include "store/Items.h"
#include "web/CoreWebView.h"

namespace tarvel {
namespace {

class BrowserColumn final : public ui::ViewController, public ui::SizeableViewController {
public:
    std::shared_ptr<ui::ViewController> toolbar = ui::ViewController::create();
    std::shared_ptr<ui::ViewController> navigationBarController() const override { return nullptr; }
    std::shared_ptr<ui::ViewController> toolbarController() const override { return toolbar; }
};

constexpr const char* kPage = R"(<!DOCTYPE html><html><head><style>
    html, body { margin: 0; height: 100%; }
    #top { height: 50%; background: #e01010; }
    #bottom { height: 50%; background: #1030e0; }
    a { color: white; font: 20px sans-serif; }
</style></head><body>
<div id="top"><a href="https://a.example/story/%C3%A9t%C3%A9"><span id="inner">A story</span></a></div>
<div id="bottom"></div>
<script>window.tarvel = {ready: function () { return document.readyState; }};</script>
</body></html>)";

const ui::Color kToolbarGreen = ui::Color::sRGB(0.2, 0.7, 0.3); // not a colour of any face

// The ARGB of an image's pixel at a point, at the image's own resolution.
std::uint32_t pixel(const ui::Image& image, double x, double y) {
    cairo_surface_t* surface = image.surface();
    cairo_surface_flush(surface);
    const double scale = cairo_image_surface_get_width(surface) / image.size().width;
    const auto* row =
        cairo_image_surface_get_data(surface) + static_cast<int>(y * scale) * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const std::uint32_t*>(row)[static_cast<int>(x * scale)];
}

class CoreWebViewScreenshot : public test::ToolkitScreenshotTest {
protected:
    CoreWebViewScreenshot() : ToolkitScreenshotTest(ui::Rect{0, 0, 400, 300}) {}
    static void SetUpTestSuite() {
        ToolkitScreenshotTest::SetUpTestSuite();
        CoreWebView::sharedProcessPool().registerScheme(
            "tarvel-shot",
            [](std::shared_ptr<platform::SchemeRequest> request) { request->finish(kPage, "text/html"); });
    }
};

TEST_F(CoreWebViewScreenshot, APageWithTheHoverBubbleOverTheToolbar) {
    auto content = corekit::CoreKitView::create(ui::Rect{0, 0, 400, 300});
    auto column = std::make_shared<BrowserColumn>();
    auto toolbar = corekit::CoreKitView::create(ui::Rect{0, 248, 400, 52});
    toolbar->setBackgroundColor(kToolbarGreen);
    column->toolbar->setView(toolbar);
    auto web = CoreWebView::create(ui::Rect{0, 0, 400, 248});
    column->setView(web);
    content->addSubview(web);
    content->addSubview(toolbar);
    m_window->setContentView(content);

    bool finished = false;
    web->page()->onLoadChanged = [&](platform::LoadEvent event) {
        finished = finished || event == platform::LoadEvent::finished;
    };
    web->page()->loadUri("tarvel-shot://page/index.html");
    auto& host = ui::WindowHost::of(m_window);
    host.show();
    ASSERT_TRUE(test::runMainUntil([&] { return finished; }, std::chrono::seconds(60)));

    // The page's own hover script reports the link around the span the pointer is over.
    web->page()->evaluate(
        "document.getElementById('inner').dispatchEvent(new MouseEvent('mouseover', {bubbles: true})); 1", "",
        [](Result<nlohmann::json>) {});
    ASSERT_TRUE(test::runMainUntil([&] { return web->hoverView() != nullptr; }, std::chrono::seconds(60)));
    EXPECT_EQ(web->hoverUrl(), "https://a.example/story/%C3%A9t%C3%A9");
    EXPECT_EQ(web->hoverView()->labelView()->text(), "https://a.example/story/été");
    EXPECT_EQ(web->hoverView()->superview(), toolbar);
    EXPECT_TRUE(CoreWebView::cachedUserAgent()->ends_with("Tarvel/" + std::string(appVersion())));

    // WebKit draws in its own process: wait until the page's colour shows.
    test::Screenshot shot;
    const auto red = ui::Color::sRGB(0xe0 / 255.0, 0x10 / 255.0, 0x10 / 255.0);
    for (int attempt = 0; attempt < 50; ++attempt) {
        test::waitForFrames(host.host().widget(), 2);
        shot = test::Screenshot::take(*m_window, "web-view-hover");
        ASSERT_GT(shot.width(), 0) << shot.error();
        if (shot.shows("page", 300, 60, red))
            break;
    }
    EXPECT_TRUE(shot.shows("page's top half", 300, 60, red));
    EXPECT_TRUE(shot.shows("page's bottom half", 300, 200, ui::Color::sRGB(0x10 / 255.0, 0x30 / 255.0, 0xe0 / 255.0)));
    const auto bar = corekit::CoreFace::light()->toolbar.background.color;
    EXPECT_TRUE(shot.shows("bubble over the toolbar", 390, 260, bar));
    EXPECT_TRUE(shot.shows("toolbar beside the bubble", 4, 274, kToolbarGreen));

    // What a page transition starts from: the page alone, as drawn now.
    const auto image = web->page()->snapshot();
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ((*image)->size(), (ui::Size{400, 248}));
    EXPECT_EQ(pixel(**image, 300, 60), 0xffe01010u);
    EXPECT_EQ(pixel(**image, 300, 200), 0xff1030e0u);
}

} // namespace
} // namespace tarvel
