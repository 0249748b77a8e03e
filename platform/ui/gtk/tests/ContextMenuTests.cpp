#include <cmath>
#include <memory>
#include <string>
#include <string_view>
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
#include "platform/ui/gtk/testsupport/Screenshot.h"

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

GtkWidget* lastItem(GtkWidget* widget) {
    GtkWidget* found = g_strcmp0(G_OBJECT_TYPE_NAME(widget), "GtkModelButton") == 0 ? widget : nullptr;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* inside = lastItem(child))
            found = inside;
    return found;
}

// A short menu with a separator, as a folder's: its popover grows to the height its separators take once styled,
// so the last item shows whole.
TEST(ContextMenu, ShowsEveryItemWhole) {
    test::initGtk();
    auto window = Window::create(Rect(0, 0, 400, 300));
    auto row = std::make_shared<RowView>(Rect(0, 0, 400, 100));
    window->contentView()->addSubview(row);
    auto& host = WindowHost::of(window);
    ASSERT_NO_FATAL_FAILURE(test::showAtWindowSize(host));
    auto menu = Menu::create();
    for (const char* title : {"Expand Folder", "-", "Edit…", "-", "Open Articles in Reader View by Default"}) {
        auto item = std::string_view(title) == "-" ? MenuItem::separatorItem() : MenuItem::create(title, kOpen);
        item->setTarget(row);
        menu->addItem(item);
    }
    Event click{.type = EventType::rightMouseDown, .locationInWindow = {50, 250}};
    ASSERT_TRUE(popUpContextMenu(menu, click, *row));
    GtkWidget* popover = popoverOf(host.host().widget());
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_get_mapped(popover); }));
    test::waitForFrames(host.host().widget(), 2);
    test::waitForFrames(popover, 2);

    int natural = 0;
    gtk_widget_measure(popover, GTK_ORIENTATION_VERTICAL, gtk_widget_get_width(popover), nullptr, &natural, nullptr,
                       nullptr);
    EXPECT_EQ(gtk_widget_get_height(popover), natural) << "the popover keeps the height it was first measured at";
    GtkWidget* content = gtk_widget_get_first_child(popover);
    GtkWidget* last = lastItem(popover);
    ASSERT_TRUE(content && last);
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(last, content, &bounds));
    EXPECT_LE(bounds.origin.y + bounds.size.height, gtk_widget_get_height(content))
        << "the last item runs past the bottom of the menu";

    // The last item's text is drawn down to its bottom half: ink there against the menu's plain background.
    const auto shot = test::Screenshot::take(popover, "context_menu_whole");
    ASSERT_GT(shot.width(), 0) << shot.error();
    GtkWidget* label = gtk_widget_get_last_child(last);
    ASSERT_TRUE(label && gtk_widget_compute_bounds(label, popover, &bounds));
    const auto plain = shot.at(bounds.origin.x - 4, bounds.origin.y);
    ASSERT_TRUE(plain);
    int ink = 0;
    for (double y = bounds.origin.y + bounds.size.height / 2; y < bounds.origin.y + bounds.size.height; ++y)
        for (double x = bounds.origin.x; x < bounds.origin.x + bounds.size.width; ++x)
            if (const auto shown = shot.at(x, y); shown && std::abs(shown->red - plain->red) > 0.2)
                ++ink;
    EXPECT_GT(ink, 20) << "the last item's text is cut (" << shot.path() << ")";
    gtk_popover_popdown(GTK_POPOVER(popover));
    test::drainMainQueue();
    host.close();
}

} // namespace
} // namespace tarvel::ui
