#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/CoreFace.h"
#include "corekit/navigation/CoreNavigationViewController_PushPop.h"
#include "corekit/navigation/tests/NavigationTestSupport.h"
#include "corekit/navigation/tests/WindowPanTestSupport.h"
#include "corekit/windows/CorePanel.h"
#include "corekit/windows/Presentation.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::corekit::nav {
namespace {

using test::FakeColumn;

// A field in a column that takes the keyboard focus.
class Field final : public ui::View {
public:
    using ui::View::View;
    bool acceptsFirstResponder() const override { return true; }
};

const ui::Color kFirst = ui::Color::sRGB(0.9, 0.6, 0.2);
const ui::Color kSecond = ui::Color::sRGB(0.2, 0.6, 0.9);
const ui::Color kThird = ui::Color::sRGB(0.3, 0.8, 0.4);

class ColumnPanWindow : public test::WindowPanTest {
protected:
    // Three filled columns, the first pinned, in a shown window with the pointer over the second.
    ui::WindowHost& showColumns() {
        for (const auto& [column, colour] : {std::pair{first, kFirst}, {second, kSecond}, {third, kThird}}) {
            auto fill = CoreKitView::create(ui::Rect(0, 0, 2000, 2000));
            fill->setBackgroundColor(colour);
            column->view()->addSubview(fill);
        }
        navigation->setViewControllers({first, second, third});
        window = CoreWindow::create(ui::Rect(0, 0, 1000, 700));
        window->setContentViewController(navigation);
        auto& host = ui::WindowHost::of(window);
        test::showAtWindowSize(host);
        EXPECT_TRUE(test::xdotool(*window, test::xdotoolMouseAt(*window, 500, 350)));
        EXPECT_EQ(navigation->pinned(), first);
        return host;
    }
    // Two fingers moving the content by dx; the strip follows.
    void panStripBy(ui::WindowHost& host, double dx) {
        twoFingersBy(host, dx);
        ASSERT_TRUE(test::runMainUntil([&] { return navigation->translation() == dx; })) << navigation->translation();
    }
    bool settledOn(const std::shared_ptr<FakeColumn>& column) {
        return !first->didPins.empty() && first->didPins.back() == column->id() &&
               navigation->translation() == -navigation->layouter()->pinOffset(column).value_or(-1);
    }

    std::shared_ptr<FakeColumn> first = FakeColumn::create("first", 400);
    std::shared_ptr<FakeColumn> second = FakeColumn::create("second", 400);
    std::shared_ptr<FakeColumn> third = FakeColumn::create("third", CoreSizeableViewController::kFlexibleWidth);
    std::shared_ptr<test::GroupedNavigation> navigation = std::make_shared<test::GroupedNavigation>();
};

TEST_F(ColumnPanWindow, ATwoFingerPanLeftSettlesOnTheNextColumn) {
    auto& host = showColumns();
    panStripBy(host, -150);
    lift();
    EXPECT_FALSE(window->isPanning());
    ASSERT_TRUE(test::runMainUntil([&] { return settledOn(second); })) << navigation->translation();
    EXPECT_EQ(navigation->pinned(), second);
    test::waitForFrames(host.host().widget());

    const auto shot = test::Screenshot::take(*window, "columns_pan");
    ASSERT_GT(shot.width(), 0) << shot.error();
    const double buttons = window->windowButtonsWidth(false);
    ASSERT_GT(buttons, 0);
    // Below the bars, which draw their own background over the columns' tops.
    EXPECT_TRUE(shot.shows("the second column right of the window buttons", buttons + 5, 100, kSecond, 0.015));
    EXPECT_TRUE(shot.shows("the second column at the left edge", 3, 350, kSecond, 0.015));
    EXPECT_TRUE(shot.shows("the third column after it", 450, 350, kThird, 0.015));
    for (double x = 1; x < 1000; x += 20)
        for (double y : {26.0, 350.0, 680.0})
            EXPECT_FALSE(shot.shows("not the first column", x, y, kFirst, 0.05)) << x << ", " << y;
}

TEST_F(ColumnPanWindow, BehindAnUnmappedWindowThePanAndAPinStillCompleteOnTheTimer) {
    auto& host = showColumns();
    panStripBy(host, -150);
    host.hide();
    ASSERT_FALSE(gtk_widget_get_mapped(host.host().widget()));
    lift();
    const auto steps = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i) {
            clock.advance(platform::Clock::seconds(1.0 / ui::DisplayLinkSource::shared().fps()));
            test::drainMainQueue(); // ends the turn, so the next timer step may fire
        }
        return done();
    };
    EXPECT_TRUE(steps([&] { return settledOn(second); })) << navigation->translation();

    std::optional<bool> cancelled;
    ASSERT_TRUE(navigation->navigateBack(true, [&](bool c) { cancelled = c; }));
    EXPECT_TRUE(steps([&] { return cancelled.has_value(); }));
    EXPECT_EQ(cancelled, std::optional<bool>(false));
    EXPECT_TRUE(settledOn(first));
}

// The cancellable push-pop dismisses itself; any other leaves Escape to the panel, which closes.
TEST_F(ColumnPanWindow, EscapeInsideAPushPopClosesItsPanel) {
    for (bool cancellable : {true, false}) {
        SCOPED_TRACE(cancellable ? "cancellable" : "plain push-pop");
        auto page = FakeColumn::create("page", 400);
        auto stack = cancellable ? CoreNavigationViewController::ModalCancellablePushPop::create()
                                 : CoreNavigationViewController::PushPop::create();
        stack->setViewControllers({page});
        auto panel = presentInPanel(stack, nullptr);
        ASSERT_TRUE(test::runMainUntil([&] { return panel->isVisible() && page->parent() == stack; }));
        auto field = std::make_shared<Field>(ui::Rect(10, 60, 100, 20));
        page->view()->addSubview(field);
        ASSERT_TRUE(panel->makeFirstResponder(field));

        panel->sendEvent(
            ui::Event{.type = ui::EventType::keyDown, .characters = {0x1B}, .charactersIgnoringModifiers = {0x1B}});
        EXPECT_FALSE(panel->isVisible());
        ui::WindowHost::find(*panel)->close();
        panel->setContentViewController(nullptr);
    }
}

} // namespace
} // namespace tarvel::corekit::nav
