/*
 * Checks the root in a real GTK window: the widths it is allocated, the minimum size it requests,
 * events sent through the window and the pixels drawn. GTK allocates and draws in its main loop,
 * so a test changes something, runs the loop until the view or the frames have followed, and then
 * compares. The recording columns and settings come from the shared fixture, apart from the
 * picture test, which uses placeholders.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/tests/HostedRootTestSupport.h"
#include "app/tests/RootTestSupport.h"
#include "app/tests/ScreenshotColours.h"
#include "corekit/navigation/CoreNavigationViewController_Layout.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::app {
namespace {

using IdGroups = corekit::nav::CoreNavigationViewController::IdGroups;

// The root in a hosted, shown window; the springs still step only on the test's frames.
class RootWindowTest : public test::HostedRootTest<test::RootTest> {
protected:
    // The host goes first, while the window it belongs to still exists; the base then lets go of
    // window and root.
    void TearDown() override {
        closeHost();
        test::RootTest::TearDown();
    }
    // Looked up through the window at each call, so it is usable only while a hosted window is
    // shown.
    ui::WindowHost& host() { return *ui::WindowHost::find(*window); }
    // Until GTK has allocated the host at the width and the root's view has followed.
    ::testing::AssertionResult settlesAt(double width) {
        // Returns a result instead of asserting, so that the caller's ASSERT_TRUE stops the test
        // itself and the message gives the width actually reached.
        if (test::runMainUntil([&] { return root->view()->bounds().width() == width; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the root's view is " << root->view()->bounds().width() << " wide";
    }
};

TEST_F(RootWindowTest, ResizingTheWindowSwitchesTheLayoutClassAndThePinGroupsAtTheThresholds) {
    struct Step {
        double width;
        LayoutClass layoutClass;
        IdGroups pins;
    };
    // The widths lie on either side of each threshold: 539 and 540, 899 and 900, 1199 and 1200.
    // One root goes through them in turn, so this tests switching and not just starting in a
    // class.
    const Step steps[] = {
        {539, LayoutClass::Small, {}},
        {540, LayoutClass::Medium, {{"streams", "items"}}},
        {899, LayoutClass::Medium, {{"streams", "items"}}},
        {900, LayoutClass::Large, {{"items", "article"}}},
        {1199, LayoutClass::Large, {{"items", "article"}}},
        {1200, LayoutClass::Larger, {{"streams", "items", "article"}, {"items", "browser"}}},
    };
    showHosted(700);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.width);
        window->setContentSize(ui::Size(step.width, 800));
        ASSERT_TRUE(settlesAt(step.width));
        EXPECT_EQ(root->layoutClass(), step.layoutClass);
        IdGroups pins;
        for (const auto& pin : root->layouter()->pins) {
            if (pin.viewControllers.size() < 2)
                continue;
            auto& ids = pins.emplace_back();
            for (const auto& column : pin.viewControllers)
                ids.push_back(column->id());
        }
        EXPECT_EQ(pins, step.pins);
    }
}

TEST_F(RootWindowTest, TheFullLayoutWidensANarrowWindowToItsMinimum) {
    showHosted(700);
    int minWidth = 0, minHeight = 0;
    gtk_widget_get_size_request(host().host().widget(), &minWidth, &minHeight);
    EXPECT_EQ(minWidth, 320) << "automatic";
    EXPECT_EQ(minHeight, 500);

    root->setAppLayout(AppLayout::Full);
    ASSERT_TRUE(settlesAt(820));
    gtk_widget_get_size_request(host().host().widget(), &minWidth, &minHeight);
    EXPECT_EQ(minWidth, 820);
    EXPECT_EQ(minHeight, 500);
    // The class is Larger at 820, far below the 1200 that Automatic needs: a chosen layout holds
    // from its own minimum up.
    EXPECT_EQ(root->layoutClass(), LayoutClass::Larger);

    root->setAppLayout(AppLayout::Compact);
    gtk_widget_get_size_request(host().host().widget(), &minWidth, &minHeight);
    EXPECT_EQ(minWidth, 500);
    EXPECT_EQ(window->frame().width(), 820) << "a wider window keeps its width";
}

TEST_F(RootWindowTest, SwipesAndPinchesOverTheColumnsReachTheWindowAsNamedGestures) {
    showHosted(1000);
    std::vector<std::string> performed;
    window->setGesturePerformer([&](const std::string& gesture) { performed.push_back(gesture); });
    const ui::Point overItems(600, 400);
    ui::Event swipe;
    swipe.type = ui::EventType::swipe;
    swipe.locationInWindow = overItems;
    swipe.deltaX = 1;
    // Sent through the window's dispatch with a location, unlike the bare window test, which calls
    // swipe() directly; a column under the point must let the gesture pass.
    window->sendEvent(swipe);
    swipe.deltaX = 0;
    swipe.deltaY = -1;
    window->sendEvent(swipe);

    ui::Event pinch;
    pinch.type = ui::EventType::magnify;
    pinch.locationInWindow = overItems;
    pinch.phase = ui::EventPhase::began;
    window->sendEvent(pinch);
    pinch.phase = ui::EventPhase::changed;
    pinch.magnification = -0.1;
    window->sendEvent(pinch);
    EXPECT_EQ(performed, (std::vector<std::string>{"swipe-left", "swipe-down", "pinch-close"}));
}

TEST_F(RootWindowTest, ThePlaceholderColumnsShowTheirFacesBetweenSeparatorsInBothAppearances) {
    // Must come before showHosted(), which builds the root from it. relaunch() keeps it, so both
    // appearances get placeholders.
    factory = std::make_shared<ColumnFactory>(); // every column a placeholder
    struct Case {
        std::shared_ptr<corekit::Appearance> appearance;
        const char* picture;
    };
    for (const auto& c : {Case{corekit::Appearance::light(), "root-larger-light"},
                          Case{corekit::Appearance::dark(), "root-larger-dark"}}) {
        SCOPED_TRACE(c.picture);
        showHosted(1300);
        root->apply(c.appearance);
        root->layout();
        ASSERT_EQ(root->layoutClass(), LayoutClass::Larger);
        ASSERT_EQ(pinnedId(), "users");
        // The appearance was applied after showing, so frames must pass before the picture holds
        // the new colours.
        test::waitForFrames(host().host().widget(), 2);

        const auto shot = test::Screenshot::take(*window, c.picture);
        ASSERT_GT(shot.width(), 0) << shot.error();
        const auto windowAppearance = window->systemAppearance();
        const std::pair<const char*, corekit::Appearance::FaceRef> faces[] = {
            {"users", c.appearance->users},
            {"streams", c.appearance->streams},
            {"items", c.appearance->items},
            {"article", c.appearance->article},
        };
        std::optional<ui::Color> left;
        for (const auto& [id, face] : faces) {
            SCOPED_TRACE(id);
            const auto x = root->columnX(*root->viewController(id));
            ASSERT_TRUE(x);
            // A column reaching past the right edge counts up to the edge, which keeps the sampled
            // point inside the picture: one that starts at 750 and is wider than 550 is sampled at
            // 1025.
            const double width = std::min(root->viewController(id)->width(), 1300 - *x);
            const ui::Color colour = test::backgroundOf(*face, windowAppearance);
            EXPECT_TRUE(shot.shows("the column's face at its centre", *x + width / 2, 400, colour, 0.02));
            if (left) { // the line lies on the last pixel of the column before
                // The line is translucent, so its colour depends on the column to its left: 0.15
                // of black over a white face gives about 0.85. The first column has no line before
                // it.
                EXPECT_TRUE(
                    shot.shows("the separator", *x - 0.5, 400, test::over(ui::Color::grey(0, 0.15), *left), 0.03));
            }
            left = colour;
        }
        // Must precede relaunch(), which drops the window that host() is looked up by.
        host().close();
        relaunch();
    }
}

} // namespace
} // namespace tarvel::app
