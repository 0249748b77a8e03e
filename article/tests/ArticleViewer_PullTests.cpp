/*
 * Checks how a pull past either end of the content becomes movement of the page, an indicator, a
 * haptic tick and a request for the neighbouring article. Most tests pass a made-up visible area
 * straight to handleScroll after starting a drag; one goes through the scroll view itself. A pull
 * builds up in pullDiff, negative past the top and positive past the end, and handlePullEnd turns
 * it into a request once it reaches the threshold. A recording delegate counts the requests and
 * keeps the reported moves.
 */
#include <memory>
#include <optional>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "article/ArticleViewer.h"
#include "article/ArticleViewer_PullView.h"
#include "article/ArticleViewer_TitleView.h"
#include "article/testsupport/QuietViewerDelegate.h"
#include "corekit/base/CoreFace.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Haptics.h"
#include "platform/webkit/FakePage.h"
#include "store/testsupport/TempStore.h"

namespace tarvel {
namespace {

using Direction = ArticleViewer::PullView::Direction;

// Given to handleScroll as the content height, so the end of the content is known without a page
// that reports its layout.
constexpr double kContentHeight = 3000;

// One flag answers for both neighbours, and the counters tell which one was asked for.
class PullDelegate final : public test::QuietViewerDelegate {
public:
    bool hasNeighbours = true;
    int previous = 0;
    int next = 0;
    int scrolls = 0;
    struct Move {
        double dy, top, bottom;
        bool decelerating;
    };
    std::vector<Move> moves;
    bool articleViewerHasNext(ArticleViewer&) override { return hasNeighbours; }
    bool articleViewerHasPrevious(ArticleViewer&) override { return hasNeighbours; }
    void articleViewerNext(ArticleViewer&) override { ++next; }
    void articleViewerPrevious(ArticleViewer&) override { ++previous; }
    void articleViewerDidScroll(ArticleViewer&) override { ++scrolls; }
    void articleViewerDidScrollBy(ArticleViewer&, double dy, double top, double bottom, bool decelerating) override {
        moves.push_back({dy, top, bottom, decelerating});
    }
};

// A viewer 600 points high over a fake page, its scroll view taken by the hand of the test: `pullTo` places the
// visible area as a drag past either end would.
class ArticleViewerPull : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        settings = test::TempStore::programSettings();
        // Removed before and after each test, so that pulling runs with its default and the test
        // that switches it off does not affect the next.
        settings->removeObject("article.pull-to-next-prev");
        viewer = makeViewer(delegate);
    }
    void TearDown() override {
        viewer.reset();
        test::drainMainQueue();
        settings->removeObject("article.pull-to-next-prev");
        corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
    }
    // The delegate is a parameter so that a test can pair each new viewer with a recorder of its
    // own.
    static std::shared_ptr<ArticleViewer> makeViewer(const std::shared_ptr<PullDelegate>& to) {
        auto made = ArticleViewer::create(ui::Rect{0, 0, 800, 600}, std::make_shared<platform::FakePage>());
        made->setDelegate(to);
        return made;
    }
    // A pull of `amount` points: negative past the top, positive past the end.
    static void pullTo(ArticleViewer& at, double amount) {
        const auto& scroller = *at.scrollView();
        const ui::EdgeInsets inset = scroller.adjustedContentInset();
        const double height = scroller.bounds().height();
        // An amount of 0 takes the second branch and means exactly at the end, not at the top.
        // With no insets and a height of 600, -100 gives y = -100, while 100 gives 3000 - 600 +
        // 100 = 2500.
        const double y = amount < 0 ? amount - inset.top : kContentHeight - height + inset.bottom + amount;
        at.handleScroll(ui::Rect{0, y, scroller.bounds().width(), height}, kContentHeight);
    }
    // m42 is the vertical translation of the transform; positive is downwards.
    static double bodyOffset(const ArticleViewer& at) { return at.wkWebView()->sublayerTransform3D().m42; }

    std::shared_ptr<platform::UserDefaults> settings;
    std::shared_ptr<PullDelegate> delegate = std::make_shared<PullDelegate>();
    std::shared_ptr<ArticleViewer> viewer;
};

TEST_F(ArticleViewerPull, AReleaseBeyondTheThresholdAsksForTheNeighbourAndOneShortOfItChangesNothing) {
    // The threshold of 140 is inclusive: 140 asks for the neighbour and 139.9 does not, at both
    // ends.
    const struct Case {
        double pull;
        bool hasNeighbours;
        int previous, next;
        bool indicatorShownAfter;
    } cases[] = {
        {-140, true, 1, 0, false},
        {-139.9, true, 0, 0, true},
        {140, true, 0, 1, false},
        {139.9, true, 0, 0, true},
        // Without an article there, no indicator, but the release still asks.
        {-150, false, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pull);
        auto recorder = std::make_shared<PullDelegate>();
        recorder->hasNeighbours = c.hasNeighbours;
        auto pulled = makeViewer(recorder);
        // Without a drag in progress the overscroll would count as momentum and leave no pull to
        // release.
        pulled->scrollView()->willBeginDragging();
        pullTo(*pulled, c.pull);
        EXPECT_EQ(pulled->pull()->isHidden(), !c.hasNeighbours);
        pulled->handlePullEnd();
        EXPECT_EQ(recorder->previous, c.previous);
        EXPECT_EQ(recorder->next, c.next);
        // A pull that fell short keeps its indicator at the release, because the content is still
        // out of range; it is hidden when the content has settled, as the next test shows.
        EXPECT_EQ(!pulled->pull()->isHidden(), c.indicatorShownAfter);
        EXPECT_EQ(pulled->pullDiff() != 0, c.indicatorShownAfter) << "a taken pull is spent";
    }
}

TEST_F(ArticleViewerPull, ThePageBodyFollowsThePullAsARubberBandAndComesBackInRange) {
    viewer->scrollView()->willBeginDragging();
    pullTo(*viewer, -100);
    // 0.55 · 100 · 600 / (0.55 · 100 + 600)
    EXPECT_NEAR(bodyOffset(*viewer), 50.38, 0.005) << "down with the finger at the top";
    EXPECT_DOUBLE_EQ(viewer->scrollTop(), -100);
    EXPECT_DOUBLE_EQ(viewer->pullDiff(), -100);

    pullTo(*viewer, 100);
    // The same 50.38 halved, and negative because the body moves up.
    EXPECT_NEAR(bodyOffset(*viewer), -25.19, 0.005) << "up by half as much at the end";
    // Past the end the distance to the bottom turns negative, while the pull itself is positive.
    EXPECT_DOUBLE_EQ(viewer->scrollBottom(), -100);
    EXPECT_DOUBLE_EQ(viewer->pullDiff(), 100);

    viewer->scrollView()->didEndDragging(false);
    // y = 500 is well inside the range, and this one scroll has to clear the transform, the
    // indicator and the pull together.
    viewer->handleScroll(ui::Rect{0, 500, 800, viewer->scrollView()->bounds().height()}, kContentHeight);
    EXPECT_EQ(viewer->wkWebView()->sublayerTransform3D(), ui::Transform3D::identity());
    EXPECT_TRUE(viewer->pull()->isHidden()) << "the content settled inside its range";
    EXPECT_EQ(viewer->pullDiff(), 0);
}

TEST_F(ArticleViewerPull, TheTitleBlockFollowsAPullAtTheTopAtHalfTheBodysDistanceAndIsBackInFullAfter) {
    auto& title = *viewer->titleView();
    const struct {
        // For -60 the body's band is 0.55 · 60 = 33, then 33 · 600 / 633 = 31.28, and the title
        // takes half, 15.64.
        double pull;
        double titleOffset;
    } cases[] = {
        {-100, 0.5 * 55 * 600 / 655}, // half the body's rubber band
        {100, 0},                     // the end's pull leaves the title block where it stands
        {-60, 0.5 * 33 * 600 / 633},
        {0, 0},
    };
    viewer->scrollView()->willBeginDragging();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pull);
        // Faded again before each step, so every scroll, in range or at the end as well, has to
        // restore the full opacity by itself.
        title.setAlphaValue(0.3); // as a page change may leave it
        pullTo(*viewer, c.pull);
        EXPECT_NEAR(title.sublayerTransform3D().m42, c.titleOffset, 0.005);
        EXPECT_EQ(title.alphaValue(), 1);
    }
}

TEST_F(ArticleViewerPull, TheTickPlaysOncePerCrossingOfTheThreshold) {
    int ticks = 0;
    // The performer is shared beyond this test and the lambda refers to a local counter, so the
    // previous one is put back at the end.
    auto previousPerformer =
        ui::Haptics::setPerformer([&](ui::Haptics::Pattern, ui::Haptics::PerformanceTime) { ++ticks; });
    viewer->scrollView()->willBeginDragging();
    // Only the step from -100 to -150 crosses 140; going on to -170 stays beyond it and adds no
    // tick.
    for (double pull : {-100.0, -150.0, -170.0})
        pullTo(*viewer, pull);
    EXPECT_EQ(ticks, 1);
    // 170 / 140 would be 1.21, and is held at 1.
    EXPECT_EQ(viewer->pull()->drag(), 1) << "the indicator never sees more than the threshold";
    // Returning to -100 arms the tick again, and -145 plays it.
    for (double pull : {-100.0, -145.0})
        pullTo(*viewer, pull);
    EXPECT_EQ(ticks, 2) << "back below and across again";

    // An overscroll of momentum, with no finger on the page, is no pull.
    viewer->scrollView()->didEndDragging(true);
    pullTo(*viewer, 0);
    pullTo(*viewer, -200);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(viewer->pullDiff(), 0);
    ui::Haptics::setPerformer(std::move(previousPerformer));
}

TEST_F(ArticleViewerPull, WithPullingSwitchedOffThePageOnlyRubberBands) {
    // Set after the viewer was made, so the setting has to be read at the time of the pull and not
    // only at creation.
    settings->set(false, "article.pull-to-next-prev");
    viewer->scrollView()->willBeginDragging();
    pullTo(*viewer, -200);
    EXPECT_TRUE(viewer->pull()->isHidden());
    EXPECT_GT(bodyOffset(*viewer), 0) << "the body still follows the finger";
    viewer->handlePullEnd();
    pullTo(*viewer, 200);
    viewer->handlePullEnd();
    // Neither counter can go below zero, so a sum of 0 means neither neighbour was asked for.
    EXPECT_EQ(delegate->previous + delegate->next, 0);
}

TEST_F(ArticleViewerPull, TheIndicatorGrowsALineAndSpringsIntoAChevronPointingAwayFromTheContent) {
    // Declared before the first pull, so the springs that pull starts can be run to their end by
    // settle.
    test::ManualSprings springs;
    const auto& pull = viewer->pull();
    const auto& shape = pull->shapeLayer();
    viewer->scrollView()->willBeginDragging();

    pullTo(*viewer, -70);
    springs.settle();
    EXPECT_EQ(pull->direction(), Direction::previous);
    // The view is as high as the threshold and ends where the content begins, at y = 0.
    EXPECT_EQ(pull->frame(), (ui::Rect{0, -140, 800, 140})) << "just above the content";
    EXPECT_DOUBLE_EQ(shape->frame().midY(), 140) << "centred on the edge that touches the content";
    EXPECT_DOUBLE_EQ(shape->frame().midX(), 400);
    // 70 / 140 gives a drag of 0.5. The line is then 20 · 0.5 = 10 points wide and its opacity 0.5
    // · 0.5 = 0.25.
    EXPECT_NEAR(shape->drag(), 0.5, 1e-3);
    EXPECT_NEAR(shape->lineWidth(), 2.5, 1e-3);
    EXPECT_NEAR(shape->opacity(), 0.25, 1e-3);
    const ui::Rect line = shape->path()->boundingBox();
    EXPECT_NEAR(line.width(), 10, 0.01);
    EXPECT_NEAR(line.height(), 0, 0.01) << "a straight line below the threshold";

    pullTo(*viewer, -140);
    springs.settle();
    // The shape's own drag springs on to 2 at the threshold, unlike that of the pull view, which
    // stops at 1.
    EXPECT_NEAR(shape->drag(), 2, 1e-3);
    EXPECT_NEAR(shape->lineWidth(), 4, 1e-3);
    EXPECT_NEAR(shape->opacity(), 1, 1e-3);
    const ui::Rect up = shape->path()->boundingBox();
    EXPECT_NEAR(up.width(), 40, 0.01);
    // 30 is the level of the content's edge in the shape's coordinates. The tip lies 36 above it
    // and the arm ends 18, so the path spans -6 to 12.
    EXPECT_NEAR(up.minY(), 30 - 36, 0.01) << "the tip points up, away from the content below";
    EXPECT_NEAR(up.maxY(), 30 - 18, 0.01);

    pullTo(*viewer, 140);
    springs.settle();
    EXPECT_EQ(pull->direction(), Direction::next);
    EXPECT_EQ(pull->frame(), (ui::Rect{0, kContentHeight, 800, 140})) << "just below the content";
    // For the next article the shape is centred on the top edge of the indicator, the one that
    // touches the content.
    EXPECT_DOUBLE_EQ(shape->frame().midY(), 0);
    const ui::Rect down = shape->path()->boundingBox();
    // Mirrored about the same level of 30: arm ends at 48, tip at 66.
    EXPECT_NEAR(down.minY(), 30 + 18, 0.01) << "the tip points down, away from the content above";
    EXPECT_NEAR(down.maxY(), 30 + 36, 0.01);

    pull->setHidden(true);
    EXPECT_EQ(shape->drag(), 0) << "hidden, the shape starts over";
}

TEST_F(ArticleViewerPull, TheScrollViewsDragReachesTheDelegateAndItsReleaseTakesThePull) {
    auto& scroller = *viewer->scrollView();
    // The scroll view needs a real content size here, since the offsets go through it and not
    // through pullTo.
    scroller.setContentSize(ui::Size{800, kContentHeight});
    scroller.willBeginDragging();
    scroller.setContentOffsetY(300);
    ASSERT_FALSE(delegate->moves.empty());
    EXPECT_DOUBLE_EQ(delegate->moves.back().dy, 300);
    EXPECT_FALSE(delegate->moves.back().decelerating);
    const std::size_t before = delegate->moves.size();
    // The move is 0.4 points, so the delegate's list must not grow.
    scroller.setContentOffsetY(300.4);
    EXPECT_EQ(delegate->moves.size(), before) << "a move under a point is not reported";
    EXPECT_GT(delegate->scrolls, 0);

    // Far past the top: the scroll view's own rubber band leaves more than the threshold.
    scroller.setContentOffsetY(-1000);
    EXPECT_LE(viewer->pullDiff(), -ArticleViewer::kPullThreshold);
    EXPECT_FALSE(viewer->pull()->isHidden());
    // The release is delivered through the scroll view's delegate, as a lifted finger would be,
    // and has to reach the same end as handlePullEnd.
    scroller.delegate()->scrollViewWillEndDragging(scroller, ui::Point{}, nullptr);
    EXPECT_EQ(delegate->previous, 1);
    EXPECT_TRUE(viewer->pull()->isHidden());
}

TEST_F(ArticleViewerPull, TheStrokeTakesTheTextColourOfTheViewersFace) {
    viewer->scrollView()->willBeginDragging();
    pullTo(*viewer, -60);
    EXPECT_EQ(viewer->pull()->shapeLayer()->strokeColor(), corekit::CoreFace::light()->text);
    const auto dark = corekit::CoreFace::dark();
    // No scroll follows the change of face, so the stroke of the shown indicator has to be
    // recoloured by setFace itself.
    viewer->setFace(dark);
    EXPECT_EQ(viewer->pull()->shapeLayer()->strokeColor(), dark->text);
}

// The two enums number "previous" differently, 0 in one and 1 in the other. A plain cast between
// them would not keep the meaning, so conversions must go through these two functions.
TEST(ArticleViewerPullDirection, ConvertsByMeaningThoughTheRawValuesAreReversed) {
    using PullView = ArticleViewer::PullView;
    EXPECT_EQ(static_cast<int>(Direction::previous), 0);
    EXPECT_EQ(static_cast<int>(AnimationDirection::previous), 1);
    EXPECT_EQ(PullView::animationDirection(Direction::next), AnimationDirection::next);
    EXPECT_EQ(PullView::direction(AnimationDirection::previous), Direction::previous);
}

} // namespace
} // namespace tarvel
