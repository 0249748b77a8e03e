/*
 * Takes pictures of the Preferences window and compares their pixels with colours worked out from
 * the faces and places worked out from the views. Each test sets the appearance before opening the
 * window, lets the layout settle, and checks the picture's width before relying on its pixels.
 * backgroundOf supplies the expected colour and inPicture the spot to look at, so a change of
 * theme or layout moves the expectation along with the drawing. Appearance and text size are set
 * globally rather than on a window, which is why the tests that enlarge the text put it back at
 * their end.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/Appearance.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/base/CoreVisualEffectView.h"
#include "corekit/tables/tests/CutTexts.h"
#include "corekit/windows/CorePanel.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "preferences/PrefAppearanceViewController.h"
#include "preferences/PrefControlling.h"
#include "preferences/PrefGeneralViewController.h"
#include "preferences/tests/PrefsTestSupport.h"

namespace tarvel::prefs::test {
namespace {

// What a face paints behind its views: its colour, or its material's flat colour under the overlay.
ui::Color backgroundOf(const corekit::CoreFace& face, ui::SystemAppearance window) {
    const auto& background = face.background;
    // Without a material the plain colour is the whole answer, and the window's appearance plays
    // no part.
    if (!background.material)
        return background.color;
    // A face that names its own system appearance keeps it whatever the window uses; the argument
    // only fills in when the face names none.
    const ui::Color material = corekit::materialColor(*background.material, face.systemAppearance.value_or(window));
    return background.overlay ? tarvel::test::over(*background.overlay, material) : material;
}

// A view's rectangle in the picture: y-down points from the window's top left.
ui::Rect inPicture(const ui::View& view, ui::Rect rect, const ui::Window& window) {
    // A null target view gives window coordinates, which grow upwards, so the picture's top is the
    // content height less the rectangle's upper edge. In a window 600 high, a rectangle from 500
    // to 540 starts at 60 in the picture and stays 40 high.
    const ui::Rect r = view.convertRectToView(rect, nullptr);
    return ui::Rect(r.minX(), window.contentView()->bounds().height() - r.maxY(), r.width(), r.height());
}

// The parameter is true for the dark appearance and false for the light one; the suite is
// instantiated with both at the end of the file.
class PreferencesScreenshotTest : public PrefsTest, public testing::WithParamInterface<bool> {};

// Two pictures are taken here: one of the window as it opens, and one after the list is scrolled
// to the add-account row. Rectangles for the first must be read before that scroll, since the
// scroll can move the rows.
TEST_P(PreferencesScreenshotTest, TheWindowWithItsSidebarAndTheGeneralPane) {
    const bool dark = GetParam();
    corekit::Appearance::setCurrent(dark ? corekit::Appearance::dark() : corekit::Appearance::light());
    // Work that the change of appearance put on the main queue gets its turn before the window is
    // built.
    tarvel::test::drainMainQueue();
    addUser("Feedbin", "Work");
    const auto window = open();
    const auto panel = preferencesPanel();
    ASSERT_TRUE(panel);
    auto& host = ui::WindowHost::of(panel);
    tarvel::test::showAtWindowSize(host);
    // The pictured pixels have to agree with the view rectangles read afterwards, so layout and
    // drawing are given time to finish before the picture is taken.
    frames(120);
    tarvel::test::waitForFrames(host.host().widget(), 3);
    const auto shot = tarvel::test::Screenshot::take(*panel, dark ? "preferences-general-dark" : "preferences-general");
    // A width of zero means that there is no picture; error() then tells why.
    ASSERT_GT(shot.width(), 0) << shot.error();
    const auto sidebarFace = window->sidebarController()->face();
    const ui::Color sidebar =
        backgroundOf(*sidebarFace, dark ? ui::SystemAppearance::dark : ui::SystemAppearance::light);

    // The selected "General" row stands out of the sidebar; the row under it does not.
    const auto table = window->sectionsController()->tableView();
    const auto& shown = table->tableLayout().cellForIndexPath();
    // Both rows must be laid out before at() is called for them below.
    ASSERT_TRUE(shown.contains(makeIndexPath(0, 0)) && shown.contains(makeIndexPath(0, 1)));
    const ui::Rect general = inPicture(*shown.at(makeIndexPath(0, 0)), shown.at(makeIndexPath(0, 0))->bounds(), *panel);
    const ui::Rect appearance =
        inPicture(*shown.at(makeIndexPath(0, 1)), shown.at(makeIndexPath(0, 1))->bounds(), *panel);
    // One x serves both rows, so the two probes differ only in the row they hit.
    const double probeX = general.minX() + 180; // right of the title, left of the scroller
    EXPECT_TRUE(shot.shows("the unselected row", probeX, appearance.midY(), sidebar, 0.05));
    const auto selected = shot.at(probeX, general.midY());
    ASSERT_TRUE(selected);
    const ui::Color highlight = sidebarFace->cell.selectedBackground.emphasized.color;
    // The highlight is blended over the sidebar first, so a translucent one is expected as it
    // looks on screen and not as its raw colour.
    EXPECT_TRUE(shot.shows("the selected row", probeX, general.midY(), tarvel::test::over(highlight, sidebar), 0.06));

    // The sidebar ends at 240 points, where the pane's background begins.
    const auto pane = shownPane<PrefGeneralViewController>(*window);
    ASSERT_TRUE(pane);
    const ui::Color form = pane->formView()->face()->form.background.color;
    const double y = general.midY();
    // With the edge at 240, the two probes sit at 238.5 and 241.5, close enough to catch a sidebar
    // that is a couple of points too wide or too narrow.
    EXPECT_TRUE(shot.shows("the sidebar at its edge", PrefSectionsViewController::kWidth - 1.5, 40, sidebar, 0.05));
    EXPECT_TRUE(shot.shows("the pane past the edge", PrefSectionsViewController::kWidth + 1.5, 40, form, 0.05));
    // This probe is at 246, level with the General row, in the margin before the form's own rows
    // begin.
    EXPECT_TRUE(shot.shows("the pane beside its rows", PrefSectionsViewController::kWidth + 6, y, form, 0.05));

    // The badge row's value is drawn on the right of its row.
    const auto badge = row<forms::FormView::SelectCell>(*pane, "unread-count");
    ASSERT_TRUE(badge);
    const auto& value = *badge->valueView();
    // The text is pinned down first, so that the ink counted below belongs to a value that is
    // really there.
    ASSERT_EQ(value.text(), "Red");
    const ui::Rect valueRect = inPicture(value, value.bounds(), *panel);
    // The right end has to lie beyond 240 + 300 = 540 points from the window's left.
    EXPECT_GT(valueRect.maxX(), PrefSectionsViewController::kWidth + 300) << "right-aligned";
    ASSERT_TRUE(value.textColor());
    const ui::Color ink = tarvel::test::over(*value.textColor(), pane->formView()->face()->form.cell.background.color);
    // Smoothed glyph edges blend into the background, so only some points carry the full ink; one
    // matching point is enough.
    EXPECT_GT(shot.pointsShowing(valueRect, ink, 0.12), 0) << "the value text's ink";

    // The add-account row's picture keeps clear of its label: the gap between them holds no ink.
    const auto add = window->sectionsController()->addAccountRow();
    table->scrollRowToVisible(add, 0);
    frames(120);
    tarvel::test::waitForFrames(host.host().widget(), 3);
    const auto accountsShot =
        tarvel::test::Screenshot::take(*panel, dark ? "preferences-accounts-dark" : "preferences-accounts");
    ASSERT_GT(accountsShot.width(), 0) << accountsShot.error();
    // Looked up after the scroll, so that the cell and its place belong to the second picture.
    const auto& cells = table->tableLayout().cellForIndexPath();
    ASSERT_TRUE(cells.contains(add));
    const auto& addCell = *cells.at(add);
    const ui::Rect addContent = addCell.contentRect(addCell.bounds());
    // The gap starts where the image ends and is as wide as the image spacing. With content at 10,
    // an image 20 wide and a spacing of 6, it runs from 30 to 36, over the cell's full height.
    const ui::Rect gap = inPicture(addCell,
                                   ui::Rect(addContent.minX() + addCell.imageSize().width, addCell.bounds().minY(),
                                            addCell.imageSpacing(), addCell.bounds().height()),
                                   *panel);
    // Whole numbers make the strip's area a count of points: 6 by 28 gives 168, and each of them
    // has to show the sidebar's colour, so a single inked point fails the check.
    const ui::Rect strip(std::ceil(gap.minX()), std::ceil(gap.minY()), std::floor(gap.width()),
                         std::floor(gap.height()));
    EXPECT_EQ(accountsShot.pointsShowing(strip, sidebar, 0.05), static_cast<int>(strip.width() * strip.height()));
}

TEST_F(PrefsTest, TheAppearancePaneWithItsThemeMenuOpen) {
    corekit::Appearance::setCurrent(corekit::Appearance::light());
    tarvel::test::drainMainQueue();
    // Stored before the window opens, so that the pane finds it when it is built; the menu is
    // expected to mark it at entry 4.
    settings().set(std::int64_t{20}, "app.appearance");
    const auto window = open();
    window->selectPane(1);
    frames(60);
    const auto pane = shownPane<PrefAppearanceViewController>(*window);
    ASSERT_TRUE(pane);
    const auto panel = preferencesPanel();
    auto& host = ui::WindowHost::of(panel);
    tarvel::test::showAtWindowSize(host);
    frames(60);
    const auto theme = row<forms::FormView::SelectCell>(*pane, "appearance");
    ASSERT_TRUE(theme);
    // The menu has to be open before the picture is taken, as every check below reads the open
    // list.
    ASSERT_TRUE(theme->popup()->showMenu());
    frames(60);
    tarvel::test::waitForFrames(host.host().widget(), 3);
    const auto shot = tarvel::test::Screenshot::take(*panel, "preferences-appearance");
    ASSERT_GT(shot.width(), 0) << shot.error();
    settings().removeObject("app.appearance");

    // The open list: entries of the row's height less 5, a 9-point separator after "Automatic", the 28-point swatch
    // after a 24-point check column.
    const auto list = theme->popup()->openList();
    ASSERT_TRUE(list);
    const double entry = theme->popup()->entryHeight().value();
    // Entry 0 lies above the separator and every later one below it, hence the extra 9. With
    // entries 30 high, entry 1 starts at 39 and entry 4 at 129.
    const auto entryTop = [&](int index) { return index == 0 ? 0.0 : 9 + index * entry; };
    const auto swatchCentre = [&](int index) {
        // The swatch begins at 24 and is 28 wide, which puts its middle at 38; the one-point
        // rectangle only carries that position through the conversion.
        const ui::Rect r = inPicture(*list, ui::Rect(24 + 14, entryTop(index) + entry / 2, 1, 1), *panel);
        return r.origin;
    };
    const auto lightness = [&](int index) {
        const auto p = swatchCentre(index);
        const auto colour = shot.at(p.x, p.y);
        return colour ? (colour->red + colour->green + colour->blue) / 3 : -1.0;
    };
    EXPECT_GT(lightness(1), 0.8) << "the Light swatch shows the light background";
    EXPECT_LT(lightness(7), 0.2) << "the Black swatch shows the black background";

    const auto& face = *dynamic_cast<corekit::CoreKitView&>(*list).face();
    // Every choice can be taken, so each is written in the rows' title ink, never the faint ink of a value.
    const ui::Color mark = tarvel::test::over(face.cell.title.normal, face.form.cell.background.color);
    // The column searched runs from 6 to 24 and stops where the swatch begins, so a dark swatch
    // can't be taken for a check mark.
    const auto checkColumn = [&](int index) {
        return inPicture(*list, ui::Rect(6, entryTop(index), 18, entry), *panel);
    };
    EXPECT_GT(shot.pointsShowing(checkColumn(4), mark, 0.12), 0) << "Dark, the stored theme, is checked";
    EXPECT_EQ(shot.pointsShowing(checkColumn(1), mark, 0.12), 0) << "Light is not";
    // The sample takes the entry above the separator, the first one below it and two further down.
    for (int index : {0, 1, 5, 7}) {
        SCOPED_TRACE(index);
        // Titles are looked for from 58 on, which is the check column, the swatch and 6 points of
        // space.
        const ui::Rect title = inPicture(*list, ui::Rect(24 + 28 + 6, entryTop(index), 100, entry), *panel);
        EXPECT_GT(shot.pointsShowing(title, mark, 0.12), 0) << "the choice's title in the title ink";
    }
}

// At the largest text size the slider offers (XXXL) every title shows whole: the sidebar's "Preferences" shrinks
// to fit, the long pane name takes two lines of its row, and the pane's own title fits its bar.
TEST_F(PrefsTest, AtTheLargestTextSizeEveryTitleShowsWhole) {
    corekit::Appearance::setCurrent(corekit::Appearance::light());
    corekit::ContentSize::setCategory(6);
    tarvel::test::drainMainQueue();
    const auto window = open();
    // The pane is found by its title, so the test holds when the order of panes changes.
    const auto sharing = prefPaneIndex("Actions and Sharing");
    ASSERT_TRUE(sharing);
    const std::size_t index = *sharing;
    ASSERT_TRUE(window->selectPane(index));
    const auto panel = preferencesPanel();
    ASSERT_TRUE(panel);
    auto& host = ui::WindowHost::of(panel);
    tarvel::test::showAtWindowSize(host);
    frames(120);
    tarvel::test::waitForFrames(host.host().widget(), 3);
    const auto shot = tarvel::test::Screenshot::take(*panel, "preferences-xxxl");
    ASSERT_GT(shot.width(), 0) << shot.error();

    // The layouts tell what they left out: no label or row lost its end.
    EXPECT_EQ(corekit::test::cutTexts(*panel), std::vector<std::string>{});
    const auto table = window->sectionsController()->tableView();
    // A row that isn't laid out has no text to report as cut, so the check above would pass
    // without having looked at it.
    EXPECT_TRUE(table->tableLayout().cellForIndexPath().contains(makeIndexPath(0, static_cast<std::int64_t>(index))))
        << "the long name's row is among those checked";
    // Back to the default text size, which would otherwise carry over into the next test.
    corekit::ContentSize::setCategory(2);
}

// Accounts of different kinds added while the window is open, as from its own Add Account, at the largest text
// size: once the sidebar's rows no longer fit, Add Account stays whole in view rather than half under the edge.
TEST_F(PrefsTest, AccountsAddedWhileOpenKeepAddAccountWholeInView) {
    corekit::Appearance::setCurrent(corekit::Appearance::light());
    corekit::ContentSize::setCategory(6);
    // Fever and Pocket are added as services before the loop adds accounts to them; Feedbin and
    // Local are used without this step.
    addService("Fever", 3);
    addService("Pocket", 4);
    addUser("Local", "Home");
    tarvel::test::drainMainQueue();
    const auto window = open();
    const auto panel = preferencesPanel();
    ASSERT_TRUE(panel);
    auto& host = ui::WindowHost::of(panel);
    tarvel::test::showAtWindowSize(host);
    frames(120);
    const auto sections = window->sectionsController();
    const auto table = sections->tableView();
    const auto addRowInView = [&] {
        const auto& cells = table->tableLayout().cellForIndexPath();
        // The row is looked up anew on each call, because every added account pushes Add Account
        // one place down.
        const auto found = cells.find(sections->addAccountRow());
        if (found == cells.end())
            return ::testing::AssertionFailure() << "Add Account is not laid out";
        const ui::Rect row = inPicture(*found->second, found->second->bounds(), *panel);
        const ui::Rect shown = inPicture(*table, table->bounds(), *panel);
        // Half a point of slack allows for rounding: with the list ending at 600, a row ending at
        // 600.4 passes and one at 600.6 fails. The last condition also catches a list that itself
        // reaches below the window.
        if (row.minY() < shown.minY() - 0.5 || row.maxY() > shown.maxY() + 0.5 ||
            row.maxY() > panel->contentView()->bounds().height() + 0.5)
            return ::testing::AssertionFailure() << "Add Account at " << row.minY() << " to " << row.maxY()
                                                 << ", the list shows " << shown.minY() << " to " << shown.maxY();
        return ::testing::AssertionSuccess();
    };
    ASSERT_TRUE(addRowInView());
    // Starts at one for the Local account added before the window opened.
    int count = 1;
    // The first entry fixes the type as a pair of C strings, which lets the others be written as
    // bare braces.
    for (const auto& [service, title] : {std::pair{"Fever", "Fever at home"},
                                         {"Feedbin", "Work"},
                                         {"Pocket", "Reading list"},
                                         {"Feedbin", "Side Projects"}}) {
        SCOPED_TRACE(title);
        addUser(service, title);
        ++count;
        // The sidebar learns of the new account through the main loop, so its count is awaited
        // before the layout is given time to settle.
        ASSERT_TRUE(tarvel::test::runMainUntil([&] { return sections->accountCount() == count; }));
        frames(120);
        EXPECT_TRUE(addRowInView());
    }
    tarvel::test::waitForFrames(host.host().widget(), 3);
    const auto shot = tarvel::test::Screenshot::take(*panel, "preferences-accounts-added");
    ASSERT_GT(shot.width(), 0) << shot.error();
    // Scrolling moves the origin of the table's bounds. Without this check the test could pass
    // merely because all the rows still fit.
    EXPECT_GT(table->bounds().minY(), table->contentRect().minY()) << "the list has scrolled";
    EXPECT_EQ(corekit::test::cutTexts(*panel), std::vector<std::string>{});
    corekit::ContentSize::setCategory(2);
}

// The name generator turns the flag into a readable suffix: false gives Light, true gives Dark.
INSTANTIATE_TEST_SUITE_P(Appearances, PreferencesScreenshotTest, testing::Values(false, true),
                         [](const auto& param) { return param.param ? std::string("Dark") : std::string("Light"); });

} // namespace
} // namespace tarvel::prefs::test
