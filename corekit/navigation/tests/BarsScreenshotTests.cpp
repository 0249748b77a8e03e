/*
 * Lays out three flat-coloured columns in a real window and samples points of two screenshots, one
 * at rest and one after a pan, to show where bar, line, column and item end up. SwatchColumn
 * supplies the colours, BarsScreenshot the window. Each screenshot waits for the widget's frames,
 * because the checks read pixels and not the view tree. Segment positions are asserted before the
 * pixels, so that a wrong layout fails as a layout.
 */
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"
#include "corekit/navigation/tests/ScreenshotTestSupport.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::corekit::nav {
namespace {

// Two colours far enough apart that a sampled point tells a column's fill from an item's swatch.
const ui::Color kColumn = ui::Color::sRGB(0.2, 0.6, 0.9);
const ui::Color kTitle = ui::Color::sRGB(0.9, 0.3, 0.3);

// A column filled with one colour whose title is a plain item: a 48-pt swatch.
class SwatchColumn final : public CoreSizeableViewController {
public:
    SwatchColumn(std::string id, double width) : m_id(std::move(id)), m_width(width) {
        setNavigationBarItemIdentifiers({"title." + m_id});
        setToolbarItemIdentifiers({"tool." + m_id});
    }
    std::string id() const override { return m_id; }
    double width() const override { return m_width; }
    void setWidth(double width) override { m_width = width; }
    double minWidth() const override { return 0; }
    double maxWidth() const override { return kFlexibleWidth; }
    // The identifier's prefix is not looked at, so the title and the tool of a column are the same
    // swatch. That is why the toolbar sample after the pan expects kTitle too.
    std::shared_ptr<CoreBarItem> itemWithIdentifier(const std::string& identifier) override {
        auto item = std::make_shared<CoreBarItem::View>(identifier);
        auto swatch = CoreKitView::create(ui::Rect(0, 0, 48, CoreBar::kItemHeight));
        swatch->setBackgroundColor(kTitle);
        item->setView(swatch);
        item->setWidth(48);
        return item;
    }
    void viewDidLoad() override {
        CoreSizeableViewController::viewDidLoad();
        auto fill = CoreKitView::create(ui::Rect(0, 0, 2000, 2000));
        fill->setBackgroundColor(kColumn);
        view()->addSubview(fill);
    }

private:
    std::string m_id;
    double m_width;
};

// A borderless window: no buttons of its own, so no item makes room for them.
class BarsScreenshot : public test::ShownNavigationTest {
protected:
    BarsScreenshot()
        : ShownNavigationTest(CoreWindow::create(ui::Rect(0, 0, 1000, 700), ui::Window::StyleMask::resizable)) {}
};

TEST_F(BarsScreenshot, SegmentsPaintTheBarsOverTheirColumnsAndTheirItemsFollowAPan) {
    // 300 + 300 + 600 make a strip of 1200 in a 1000-pt window, which leaves 200 pt to scroll; the
    // later pan of 150 stays inside that range.
    auto first = std::make_shared<SwatchColumn>("first", 300);
    auto second = std::make_shared<SwatchColumn>("second", 300);
    auto third = std::make_shared<SwatchColumn>("third", 600);
    navigation->navigationBars = {{"first", "second"}};
    navigation->setViewControllers({first, second, third});
    window->setContentViewController(navigation);
    auto& host = ui::WindowHost::of(window);
    test::showAtWindowSize(host);
    navigation->applyTranslation(0);
    test::waitForFrames(host.host().widget());

    const auto& layout = *navigation->layouter();
    // The first two columns share one segment, so three columns give two navigation bar segments,
    // while the toolbar keeps one for each column. The last segment starts at 300 + 300 = 600.
    ASSERT_EQ(layout.navigationBarControllers.size(), 2u);
    ASSERT_EQ(layout.toolbarControllers.size(), 3u);
    ASSERT_EQ(layout.navigationBarControllers.back()->segment()->frame().minX(), 600);
    const auto face = CoreFace::current();
    const ui::Color bar = face->navigationBar.background.color;
    const ui::Color line = test::over(face->navigationBar.separator, kColumn);
    const ui::Color toolbar = face->toolbar.background.color;
    {
        const auto shot = test::Screenshot::take(*window, "bars");
        ASSERT_GT(shot.width(), 0) << shot.error();
        EXPECT_TRUE(shot.shows("the navigation bar's background", 100, 26, bar, 0.02));
        EXPECT_TRUE(shot.shows("the line under the first segment", 100, 52.5, line, 0.02));
        EXPECT_TRUE(shot.shows("the column below it", 100, 54, kColumn, 0.02));
        EXPECT_TRUE(shot.shows("the toolbar's background", 100, 680, toolbar, 0.02));
        EXPECT_TRUE(shot.shows("the first column's title", 20, 26, kTitle, 0.02));
        // x 470 lies 20 pt into the third segment once that has moved to 450. Sampled as plain bar
        // now, it shows that the swatch found there later came with the pan.
        EXPECT_TRUE(
            shot.shows("the shared segment's bar where the third column's title will come", 470, 26, bar, 0.02));
        EXPECT_TRUE(shot.shows("the third column's title", 620, 26, kTitle, 0.02));
    }

    // A pan of 150 pt: the third column and its segment move left with it.
    navigation->setStoredTranslation(-150);
    navigation->applyTranslation(0);
    test::waitForFrames(host.host().widget());
    ASSERT_EQ(layout.navigationBarControllers.back()->segment()->frame().minX(), 450);
    {
        const auto shot = test::Screenshot::take(*window, "bars_pan");
        ASSERT_GT(shot.width(), 0) << shot.error();
        EXPECT_TRUE(shot.shows("the third column's title at its new place", 470, 26, kTitle, 0.02));
        // x 620 is now 170 pt into the segment, well past the 48-pt swatch.
        EXPECT_TRUE(shot.shows("its old place now bar", 620, 26, bar, 0.02));
        EXPECT_TRUE(shot.shows("the third column's tool at its new place", 470, 680, kTitle, 0.02));
    }
}

} // namespace
} // namespace tarvel::corekit::nav
