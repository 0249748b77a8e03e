#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::ui {
namespace {

class WindowHostTest : public testing::Test {
protected:
    static void SetUpTestSuite() { test::initGtk(); }

    void TearDown() override {
        if (auto* host = WindowHost::find(*m_window))
            host->close();
        test::drainMainQueue();
    }

    // Shows the window and waits for its first frame.
    WindowHost& show() {
        auto& host = WindowHost::of(m_window);
        host.show();
        EXPECT_TRUE(test::runMainUntil([&] { return gtk_widget_get_mapped(host.host().widget()); }));
        return host;
    }

    std::shared_ptr<Window> m_window = Window::create(Rect(0, 0, 400, 300));
};

TEST_F(WindowHostTest, OneGtkWindowPerWindowSizedLikeItsContent) {
    auto& host = show();
    EXPECT_EQ(&WindowHost::of(m_window), &host);
    EXPECT_EQ(WindowHost::fromGtkWindow(host.gtkWindow()), &host);
    EXPECT_EQ(HostWidget::fromWidget(host.host().widget()), &host.host());
    EXPECT_EQ(host.host().gtkWindow(), host.gtkWindow());
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_get_width(host.host().widget()) == 400; }));
    EXPECT_EQ(gtk_widget_get_height(host.host().widget()), 300);

    m_window->setContentSize(Size{320, 200});
    Transaction::flush();
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_get_width(host.host().widget()) == 320; }));
    EXPECT_EQ(gtk_widget_get_height(host.host().widget()), 200);

    host.close();
    EXPECT_EQ(WindowHost::find(*m_window), nullptr);
}

// A window asked for larger than the screen is given the screen: its content takes what it got, once, instead of
// asking again for ever while laid out larger than the window.
TEST_F(WindowHostTest, AWindowLargerThanTheScreenTakesTheSizeItIsGiven) {
    m_window->setContentSize(Size{6000, 5000});
    auto& host = show();
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_get_width(host.host().widget()) > 0; }));
    test::drainMainQueue();
    const int width = gtk_widget_get_width(host.host().widget()), height = gtk_widget_get_height(host.host().widget());
    ASSERT_TRUE(test::runMainUntil([&] { return m_window->size().width == width; }))
        << "given " << width << "x" << height << ", laid out at " << m_window->size().width;
    EXPECT_EQ(m_window->size().height, height);
}

// A sheet or overlay holding the keys has no GTK window of its own: a dialog belongs to the one it is drawn in.
TEST_F(WindowHostTest, ADialogBelongsToTheWindowTheKeyWindowIsDrawnIn) {
    auto& host = show();
    m_window->makeMainWindow();
    auto sheet = Window::create(Rect(0, 0, 300, 200));
    m_window->addChildWindow(sheet);
    sheet->makeKeyWindow();
    EXPECT_EQ(WindowHost::dialogParent(), host.gtkWindow()) << "through the key window's parent";

    m_window->removeChildWindow(sheet.get());
    EXPECT_EQ(WindowHost::dialogParent(), host.gtkWindow()) << "the main window when the key one leads nowhere";
}

TEST_F(WindowHostTest, AnApplicationWindowShowsTheMenuBarAboveAContentOfTheWindowsOwnSize) {
    GtkApplication* application = gtk_application_new("com.tarvelapp.Tests.WindowHost", G_APPLICATION_NON_UNIQUE);
    ASSERT_TRUE(g_application_register(G_APPLICATION(application), nullptr, nullptr));
    GMenu* bar = g_menu_new();
    GMenu* file = g_menu_new();
    g_menu_append(file, "Quit", "app.quit");
    g_menu_append_submenu(bar, "File", G_MENU_MODEL(file));
    gtk_application_set_menubar(application, G_MENU_MODEL(bar));

    auto& host = WindowHost::of(m_window, application);
    EXPECT_EQ(&WindowHost::of(m_window, application), &host);
    ASSERT_TRUE(GTK_IS_APPLICATION_WINDOW(host.gtkWindow()));
    host.show();
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_get_mapped(host.host().widget()); }));
    GtkWidget* menubar = nullptr;
    for (auto* child = gtk_widget_get_first_child(GTK_WIDGET(host.gtkWindow())); child;
         child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_POPOVER_MENU_BAR(child))
            menubar = child;
    ASSERT_TRUE(menubar);
    ASSERT_TRUE(test::runMainUntil([&] {
        return gtk_widget_get_height(menubar) > 0 && gtk_widget_get_height(host.host().widget()) == 300;
    })) << "the menu bar's height goes to the window, not out of the content";
    EXPECT_EQ(gtk_widget_get_width(host.host().widget()), 400);
    EXPECT_EQ(m_window->size().height, 300);

    host.close();
    gtk_application_set_menubar(application, nullptr);
    g_object_unref(file);
    g_object_unref(bar);
    g_object_unref(application);
}

TEST_F(WindowHostTest, FollowsGtkForKeyStatusAndScale) {
    auto& host = show();
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_window_is_active(host.gtkWindow()); }));
    EXPECT_TRUE(m_window->isKeyWindow());
    EXPECT_TRUE(m_window->isMainWindow());
    EXPECT_EQ(m_window->backingScaleFactor(), host.host().scaleFactor());
}

TEST_F(WindowHostTest, ClosingLetsTheWindowGoAndPanelsStayOverTheirParent) {
    auto& parent = show();
    auto panel = Window::create(Rect(0, 0, 200, 100));
    m_window->addChildWindow(panel);
    auto& panelHost = WindowHost::of(panel);
    EXPECT_EQ(gtk_window_get_transient_for(panelHost.gtkWindow()), parent.gtkWindow());
    panelHost.show();
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_get_mapped(panelHost.host().widget()); }));

    std::weak_ptr<Window> gone = panel;
    m_window->removeChildWindow(panel.get());
    panel.reset();
    EXPECT_FALSE(gone.expired()) << "held by its GtkWindow while shown";
    gtk_window_close(panelHost.gtkWindow()); // as the window manager's close button does
    test::drainMainQueue();
    EXPECT_TRUE(gone.expired());
}

TEST_F(WindowHostTest, DrawsTheWindowBackgroundAndLayerColours) {
    m_window->setBackgroundColor(Color::white());
    auto red = View::create(Rect(20, 30, 100, 50));
    red->setWantsLayer(true);
    red->layer()->setBackgroundColor(Color::sRGB(1, 0, 0));
    m_window->contentView()->addSubview(red);
    show();
    const auto shot = test::Screenshot::take(*m_window, "ui_host_skeleton");
    ASSERT_GT(shot.width(), 0) << shot.error();
    EXPECT_TRUE(shot.shows("the red layer", 70, 55, Color::sRGB(1, 0, 0)));
    EXPECT_TRUE(shot.shows("the white window around it", 10, 10, Color::sRGB(1, 1, 1)));
}

} // namespace
} // namespace tarvel::ui
