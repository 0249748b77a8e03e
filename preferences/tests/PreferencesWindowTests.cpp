/*
 * Drives the Preferences window through its controllers and checks what selection, stored settings
 * and account changes do to it. A selected row decides what the right column's navigation
 * controller holds, while writes to the store reach the accounts list, and from there its rows,
 * through the main loop. Tests therefore wait with runMainUntil for account changes and run frames
 * after selections or changes of size. Table paths give the section first, panes being 0 and
 * accounts 1, whereas the accounts' own data has its rows in section 0.
 */
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/ContentSize.h"
#include "corekit/windows/CorePanel.h"
#include "corekit/windows/CoreWindow_Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/gtk/WindowHost.h"
#include "preferences/PrefAnimationsViewController.h"
#include "preferences/PrefGeneralViewController.h"
#include "preferences/accounts/AccountCell.h"
#include "preferences/tests/PrefsTestSupport.h"
#include "setup/UserSetup_ServicesController.h"

namespace tarvel::prefs::test {
namespace {

using Sections = PrefSectionsViewController;

// Adds nothing to PrefsTest; it only gives these tests a suite name of their own.
class PreferencesWindowTest : public PrefsTest {};

TEST_F(PreferencesWindowTest, OpensOnGeneralThenOnThePaneLastChosenAndASecondCommandOnlyRaisesIt) {
    const auto window = open();
    ASSERT_TRUE(window);
    const auto panel = preferencesPanel();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->isResizable());
    // find gives a pointer that is checked before use, since the title is read from the GTK window
    // behind it.
    const auto* host = ui::WindowHost::find(*panel);
    ASSERT_TRUE(host);
    EXPECT_STREQ(gtk_window_get_title(host->gtkWindow()), "Preferences") << "the title the desktop shows";
    EXPECT_EQ(panel->contentView()->bounds().size, PreferencesViewController::kContentSize);
    const auto table = window->sectionsController()->tableView();
    EXPECT_EQ(table->indexPathsForSelectedRows(), std::vector<IndexPath>{makeIndexPath(0, 0)});
    const auto general = shownPane<PrefGeneralViewController>(*window);
    ASSERT_TRUE(general) << "General is shown on the right";
    EXPECT_EQ(window->sidebarController()->view()->frame().width(), Sections::kWidth);
    // Both columns are measured against the same constant, so the right one starts exactly where
    // the sidebar ends.
    EXPECT_EQ(window->navigationController()->view()->frame().minX(), Sections::kWidth);
    EXPECT_TRUE(window->sidebarController()->alwaysHidesNSWindowButtons());
    EXPECT_TRUE(window->navigationController()->alwaysHidesNSWindowButtons());
    // The sections' close item stands where the panel's own buttons would be: they stay out of sight.
    const auto buttons = panel->windowButtons();
    // With no buttons at all the loop below would pass without checking anything.
    ASSERT_FALSE(buttons.empty());
    for (const auto& button : buttons)
        EXPECT_EQ(button->layer()->opacity(), 0.0f);

    // Pane 4 is Animations. Choosing it also records it as the last pane, which the reopened
    // window relies on further down.
    window->selectPane(4);
    frames(30);
    ASSERT_TRUE(shownPane<PrefAnimationsViewController>(*window));
    // A pane is named here on purpose: while the window is open the name has no effect, and
    // Animations stays.
    EXPECT_EQ(showPreferences(nullptr, "General"), window) << "the open window is raised, not rebuilt";
    EXPECT_EQ(preferencesPanel(), panel);
    EXPECT_TRUE(shownPane<PrefAnimationsViewController>(*window)) << "its pane stays";

    // Closing is what makes the next open build a new window; without it the same one would be
    // raised again.
    panel->close();
    const auto reopened = open();
    EXPECT_NE(reopened, window) << "a closed window is built afresh";
    EXPECT_TRUE(shownPane<PrefAnimationsViewController>(*reopened)) << "on the pane last chosen";
    // The pane is remembered by its title and not by its index.
    EXPECT_EQ(settings().string(kLastPaneKey), std::optional<std::string>("Animations"));
    preferencesPanel()->close();
    EXPECT_TRUE(shownPane<PrefGeneralViewController>(*showPreferences(nullptr, "General"))) << "a named pane wins";
}

// At a larger text size the window and its sidebar grow with the text, to half as large again at most, and an open
// window follows the text size the Appearance pane's slider sets; at the default size they are as they always were.
TEST_F(PreferencesWindowTest, TheWindowAndItsSidebarGrowWithTheTextSizeAndFollowAChange) {
    // Checks that the two columns meet and together fill the window, then returns the content size
    // and the sidebar's width. It asks for the current panel itself, so the window has to be open
    // when it is called.
    const auto sizes = [](const PreferencesViewController& window) {
        const auto& panel = *preferencesPanel();
        const double sidebar = window.sidebarController()->view()->frame().width();
        const auto right = window.navigationController()->view()->frame();
        EXPECT_EQ(right.minX(), sidebar) << "the right column starts where the sidebar ends";
        EXPECT_EQ(right.maxX(), panel.contentView()->bounds().width()) << "and fills the rest";
        return std::pair(panel.contentView()->bounds().size, sidebar);
    };
    // Set before opening, so that the first measurement covers a window built at the large size;
    // the later ones cover a window that changes while open.
    corekit::ContentSize::setCategory(6);
    auto window = open();
    ASSERT_TRUE(window);
    // Text grows from 13 to 17 points here and the window by the same ratio, rounded: 640 becomes
    // 837, 600 becomes 785, and the sidebar's 240 becomes 314.
    const ui::Size large(std::round(640 * 17.0 / 13), std::round(600 * 17.0 / 13));
    EXPECT_EQ(sizes(*window), std::pair(large, std::round(240 * 17.0 / 13)));
    corekit::ContentSize::setCategory(2);
    frames(5);
    EXPECT_EQ(sizes(*window), std::pair(PreferencesViewController::kContentSize, Sections::kWidth));
    corekit::ContentSize::setCategory(11);
    frames(5);
    // At the limit of 1.5, 640 by 600 becomes 960 by 900 and the sidebar's 240 becomes 360.
    EXPECT_EQ(sizes(*window), std::pair(ui::Size(960, 900), 360.0)) << "half as large again at most";
    // The next test should find the default text size again.
    corekit::ContentSize::setCategory(2);
    preferencesPanel()->close();
}

TEST_F(PreferencesWindowTest, RowsShowFreshPanesAndTheSelectedRowKeepsItsPane) {
    const auto window = open();
    const auto table = window->sectionsController()->tableView();
    const auto general = shownPane(*window);
    ASSERT_TRUE(general);
    table->selectRow(makeIndexPath(0, 0), 0); // the selected row again
    frames(10);
    EXPECT_EQ(shownPane(*window), general) << "re-clicking keeps the pane";

    // Going to another row and straight back is enough to replace the pane, even with no frames
    // run in between.
    table->selectRow(makeIndexPath(0, 4), 0);
    table->selectRow(makeIndexPath(0, 0), 0);
    frames(10);
    ASSERT_TRUE(shownPane<PrefGeneralViewController>(*window));
    EXPECT_NE(shownPane(*window), general) << "a pane is made afresh each time";

    table->selectRow(window->sectionsController()->addAccountRow(), 0);
    frames(30);
    const auto& right = window->navigationController()->viewControllers();
    // The page takes the place of whatever was in the column instead of being pushed on top of it,
    // and front() needs at least one entry.
    ASSERT_EQ(right.size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<setup::UserSetup::ServicesController>(right.front()));

    table->deselectAll();
    frames(10);
    EXPECT_FALSE(window->navigationController()) << "no selection empties the right column";
}

TEST_F(PreferencesWindowTest, RedditAndTwitterAreLeftOutAndTheListEndsWithAddAccount) {
    addUser("Reddit", "r");
    addUser("Twitter", "t");
    const auto window = open();
    const auto sections = window->sectionsController();
    auto table = sections->tableView();
    // The one remaining row is Add Account itself, so neither of the two accounts has a row.
    ASSERT_EQ(sections->numberOfRowsInSection(*table, Sections::kAccountsSection), 1);
    auto cell = std::dynamic_pointer_cast<lists::AccountCell>(sections->cellForRowAt(*table, makeIndexPath(1, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->title(), "Add Account\u2026");
    // Add Account uses the same cell type as real accounts; having no user id is what tells it
    // apart.
    EXPECT_FALSE(cell->userId());
    EXPECT_EQ(sections->numberOfRowsInSection(*table, Sections::kPanesSection), 9);
}

TEST_F(PreferencesWindowTest, AnAddedAccountIsInsertedSelectedWithoutLoadingItsPage) {
    addUser("Feedbin", "Work");
    const auto window = open();
    const auto sections = window->sectionsController();
    // Kept so that the end of the test can tell whether the right column still holds the very same
    // controller.
    const auto general = shownPane(*window);
    ASSERT_EQ(sections->accountCount(), 1);

    const auto id = addUser("Local", "Feeds");
    // The write and the list's update are separate steps, so the new count is awaited before any
    // row is examined.
    ASSERT_TRUE(runMainUntil([&] { return sections->accountCount() == 2; }));
    frames(30);
    const auto table = sections->tableView();
    // Two accounts and the Add Account row.
    EXPECT_EQ(table->numberOfRowsInSection(Sections::kAccountsSection), 3);
    // By service type first: the local account (type 1) comes before Feedbin (type 3).
    EXPECT_EQ(sections->accounts()->data()->object(makeIndexPath(0, 0)).id, id);
    // The new account is row 0 of the table's section 1, the same row that the accounts' data
    // knows as section 0.
    EXPECT_EQ(table->indexPathsForSelectedRows(), std::vector<IndexPath>{makeIndexPath(1, 0)});
    EXPECT_EQ(shownPane(*window), general) << "the right column is left as it was";
}

TEST_F(PreferencesWindowTest, ARenamedAccountKeepsItsRowWithTheNewTitle) {
    const auto id = addUser("Feedbin", "Work");
    const auto window = open();
    const auto sections = window->sectionsController();
    Store::IO::writer()->performAndWait(
        true, [&](platform::Database& database) { database.object<User>(id)->setTitle("Home"); });
    // A new title in the same place is no change of rows: the row follows its account.
    const auto& shown = sections->tableView()->tableLayout().cellForIndexPath();
    ASSERT_TRUE(shown.contains(makeIndexPath(1, 0)));
    // This cell is fetched once and then watched, so the new title has to arrive in the cell
    // already on show; a replacement cell would not satisfy the wait.
    const auto cell = std::dynamic_pointer_cast<lists::AccountCell>(shown.at(makeIndexPath(1, 0)));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(runMainUntil([&] { return cell->title() == "Home"; })) << cell->title().value_or("");
    EXPECT_EQ(sections->accountCount(), 1);
}

TEST_F(PreferencesWindowTest, RenamesThatReorderTheAccountsMoveTheirRows) {
    const auto a = addUser("Feedbin", "A"), b = addUser("Feedbin", "B"), c = addUser("Feedbin", "C");
    const auto window = open();
    const auto sections = window->sectionsController();
    // Both renames go into one write. The titles become Z, B and A for a, b and c, and as all
    // three share a service, the title alone decides the order: c, b, a.
    Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
        database.object<User>(a)->setTitle("Z");
        database.object<User>(c)->setTitle("A");
    });
    // Reads the ids afresh on every call, so the wait below sees the order change as the update
    // comes in.
    const auto order = [&] {
        std::vector<std::string> ids;
        for (const auto& row : sections->accounts()->data()->sections.front().items)
            ids.push_back(row.id);
        return ids;
    };
    EXPECT_TRUE(runMainUntil([&] { return order() == std::vector<std::string>{c, b, a}; }));
    // Three accounts and Add Account: moving rows neither drops nor doubles one.
    EXPECT_EQ(sections->tableView()->numberOfRowsInSection(Sections::kAccountsSection), 4);
}

TEST_F(PreferencesWindowTest, TheOwningWindowIsFoundFromAPaneAndPushesFromTheSidebarGoRight) {
    const auto window = open();
    const auto general = shownPane(*window);
    ASSERT_TRUE(general);
    EXPECT_EQ(preferencesViewController(*general), window);
    EXPECT_EQ(preferencesViewController(*window->sectionsController()), window);
    // This controller was never put into a window, so the search from its form view ends with
    // nothing.
    EXPECT_FALSE(preferencesViewController(*std::make_shared<PrefAnimationsViewController>()->formView()));

    auto page = forms::FormColumn::create(std::make_shared<PrefAnimationsViewController>());
    // The page is pushed on the sidebar's controller but has to land on top of the right column,
    // leaving the sidebar's own stack alone.
    window->sidebarController()->push(page, false);
    frames(30);
    EXPECT_EQ(window->navigationController()->viewControllers().back(), page);
    EXPECT_EQ(window->sidebarController()->viewControllers().size(), 1u) << "the sidebar keeps its one list";

    // Clearing the selection removes the right column, which sets up the two cases that follow.
    window->sectionsController()->tableView()->deselectAll();
    EXPECT_TRUE(window->sidebarController()->navigateBack(false, nullptr)) << "nothing to step back in";
    window->sidebarController()->push(page, false); // no right column: nothing happens
    EXPECT_FALSE(window->navigationController());
}

} // namespace
} // namespace tarvel::prefs::test
