#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "appcore/AppState.h"
#include "article/ArticleViewController.h"
#include "article/ArticleViewer.h"
#include "article/ButtonNext.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/windows/CoreWindow.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;

const std::string kAutohide = "article.auto-hide-toolbars";

// Whether two opaque colours look alike, each component within the tolerance.
bool alike(const ui::Color& a, const ui::Color& b, double tolerance = 0.04) {
    const auto x = a.rgba(), y = b.rgba();
    return std::abs(x.red - y.red) <= tolerance && std::abs(x.green - y.green) <= tolerance &&
           std::abs(x.blue - y.blue) <= tolerance;
}

class ShownTest : public test::ModelTest {
protected:
    static void SetUpTestSuite() {
        test::initGtk();
        static test::TempDir home;
        setenv("TARVEL_HOME", home.path().c_str(), 1);
    }
    void SetUp() override {
        test::ModelTest::SetUp();
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        app::AppState::shared().discardForTesting();
    }
    void TearDown() override {
        if (window) {
            if (auto* host = ui::WindowHost::find(*window))
                host->close();
            window->setContentViewController(nullptr);
        }
        test::drainMainQueue();
        app::AppState::shared().discardForTesting();
        corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
        test::ModelTest::TearDown();
    }
    test::Screenshot shoot(const std::string& name) {
        auto& host = ui::WindowHost::of(window);
        test::waitForFrames(host.host().widget(), 2);
        return test::Screenshot::take(*window, name);
    }

    std::shared_ptr<corekit::CoreWindow> window;
};

using ButtonNextScreenshot = ShownTest;

TEST_F(ButtonNextScreenshot, TheChevronLiesFlatWhenDisabledAndDropsByItsDepthWhenPressed) {
    window = corekit::CoreWindow::create(ui::Rect(0, 0, 420, 160), ui::Window::StyleMask::resizable);
    auto content = corekit::CoreKitView::create(ui::Rect(0, 0, 420, 160));
    content->setBackgroundColor(corekit::CoreFace::current()->background.color);
    window->setContentView(content);
    // Twice a bar button's size, so each arm spans enough pixels to probe; the geometry scales with the icon.
    struct Shown {
        const char* what;
        double pose;
        bool enabled, highlighted;
        std::shared_ptr<ButtonNext> button;
    };
    std::vector<Shown> shown{{"disabled", 0, false, false, nullptr},
                             {"enabled", 1, true, false, nullptr},
                             {"highlighted", 2, true, true, nullptr}};
    double x = 30;
    for (auto& entry : shown) {
        entry.button = ButtonNext::create();
        entry.button->setFrame(ui::Rect(x, 40, 96, 80));
        entry.button->animationsDisabled = true; // a new frame turns it back off
        content->addSubview(entry.button);
        entry.button->setEnabled(entry.enabled);
        entry.button->setHighlighted(entry.highlighted);
        x += 126;
    }
    test::showAtWindowSize(ui::WindowHost::of(window));
    const auto shot = shoot("button-next");
    ASSERT_GT(shot.width(), 0) << shot.error();
    const ui::Color paper = test::colourAt(shot, 5, 5);

    for (const auto& entry : shown) {
        SCOPED_TRACE(entry.what);
        const auto& button = *entry.button;
        EXPECT_EQ(button.pose(), entry.pose);
        // The face's button colours may be translucent: the stroke shows laid over the window's background.
        const ui::Color ink = test::over(button.shapeLayer()->strokeColor().value_or(ui::Color::black()), paper);
        const ui::Rect area = button.bounds();
        const double s = button.drawingHeight();
        const auto at = [&](double px, double py) {
            return test::inPicture(button, ui::Rect(px - 1, py - 1, 3, 3), *window);
        };
        // The resting chevron: its arms, its depth, where it sits.
        const double side = 0.4 * s;
        const double left = area.midX() - side / 2, right = area.midX() + side / 2;
        const double restTop = area.midY() - side / 2 + 0.28125 * side;
        const double depth = side - 2 * 0.28125 * side;
        double top = restTop, bottom = restTop + depth;
        if (entry.pose < 1) {
            top += (1 - entry.pose) * depth / 2;
            bottom -= (1 - entry.pose) * depth / 2;
        } else {
            top += (entry.pose - 1) * depth;
            bottom += (entry.pose - 1) * depth;
        }
        for (double t : {0.15, 0.5, 0.85}) {
            EXPECT_TRUE(
                test::inkIn(shot, "the left arm", at(left + t * (area.midX() - left), top + t * (bottom - top)), ink));
            EXPECT_TRUE(test::inkIn(shot, "the right arm",
                                    at(right - t * (right - area.midX()), top + t * (bottom - top)), ink));
        }
        // Off the arms: above the tip, and below it by the depth, nothing is drawn.
        for (double y : {bottom - depth, bottom + depth}) {
            const auto point = at(area.midX(), y);
            EXPECT_TRUE(shot.shows("off the chevron", point.midX(), point.midY(), paper, 0.08)) << "at " << y;
        }
    }
}

// The pane as the only column of a shown window, over its real page with an article, the setting on, in the light
// appearance with the dark navigation bar, so the bar's background stands apart from the page's.
class ArticlePaneMotionScreenshot : public ShownTest {
protected:
    void SetUp() override {
        ShownTest::SetUp();
        corekit::CoreFace::setCurrent(corekit::CoreFace::lightWithDarkBar());
        settings().set(true, kAutohide);
        window = corekit::CoreWindow::create(ui::Rect(0, 0, 900, 640), ui::Window::StyleMask::resizable);
        navigation->setViewControllers({pane});
        window->setContentViewController(navigation);
        test::showAtWindowSize(ui::WindowHost::of(window));
        navigation->layout();
        pane->loadViewer();
        ASSERT_TRUE(test::runMainUntil([&] { return pane->articleViewer()->isReady(); }, 60s));
        {
            // The pane shows its placeholder from the ready block, which runs on the turn after readiness, through a
            // page change that ends on frames stepped here once the page has rendered it.
            test::ManualSprings springs;
            test::drainMainQueue();
            test::drainMainQueue();
            ASSERT_TRUE(test::runMainUntil([&] { return !pane->articleViewer()->inTransaction(); }, 60s));
        }
        std::string html;
        // Five paragraphs: the text ends above the toolbar, whose chevron the probes look for.
        for (int i = 0; i < 5; ++i)
            html += "<p>The reading pane gives the whole window to the article while the reader goes down the page, "
                    "and brings its bars back on the way up.</p>";
        pane->articleViewer()->setContent(
            ArticleViewer::Content{{"id", "1"}, {"title", "Bars that step aside"}, {"html", html}});
        ASSERT_TRUE(test::runMainUntil([&] { return pane->articleViewer()->documentHeight() > 400; }, 60s));
    }
    void TearDown() override {
        settings().removeObject(kAutohide);
        navigation.reset();
        ShownTest::TearDown();
        pane.reset();
    }
    // The collapse on frames the test steps, until its slide has ended.
    void collapse() {
        ui::ManualDisplayLinkSource frames{60};
        corekit::anim::DisplayLinkManager::shared().setSource(&frames);
        pane->collapseBars();
        for (int i = 0; i < 2000 && pane->collapsing(); ++i)
            frames.tick();
        corekit::anim::DisplayLinkManager::shared().setSource(nullptr);
    }
    // Once the page has drawn its text: the web process paints in its own time.
    test::Screenshot shootArticle(const std::string& name) {
        test::Screenshot shot;
        for (int attempt = 0; attempt < 50; ++attempt) {
            shot = shoot(name);
            if (shot.width() == 0 || test::drawnIn(shot, "the article's text", ui::Rect(60, 150, 780, 300),
                                                   test::colourAt(shot, 40, 320), 200))
                break;
        }
        return shot;
    }

    std::shared_ptr<ArticleViewController> pane = ArticleViewController::create();
    std::shared_ptr<corekit::nav::CoreNavigationViewController> navigation =
        corekit::nav::CoreNavigationViewController::create();
};

// The places the bars cover: the dark navigation bar's background, and the toolbar's separator and chevron, drawn
// over a toolbar of the page's own colour.
struct BarProbe {
    const char* what;
    ui::Rect area;
};
const BarProbe kNavigationBar[] = {
    {"the navigation bar's middle", ui::Rect(300, 20, 200, 12)},
    {"the navigation bar's left end", ui::Rect(60, 40, 40, 8)},
    {"the navigation bar's right end", ui::Rect(780, 4, 60, 8)},
};
const BarProbe kToolbar[] = {
    {"the toolbar's separator", ui::Rect(60, 586, 140, 3)},
    {"the next-article chevron", ui::Rect(436, 604, 28, 20)},
};

int pointsIn(const ui::Rect& area) {
    return static_cast<int>(area.width()) * static_cast<int>(area.height());
}

TEST_F(ArticlePaneMotionScreenshot, ShownBarsCoverTheirPartOfThePane) {
    const auto shot = shootArticle("article-pane-bars");
    ASSERT_GT(shot.width(), 0) << shot.error();
    const ui::Color page = test::colourAt(shot, 40, 320);
    const ui::Color bar = corekit::CoreFace::current()->navigationBar.background.color;
    ASSERT_FALSE(alike(bar, page)) << "the probes need a bar that differs from the page";
    EXPECT_TRUE(test::drawnIn(shot, "the article's text", ui::Rect(60, 150, 780, 300), page, 200));
    for (const auto& probe : kNavigationBar)
        EXPECT_EQ(shot.pointsShowing(probe.area, bar), pointsIn(probe.area)) << probe.what;
    for (const auto& probe : kToolbar)
        EXPECT_TRUE(test::drawnIn(shot, probe.what, probe.area, page, 10));
}

TEST_F(ArticlePaneMotionScreenshot, CollapsedBarsLeaveTheWholePaneToTheArticle) {
    collapse();
    ASSERT_TRUE(pane->shouldCollapseBars());
    const auto shot = shootArticle("article-pane-collapsed-bars");
    ASSERT_GT(shot.width(), 0) << shot.error();
    const ui::Color page = test::colourAt(shot, 40, 320);
    EXPECT_TRUE(test::drawnIn(shot, "the article's text", ui::Rect(60, 150, 780, 300), page, 200));
    // Where the bars were, the page's background shows, as it does beside the article's text.
    for (const auto& probe : kNavigationBar)
        EXPECT_EQ(shot.pointsShowing(probe.area, page), pointsIn(probe.area)) << probe.what;
    for (const auto& probe : kToolbar)
        EXPECT_EQ(shot.pointsShowing(probe.area, page), pointsIn(probe.area)) << probe.what;
}

} // namespace
} // namespace tarvel
