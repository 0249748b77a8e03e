#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Menu.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/ContextMenu.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::ui {
namespace {

const Action kOpen{"open:"};

// A row that handles "open:" and is told when its menu opens and closes.
class RowView final : public View, public MenuDelegate {
public:
    using View::View;
    std::vector<std::string> heard;

    bool performAction(Action action, Responder* sender) override {
        if (action != kOpen)
            return View::performAction(action, sender);
        heard.push_back("open " + static_cast<MenuItem*>(sender)->title());
        return true;
    }
    void menuWillOpen(Menu&) override { heard.push_back("willOpen"); }
    void menuDidClose(Menu&) override { heard.push_back("didClose"); }
};

GtkWidget* popoverOf(GtkWidget* host) {
    for (GtkWidget* child = gtk_widget_get_first_child(host); child; child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_POPOVER_MENU(child))
            return child;
    return nullptr;
}

TEST(ContextMenu, ShowsAtThePointerRunsTheChosenItemAndReportsTheClose) {
    test::initGtk();
    auto window = Window::create(Rect(0, 0, 400, 300));
    auto row = std::make_shared<RowView>(Rect(0, 0, 400, 100));
    window->contentView()->addSubview(row);
    auto menu = Menu::create();
    menu->setDelegate(row.get());
    auto open = MenuItem::create("Open_Feed", kOpen);
    open->setTarget(row);
    menu->addItem(open);
    Event click{.type = EventType::rightMouseDown, .locationInWindow = {50, 250}};
    EXPECT_FALSE(popUpContextMenu(menu, click, *row)) << "no host yet";

    auto& host = WindowHost::of(window);
    host.show();
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_get_mapped(host.host().widget()); }));
    int closed = 0;
    ASSERT_TRUE(popUpContextMenu(menu, click, *row, [&] { ++closed; }));
    GtkWidget* popover = popoverOf(host.host().widget());
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(popover));
    GdkRectangle at{};
    ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(popover), &at));
    EXPECT_EQ(at.x, 50);
    EXPECT_EQ(at.y, 50) << "the y-up location, from the top of the host";
    EXPECT_EQ(row->heard, std::vector<std::string>{"willOpen"});

    // Choosing the item, as the popover's button does: the action is looked up from the popover up.
    GMenuModel* model = gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(popover));
    GMenuModel* section = g_menu_model_get_item_link(model, 0, G_MENU_LINK_SECTION);
    gchar* action = nullptr;
    ASSERT_TRUE(g_menu_model_get_item_attribute(section, 0, G_MENU_ATTRIBUTE_ACTION, "s", &action));
    gchar* label = nullptr;
    ASSERT_TRUE(g_menu_model_get_item_attribute(section, 0, G_MENU_ATTRIBUTE_LABEL, "s", &label));
    EXPECT_STREQ(label, "Open__Feed");
    gtk_popover_popdown(GTK_POPOVER(popover));
    EXPECT_TRUE(gtk_widget_activate_action(popover, action, nullptr)) << action;
    g_free(label);
    g_free(action);
    g_object_unref(section);

    EXPECT_EQ(closed, 1);
    EXPECT_EQ(row->heard, (std::vector<std::string>{"willOpen", "didClose", "open Open_Feed"}));
    test::drainMainQueue();
    ASSERT_TRUE(test::runMainUntil([&] { return popoverOf(host.host().widget()) == nullptr; }))
        << "the popover leaves once it has closed";
    menu->setDelegate(nullptr);
    host.close();
}

} // namespace
} // namespace tarvel::ui
