#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreLabel.h"
#include "corekit/controls/tests/ControlsScreenshotTest.h"
#include "corekit/controls/tests/ManualFrames.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/TarvelIconBarItem.h"
#include "corekit/navigation/tests/BarItemTestSupport.h"
#include "corekit/tables/CoreScrollView.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::corekit::nav {
namespace {

constexpr double kBarWidth = 480;
constexpr double kBarHeight = 140; // a navigation bar grown by its list's top spacing

// Whether a pixel within `reach` points of the point shows the colour: a glyph's ink lies near, not always on, the
// centre of its box.
testing::AssertionResult inkNear(const test::Screenshot& shot, std::string_view what, ui::Point centre,
                                 const ui::Color& ink, double reach = 6, double tolerance = 0.12) {
    for (double dy = -reach; dy <= reach; dy += 0.5)
        for (double dx = -reach; dx <= reach; dx += 0.5)
            if (shot.shows(what, centre.x + dx, centre.y + dy, ink, tolerance))
                return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no ink of " << what << " near (" << centre.x << ", " << centre.y << ")";
}

// The bar items in a stand-in for a navigation bar segment: a view of the bar background inside a navigation bar.
class BarItemsScreenshot : public test::ControlsScreenshotTest {
protected:
    BarItemsScreenshot() : ControlsScreenshotTest(ui::Rect(0, 0, kBarWidth, kBarHeight)) {}

    void build() {
        face = CoreFace::current();
        content->setBackgroundColor(face->background.color);
        content->addSubview(bar);
        segment->setBackgroundColor(face->navigationBar.background.color);
        bar->addSubview(segment);

        const char* identifiers[] = {"navback.x", "close.", "reload.", "share.browser",
                                     "service.com.tarvelapp.internal.Pocket"};
        double x = 10;
        for (const auto* identifier : identifiers) {
            auto item = CoreBarItem::Button::create(identifier);
            item->button()->setFrame(ui::Rect(0, 9, 48, 34));
            item->setX(x);
            segment->addSubview(item->button());
            buttons.push_back(item);
            x += 60;
        }
        buttons[2]->button()->setSelected(true);
        buttons[3]->setNotificationText("Shared");

        // As the account list makes it: no title, the cube lowered, fading with the bar; the list shows its full
        // top spacing, so the bar is open and the cube shown.
        icon->setTitle("");
        icon->updateIconOffset();
        icon->container()->hiddenWhenCollapsed = true;
        list->setSpacingTop(kBarHeight - 52);
        list->setBounds(ui::Rect(0, 0, 320, 400));
        icon->setAssociatedScrollView(list);
        segment->addSubview(icon->container());
        icon->container()->setFrame(ui::Rect(310, 0, 160, kBarHeight));
        icon->faceDidChange();
    }

    // A translucent button colour as it shows over the bar.
    ui::Color ink(const ui::Color& color) const { return test::over(color, face->navigationBar.background.color); }

    // The middle of a button's glyph box in the window.
    ui::Point glyph(size_t index) const {
        const ui::Rect frame = buttons[index]->button()->frame();
        return {frame.midX(), frame.midY()};
    }

    test::ManualFrames frames;
    std::shared_ptr<CoreFace> face;
    std::shared_ptr<test::TestNavigationBar> bar =
        std::make_shared<test::TestNavigationBar>(ui::Rect(0, 0, kBarWidth, kBarHeight));
    std::shared_ptr<test::TestBarSegment> segment =
        std::make_shared<test::TestBarSegment>(ui::Rect(0, 0, kBarWidth, kBarHeight));
    std::vector<std::shared_ptr<CoreBarItem::Button>> buttons;
    std::shared_ptr<TarvelIconBarItem> icon = TarvelIconBarItem::create("icon.accounts");
    std::shared_ptr<tables::CoreScrollView> list = tables::CoreScrollView::create(ui::Rect(0, 0, 320, 400));
};

TEST_F(BarItemsScreenshot, EachIdentifierDrawsItsIconAndTheFlashShowsItsWord) {
    build();
    auto& host = show();
    test::waitForFrames(host.host().widget(), 2);
    {
        const auto shot = test::Screenshot::take(*m_window, "bar_items");
        ASSERT_GT(shot.width(), 0) << shot.error();
        const char* names[] = {"the back chevron", "the close cross", "the stop cross of the loading reload",
                               "the share box", "the Pocket mark"};
        for (size_t i = 0; i < buttons.size(); ++i)
            EXPECT_TRUE(inkNear(shot, names[i], glyph(i), ink(face->buttonColor(*buttons[i]->button()))));
        EXPECT_TRUE(
            shot.shows("the cross's centre", glyph(1).x, glyph(1).y, ink(face->navigationBar.button.normal), 0.12));
        const ui::Color background = face->navigationBar.background.color;
        EXPECT_TRUE(shot.shows("the bar between two buttons", 64, 26, background, 0.02));
        EXPECT_TRUE(shot.shows("the bar below the buttons", 130, 100, background, 0.02));
        EXPECT_TRUE(shot.shows("the bar beside the cube", 440, 120, background, 0.02));
        EXPECT_FALSE(shot.shows("the cube's front left of its star", 362, 70, background, 0.1));
        EXPECT_FALSE(shot.shows("the cube's side", 405, 80, background, 0.1));
    }

    buttons[3]->showNotificationText();
    std::shared_ptr<CoreLabel> label;
    for (const auto& view : segment->subviews())
        if (auto found = std::dynamic_pointer_cast<CoreLabel>(view))
            label = found;
    ASSERT_TRUE(label);
    // Half way: the word has arrived and holds before it leaves again.
    for (int i = 0; i < 60 && (std::abs(label->transform3D().m42) > 0.2 || label->alpha() < 0.98); ++i)
        frames.run(1);
    ASSERT_NEAR(label->transform3D().m42, 0, 0.2);
    test::waitForFrames(host.host().widget(), 2);
    const auto shot = test::Screenshot::take(*m_window, "bar_items_flash");
    ASSERT_GT(shot.width(), 0) << shot.error();
    const ui::Rect box = label->frame();
    EXPECT_EQ(box, ui::Rect(170, 9, 88, 34));
    EXPECT_TRUE(inkNear(shot, "the word SHARED", ui::Point(box.midX(), box.midY()),
                        ink(face->navigationBar.button.normal), 8, 0.3));
    EXPECT_TRUE(inkNear(shot, "the share box moved down out of its way", ui::Point(glyph(3).x, glyph(3).y + 34),
                        ink(face->navigationBar.button.normal)));
    frames.settle();
    EXPECT_EQ(label->superview(), nullptr);
}

} // namespace
} // namespace tarvel::corekit::nav
