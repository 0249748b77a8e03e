/*
 * Runs an ArticleViewer on a live web page in a shown GTK window and checks what a fake page
 * cannot show: script worlds, refused navigation, real wheel input and painted pixels. Each test
 * gets its own viewer and window and starts once the viewer is ready. The page answers
 * asynchronously, so the tests spin the main loop through runMainUntil, with a limit of 60
 * seconds, and never read a page result straight after asking. The scrolling tests fill the
 * article with coloured bands, so that a pixel's colour tells which part of the document is shown
 * there.
 */
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "article/ArticleViewer.h"
#include "article/testsupport/QuietViewerDelegate.h"
#include "article/testsupport/ShownViewer.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/CoreFace.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// Keeps the address of each navigation handed over, in order, and follows none of them.
class RecordingDelegate final : public test::QuietViewerDelegate {
public:
    std::vector<std::string> addresses;
    void articleViewerNavigationAction(ArticleViewer&, const platform::NavigationAction& action) override {
        addresses.push_back(action.uri);
    }
};

// Bands 100 px high, each its own colour, from the top of the article down.
struct Band {
    // Channels run from 0 to 255, as the CSS in bandsHTML takes them; colour() scales the same
    // numbers to 0 to 1, so the page and the screenshot check cannot drift apart.
    int red, green, blue;
    ui::Color colour() const { return ui::Color::sRGB(red / 255.0, green / 255.0, blue / 255.0); }
};

const std::vector<Band>& bands() {
    static const std::vector<Band> list = [] {
        std::vector<Band> made;
        // Blue falls by 11 a band, from 255 down to 46 at band 19, so no two bands share a colour.
        // Band 6, for one, is 26, 22, 189.
        for (int i = 0; i < 20; ++i)
            made.push_back(Band{i * 47 % 256, i * 89 % 256, 255 - i * 11});
        return made;
    }();
    return list;
}

std::string bandsHTML() {
    std::string html;
    // The 20 bands of 100 px make the 2000 px that showBands waits for. The margin is zero so that
    // band n starts exactly at n * 100.
    for (const auto& band : bands())
        html += "<div style=\"height:100px;margin:0;background:rgb(" + std::to_string(band.red) + "," +
                std::to_string(band.green) + "," + std::to_string(band.blue) + ")\"></div>";
    return html;
}

// A viewer in a shown window, on the real page from its scheme, ready.
class ArticleViewerPage : public testing::Test {
protected:
    static void SetUpTestSuite() {
        test::initGtk();
        // Static, so the directory outlives the whole suite: TARVEL_HOME keeps pointing at it for
        // as long as viewers are made.
        static test::TempDir home;
        setenv("TARVEL_HOME", home.path().c_str(), 1);
    }
    void SetUp() override {
        // The newest-view handle is main-only: the test's thread owns the main context.
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        viewer = test::showViewer(window, delegate);
        ASSERT_TRUE(test::runMainUntil([&] { return viewer->isReady(); }, 60s)) << "the page never became ready";
    }
    void TearDown() override {
        if (auto* host = ui::WindowHost::find(*window))
            host->close();
        // Runs what closing the window may have queued while the face and the main context are
        // still in place.
        test::drainMainQueue();
        corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
    }
    Result<nlohmann::json> evaluate(const std::string& script, const std::string& world) {
        // The outer optional tells whether the callback has run, the inner Result whether the
        // script succeeded.
        std::optional<Result<nlohmann::json>> answer;
        viewer->page()->evaluate(script, world, [&](Result<nlohmann::json> value) { answer = std::move(value); });
        EXPECT_TRUE(test::runMainUntil([&] { return answer.has_value(); }, 60s));
        // After a timeout the caller gets an error result, so its own assertion fails instead of
        // an empty optional being read.
        return answer ? *answer : fail(Error{.message = "no answer"});
    }
    void showBands() {
        // No title: the page keeps no room for a title block, so document points are band offsets.
        viewer->setContent(ArticleViewer::Content{{"id", "1"}, {"html", bandsHTML()}});
        ASSERT_TRUE(test::runMainUntil([&] { return viewer->documentHeight() >= 2000; }, 60s))
            << "the page never reported its height";
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ArticleViewer> viewer;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(ArticleViewerPage, ThePageComesFromItsSchemeAndAnswersThePing) {
    EXPECT_EQ(viewer->page()->uri(), "tarvel-article://index.html");
    bool answered = false;
    viewer->ping([&] { answered = true; });
    ASSERT_TRUE(test::runMainUntil([&] { return answered; }, 60s));
    EXPECT_TRUE(viewer->isReady()) << "a live page is not reloaded";
    // typeof gives "undefined" for a name that does not exist instead of throwing, so a missing
    // reader script shows as a wrong value and not as a script error.
    const auto readability = evaluate("typeof Readability", ArticleViewerBase::kScriptWorld);
    ASSERT_TRUE(readability);
    EXPECT_EQ(*readability, "function");
}

TEST_F(ArticleViewerPage, ThePagesOwnScriptsReachNeitherTheHandlersNorTheProgramsObject) {
    const auto ours = evaluate("typeof window.webkit.messageHandlers.layout", ArticleViewerBase::kScriptWorld);
    ASSERT_TRUE(ours);
    EXPECT_EQ(*ours, "object");
    // The page's own world, named by the empty string, may have no window.webkit at all, so each
    // step is tested before it is read. Otherwise the script would throw instead of answering
    // "undefined".
    const auto page =
        evaluate("(window.webkit && window.webkit.messageHandlers ? typeof window.webkit.messageHandlers.layout : "
                 "'undefined') + ',' + typeof window.tarvel",
                 "");
    ASSERT_TRUE(page) << page.error().detail;
    EXPECT_EQ(*page, "undefined,undefined");

    // Feed markup's handlers never run in the page: its policy allows no script at all.
    viewer->setContent(ArticleViewer::Content{
        {"id", "2"}, {"html", "<img id=\"probe\" src=\"data:,\" onerror=\"document.body.dataset.ran = 'yes'\">"}});
    // An image's complete flag also turns true when loading fails, so this waits until the broken
    // source has been tried and its onerror would have been due.
    ASSERT_TRUE(test::runMainUntil(
        [&] {
            const auto done =
                evaluate("!!document.getElementById('probe') && document.getElementById('probe').complete",
                         ArticleViewerBase::kScriptWorld);
            return done && *done == true;
        },
        60s));
    test::drainMainQueue();
    // Script worlds have separate globals but share the DOM, so a mark left on the body by a
    // handler in the page's world would be visible from here.
    const auto ran = evaluate("document.body.dataset.ran || 'no'", ArticleViewerBase::kScriptWorld);
    ASSERT_TRUE(ran);
    EXPECT_EQ(*ran, "no");
}

TEST_F(ArticleViewerPage, AScriptSendingThePageElsewhereIsRefusedAndReported) {
    test::FakeServer server;
    server.respond("GET", "/elsewhere", {.body = "<p>elsewhere</p>", .contentType = "text/html"});
    const std::string address = server.url("/elsewhere");
    // dump() turns the address into a quoted and escaped JavaScript string. The closing 1 gives
    // the script a plain number as its value. It runs in the page's own world, as a script of the
    // page would.
    evaluate("location.href = " + nlohmann::json(address).dump() + "; 1", "");
    ASSERT_TRUE(test::runMainUntil([&] { return !delegate->addresses.empty(); }, 60s));
    EXPECT_EQ(delegate->addresses.front(), address);
    test::drainMainQueue();
    EXPECT_EQ(viewer->page()->uri(), "tarvel-article://index.html");
    // The address alone could stay the same over a replaced document; the program's object still
    // being there shows that the article page itself survived.
    const auto still = evaluate("typeof tarvel.ping", ArticleViewerBase::kScriptWorld);
    ASSERT_TRUE(still);
    EXPECT_EQ(*still, "function");
}

TEST_F(ArticleViewerPage, TheWheelOverThePageScrollsTheNativeViewAndNeverSideways) {
    showBands();
    // The wheel's steps animate: the test runs the frames.
    ui::ManualDisplayLinkSource frames{60};
    corekit::anim::DisplayLinkManager::shared().setSource(&frames);
    // In X11, button 7 is a wheel step to the right and button 5 a step down: one sideways step
    // comes first, then four down, so a sideways scroll would have had its chance.
    ASSERT_TRUE(test::xdotool(*window, test::xdotoolMouseAt(*window, 400, 300) + " click 7 click --repeat 4 5"));
    ASSERT_TRUE(test::runMainUntil([&] { return viewer->scrollView()->legacyScrollCount() > 0; }, 60s))
        << "no wheel step reached the native view";
    // Ticks until no animation is left; the limit of 600 keeps one that never settles from hanging
    // the test.
    for (int i = 0; i < 600 && !corekit::anim::DisplayLinkManager::shared().isPaused(); ++i) {
        frames.tick();
        // FALSE makes the iteration return at once when nothing is pending, so the ticks go on
        // between input events.
        g_main_context_iteration(nullptr, FALSE); // the later steps arrive meanwhile
    }
    corekit::anim::DisplayLinkManager::shared().setSource(nullptr);
    EXPECT_GT(viewer->scrollView()->bounds().minY(), 60) << "four steps down move the native view";
    EXPECT_DOUBLE_EQ(viewer->scrollView()->bounds().minX(), 0);
    // The page follows: its own scroll report (the web view's "didScroll") reaches the whole offset the host set.
    ASSERT_TRUE(test::runMainUntil(
        [&] {
            const double y = viewer->scrollView()->bounds().minY();
            // The host sends the page whole offsets, so an animated position such as 412.5 is
            // matched by floor(360.5) = 360. The offset was checked above to exceed 60, so the
            // difference stays positive and needs no clamp at 0.
            return viewer->wkWebView()->contentOffset().y == std::floor(y - ArticleViewerBase::kArticleWebViewInset);
        },
        60s))
        << "the page is at " << viewer->wkWebView()->contentOffset().y;
    const auto sideways = evaluate("window.scrollX", ArticleViewerBase::kScriptWorld);
    ASSERT_TRUE(sideways);
    EXPECT_EQ(*sideways, 0);
}

TEST_F(ArticleViewerPage, ScrollingTheNativeViewScrollsThePageToMatch) {
    showBands();
    viewer->scrollView()->scrollToY(400, false);
    // The page reports its own scroll position to the web view.
    ASSERT_TRUE(test::runMainUntil([&] { return viewer->wkWebView()->contentOffset().y == 348; }, 60s))
        << "the page is at " << viewer->wkWebView()->contentOffset().y;
    EXPECT_DOUBLE_EQ(viewer->wkWebView()->frame().minY(), 348);

    auto& host = ui::WindowHost::of(window);
    // Document point d shows at 52 + d - 400 in the window: at 100 the band of 448, at 300 of 648, at 500 of 848.
    const struct {
        const char* what;
        double y;
        int band;
    } probes[] = {
        {"band 4 under the top bar's edge", 100, 4},
        {"band 6 in the middle", 300, 6},
        {"band 8 near the bottom", 500, 8},
        {"band 3 under the top bar", 20, 3},
    };
    test::Screenshot shot;
    // The page may report its new offset before the pixels are on screen, so shots are taken two
    // frames apart until band 6 shows in the middle. The probes are then all judged on that last
    // shot, and they fail by name if the band never came.
    for (int attempt = 0; attempt < 50; ++attempt) {
        test::waitForFrames(host.host().widget(), 2);
        shot = test::Screenshot::take(*window, "article-viewer-scrolled");
        ASSERT_GT(shot.width(), 0) << shot.error();
        if (shot.shows("page", 400, 300, bands()[6].colour()))
            break;
    }
    // The probe at 20 lies above the scroll view's top edge of 52: it shows document point 20 +
    // 348 = 368, in band 3, so the page must be drawn on behind the bar.
    for (const auto& probe : probes)
        EXPECT_TRUE(shot.shows(probe.what, 400, probe.y, bands()[probe.band].colour()));

    // What a content transition starts from: the part between the bars, as the page draws it now.
    EXPECT_EQ(viewer->snapshotRect(), (ui::Rect{0, 53, 800, 494}));
    const auto image = viewer->snapshotImageWithScale(1);
    ASSERT_TRUE(image);
    EXPECT_EQ((*image)->size(), (ui::Size{800, 494}));
    viewer->setHidden(true);
    EXPECT_FALSE(viewer->snapshotImageWithScale(1)) << "a hidden viewer shows nothing";
}

} // namespace
} // namespace tarvel
