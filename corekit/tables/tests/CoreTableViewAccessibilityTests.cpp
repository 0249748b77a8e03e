#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/tables/tests/TableTestSupport.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/AccessibleTree.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "store/Settings.h"
#include "store/Store_Changes.h"

namespace tarvel::corekit::tables {
namespace {

// GTK's test backend keeps what a widget publishes where the test can read it; GTK reads the variable once, at its
// first accessible context, so before any test runs.
const bool kTestBackend = g_setenv("GTK_A11Y", "test", true);

// The word a row's name ends with, program-wide state as the filter is: the row is not told when it changes.
std::string s_filterWord = "unread";

// A row that composes its name from its title and the program-wide word.
class FilteredCell final : public CoreTableViewCell {
public:
    using CoreTableViewCell::CoreTableViewCell;
    std::string accessibilityName() const override { return title().value_or("") + ", " + s_filterWord; }
};

// A table of 30 rows in a window whose host publishes it; the rows' titles come from a list the test changes.
class CoreTableViewAccessibilityTest : public test::RowsTableTest {
protected:
    static void SetUpTestSuite() { test::initGtk(); }

    void SetUp() override {
        RowsTableTest::SetUp();
        platform::setFormattingLocale("en_US");
        table->registerCell("cell", [](const std::string& id) {
            return CoreTableViewCell::make<FilteredCell>(CoreTableViewCellStyle::defaultStyle, id);
        });
        titles.resize(30);
        for (std::size_t i = 0; i < titles.size(); ++i)
            titles[i] = "Article " + std::to_string(i + 1);
        controller->rows = {30};
        controller->configureCell = [this](CoreTableViewCell& cell, IndexPath ip) {
            cell.setTitle(titles.at(static_cast<std::size_t>(indexPathRow(ip))));
        };
        window->contentView()->addSubview(table);
        table->reloadData(false, 0);
        gtk_window_set_child(GTK_WINDOW(toplevel), host);
        tree = std::make_unique<ui::AccessibleTree>(host);
    }
    void TearDown() override {
        tree.reset();
        gtk_window_destroy(GTK_WINDOW(toplevel));
        s_filterWord = "unread";
        RowsTableTest::TearDown();
    }

    // Every row on screen, after a sync, reads its title, the word, and its place among `count` rows.
    void expectRowsRead(std::int64_t count, const std::string& context) {
        tree->sync(*window);
        ASSERT_FALSE(layout().cellForIndexPath().empty());
        for (const auto& [ip, cell] : layout().cellForIndexPath()) {
            GtkWidget* widget = tree->widgetFor(*cell);
            if (!widget)
                continue; // placed beyond the window's edge
            const auto row = static_cast<std::size_t>(indexPathRow(ip));
            const std::string name = titles.at(row) + ", " + s_filterWord;
            const std::string place = std::to_string(row + 1) + " of " + std::to_string(count);
            char* error =
                gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str());
            EXPECT_EQ(error, nullptr) << context << ": " << error;
            g_free(error);
            error = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                                       place.c_str());
            EXPECT_EQ(error, nullptr) << context << ": " << error;
            g_free(error);
            error = gtk_test_accessible_check_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_SELECTED,
                                                    cell->isSelected());
            EXPECT_EQ(error, nullptr) << context << ": " << error;
            g_free(error);
        }
    }

    std::vector<std::string> titles;
    std::shared_ptr<ui::Window> window = ui::Window::create(ui::Rect(0, 0, 320, 480));
    GtkWidget* toplevel = gtk_window_new(); // unshown: GTK publishes only rooted widgets
    GtkWidget* host = gtk_fixed_new();
    std::unique_ptr<ui::AccessibleTree> tree;
};

// A sync reads again only what may have changed; each kind of change reaches what a screen reader reads: rows that
// scroll in, a title set in place, the selection, rows that move down when one is inserted above (and every row's
// new count), and a name that follows program-wide state (the filter) without the row being told.
TEST_F(CoreTableViewAccessibilityTest, EveryRowOnScreenReadsItsCurrentNameStateAndPlace) {
    expectRowsRead(30, "first sync");
    expectRowsRead(30, "nothing changed");

    table->setContentOffsetY(300);
    layout().layoutVisibleViews(false);
    expectRowsRead(30, "scrolled");

    const auto shown = layout().cellForIndexPath().begin()->first;
    titles[static_cast<std::size_t>(indexPathRow(shown))] = "Renamed";
    layout().cellForIndexPath().at(shown)->setTitle("Renamed");
    expectRowsRead(30, "a title set in place");

    table->selectRow(makeIndexPath(0, 8), 0);
    expectRowsRead(30, "selected");

    Store::Changes changes;
    changes.insertRows = {makeIndexPath(0, 0)};
    titles.insert(titles.begin(), "Inserted");
    controller->rows = {31};
    changes.apply(*table);
    settle();
    expectRowsRead(31, "a row inserted above");

    s_filterWord = "starred";
    Settings::postDidChange(Settings::Key::filter);
    expectRowsRead(31, "the filter changed");
}

// Rows of a list in sections (an article list's days) count their place in the whole list, as a screen reader
// walks it past the day headings: the second day's first row is the fourth of seven, not the first of four.
TEST_F(CoreTableViewAccessibilityTest, RowsInSectionsCountTheirPlaceInTheWholeList) {
    controller->rows = {3, 4};
    controller->configureCell = [](CoreTableViewCell& cell, IndexPath ip) {
        cell.setTitle("Day " + std::to_string(indexPathSection(ip) + 1) + " row " +
                      std::to_string(indexPathRow(ip) + 1));
    };
    table->reloadData(false, 0);
    tree->sync(*window);
    std::vector<std::string> read;
    for (const auto& [ip, cell] : layout().cellForIndexPath()) {
        GtkWidget* widget = tree->widgetFor(*cell);
        ASSERT_TRUE(widget);
        const auto place = std::to_string(indexPathSection(ip) * 3 + indexPathRow(ip) + 1) + " of 7";
        char* error = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                                         place.c_str());
        EXPECT_EQ(error, nullptr) << cell->title().value_or("") << ": " << error;
        g_free(error);
    }
    EXPECT_EQ(layout().cellForIndexPath().size(), 7u);
}

} // namespace
} // namespace tarvel::corekit::tables
