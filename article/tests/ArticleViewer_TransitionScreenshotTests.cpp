#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

#include "article/ArticleViewer.h"
#include "article/ArticleViewer_TitleView.h"
#include "article/testsupport/QuietViewerDelegate.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreKitView.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// The outgoing article: no title, one tall block of a colour nothing else on screen has.
const ui::Color kBand = ui::Color::sRGB(200 / 255.0, 40 / 255.0, 40 / 255.0);

double luminance(const ui::Color::RGBA& colour) {
    return (colour.red + colour.green + colour.blue) / 3;
}

// The darkest point of a rectangle of the picture.
ui::Color::RGBA darkest(const test::Screenshot& shot, ui::Rect rect) {
    ui::Color::RGBA found{1, 1, 1, 1};
    for (double y = rect.minY(); y < rect.maxY(); y += 0.5)
        for (double x = rect.minX(); x < rect.maxX(); x += 0.5)
            if (const auto pixel = shot.at(x, y); pixel && luminance(*pixel) < luminance(found))
                found = *pixel;
    return found;
}

TEST(ArticleViewerTransitionScreenshot, MidwayThePictureCoversTheIncomingTitleAsItRises) {
    test::initGtk();
    static test::TempDir home;
    setenv("TARVEL_HOME", home.path().c_str(), 1);
    ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
    corekit::CoreFace::setCurrent(corekit::CoreFace::light());
    const auto face = corekit::CoreFace::current();
    auto window = ui::Window::create(ui::Rect{0, 0, 800, 600});
    auto content = corekit::CoreKitView::create(ui::Rect{0, 0, 800, 600});
    content->setBackground(face->background.color);
    auto viewer = ArticleViewer::create(ui::Rect{0, 0, 800, 600});
    auto delegate = std::make_shared<test::QuietViewerDelegate>();
    viewer->setDelegate(delegate);
    content->addSubview(viewer);
    window->setContentView(content);
    auto& host = ui::WindowHost::of(window);
    host.show();
    ASSERT_TRUE(test::runMainUntil([&] { return viewer->isReady(); }, 60s)) << "the page never became ready";

    viewer->setContent(ArticleViewer::Content{
        {"id", "1"},
        {"html", "<div style=\"height:2000px;width:440px;margin:0 auto;background:rgb(200,40,40)\"></div>"}});
    ASSERT_TRUE(test::runMainUntil([&] { return viewer->documentHeight() >= 2000; }, 60s));
    // The page's own drawing is what the picture is taken from: wait until it shows the block.
    ASSERT_TRUE(test::runMainUntil(
        [&] {
            test::waitForFrames(host.host().widget(), 1);
            const auto picture = viewer->snapshotImageWithScale(1);
            return picture && test::Screenshot::take(*window, "article-transition-before").shows("", 400, 300, kBand);
        },
        60s));

    // Springs on frames stepped here: a few frames into the change.
    ui::ManualDisplayLinkSource frames{60};
    corekit::anim::DisplayLinkManager::shared().setSource(&frames);
    viewer->beginTransition(ArticleViewer::Content{{"id", "2"}, {"title", "Entering title"}}, AnimationDirection::next,
                            [](std::int64_t) {});
    for (int i = 0; i < 4; ++i)
        frames.tick();
    const auto& block = *viewer->titleView();
    ASSERT_TRUE(viewer->overlay() && !viewer->overlay()->sublayers().empty());
    const double alpha = viewer->overlay()->sublayers().front()->opacity();
    const double rise = block.layer()->sublayerTransform().m42;
    ASSERT_GT(alpha, 0.2) << "still visible";
    ASSERT_LT(alpha, 0.95) << "already fading";
    ASSERT_GT(rise, 20) << "the title has not arrived yet";

    // The title moves by a fraction of a pixel, so its ink is probed by its darkest point, not one exact colour.
    const ui::Rect title = block.convertRectToView(block.tapRect(), content.get()).offsetBy(0, rise);
    const ui::Rect underPicture = title.intersection(ui::Rect{180, 0, 440, 600});
    const ui::Rect besidePicture = title.intersection(ui::Rect{0, 0, 160, 600});
    const ui::Color pictureColour = test::over(kBand.withAlpha(alpha), face->background.color);
    test::Screenshot shot;
    for (int attempt = 0; attempt < 50; ++attempt) {
        test::waitForFrames(host.host().widget(), 2);
        shot = test::Screenshot::take(*window, "article-transition-midway");
        ASSERT_GT(shot.width(), 0) << shot.error();
        if (luminance(darkest(shot, besidePicture)) < 0.8)
            break;
    }
    // The picture moved up by as much as the title still has to rise; the scroll view shows it from its top down.
    const double pictureTop = 53 - (0.618 * 600 - rise);
    const double probeY = std::max(pictureTop, 52.0) + 4;
    EXPECT_TRUE(shot.shows("the fading picture of the old page", 400, probeY, pictureColour, 0.06));
    // The picture spans the viewer: beside the block it is the page's own background, seen at the same opacity.
    const auto beside = darkest(shot, besidePicture);
    EXPECT_LT(luminance(beside), luminance(face->background.color.rgba()) - 0.15)
        << "the incoming title's ink beside the block";
    EXPECT_LT(std::abs(beside.red - beside.green), 0.05) << "in the title's own grey";
    const auto under = darkest(shot, underPicture);
    EXPECT_LT(luminance(under), luminance(pictureColour.rgba()) - 0.15) << "the title's ink shows through the picture";
    EXPECT_GT(under.red, under.green + 0.1) << "tinted by the picture, which lies above the title";

    corekit::anim::DisplayLinkManager::shared().setSource(nullptr);
    host.close();
    viewer.reset();
    test::drainMainQueue();
    corekit::CoreFace::setCurrent(nullptr);
    g_main_context_release(g_main_context_default());
}

} // namespace
} // namespace tarvel
