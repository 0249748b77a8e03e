// A row's context menu in a real window: a right click through the X server opens the delegate's menu as a popover
// menu, Escape closes it, and the row shows its focus ring meanwhile.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/controls/CoreButton.h"
#include "corekit/tables/tests/TableTestSupport.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/ContextMenu.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::corekit::tables {
namespace {

GtkWidget* popoverOf(GtkWidget* host) {
    for (GtkWidget* child = gtk_widget_get_first_child(host); child; child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_POPOVER_MENU(child))
            return child;
    return nullptr;
}

class TableContextMenuScreenshot : public test::RowsTableTest {
protected:
    static void SetUpTestSuite() { test::initGtk(); }
    void SetUp() override {
        RowsTableTest::SetUp();
        CoreTableView::setContextMenuPresenter([](const std::shared_ptr<ui::Menu>& menu, const ui::Event& event,
                                                  ui::View& view, std::function<void()> onClosed) {
            return ui::popUpContextMenu(menu, event, view, std::move(onClosed));
        });
    }
    void TearDown() override {
        CoreTableView::setContextMenuPresenter(nullptr);
        if (auto* host = ui::WindowHost::find(*window))
            host->close();
        test::drainMainQueue();
        RowsTableTest::TearDown();
    }
    std::shared_ptr<ui::Window> window = ui::Window::create(ui::Rect(0, 0, 320, 480));
};

TEST_F(TableContextMenuScreenshot, ARightClickOpensTheDelegatesMenuAndEscapeClosesIt) {
    const ui::Color rowColor = ui::Color::white();
    window->setBackgroundColor(rowColor);
    controller->rows = {8};
    controller->headerless = {0};
    controller->menu = ui::Menu::create();
    controller->menu->addItem(ui::MenuItem::create("Mark as Read"));
    controller->menu->addItem(ui::MenuItem::create("Open in Browser"));
    window->contentView()->addSubview(table);
    table->reloadData(false, 0);
    ui::Transaction::flush();
    auto& host = ui::WindowHost::of(window);
    ASSERT_NO_FATAL_FAILURE(test::showAtWindowSize(host));

    ASSERT_TRUE(test::xdotool(*window, test::xdotoolMouseAt(*window, 160, 2 * 44 + 22) + " click 3")); // row 2
    ASSERT_TRUE(test::runMainUntil([&] { return popoverOf(host.host().widget()) != nullptr; }));
    GtkWidget* popover = popoverOf(host.host().widget());
    EXPECT_TRUE(gtk_widget_get_visible(popover));
    EXPECT_EQ(table->contextMenuCell(), cellAt(makeIndexPath(0, 2)));
    EXPECT_TRUE(table->isBusy());
    GMenuModel* model = gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(popover));
    GMenuModel* section = g_menu_model_get_item_link(model, 0, G_MENU_LINK_SECTION);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(g_menu_model_get_n_items(section), 2);
    gchar* label = nullptr;
    ASSERT_TRUE(g_menu_model_get_item_attribute(section, 1, G_MENU_ATTRIBUTE_LABEL, "s", &label));
    EXPECT_STREQ(label, "Open in Browser");
    g_free(label);
    g_object_unref(section);

    ui::Transaction::flush();
    test::waitForFrames(host.host().widget());
    const auto shot = test::Screenshot::take(*window, "table_context_menu");
    ASSERT_GT(shot.width(), 0) << shot.error();
    const ui::Rect ring = cellAt(makeIndexPath(0, 2))->contextMenuFocusRing()->frame();
    ASSERT_EQ(cellAt(makeIndexPath(0, 2))->frame().minY(), 88);
    EXPECT_TRUE(shot.shows("the ring on the row's left border", ring.minX() + 1, 88 + ring.midY(),
                           CoreButton::accentColor(), 0.12));
    EXPECT_TRUE(shot.shows("the row below, plain", 160, 3 * 44 + 22, rowColor));

    ASSERT_TRUE(test::xdotool(*window, "key Escape"));
    ASSERT_TRUE(test::runMainUntil([&] { return !table->contextMenuCell(); }));
    EXPECT_FALSE(table->isBusy());
}

} // namespace
} // namespace tarvel::corekit::tables
