/*
 * Holds a real page in a shown window pulled down past its top and checks the painted indicator
 * pixel by pixel. Each test sets the pull, works out where the content's edge falls in the window,
 * and takes screenshots until a probe point has the expected colour. Expected stroke colours are
 * computed by laying the text colour over a background sampled from the same shot. The indicator's
 * springs are run to their end by hand, so its final shape is the one that gets compared.
 */
#include <functional>
#include <memory>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

#include "article/ArticleViewer.h"
#include "article/ArticleViewer_PullView.h"
#include "article/testsupport/QuietViewerDelegate.h"
#include "article/testsupport/ShownViewer.h"
#include "corekit/base/CoreFace.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// With a neighbour on both sides the indicator may be shown for a pull.
class Neighbours final : public test::QuietViewerDelegate {
public:
    bool articleViewerHasNext(ArticleViewer&) override { return true; }
    bool articleViewerHasPrevious(ArticleViewer&) override { return true; }
};

// The real page in a shown window, pulled down past its top by a drag the test holds.
class ArticleViewerPullPage : public testing::Test {
protected:
    static void SetUpTestSuite() {
        test::initGtk();
        // Static, so the directory stays until the process ends and the environment variable keeps
        // naming an existing path for every test in the suite.
        static test::TempDir home;
        setenv("TARVEL_HOME", home.path().c_str(), 1);
    }
    void SetUp() override {
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        viewer = test::showViewer(window, delegate);
        ASSERT_TRUE(test::runMainUntil([&] { return viewer->isReady(); }, 60s)) << "the page never became ready";
        bool shown = false;
        viewer->setContent(ArticleViewer::Content{{"id", "1"}, {"html", "<p>An article to pull.</p>"}},
                           [&] { shown = true; });
        // The pull must not start before the article is rendered, so the setup waits for the
        // handler that setContent calls.
        ASSERT_TRUE(test::runMainUntil([&] { return shown; }, 60s));
    }
    void TearDown() override {
        // The host is closed while the viewer still exists; if the window has none, there is
        // nothing to close.
        if (auto* host = ui::WindowHost::find(*window))
            host->close();
        viewer.reset();
        test::drainMainQueue();
        corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
    }
    // The visible area `amount` points above the content's top, with the finger still down.
    void pullDown(double amount) {
        // Dragging is begun before the bounds move, since an overscroll without a finger down is
        // not taken as a pull. With no top inset, an amount of 200 puts the bounds at y = -200.
        auto& scroller = *viewer->scrollView();
        scroller.willBeginDragging();
        const ui::Rect b = scroller.bounds();
        scroller.setBounds(ui::Rect{b.minX(), -amount - scroller.adjustedContentInset().top, b.width(), b.height()});
        springs.settle();
    }
    // Shots are taken again, a frame or two apart, until the probe holds: a loaded machine may paint late.
    test::Screenshot shoot(const std::string& name, const std::function<bool(const test::Screenshot&)>& painted) {
        auto& host = ui::WindowHost::of(window);
        test::Screenshot shot;
        for (int attempt = 0; attempt < 20; ++attempt) {
            test::waitForFrames(host.host().widget(), 2);
            shot = test::Screenshot::take(*window, name);
            // An empty shot ends the loop at once, so the caller can report its error. After 20
            // attempts the last shot is returned unproven, and the caller's own checks then name
            // what is wrong.
            if (shot.width() == 0 || painted(shot))
                break;
        }
        return shot;
    }
    // Where the content's top edge shows in the window: the indicator's shape is centred on it.
    double contentTopInWindow() const {
        // Content point 0 in window coordinates: with the frame at 0 and the bounds at -200, the
        // edge shows at 200.
        return viewer->scrollView()->frame().minY() - viewer->scrollView()->bounds().minY();
    }

    test::ManualSprings springs;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ArticleViewer> viewer;
    std::shared_ptr<Neighbours> delegate = std::make_shared<Neighbours>();
};

TEST_F(ArticleViewerPullPage, AtTheThresholdTheIndicatorIsAChevronPointingUp) {
    pullDown(200);
    ASSERT_FALSE(viewer->pull()->isHidden());
    const double edge = contentTopInWindow();
    // x = 150 lies well to the left of the indicator, which is centred on 400, so the sample there
    // is plain background at the same height.
    const auto strokeOver = [](const test::Screenshot& shot, double y) {
        return test::over(corekit::CoreFace::light()->text, test::colourAt(shot, 150, y));
    };
    const auto shot = shoot("article-pull-chevron", [&](const test::Screenshot& taken) {
        return taken.shows("the tip", 400, edge - 35, strokeOver(taken, edge - 40), 0.06);
    });
    ASSERT_GT(shot.width(), 0) << shot.error();
    // Sampled again from the accepted shot, because an earlier attempt may have been painted
    // differently.
    const ui::Color background = test::colourAt(shot, 150, edge - 40);
    const ui::Color stroke = strokeOver(shot, edge - 40);
    // The arms run from (380, edge − 18) and (420, edge − 18) up to the tip at (400, edge − 36).
    EXPECT_TRUE(shot.shows("the tip's stroke", 400, edge - 35, stroke, 0.06));
    // (390, edge - 27) is the midpoint of the left arm, and (410, edge - 27) that of the right.
    EXPECT_TRUE(shot.shows("the left arm's stroke", 390, edge - 27, stroke, 0.06));
    EXPECT_TRUE(shot.shows("the right arm's stroke", 410, edge - 27, stroke, 0.06));
    // The arms end 18 points above the edge, so 10 points above it there is only background.
    EXPECT_TRUE(shot.shows("the gap under the chevron", 400, edge - 10, background));
    EXPECT_TRUE(shot.shows("the gap beside the chevron", 440, edge - 27, background));
}

TEST_F(ArticleViewerPullPage, BelowTheThresholdTheIndicatorIsAFaintStraightLine) {
    pullDown(120);
    ASSERT_FALSE(viewer->pull()->isHidden());
    const double edge = contentTopInWindow();
    // A drag of 120 / 140: the stroke at 0.43 of its opacity, the line about 17 points wide.
    const double drag = 120.0 / 140;
    const ui::Color text = corekit::CoreFace::light()->text;
    const auto strokeOver = [&](const test::Screenshot& shot) {
        // Below the threshold the text colour is thinned to 120 / 140 · 0.5, about 0.43, before it
        // is laid over the background.
        return test::over(text.withAlpha(text.alpha() * drag * 0.5), test::colourAt(shot, 150, edge - 40));
    };
    const auto shot = shoot("article-pull-line", [&](const test::Screenshot& taken) {
        return taken.shows("the line", 400, edge, strokeOver(taken), 0.05);
    });
    ASSERT_GT(shot.width(), 0) << shot.error();
    const ui::Color background = test::colourAt(shot, 150, edge - 40);
    const ui::Color stroke = strokeOver(shot);
    EXPECT_TRUE(shot.shows("the line's middle", 400, edge, stroke, 0.05));
    // The line is 20 · 0.857, about 17 points, and runs from about 391 to 409: 393 lies just
    // inside it and 415 beyond it.
    EXPECT_TRUE(shot.shows("the line's left end", 393, edge, stroke, 0.05));
    EXPECT_TRUE(shot.shows("past the line's end", 415, edge, background));
    EXPECT_TRUE(shot.shows("where a chevron's tip would be", 400, edge - 30, background));
}

} // namespace
} // namespace tarvel
