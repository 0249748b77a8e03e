#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/CoreFace.h"
#include "corekit/navigation/tests/NavigationTestSupport.h"
#include "corekit/navigation/tests/ScreenshotTestSupport.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::corekit::nav {
namespace {

using test::FakeColumn;

const ui::Color kFirstColumn = ui::Color::sRGB(0.9, 0.6, 0.2);
const ui::Color kSecondColumn = ui::Color::sRGB(0.2, 0.6, 0.9);
const ui::Color kThirdColumn = ui::Color::sRGB(0.3, 0.8, 0.4);

class ColumnsScreenshot : public test::ShownNavigationTest {
protected:
    ColumnsScreenshot() : ShownNavigationTest(CoreWindow::create(ui::Rect(0, 0, 1000, 700))) {}

    void xdotool(const std::string& args) { ASSERT_TRUE(test::xdotool(*window, args)) << args; }
    std::string mouseAt(double x, double y) { return test::xdotoolMouseAt(*window, x, y); }
    std::string cursor() {
        GdkCursor* shown = gtk_widget_get_cursor(ui::WindowHost::find(*window)->host().widget());
        return shown && gdk_cursor_get_name(shown) ? gdk_cursor_get_name(shown) : "";
    }
};

TEST_F(ColumnsScreenshot, CoveredColumnsDarkenBehindOnePixelLinesThatResizeByTheirGrip) {
    auto first = FakeColumn::create("first", 200);
    auto second = FakeColumn::create("second", 300, 250, 400);
    auto third = FakeColumn::create("third", CoreSizeableViewController::kFlexibleWidth);
    for (const auto& [column, colour] :
         {std::pair{first, kFirstColumn}, {second, kSecondColumn}, {third, kThirdColumn}}) {
        // A fill of its own: the column's face paints the column's own view.
        auto fill = CoreKitView::create(ui::Rect(0, 0, 2000, 2000));
        fill->setBackgroundColor(colour);
        column->view()->addSubview(fill);
    }
    navigation->setViewControllers({first, second, third});
    window->setContentViewController(navigation);
    auto& host = ui::WindowHost::of(window);
    test::showAtWindowSize(host);

    // Half way to the second column's pin: the first lags to the left and the second slides over it.
    navigation->setStoredTranslation(-100);
    navigation->applyTranslation(0);
    const auto* record = navigation->layouter()->data->controller(*first);
    ASSERT_NE(record, nullptr);
    ASSERT_DOUBLE_EQ(record->coveredFraction(), 0.5);
    ASSERT_EQ(navigation->layouter()->data->controller(*second)->x, 200);
    test::waitForFrames(host.host().widget());

    const double lineX = 500 - 100 - 1; // left of the third column
    {
        const auto shot = test::Screenshot::take(*window, "columns");
        ASSERT_GT(shot.width(), 0) << shot.error();
        EXPECT_TRUE(shot.shows("the separator's line over the second column", lineX + 0.5, 350,
                               test::over(ui::Color::grey(0, 0.15), kSecondColumn), 0.02));
        EXPECT_TRUE(shot.shows("the half covered first column, dimmed by half the overlay", 50, 350,
                               test::over(ui::Color::grey(0, 0.05), kFirstColumn), 0.015));
        EXPECT_FALSE(shot.shows("not its plain colour", 50, 350, kFirstColumn, 0.015));
        EXPECT_TRUE(shot.shows("the pinned second column, plain", 250, 350, kSecondColumn, 0.015));
        EXPECT_TRUE(shot.shows("the third column beyond the line", lineX + 3, 350, kThirdColumn, 0.015));
    }

    xdotool(mouseAt(lineX + 2, 350));
    ASSERT_TRUE(test::runMainUntil([&] { return cursor() == "ew-resize"; })) << "over the grip: " << cursor();
    xdotool("mousedown 1 " + mouseAt(lineX + 22, 350) + " " + mouseAt(lineX + 42, 350) + " mouseup 1");
    ASSERT_TRUE(test::runMainUntil([&] { return second->width() == 340; })) << second->width();
    EXPECT_EQ(second->view()->frame().width(), 340);
    xdotool(mouseAt(700, 350));
    EXPECT_TRUE(test::runMainUntil([&] { return cursor().empty(); })) << "restored away from the grip";
}

} // namespace
} // namespace tarvel::corekit::nav
