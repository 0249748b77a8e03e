#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "article/ArticleViewer.h"
#include "article/ArticleViewer_PullView.h"
#include "article/ArticleViewer_TitleView.h"
#include "article/testsupport/QuietViewerDelegate.h"
#include "article/testsupport/ViewerWindow.h"
#include "corekit/animation/Animator_Configuration.h"
#include "corekit/animation/Animator_View.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/CoreFace.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"
#include "platform/webkit/FakePage.h"
#include "store/testsupport/TempStore.h"

namespace tarvel {
namespace {

using corekit::anim::Animator;

const ArticleViewer::Content kArticle{{"id", "2"}, {"title", "The next one"}, {"feedTitle", "Daily"}};

// The spring running on one property of an object, as the engine holds it.
std::optional<Animator::Configuration> runningSpring(Animator::View::Map& map, const ui::AnimatableView& object) {
    const auto running = map.current(object);
    if (!running || !running->isRunning())
        return std::nullopt;
    std::shared_ptr<Animator> animator;
    if (auto transform = std::dynamic_pointer_cast<Animator::View::Base<ui::Transform3D>>(running))
        animator = transform->animator;
    else if (auto alpha = std::dynamic_pointer_cast<Animator::View::Base<double>>(running))
        animator = alpha->animator;
    if (!animator)
        return std::nullopt;
    return Animator::Configuration{animator->stiffness(), animator->dampiness()};
}

// Neighbours on both sides, so a pull shows its indicator.
class NeighbourDelegate final : public test::QuietViewerDelegate {
public:
    bool articleViewerHasNext(ArticleViewer&) override { return true; }
    bool articleViewerHasPrevious(ArticleViewer&) override { return true; }
};

// A ready viewer of 800 × 600 over a fake page, its springs on frames stepped by hand.
class ArticleViewerTransitionTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        corekit::anim::DisplayLinkManager::shared().setSource(&frames);
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        settings = test::TempStore::programSettings();
        settings->removeObject(corekit::anim::kAnimatorTextContentKey);
        page = std::make_shared<platform::FakePage>();
        viewer = ArticleViewer::create(ui::Rect{0, 0, 800, 600}, page);
        viewer->setDelegate(delegate);
        test::putViewerInWindow(viewer, window);
        page->onLoadChanged(platform::LoadEvent::finished);
        for (int i = 0; i < 4; ++i)
            test::drainMainQueue();
        ASSERT_TRUE(viewer->isReady());
    }
    void TearDown() override {
        viewer.reset();
        window.reset();
        settle();
        corekit::anim::DisplayLinkManager::shared().setSource(nullptr);
        settings->removeObject(corekit::anim::kAnimatorTextContentKey);
        Animator::Configuration::setForcedDisabled(false);
        corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
    }
    void settle() {
        for (int i = 0; i < 5000 && !corekit::anim::DisplayLinkManager::shared().isPaused(); ++i)
            frames.tick();
        test::drainMainQueue();
    }
    // Begins a page change and answers the token it calls back with.
    std::int64_t begin(AnimationDirection direction) {
        std::optional<std::int64_t> token;
        viewer->beginTransition(kArticle, direction, [&](std::int64_t given) { token = given; });
        EXPECT_FALSE(token) << "the completion waits for a later turn of the main queue";
        test::drainMainQueue();
        EXPECT_TRUE(token);
        return token.value_or(-1);
    }
    // The scroll handling of a finger `amount` points past the top, the scroll view itself left where it is.
    void pullPastTheTop(double amount) {
        const auto& scroller = *viewer->scrollView();
        viewer->handleScroll(
            ui::Rect{0, -amount - scroller.adjustedContentInset().top, 800, scroller.bounds().height()}, 3000);
    }
    const ui::Layer& webLayer() const { return *viewer->wkWebView()->layer(); }
    const ui::Layer& titleLayer() const { return *viewer->titleView()->layer(); }
    bool overlayInTitleLayer() const {
        for (const auto& sublayer : titleLayer().sublayers())
            if (sublayer == viewer->overlay())
                return true;
        return false;
    }
    void expectIdle() const {
        EXPECT_FALSE(viewer->inTransaction());
        EXPECT_FALSE(viewer->isAnimating());
        EXPECT_FALSE(viewer->overlay());
        EXPECT_EQ(titleLayer().sublayers().size(), 1U) << "only the drawing surface stays in the title block";
        EXPECT_EQ(webLayer().sublayerTransform(), ui::Transform3D::identity()) << "the body is in place";
        EXPECT_EQ(webLayer().opacity(), 1.0f);
        EXPECT_EQ(titleLayer().sublayerTransform(), ui::Transform3D::identity());
    }

    ui::ManualDisplayLinkSource frames{60};
    std::shared_ptr<platform::UserDefaults> settings;
    std::shared_ptr<platform::FakePage> page;
    std::shared_ptr<ArticleViewer> viewer;
    std::shared_ptr<test::QuietViewerDelegate> delegate = std::make_shared<NeighbourDelegate>();
    std::shared_ptr<ui::Window> window;
};

TEST_F(ArticleViewerTransitionTest, NextAndPreviousMoveByTheirShareOfTheHeightInOppositeDirections) {
    const struct {
        AnimationDirection direction;
        double offset;
    } cases[] = {
        {AnimationDirection::next, 0.618 * 600},      // everything rises from below
        {AnimationDirection::previous, -0.618 * 600}, // and falls from above
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const std::int64_t token = begin(c.direction);
        EXPECT_TRUE(viewer->inTransaction());
        EXPECT_TRUE(viewer->isAnimating());
        EXPECT_TRUE(viewer->wkWebViewLayoutDisabled()) << "the page is held still while it changes";
        EXPECT_EQ(viewer->title(), "The next one") << "the title block shows the incoming article at once";
        EXPECT_DOUBLE_EQ(titleLayer().sublayerTransform().m42, c.offset);
        EXPECT_DOUBLE_EQ(webLayer().sublayerTransform().m41, 800) << "the page changes out of sight";
        ASSERT_TRUE(viewer->overlay());
        EXPECT_TRUE(overlayInTitleLayer());
        EXPECT_EQ(viewer->overlay()->zPosition(), 9);
        // The picture stands where the old page was seen: its layer's origin puts the snapshot rectangle back.
        EXPECT_DOUBLE_EQ(viewer->overlay()->frame().minY(), -c.offset - ArticleViewerBase::kArticleWebViewInset);

        viewer->completeTransition(c.direction, token);
        EXPECT_FALSE(viewer->inTransaction());
        EXPECT_FALSE(viewer->wkWebViewLayoutDisabled());
        EXPECT_DOUBLE_EQ(webLayer().sublayerTransform().m42, c.offset) << "the body comes from the same side";
        EXPECT_DOUBLE_EQ(webLayer().sublayerTransform().m41, 0);
        EXPECT_EQ(webLayer().opacity(), 0.0f);
        EXPECT_TRUE(viewer->isAnimating()) << "settling";
        settle();
        expectIdle();
    }
}

TEST_F(ArticleViewerTransitionTest, ANewerTransitionSupersedesAnOlderOneWhoseCompletionDoesNothing) {
    const std::int64_t first = begin(AnimationDirection::next);
    const auto firstOverlay = viewer->overlay();
    const std::int64_t second = begin(AnimationDirection::next);
    EXPECT_GT(second, first);
    EXPECT_NE(viewer->overlay(), firstOverlay);
    EXPECT_FALSE(firstOverlay->superlayer()) << "the older picture is taken away";

    viewer->completeTransition(AnimationDirection::next, first);
    EXPECT_TRUE(viewer->inTransaction());
    EXPECT_DOUBLE_EQ(webLayer().sublayerTransform().m41, 800) << "the body stays out of sight";
    viewer->completeTransition(AnimationDirection::next, second);
    settle();
    expectIdle();
}

TEST_F(ArticleViewerTransitionTest, SpringsFollowTheTextContentSettingAndTheSuppression) {
    const Animator::Configuration preset = Animator::Configuration::Default::content;
    const struct {
        const char* what;
        std::optional<bool> textContent;
        bool suppressed;
        Animator::Configuration motion, fade;
    } cases[] = {
        {"the preset", std::nullopt, false, preset, {preset.stiffness / 2, 2 * std::sqrt(preset.stiffness / 2)}},
        {"text content off", false, false, {0, 0}, {0, 0}},
        {"animations suppressed", std::nullopt, true, {0, 0}, {0, 0}},
    };
    using V = Animator::View;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.textContent)
            settings->set(*c.textContent, corekit::anim::kAnimatorTextContentKey);
        else
            settings->removeObject(corekit::anim::kAnimatorTextContentKey);
        Animator::Configuration::setForcedDisabled(c.suppressed);

        const std::int64_t token = begin(AnimationDirection::previous);
        EXPECT_EQ(runningSpring(V::sublayerTransform3DAnimations(), *viewer->titleView()), c.motion)
            << "the title block";
        ASSERT_TRUE(viewer->overlay() && !viewer->overlay()->sublayers().empty());
        EXPECT_EQ(runningSpring(V::alphaAnimations(), *viewer->overlay()->sublayers().front()), c.motion)
            << "the picture's fade";
        viewer->completeTransition(AnimationDirection::previous, token);
        EXPECT_EQ(runningSpring(V::sublayerTransform3DAnimations(), *viewer->wkWebView()), c.motion) << "the body";
        EXPECT_EQ(runningSpring(V::alphaAnimations(), *viewer->wkWebView()), c.fade) << "the body's fade-in";
        settle();
        expectIdle();
    }
}

TEST_F(ArticleViewerTransitionTest, AMoveDuringASpringRetargetsItStifflyAndOtherwiseJumps) {
    using V = Animator::View;
    const auto target = ui::Transform3D::makeTranslation(0, -25, 0);
    const auto& webView = viewer->wkWebView();
    ArticleViewer::retargetSublayerTransform(webView, target);
    EXPECT_EQ(webLayer().sublayerTransform(), target) << "nothing running: the value is set at once";

    begin(AnimationDirection::next); // the title block's content springs into place
    const auto& titleView = viewer->titleView();
    const double from = titleLayer().sublayerTransform().m42;
    ArticleViewer::retargetSublayerTransform(titleView, target);
    EXPECT_DOUBLE_EQ(titleLayer().sublayerTransform().m42, from) << "it moves from where it is";
    EXPECT_EQ(runningSpring(V::sublayerTransform3DAnimations(), *titleView),
              (Animator::Configuration{600, 2 * std::sqrt(600.0)}));
    settle();
    EXPECT_EQ(titleLayer().sublayerTransform(), target);
}

TEST_F(ArticleViewerTransitionTest, AReloadOrACrashedPageEndsTheHoldWithTheBodyInPlace) {
    const std::vector<std::function<void()>> ends = {
        [&] { viewer->webContentProcessDidTerminate(); },
        [&] { viewer->decideNavigation(platform::NavigationAction{.uri = "tarvel-article://index.html"}); },
    };
    for (std::size_t i = 0; i < ends.size(); ++i) {
        SCOPED_TRACE(i);
        if (!viewer->isReady()) {
            page->onLoadChanged(platform::LoadEvent::finished);
            for (int turn = 0; turn < 4; ++turn)
                test::drainMainQueue();
            ASSERT_TRUE(viewer->isReady());
        }
        const std::int64_t token = begin(AnimationDirection::next);
        ends[i]();
        expectIdle();
        viewer->completeTransition(AnimationDirection::next, token);
        EXPECT_EQ(webLayer().sublayerTransform(), ui::Transform3D::identity())
            << "the gone page's completion moves nothing";
        settle();
        expectIdle();
    }
}

TEST_F(ArticleViewerTransitionTest, AViewerLetGoMidTransitionLeavesNoPictureBehind) {
    // Settling: the body's spring is about to take the picture away when it arrives.
    viewer->completeTransition(AnimationDirection::next, begin(AnimationDirection::next));
    std::weak_ptr<ui::Layer> overlay = viewer->overlay();
    std::weak_ptr<ui::Layer> picture = viewer->overlay()->sublayers().front();
    viewer->removeFromSuperview();
    viewer.reset();
    EXPECT_TRUE(overlay.expired()) << "no spring still holds the picture";
    EXPECT_TRUE(picture.expired());
    settle();
}

TEST_F(ArticleViewerTransitionTest, ShowingARecordRendersItAndCompletesOnceThePageHasIt) {
    bool called = false;
    viewer->show(kArticle, AnimationDirection::next, [&] { called = true; });
    EXPECT_TRUE(called) << "the caller hears at once";
    test::drainMainQueue();
    ASSERT_EQ(page->calls.size(), 1U);
    EXPECT_EQ(page->calls[0].first, "tarvel.set(content);");
    EXPECT_TRUE(viewer->inTransaction()) << "held until the page has rendered";
    EXPECT_TRUE(page->post("didRender", nullptr, ArticleViewerBase::kScriptWorld));
    EXPECT_FALSE(viewer->inTransaction());
    EXPECT_TRUE(viewer->initialContentLoaded());
    settle();
    expectIdle();
    EXPECT_EQ(viewer->content(), kArticle);
}

TEST_F(ArticleViewerTransitionTest, APageChangeTakesAPullUnderWayAwayWithItsChevron) {
    viewer->scrollView()->willBeginDragging();
    pullPastTheTop(150);
    const auto& pull = viewer->pull();
    ASSERT_FALSE(pull->isHidden());
    ASSERT_EQ(pull->drag(), 1);

    begin(AnimationDirection::previous);
    EXPECT_TRUE(pull->isHidden());
    EXPECT_EQ(pull->shapeLayer()->drag(), 0) << "the next pull grows its line from nothing";
    EXPECT_FALSE(Animator::View::alphaAnimations().current(*pull->shapeLayer())) << "no chevron spring runs on";
    settle();
    EXPECT_EQ(pull->shapeLayer()->drag(), 0);
}

TEST_F(ArticleViewerTransitionTest, ARenderedRecordSettlesWhatAPullLeftAtTheNewPosition) {
    ASSERT_TRUE(page->post("layout", {{"x", 0}, {"y", 0}, {"width", 800}, {"documentHeight", 3000}},
                           ArticleViewerBase::kScriptWorld));
    viewer->scrollView()->willBeginDragging();
    pullPastTheTop(100);
    ASSERT_FALSE(viewer->pull()->isHidden());
    ASSERT_NE(webLayer().sublayerTransform(), ui::Transform3D::identity());
    // The finger lifts short of the threshold and the page is replaced before the content settles.
    viewer->scrollView()->didEndDragging(false);
    viewer->handlePullEnd();

    viewer->setContent(kArticle, {});
    EXPECT_TRUE(page->post("didRender", nullptr, ArticleViewerBase::kScriptWorld));
    EXPECT_DOUBLE_EQ(viewer->scrollTop(), 0) << "measured at the top the new record is shown from";
    EXPECT_TRUE(viewer->pull()->isHidden());
    EXPECT_EQ(webLayer().sublayerTransform(), ui::Transform3D::identity());
    EXPECT_EQ(titleLayer().sublayerTransform(), ui::Transform3D::identity());
}

TEST_F(ArticleViewerTransitionTest, ADragWhileThePageSettlesTakesThePictureAndEndsTheChange) {
    viewer->completeTransition(AnimationDirection::next, begin(AnimationDirection::next));
    ASSERT_TRUE(viewer->isAnimating());
    const std::weak_ptr<ui::Layer> picture = viewer->overlay();
    ASSERT_TRUE(overlayInTitleLayer());

    pullPastTheTop(0);
    EXPECT_TRUE(viewer->overlay()) << "a scroll without a finger leaves the change alone";

    // A finger at the very top moves nothing, so the body's spring runs on: the picture goes all the same.
    viewer->scrollView()->willBeginDragging();
    pullPastTheTop(0);
    EXPECT_FALSE(viewer->overlay());
    EXPECT_EQ(titleLayer().sublayers().size(), 1U) << "the old page's picture is gone at once";
    pullPastTheTop(20);
    EXPECT_FALSE(viewer->isAnimating()) << "the body's settling spring gave way to the finger";
    viewer->scrollView()->didEndDragging(false);
    pullPastTheTop(0);
    settle();
    expectIdle();
    EXPECT_TRUE(picture.expired());
}

} // namespace
} // namespace tarvel
