#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testsupport/TestSupport.h"
#include "web/CoreImageViewer.h"
#include "web/ImageLoader.h"
#include "web/ImageViewerGeometry.h"
#include "web/testsupport/TestImages.h"

namespace tarvel::web::imageviewer {
namespace {

TEST(ImageViewerGeometry, LargeImagesFitTheVisibleFrameLessTheMarginSmallOnesKeepTheirSize) {
    struct Case {
        ui::Size natural;
        ui::Size visible;
        ui::Size expected;
    };
    const std::vector<Case> cases = {
        {{4000, 3000}, {1440, 875}, {1034, 775}}, // height-bound: 1340 × 775 inside, width rounded up
        {{300, 200}, {1440, 875}, {300, 200}},
        {{3000, 400}, {1440, 875}, {1340, 179}}, // width-bound
        {{1340, 775}, {1440, 875}, {1340, 775}}, // exactly the inset frame
    };
    for (const auto& c : cases)
        EXPECT_EQ(panelSize(c.natural, ui::Rect({0, 0}, c.visible)), c.expected) << c.natural.width;
}

TEST(ImageViewerGeometry, TitlebarHidesItsControlsWhenNarrowAndFadesThemOverTwentyPoints) {
    // Size label 60 wide: n = 164, fading between 164 and 184.
    EXPECT_EQ(titlebarAlphas(100, 60), TitlebarAlphas{});
    EXPECT_EQ(titlebarAlphas(150, 60), (TitlebarAlphas{0, 0, 0, false}));
    EXPECT_EQ(titlebarAlphas(174, 60), (TitlebarAlphas{0.5, 0.5, 0.5, true}));
    EXPECT_EQ(titlebarAlphas(300, 60), (TitlebarAlphas{1, 1, 1, true}));
}

TEST(ImageViewerGeometry, ClosingFliesIntoTheVisibleSourceOrShrinksWhenItIsOutOfSight) {
    const ui::Rect content{0, 0, 1440, 875};
    const ui::Rect visibleSource{0, 52, 600, 823}; // a column under a 52-pt bar
    // Partly under the bar: only the visible part.
    EXPECT_EQ(dismissTarget({100, 20, 300, 200}, visibleSource, content), ui::Rect(100, 52, 300, 168));
    EXPECT_EQ(dismissTarget({100, 300, 300, 200}, visibleSource, content), ui::Rect(100, 300, 300, 200));
    // Scrolled out of view: no target, the frame shrinks to 0.618 around its centre.
    EXPECT_EQ(dismissTarget({100, -400, 300, 200}, visibleSource, content), std::nullopt);
    const ui::Rect shrunk = shrunkFrame({200, 100, 1000, 500});
    EXPECT_NEAR(shrunk.width(), 618, 1e-9);
    EXPECT_NEAR(shrunk.height(), 309, 1e-9);
    EXPECT_NEAR(shrunk.midX(), 700, 1e-9);
    EXPECT_NEAR(shrunk.midY(), 350, 1e-9);
}

TEST(ImageViewerGeometry, TheImageCoversItsBoxAtItsRatioAndKeepsItsFullPlaceWhileClipped) {
    // A wide image in a square box: full height, centred across.
    EXPECT_EQ(imageFrame({0, 0, 400, 400}, {400, 400}, {800, 400}), ui::Rect(-200, 0, 800, 400));
    // The viewer shows the lower half of a source (its top under a bar): the image reaches above the viewer's top.
    const ui::Rect full{100, 0, 300, 200};
    const ui::Rect viewer{100, 100, 300, 100};
    EXPECT_EQ(animationBox(viewer, full), ui::Rect(0, -100, 300, 200));
    EXPECT_EQ(imageFrame(animationBox(viewer, full), viewer.size, {300, 200}), ui::Rect(0, -100, 300, 200));
    EXPECT_EQ(interpolate({0, 0, 100, 100}, {100, 200, 300, 500}, 0.5), ui::Rect(50, 100, 200, 300));
}

TEST(ImageViewerGeometry, SmartZoomCentresAFillingFrameAtTheGoldenSection) {
    const ui::Rect visible{0, 0, 1440, 875};
    const ui::Rect zoomed = zoomedFrame({300, 300, 400, 300}, {4, 3}, visible, {300, 300, 400, 300});
    EXPECT_EQ(zoomed.size, ui::Size(1167, 875));
    EXPECT_EQ(smartZoomFrame(zoomed, visible), ui::Rect(136, 0, 1167, 875));
    const ui::Rect wide = smartZoomFrame({0, 0, 1440, 500}, visible);
    EXPECT_EQ(wide.origin, ui::Point(0, 143)); // floor(375 × 0.382): more room below than above
    // Zooming the largest frame gives the user's frame back, in place.
    EXPECT_EQ(zoomedFrame(zoomed, {4, 3}, visible, {300, 300, 400, 300}), ui::Rect(300, 300, 400, 300));
    EXPECT_EQ(smartZoomFrame({300, 300, 400, 300}, visible), ui::Rect(300, 300, 400, 300));
}

// A viewer frame that refuses sizes below a minimum, as a window with a minimum size does.
class MinimumSizeFrame final : public FrameTarget {
public:
    explicit MinimumSizeFrame(ui::Rect frame, double minimumWidth = 0) : m_frame(frame), m_minimum(minimumWidth) {}
    ui::Rect frame() const override { return m_frame; }
    void setFrame(ui::Rect frame) override {
        if (frame.width() < m_minimum)
            frame.size = m_frame.size; // the size is refused, the origin is not
        m_frame = frame;
    }

private:
    ui::Rect m_frame;
    double m_minimum;
};

TEST(ImageViewerPinch, FollowsTheFingersAroundThePinchPointAndLeavesARefusedFrame) {
    MinimumSizeFrame target({100, 100, 400, 300}, 300);
    Pinch pinch(target.frame(), {200, 250}, 400); // a quarter across, half down
    pinch.change(target, 0.5, {4, 3});
    EXPECT_EQ(target.frame(), ui::Rect(50, 25, 600, 450));
    pinch.change(target, -0.5, {4, 3});
    EXPECT_EQ(target.frame(), ui::Rect(125, 137.5, 300, 225));
    // Below the minimum: the whole frame stays, origin included.
    pinch.change(target, -0.5, {4, 3});
    EXPECT_EQ(target.frame(), ui::Rect(125, 137.5, 300, 225));
}

TEST(ImageViewerPinch, ArmsOnceBelowEightyFivePercentOfTheSourceAndClosesOnRelease) {
    MinimumSizeFrame target({0, 0, 1000, 500});
    Pinch pinch(target.frame(), {500, 250}, 1000);
    EXPECT_FALSE(pinch.change(target, -0.1, {2, 1}).ticked); // 900: not yet
    EXPECT_EQ(pinch.end(), Pinch::Ending::settle);
    EXPECT_TRUE(pinch.change(target, -0.1, {2, 1}).ticked);  // 810 < 850: armed, one tick
    EXPECT_FALSE(pinch.change(target, -0.1, {2, 1}).ticked); // still armed, no second tick
    EXPECT_EQ(pinch.end(), Pinch::Ending::close);
    // Growing disarms without a tick, and the release settles.
    EXPECT_FALSE(pinch.change(target, 0.5, {2, 1}).ticked);
    EXPECT_EQ(pinch.end(), Pinch::Ending::settle);
    EXPECT_TRUE(pinch.change(target, -0.5, {2, 1}).ticked); // armed again: one more tick
}

TEST(ImageViewerPinch, SettlesInsideTheVisibleFrameKeepingThePinchPoint) {
    const ui::Rect visible{0, 0, 1440, 875};
    MinimumSizeFrame target({100, 100, 800, 400});
    Pinch pinch(target.frame(), {500, 300}, 800);
    pinch.change(target, 1.5, {2, 1}); // 2000 × 1000: larger than the visible frame
    EXPECT_EQ(pinch.settled(target.frame(), {2, 1}, visible), ui::Rect(0, 0, 1440, 720));
    // A small frame off the right edge is pushed back in.
    EXPECT_EQ(settledFrame({1400, 100, 200, 100}, {2, 1}, visible, {1500, 150}, 0.5, 0.5),
              ui::Rect(1240, 100, 200, 100));
}

TEST(ImageViewerPicture, TheCachedBytesWinWhenTheyDecodeElseTheGivenPictureElseNoViewer) {
    tarvel::test::TempDir folder;
    auto loader = ImageLoader::create({.cacheFolder = folder.path() / "cache", .downloadsFolder = folder.path()});
    const auto given = ui::Image::decode(test::pngBytes(30, 20, 0x00FF00FF));
    ASSERT_TRUE(given);
    const auto source = corekit::CoreKitView::create(ui::Rect(0, 0, 30, 20));
    loader->urlCache().store("https://example.com/a.png", "image/png", test::pngBytes(300, 200, 0xFF0000FF));
    loader->urlCache().store("https://example.com/broken.png", "image/png", "not an image");
    // Claims 100000 × 10 pixels: refused before its pixels are allocated.
    loader->urlCache().store("https://example.com/huge.png", "image/png", test::pngBytes(100000, 10, 0xFF0000FF));

    const auto cached = CoreImageViewer::create("tarvel-https://example.com/a.png", nullptr, source, {}, loader.get());
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->naturalSize(), ui::Size(300, 200));
    for (const char* address :
         {"https://example.com/broken.png", "https://example.com/huge.png", "https://example.com/missing.png"}) {
        const auto viewer = CoreImageViewer::create(address, *given, source, {}, loader.get());
        ASSERT_TRUE(viewer) << address;
        EXPECT_EQ(viewer->naturalSize(), ui::Size(30, 20)) << address << ": the given picture";
        EXPECT_FALSE(CoreImageViewer::create(address, nullptr, source, {}, loader.get())) << address;
    }
}

} // namespace
} // namespace tarvel::web::imageviewer
