/*
 * Checks the header title view and the reusable view under it: pin hooks, title drawing, the line
 * shown while pinned, and the reset on reuse. Titles are drawn into an in-memory picture and
 * compared by pixels, while fades are advanced frame by frame through the animation fixture. The
 * current face and the stored appearance setting are global, so the fixture sets up the one and
 * clears both after each test.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/animation/tests/AnimationTestSupport.h"
#include "corekit/base/tests/Picture.h"
#include "corekit/tables/CoreTableViewHeaderTitleView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TreePainter.h"

namespace tarvel::corekit::tables {
namespace {

// Counts the hook calls, because the pinned flag alone cannot show whether a repeated call ran a
// hook again.
class PinCountingView final : public CoreTableViewReusableView {
public:
    using CoreTableViewReusableView::CoreTableViewReusableView;
    void didPin() override { ++pins; }
    void didUnpin() override { ++unpins; }
    int pins = 0, unpins = 0;
};

class CoreTableViewHeaderTitleViewTest : public test::AnimationTest {
protected:
    void SetUp() override {
        AnimationTest::SetUp();
        CoreFace::setCurrent(CoreFace::light());
    }
    void TearDown() override {
        // Lets running animations finish while the face and the animation fixture are still there,
        // for at most 2000 frames.
        for (int i = 0; i < 2000 && !anim::DisplayLinkManager::shared().isPaused(); ++i)
            frames(1);
        // The standard defaults outlive a test, so the classic look set by one test would
        // otherwise carry over into the next.
        platform::UserDefaults::standard()->removeObject("appearance.classic");
        CoreFace::setCurrent(nullptr);
        AnimationTest::TearDown();
    }
    // The title alone, drawn as the content view asks for it.
    static std::optional<ui::Rect> titleInk(CoreTableViewHeaderTitleView& header, test::Picture& picture) {
        // Draws straight into the current context, which the picture provides, so the picture must
        // exist before this call. The answer is empty when nothing was drawn.
        header.draw(header.bounds());
        return picture.inkBounds(ui::Rect(0, 0, picture.width(), picture.height()));
    }
};

TEST_F(CoreTableViewHeaderTitleViewTest, PinHooksRunOnlyOnAChangeAndAReuseUnpins) {
    auto view = std::make_shared<PinCountingView>("cell");
    // A new view is already unpinned, so this is no change and must not run the unpin hook; the
    // zero count below covers it.
    view->setPinned(false);
    view->setPinned(true);
    view->setPinned(true);
    EXPECT_EQ(view->pins, 1);
    EXPECT_EQ(view->unpins, 0);

    // Leaves traces of an earlier use that preparing for reuse has to wipe, along with the pin.
    view->setHidden(true);
    view->setAlpha(0.3);
    view->prepareForReuse();
    EXPECT_FALSE(view->isPinned());
    EXPECT_EQ(view->unpins, 1);
    EXPECT_FALSE(view->isHidden());
    EXPECT_EQ(view->alpha(), 1);
    EXPECT_EQ(view->layer()->zPosition(), -1);
    view->prepareForReuse();
    EXPECT_EQ(view->unpins, 1) << "an unpinned view is not unpinned again";
}

TEST_F(CoreTableViewHeaderTitleViewTest, TheTitleDrawsInUpperCaseAndKeepsItsCase) {
    const auto header = [](std::optional<std::string> title) {
        auto made = CoreTableViewHeaderTitleView::create("header");
        made->setFrame(ui::Rect(0, 0, 320, 28));
        made->setTitle(std::move(title));
        return made;
    };
    // Each picture is the current context while it lives, so one at a time.
    const auto pixels = [](CoreTableViewHeaderTitleView& view, std::optional<ui::Rect>& ink) {
        // The picture ends with this lambda, so the pixels are copied out and the next call can
        // have a context of its own.
        test::Picture picture(320, 28);
        ink = titleInk(view, picture);
        std::vector<std::uint32_t> all;
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 320; ++x)
                all.push_back(picture.pixel(x, y));
        return all;
    };
    auto mixed = header("Saved Today");
    std::optional<ui::Rect> mixedInk, upperInk, lowerInk, noInk;
    const auto mixedPixels = pixels(*mixed, mixedInk);
    ASSERT_TRUE(mixedInk);
    EXPECT_TRUE(mixedPixels == pixels(*header("SAVED TODAY"), upperInk)) << "drawn as the upper-case title";
    EXPECT_TRUE(mixedPixels == pixels(*header("saved today"), lowerInk)) << "and so is the lower-case one";
    EXPECT_EQ(mixed->title(), "Saved Today");
    EXPECT_GE(mixedInk->minX(), 20) << "from the rows' left inset";

    pixels(*header(std::nullopt), noInk);
    EXPECT_FALSE(noInk) << "no title draws nothing";
}

TEST_F(CoreTableViewHeaderTitleViewTest, APinnedHeaderShowsItsLineAndComesBackFromReuseWithout) {
    auto header = CoreTableViewHeaderTitleView::create("header");
    header->setFrame(ui::Rect(0, 0, 320, 28));
    header->setTitle("Today");
    // Inset by 10 on both sides, 320 - 20 = 300 wide, and starting at y 28, the header's height,
    // so it lies just outside the header's bounds.
    EXPECT_EQ(header->line()->frame(), ui::Rect(10, 28, 300, 1));
    header->setPinned(true);
    // Enough frames for the fade to reach full opacity, up to the tolerance below.
    frames(300);
    EXPECT_NEAR(header->line()->layer()->opacity(), 1, 0.01);
    EXPECT_EQ(header->line()->backgroundColor(), CoreFace::current()->header.separator);

    // A new face restyles the pinned header at once.
    auto face = CoreFace::dark();
    face->header.separator = ui::Color::sRGB(0, 1, 0);
    header->setFace(face);
    EXPECT_EQ(header->line()->backgroundColor(), ui::Color::sRGB(0, 1, 0));

    // Reused in the middle of a fade: no fade may go on writing the pooled line.
    header->setPinned(false);
    header->setPinned(true);
    // Only a few frames, so that the fade is still under way when the reset comes.
    frames(3);
    header->resetForReuse();
    EXPECT_FALSE(header->isPinned());
    // A fade that survived the reset would raise the opacity again during these frames. Both the
    // layer's opacity and the view's own alpha must stay at 0.
    frames(30);
    EXPECT_EQ(header->line()->layer()->opacity(), 0) << "the line stays hidden";
    EXPECT_EQ(header->line()->alphaValue(), 0);
}

TEST_F(CoreTableViewHeaderTitleViewTest, TheClassicLookHasNoLine) {
    platform::UserDefaults::standard()->set(true, "appearance.classic");
    auto header = CoreTableViewHeaderTitleView::create("header");
    header->setFrame(ui::Rect(0, 0, 320, 28));
    // An empty rectangle is how the header says that it has no line to lay out.
    EXPECT_TRUE(header->lineRect().isEmpty());
}

} // namespace
} // namespace tarvel::corekit::tables
