/*
 * Takes pictures of real windows and checks them against colours worked out from the live
 * controls, or against each other. Each test shows a window, pumps frames so that layout and
 * drawing catch up, takes the screenshot and reads rectangles off the live views, so row positions
 * are not written into the tests. Those rectangles pass through onScreen before they touch the
 * picture, because the two count height from opposite edges. Flat areas are checked at one point,
 * while text is searched for over its area. Translucent colours are first composed over what lies
 * behind them, as the picture holds just the result.
 */
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/Onboarding.h"
#include "app/tests/AccountsColumnTestSupport.h"
#include "app/tests/HostedRootTestSupport.h"
#include "app/tests/ScreenshotColours.h"
#include "corekit/base/ColorUtilities.h"
#include "corekit/base/FaceLookup.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"
#include "corekit/navigation/CoreNavigationViewController_Layout.h"
#include "corekit/windows/CorePanel.h"
#include "corekit/windows/Presentation.h"
#include "lists/SidebarController.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::app {
namespace {

class AccountsScreenshotTest : public test::HostedRootTest<test::AccountsColumnTest> {
protected:
    // The panel's host is closed while the panel is still held, then the reference goes, then the
    // main window's host, and the column's own teardown comes last because it takes down the root
    // that those windows show. Tests that present no panel leave the pointer null and skip the
    // first step.
    void TearDown() override {
        if (panel)
            if (auto* host = ui::WindowHost::find(*panel))
                host->close();
        panel.reset();
        closeHost();
        AccountsColumnTest::TearDown();
    }
    // A view's rectangle in the picture's coordinates (from the window's top left).
    static ui::Rect onScreen(const ui::View& view, ui::Rect rect, double windowHeight) {
        const ui::Rect inWindow = view.convertRectToView(rect, nullptr);
        // Window coordinates grow upward and the picture's grow downward, so the top in the
        // picture is the distance from the window's top to the rectangle's upper edge. In a window
        // 800 high, a rectangle from 700 to 740 starts at 60 in the picture and, being 40 high,
        // ends at 100.
        return ui::Rect(inWindow.minX(), windowHeight - inWindow.maxY(), inWindow.width(), inWindow.height());
    }
    // Whether some pixel of the area shows the colour: for text, whose strokes a single point may miss.
    static ::testing::AssertionResult somewhereIn(const test::Screenshot& shot, std::string_view what, ui::Rect area,
                                                  const ui::Color& expected, double tolerance) {
        // The search steps one unit at a time and stops at the first match. An empty area runs no
        // step and so counts as a failure, which keeps a control without a size from passing.
        for (double y = area.minY(); y < area.maxY(); y += 1)
            for (double x = area.minX(); x < area.maxX(); x += 1)
                if (shot.shows(what, x, y, expected, tolerance))
                    return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << what << ": no pixel of the colour in the area";
    }

    // Kept in the fixture rather than in the test, so that TearDown can close it even when an
    // assertion ends the test early.
    std::shared_ptr<corekit::CorePanel> panel;
};

TEST_F(AccountsScreenshotTest, TheColumnShowsTheAccountsBySectionWithTheSecondSelected) {
    // SetUp removes this setting, so it has to be put in place again before the root is shown.
    settings().set(true, lists::AccountsController::kBoardedKey);
    addFiveAccounts();
    showHosted(1300, 800);
    // The order of the conditions matters: users stays null until the root has asked the factory
    // for the column, and rowCount goes through the table of the loaded view.
    ASSERT_TRUE(test::runMainUntil([&] { return users && users->isViewLoaded() && rowCount() == 5; }));
    auto table = users->tableView();
    ASSERT_TRUE(users->restore(*user("Local", "Work"))); // selected as the restoration does: the column stays
    window->makeFirstResponder(table);
    frames(120);
    test::waitForFrames(ui::WindowHost::find(*window)->host().widget(), 3);

    const auto shot = test::Screenshot::take(*window, "accounts-column");
    ASSERT_GT(shot.width(), 0) << shot.error();
    const auto& cells = table->tableLayout().cellForIndexPath();
    // Section 0 holds the "Local" accounts, so row 1 is "Work"; section 2 holds "Cloud" with
    // "Mine" alone. Both cells are looked for first because at() throws on a missing key.
    ASSERT_TRUE(cells.contains(makeIndexPath(0, 1)) && cells.contains(makeIndexPath(2, 0)));
    const auto& selected = *cells.at(makeIndexPath(0, 1));
    const auto& cloud = *cells.at(makeIndexPath(2, 0));
    const auto face = corekit::face(selected);
    ASSERT_TRUE(face);

    // The selection and icon colours may be translucent, so each is composed over this background
    // before it is compared with a pixel.
    const ui::Color columnBackground = test::backgroundOf(*face, window->systemAppearance());
    const ui::Rect selectedRow = onScreen(selected, selected.bounds(), 800);
    const auto& selection = face->cell.selectedBackground;
    // Emphasized only while the window is key, which the test display may not make it.
    const auto& shown = window->isKeyWindow() ? selection.emphasized : selection.unemphasized;
    // The row is sampled near its right edge, away from the icon and title that start at its left.
    // A row ending at x 320 is read at 290. The same point serves again below as the contrast to
    // the gap.
    const double rowRight = selectedRow.maxX() - 30, rowMiddle = selectedRow.midY();
    EXPECT_TRUE(shot.shows("the selected row's background", rowRight, rowMiddle,
                           test::over(shown.color, columnBackground), 0.03));

    const ui::Rect icon = onScreen(cloud, cloud.contentRect(cloud.bounds()), 800);
    EXPECT_TRUE(shot.shows("the cloud icon's centre", icon.minX() + 22, icon.midY(),
                           test::over(cloud.imageColor(), columnBackground), 0.04));

    bool pinned = false;
    const ui::Rect gap = onScreen(*table, table->tableLayout().rectForHeader(0, false, pinned), 800);
    // Without a height the gap's middle would lie on the edge of the first row, and the colour
    // found there would say nothing about the gap.
    ASSERT_GT(gap.height(), 0);
    EXPECT_TRUE(shot.shows("the gap above the first section", 100, gap.midY(), columnBackground, 0.03));
    // Proves that the selected row can be told from the background at this tolerance; if the two
    // colours were nearly equal, the checks above would pass on a blank column.
    EXPECT_FALSE(shot.shows("the row below the gap is not background", rowRight, rowMiddle, columnBackground, 0.03));
}

TEST_F(AccountsScreenshotTest, TheVersionFiveScreenInItsPanel) {
    showHosted(900, 700);
    auto navigation = onboarding::whatsNewController();
    panel = corekit::presentInPanel(navigation, window);
    ASSERT_TRUE(panel);
    // The panel has a host of its own, and it is this one, not the main window's, whose frames
    // have to be drawn before the picture is taken.
    auto& hosted = ui::WindowHost::of(panel);
    test::showAtWindowSize(hosted);
    frames(120);
    test::waitForFrames(hosted.host().widget(), 3);

    const auto shot = test::Screenshot::take(*panel, "whats-new");
    ASSERT_GT(shot.width(), 0) << shot.error();
    // The cast is to a reference, so a first controller of another type throws and ends the test
    // here instead of giving a null to follow.
    auto& screen = dynamic_cast<onboarding::WhatsNewController&>(*navigation->viewControllers().front());
    auto table = screen.tableView();
    const double height = panel->contentView()->bounds().height();
    EXPECT_EQ(height, 640);
    const auto face = screen.face();
    const ui::Color background = face->background.color;
    const auto& cells = table->tableLayout().cellForIndexPath();
    ASSERT_TRUE(cells.contains(makeIndexPath(0, 0)) && cells.contains(makeIndexPath(1, 0)));

    const auto& title = *cells.at(makeIndexPath(0, 0));
    const ui::Rect titleArea = onScreen(title, title.contentRect(title.bounds()), height);
    EXPECT_TRUE(somewhereIn(shot, "the large title", titleArea, test::over(title.titleColor(), background), 0.05));

    const auto& first = *cells.at(makeIndexPath(1, 0));
    const ui::Rect content = onScreen(first, first.contentRect(first.bounds()), height);
    const ui::Color tint = test::over(corekit::CoreButton::accentColor().withAlpha(0.9), background);
    // The icon is found from the content's top edge, not from its middle as in the accounts
    // column, so the length of the paragraph beside it does not move the sampled point.
    EXPECT_TRUE(shot.shows("the cloud icon's centre", content.minX() + 22, content.minY() + 33, tint, 0.08));

    // Nothing a desktop does not have, and the closing paragraph whole above the bottom bar.
    for (const auto& item : onboarding::whatsNewItems())
        EXPECT_NE(item.title, "Widgets");
    // Section 1 has one row for each item, so the last paragraph is at the count less one: six
    // items would put it at row 5. The cast keeps the subtraction signed.
    const auto rows = static_cast<std::int64_t>(onboarding::whatsNewItems().size());
    ASSERT_TRUE(cells.contains(makeIndexPath(1, rows - 1)));
    const auto& last = *cells.at(makeIndexPath(1, rows - 1));
    const ui::Rect lastArea = onScreen(last, last.contentRect(last.bounds()), height);
    EXPECT_LE(lastArea.maxY(), height - 52) << "the last paragraph ends above the bar";
    const double line = last.textFont()->lineHeight();
    // Cuts the bottom line out of the paragraph's rectangle. With a bottom edge at 580 and a line
    // height of 17 the search covers 563 to 580, so text cut off at its end fails even though the
    // lines above it are drawn.
    const ui::Rect lastLine(lastArea.minX(), lastArea.maxY() - line, lastArea.width(), line);
    EXPECT_TRUE(
        somewhereIn(shot, "the last paragraph's last line", lastLine, test::over(last.textColor(), background), 0.08));

    // The button on screen is the one the toolbar's segment took from the item cache.
    const auto& toolbars = navigation->layouter()->toolbarControllers;
    ASSERT_EQ(toolbars.size(), 1u);
    const auto item = std::dynamic_pointer_cast<corekit::nav::CoreBarItem::View>(
        corekit::nav::CoreBarItem::item("continue", toolbars.front(), false));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isFlexible()) << "the button fills the bar";
    const auto button = std::dynamic_pointer_cast<corekit::CoreButton>(item->view());
    ASSERT_TRUE(button);
    // Compares the pointers, not the looks: a second button with the same title would pass the
    // title and font checks but would not be the one that the screen acts on.
    EXPECT_EQ(button, screen.continueButton());
    EXPECT_EQ(button->superview(), toolbars.front()->segment());
    EXPECT_EQ(button->title(0), "Continue");
    EXPECT_EQ(button->titleFont()->pointSize(), 17);
    const ui::Rect buttonArea = onScreen(*button, button->bounds(), height);
    EXPECT_GE(buttonArea.minY(), height - 52) << "the button sits in the bottom bar";
    EXPECT_GE(buttonArea.width(), panel->contentView()->bounds().width() - 40) << "across the panel";
    const ui::Color bar = test::over(face->toolbar.background.color, background);
    // A button without a background of its own lets the bar show through, so the bar's colour is
    // then what the title is composed over and what the point beside it must show.
    const ui::Color behind = button->currentBackgroundColor().value_or(bar);
    EXPECT_TRUE(somewhereIn(shot, "the continue button's title", buttonArea,
                            test::over(button->currentTitleColor(), behind), 0.08));
    EXPECT_TRUE(shot.shows("the bar beside the title", buttonArea.minX() + 30, buttonArea.midY(), behind, 0.03));
    EXPECT_EQ(screen.itemWithIdentifier("other"), nullptr);

    // A click on the button the screen shows closes the panel.
    const ui::Rect inWindow = button->convertRectToView(button->bounds(), nullptr);
    // Events take window coordinates, so the rectangle is converted without the flip that onScreen
    // adds. The press and the release go to the same point, and to the panel rather than to the
    // main window.
    for (const auto type : {ui::EventType::leftMouseDown, ui::EventType::leftMouseUp}) {
        ui::Event click;
        click.type = type;
        click.locationInWindow = {inWindow.midX(), inWindow.midY()};
        click.clickCount = 1;
        panel->sendEvent(click);
    }
    frames(30);
    EXPECT_FALSE(panel->isVisible()) << "continuing closes the panel";
}

// An account that cannot subscribe, as Fever's.
class NoSubscribing final : public test::TestConnector {
public:
    using TestConnector::TestConnector;
    bool canSubscribe() const override { return false; }
};

// Chosen in the accounts column at 1,000 wide, an account that cannot subscribe shows the sidebar's refresh alone at
// the bar's end, drawn as it was beside the add item, with no add item drawn over it.
TEST_F(AccountsScreenshotTest, TheSidebarsRefreshShowsAloneForAnAccountThatCannotSubscribe) {
    settings().set(true, lists::AccountsController::kBoardedKey);
    addService("Fever", 3);
    // Connectors are chosen by a class name made of the prefix and the service's id, so this
    // registration affects "Fever" accounts alone and "Local" keeps the plain test connector.
    ServiceConnector::registerClass(std::string(ServiceConnector::kClassPrefix) + "Fever", [](const User& account) {
        return ServiceConnector::create<NoSubscribing>(account);
    });
    std::shared_ptr<lists::SidebarController> sidebar;
    // The assignment hands back the new controller, so the root and the test hold the same one.
    // The maker is set before showHosted because the root asks for its columns while it is being
    // shown.
    factory->setMaker("streams", [&] { return sidebar = lists::SidebarController::create("streams"); });
    addUser("Local", "Home");
    addUser("Fever", "Hot");
    showHosted(1000, 800);
    ASSERT_TRUE(test::runMainUntil([&] { return users && users->isViewLoaded() && rowCount() == 2; }));
    ASSERT_TRUE(sidebar);
    // The refresh's rectangle in the picture, after choosing the row in the accounts column.
    const auto choose = [&](IndexPath row, const std::string& name) {
        root->pin(users, nullptr, false);
        frames(120);
        users->tableView()->selectRow(row, 0);
        frames(120);
        // Choosing an account leaves work on the main queue. It is drained between two runs of
        // frames, so that what it changes in the bar is laid out before the picture.
        EXPECT_TRUE(test::drainMainQueue());
        frames(120);
        test::waitForFrames(ui::WindowHost::find(*window)->host().widget(), 3);
        // Fatal assertions need a function that returns nothing, so this lambda records a failure
        // for a missing item or view and goes on with an empty rectangle.
        auto item = std::dynamic_pointer_cast<corekit::nav::CoreBarItem>(corekit::barItem(*sidebar, "sync"));
        auto* shown = item ? item->asView() : nullptr;
        EXPECT_TRUE(shown && shown->view());
        const auto rect = shown && shown->view() ? onScreen(*shown->view(), shown->view()->bounds(), 800) : ui::Rect();
        return std::pair(test::Screenshot::take(*window, name), rect);
    };
    const auto [home, homeRefresh] = choose(makeIndexPath(0, 0), "sidebar-bar-subscribing");
    ASSERT_GT(home.width(), 0) << home.error();
    const auto [hot, hotRefresh] = choose(makeIndexPath(1, 0), "sidebar-bar-not-subscribing");
    ASSERT_GT(hot.width(), 0) << hot.error();
    // The comparison below walks both rectangles with the same offsets, which makes sense only if
    // they are equally wide.
    ASSERT_EQ(homeRefresh.width(), hotRefresh.width());
    EXPECT_GT(hotRefresh.minX(), homeRefresh.minX()) << "the refresh moves to the bar's end";

    // Point for point the refresh is drawn as before; an add item over it would change its middle.
    const ui::Color ground = test::colourAt(home, homeRefresh.minX() + 1, homeRefresh.minY() + 1);
    // If the refresh were not drawn at all, two empty rectangles would compare as equal and the
    // loop would find no fault with them.
    EXPECT_TRUE(test::drawnIn(home, "the refresh beside the add item", homeRefresh, ground, 20));
    int differing = 0;
    for (double y = 0; y < homeRefresh.height(); y += 1)
        for (double x = 0; x < homeRefresh.width(); x += 1) {
            // The offset is counted from each rectangle's own corner, since the refresh has moved.
            // With corners at 250 and 290, an offset of 5 compares x 255 in the first picture with
            // x 295 in the second.
            const ui::Color a = test::colourAt(home, homeRefresh.minX() + x, homeRefresh.minY() + y);
            const ui::Color b = test::colourAt(hot, hotRefresh.minX() + x, hotRefresh.minY() + y);
            // Small shifts in the smoothing of edges are let through: brightness 0.80 against 0.70
            // does not count, 0.80 against 0.60 does. Up to three such pixels are accepted in the
            // whole rectangle.
            if (std::abs(corekit::brightness(a) - corekit::brightness(b)) > 0.15)
                ++differing;
        }
    EXPECT_LT(differing, 4) << "something else is drawn over the refresh";
}

} // namespace
} // namespace tarvel::app
