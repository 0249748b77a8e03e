#include <filesystem>
#include <memory>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/CoreFace.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/windows/CoreWindow.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Menu.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "web/CoreBrowserViewController.h"
#include "web/CoreImageViewer.h"
#include "web/testsupport/TestImages.h"

namespace tarvel::web {
namespace {

const ui::Color kPageBlue = ui::Color::sRGB(0x10 / 255.0, 0x30 / 255.0, 0xe0 / 255.0);
const ui::Color kPicture = ui::Color::sRGB(0xD0 / 255.0, 0x40 / 255.0, 0x20 / 255.0);

constexpr const char* kPage = R"(<!DOCTYPE html><html><head><style>
    html, body { margin: 0; height: 100%; background: #1030e0; }
    img { position: absolute; left: 40px; top: 60px; width: 120px; height: 90px; }
</style></head><body><img id="picture" src="/picture.png"><a id="zip" href="/archive.zip">zip</a></body></html>)";

// The column with private pages, so nothing of the test's sites stays in the program's folders.
class PrivateBrowser final : public CoreBrowserViewController {
public:
    PrivateBrowser() { setPrivateBrowsingEnabled(true); }
    bool isShownInPinnedGroup() const override { return true; }
};

class BrowserWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() { tarvel::test::initGtk(); }
    void SetUp() override {
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        server.respond("GET", "/", {.body = kPage, .contentType = "text/html"});
        server.respond("GET", "/picture.png",
                       {.body = test::pngBytes(120, 90, 0xD04020FF), .contentType = "image/png"});
        server.respond("GET", "/archive.zip",
                       {.body = std::string(4096, 'z'),
                        .contentType = "application/zip",
                        .headers = {{"Content-Disposition", "attachment; filename=\"tarvel-browser-test.zip\""},
                                    {"Cache-Control", "no-store"}}}); // each load asks the server
        navigation->setViewControllers({browser});
        window->setContentViewController(navigation);
        navigation->view()->setFrame(ui::Rect(0, 0, 640, 480));
        auto& host = ui::WindowHost::of(window);
        host.show();
        ASSERT_TRUE(tarvel::test::runMainUntil([&] { return gtk_widget_get_mapped(host.host().widget()); }));
    }
    void TearDown() override {
        browser->unloadPage();
        springs.settle();
        window->setContentViewController(nullptr);
        if (auto* host = ui::WindowHost::find(*window))
            host->close();
        tarvel::test::drainMainQueue();
        corekit::CoreFace::setCurrent(nullptr);
    }
    std::shared_ptr<CoreBrowserPageController::WebView> openPage() {
        browser->open(server.url("/"));
        auto webView = browser->browserPageController()->webView();
        EXPECT_TRUE(tarvel::test::runMainUntil(
            [&] { return webView->page()->estimatedProgress() >= 1.0 && !webView->page()->isLoading(); },
            std::chrono::seconds(60)));
        return webView;
    }

    tarvel::test::FakeServer server;
    tarvel::test::ManualSprings springs;
    std::shared_ptr<corekit::CoreWindow> window = corekit::CoreWindow::create(ui::Rect(0, 0, 640, 480));
    std::shared_ptr<PrivateBrowser> browser = std::make_shared<PrivateBrowser>();
    std::shared_ptr<corekit::nav::CoreNavigationViewController> navigation =
        corekit::nav::CoreNavigationViewController::create();
};

TEST_F(BrowserWindowTest, APageLoadsUnderAProgressBarThatFadesOnceComplete) {
    auto webView = openPage();
    const auto& bar = browser->browserPageController()->progressBar();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isLoading());
    springs.settle();
    EXPECT_EQ(bar->alpha(), 0) << "faded out at 1.0";
    EXPECT_EQ(bar->knob()->frame().width(), bar->bounds().width());
}

TEST_F(BrowserWindowTest, ViewImageOpensTheViewerOnThePagesImage) {
    auto webView = openPage();
    // What a right click on the image does in the page: the page script's listener posts the context.
    webView->page()->evaluate(
        "var r = document.getElementById('picture').getBoundingClientRect();"
        "window.dispatchEvent(new MouseEvent('contextmenu', {clientX: r.x + 5, clientY: r.y + 5}));"
        "1",
        std::string(CoreBrowserPageController::kPageWorld), [](Result<nlohmann::json>) {});
    ASSERT_TRUE(
        tarvel::test::runMainUntil([&] { return webView->sharingContext().has_value(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(webView->sharingContextJSON().contains("ref"));

    ui::ContextMenuRequest request;
    request.menu = ui::Menu::create();
    request.imageUri = server.url("/picture.png");
    webView->contextMenuWillOpen(request);
    ASSERT_FALSE(request.menu->items().empty());
    const auto& viewImage = request.menu->items().front();
    auto target = viewImage->target();
    ASSERT_TRUE(target);
    target->performAction(viewImage->action(), viewImage.get());
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return webView->lastViewer() != nullptr; }, std::chrono::seconds(30)));
    auto viewer = std::dynamic_pointer_cast<CoreImageViewer>(webView->lastViewer());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->imageUrl(), server.url("/picture.png"));
    EXPECT_EQ(viewer->naturalSize(), (ui::Size{120, 90}));
    EXPECT_EQ(viewer->sourceRect(), ui::Rect(40, 60, 120, 90)) << "the image's place in the page's own view";

    // The page's copy is dimmed while the viewer shows it.
    std::optional<nlohmann::json> attribute;
    const auto readAttribute = [&] {
        attribute.reset();
        webView->page()->evaluate("document.getElementById('picture').getAttribute('data-tarvelimageviewer')", "",
                                  [&](Result<nlohmann::json> value) { attribute = value ? *value : nullptr; });
        return tarvel::test::runMainUntil([&] { return attribute.has_value(); });
    };
    springs.settle();
    ASSERT_TRUE(readAttribute());
    EXPECT_EQ(*attribute, "true");

    // The page goes before the viewer closes: the viewer still closes.
    auto panel = viewer->panel();
    ASSERT_TRUE(panel);
    browser->unloadPage();
    webView.reset();
    panel->close();
    for (int round = 0; round < 10 && panel->isOrderedIn(); ++round) {
        tarvel::test::drainMainQueue();
        springs.settle();
    }
    EXPECT_FALSE(panel->isOrderedIn()) << "closed without its source; closed " << panel->isClosed() << " alpha "
                                       << panel->alpha();
}

TEST_F(BrowserWindowTest, AZipLinkLeavesNoFileInDownloads) {
    auto webView = openPage();
    webView->page()->loadUri(server.url("/archive.zip"));
    ASSERT_TRUE(tarvel::test::runMainUntil(
        [&] {
            for (const auto& request : server.requests())
                if (request.path == "/archive.zip")
                    return true;
            return false;
        },
        std::chrono::seconds(30)));
    // Let WebKit finish with the answer.
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return !webView->page()->isLoading(); }, std::chrono::seconds(30)));
    tarvel::test::waitForFrames(ui::WindowHost::of(window).host().widget(), 5);
    EXPECT_EQ(webView->page()->uri(), server.url("/")) << "the page stays";

    // A link that asks to be downloaded: WebKit starts a download of its own, which the context cancels.
    const auto zipRequests = [&] {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            count += request.path == "/archive.zip";
        return count;
    };
    webView->page()->evaluate("var a = document.getElementById('zip'); a.setAttribute('download', ''); a.click(); 1",
                              "", [](Result<nlohmann::json>) {});
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return zipRequests() >= 2; }, std::chrono::seconds(30)));
    tarvel::test::waitForFrames(ui::WindowHost::of(window).host().widget(), 10);
    for (const char* folder : {g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir()}) {
        if (!folder)
            continue;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder) / "tarvel-browser-test.zip")) << folder;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder) / "archive.zip")) << folder;
    }
}

TEST_F(BrowserWindowTest, ScreenshotOfTheColumnWithTheBarHalfway) {
    auto webView = openPage();
    const auto& bar = browser->browserPageController()->progressBar();
    bar->update(0.5);
    springs.settle();
    ASSERT_EQ(bar->knob()->frame().width(), 320);

    auto& host = ui::WindowHost::of(window);
    tarvel::test::Screenshot shot;
    const auto face = corekit::CoreFace::light();
    for (int attempt = 0; attempt < 50; ++attempt) {
        tarvel::test::waitForFrames(host.host().widget(), 2);
        shot = tarvel::test::Screenshot::take(*window, "browser-column-progress");
        ASSERT_GT(shot.width(), 0) << shot.error();
        if (shot.shows("page", 320, 300, kPageBlue) && shot.shows("image", 100, 152, kPicture))
            break;
    }
    EXPECT_TRUE(shot.shows("inside the page", 320, 300, kPageBlue));
    const double top = corekit::nav::CoreNavigationViewController::kBarHeight;
    EXPECT_TRUE(shot.shows("the bar's filled half", 100, top + 2, face->background.color));
    EXPECT_TRUE(shot.shows("the page's image below the bar", 100, top + 100, kPicture));
    // The empty half: the face's text colour at 85 % over the page.
    const auto text = face->text.rgba();
    const auto page = kPageBlue.rgba();
    const double a = text.alpha * 0.85;
    const auto over = ui::Color::sRGB(text.red * a + page.red * (1 - a), text.green * a + page.green * (1 - a),
                                      text.blue * a + page.blue * (1 - a));
    EXPECT_TRUE(shot.shows("the bar's empty half", 540, top + 2, over));
}

} // namespace
} // namespace tarvel::web
