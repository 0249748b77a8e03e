/*
 * Checks menus and themes by what GTK draws and binds. One test opens the View menu from a real
 * menu bar, renders the popover and samples luminance inside the bounds of its widgets; others
 * compare a queued rebuild with the window's frame clock, and a screenshot with the theme's
 * colours. The last fixture installs the menus on a registered application and reads back its
 * keys. Samples are taken only after widgets are mapped and frames have passed, since an undrawn
 * widget has nothing to measure.
 */
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/AppearanceSwitcher.h"
#include "app/MainMenus.h"
#include "app/MenuController.h"
#include "app/tests/AccountsColumnTestSupport.h"
#include "app/tests/HostedRootTestSupport.h"
#include "app/tests/RootTestSupport.h"
#include "app/tests/ScreenshotColours.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/MenuMirror.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "platform/ui/gtk/testsupport/WidgetPicture.h"

namespace tarvel::app {
namespace {

using test::boundsIn;
using test::findWidget;

// The type check guards the cast. The text must match completely, so "Dark" does not find "Dark
// Vibrant".
bool isLabelled(GtkWidget* widget, const char* text) {
    return GTK_IS_LABEL(widget) && std::string(gtk_label_get_label(GTK_LABEL(widget))) == text;
}

class MenuScreenshotTest : public test::HostedRootTest<test::RootTest> {
protected:
    void SetUp() override {
        RootTest::SetUp();
        for (auto key : {"app.appearance", "app.appearance.opaque"})
            settings().removeObject(key);
        // Fixes the system appearance to light, so that results do not depend on the desktop the
        // tests run on. It is set before the switcher is installed.
        corekit::CoreFace::setApplicationAppearanceSource([] { return ui::SystemAppearance::light; });
        AppearanceSwitcher::shared().install();
    }
    void TearDown() override {
        mirror.reset();
        controller.reset();
        // A toplevel window is kept alive by GTK until it is destroyed, so dropping the pointer
        // would not be enough. It is null in tests that build no menu bar.
        if (barWindow)
            gtk_window_destroy(GTK_WINDOW(barWindow));
        g_clear_object(&actions);
        MenuController::setWindowActiveCheck(nullptr);
        closeHost();
        RootColumnsBase::setAppearanceHooks({});
        corekit::CoreFace::setApplicationAppearanceSource(nullptr);
        // The current appearance is shared by the process, and the theme test leaves a dark one
        // behind.
        corekit::Appearance::setCurrent(corekit::Appearance::light());
        for (auto key : {"app.appearance", "app.appearance.opaque"})
            settings().removeObject(key);
        RootTest::TearDown();
    }

    std::shared_ptr<MenuController> controller;
    GSimpleActionGroup* actions = nullptr;
    std::unique_ptr<ui::MenuMirror> mirror;
    GtkWidget* barWindow = nullptr;
};

TEST_F(MenuScreenshotTest, TheViewMenuShowsTheCurrentLayoutCheckedAndTheThemeSwatches) {
    // Both choices are stored before the window and the menus are made, so the popover opens with
    // them already checked.
    settings().set(std::int64_t{3}, "app.layout");
    settings().set(std::int64_t{11}, "app.appearance");
    show(1300);
    MenuController::setWindowActiveCheck([](const ui::Window&) { return true; });
    controller = MenuController::create();
    actions = g_simple_action_group_new();
    mirror = std::make_unique<ui::MenuMirror>(controller->mainMenu(), G_ACTION_MAP(actions), "app");

    // The menu bar as the application window shows it: the same model over the same actions.
    barWindow = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(barWindow), 700, 60);
    // The model names its actions with the "app." prefix, and the widgets find them only if a
    // group of that name is inserted above them. Without it the items would stay insensitive.
    gtk_widget_insert_action_group(barWindow, "app", G_ACTION_GROUP(actions));
    GtkWidget* bar = gtk_popover_menu_bar_new_from_model(mirror->model());
    // Keeps the bar at its natural height instead of letting the window stretch it.
    gtk_widget_set_valign(bar, GTK_ALIGN_START);
    gtk_window_set_child(GTK_WINDOW(barWindow), bar);
    gtk_window_present(GTK_WINDOW(barWindow));
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_get_mapped(bar); }));

    GtkWidget* viewLabel = findWidget(bar, [](GtkWidget* w) { return isLabelled(w, "View"); });
    ASSERT_NE(viewLabel, nullptr);
    // The label itself does nothing; its parent is the bar's item, and activating that opens the
    // popover.
    GtkWidget* viewItem = gtk_widget_get_parent(viewLabel);
    gtk_widget_activate(viewItem);
    GtkWidget* popover = nullptr;
    // Opening takes some turns of the main loop, so the search is repeated until a mapped popover
    // turns up below the item.
    ASSERT_TRUE(test::runMainUntil([&] {
        popover = findWidget(viewItem, [](GtkWidget* w) { return GTK_IS_POPOVER(w) && gtk_widget_get_mapped(w); });
        return popover != nullptr;
    })) << "the View menu opens";
    // A popover can be mapped before it has been drawn, so a few frames pass before it is
    // rendered.
    test::waitForFrames(popover, 3);
    const test::WidgetPicture shot = test::renderWidget(popover, "menubar-view-open.png");
    ASSERT_GT(shot.width, 0);

    // Rows are the model buttons around their labels.
    const auto row = [&](const char* text) {
        // Climbs from the label to the enclosing button. GTK does not publish that button's type,
        // so it is recognised by its type name. If nothing is found, a failure is recorded and
        // null returned, which callers must check before use.
        GtkWidget* label = findWidget(popover, [&](GtkWidget* w) { return isLabelled(w, text); });
        EXPECT_NE(label, nullptr) << text;
        GtkWidget* button = label;
        while (button && !g_str_equal(G_OBJECT_TYPE_NAME(button), "GtkModelButton"))
            button = gtk_widget_get_parent(button);
        EXPECT_NE(button, nullptr) << text;
        return button;
    };
    GtkWidget* regular = row("Regular Layout");
    GtkWidget* compact = row("Compact Layout");
    ASSERT_TRUE(regular && compact);
    // The check mark is found by its CSS node name. Its presence does not prove that it is drawn,
    // which is why pixels are sampled further down.
    GtkWidget* check =
        findWidget(regular, [](GtkWidget* w) { return g_str_equal(gtk_widget_get_css_name(w), "check"); });
    ASSERT_NE(check, nullptr) << "the current layout has a check mark";
    const auto mark = boundsIn(check, popover);
    const double markX = mark.origin.x + mark.size.width / 2, markY = mark.origin.y + mark.size.height / 2;
    const auto compactBox = boundsIn(compact, popover);
    // Starts at full brightness and keeps the darkest of 49 samples, a 7 by 7 grid around the
    // centre, because a thin stroke may miss the exact middle.
    double darkest = 1;
    for (double dx = -3; dx <= 3; ++dx)
        for (double dy = -3; dy <= 3; ++dy)
            darkest = std::min(darkest, shot.luminance(markX + dx, markY + dy));
    // Sampled at the same horizontal position on the row that is not chosen, where only the
    // background should be. If that reads 0.95, the mark must go below 0.65 to count as drawn.
    const double beside = shot.luminance(markX, compactBox.origin.y + compactBox.size.height / 2);
    EXPECT_LT(darkest, beside - 0.3) << "the mark is drawn on the Regular row and not on the Compact row";

    GtkWidget* light = row("Light");
    ASSERT_NE(light, nullptr);
    // Hidden images have no meaningful bounds in the picture, so only a mapped one is accepted.
    GtkWidget* swatch = findWidget(light, [](GtkWidget* w) { return GTK_IS_IMAGE(w) && gtk_widget_get_mapped(w); });
    ASSERT_NE(swatch, nullptr) << "the theme row shows its swatch";
    const auto box = boundsIn(swatch, popover);
    EXPECT_GE(box.size.width, 12);
    EXPECT_GT(shot.luminance(box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2), 0.8)
        << "the light theme's swatch is light at its centre";
    EXPECT_TRUE(gtk_widget_get_state_flags(light) & GTK_STATE_FLAG_CHECKED) << "the stored theme is the checked one";
    GtkWidget* dark = row("Dark");
    ASSERT_NE(dark, nullptr);
    EXPECT_FALSE(gtk_widget_get_state_flags(dark) & GTK_STATE_FLAG_CHECKED);
    GtkWidget* darkSwatch = findWidget(dark, [](GtkWidget* w) { return GTK_IS_IMAGE(w) && gtk_widget_get_mapped(w); });
    ASSERT_NE(darkSwatch, nullptr);
    const auto darkBox = boundsIn(darkSwatch, popover);
    EXPECT_LT(shot.luminance(darkBox.origin.x + darkBox.size.width / 2, darkBox.origin.y + darkBox.size.height / 2),
              0.3)
        << "the dark theme's swatch is dark at its centre";
    // The automatic theme's swatch is half dark, half light.
    GtkWidget* automatic = row("Automatic");
    // Samples taken at 30% and 70% of the width stay clear of the dividing line. The difference is
    // absolute, so it does not matter which half is the dark one.
    GtkWidget* split = findWidget(automatic, [](GtkWidget* w) { return GTK_IS_IMAGE(w) && gtk_widget_get_mapped(w); });
    ASSERT_NE(split, nullptr);
    const auto splitBox = boundsIn(split, popover);
    const double cy = splitBox.origin.y + splitBox.size.height / 2;
    EXPECT_GT(std::abs(shot.luminance(splitBox.origin.x + splitBox.size.width * 0.3, cy) -
                       shot.luminance(splitBox.origin.x + splitBox.size.width * 0.7, cy)),
              0.3)
        << "the automatic swatch shows both halves";
}

// A selection asks for a rebuild; rebuilding and validating every menu before the window's next frame held the
// click's first change back.
TEST_F(MenuScreenshotTest, AskedForARebuildTheMenusWaitForTheWindowsNextFrame) {
    showHosted(1300);
    auto& host = ui::WindowHost::of(window);
    // Waits until the window is painting, so that its first frames come before the counting
    // starts.
    test::waitForFrames(host.host().widget(), 2);
    controller = MenuController::create();
    int paints = 0;
    GdkFrameClock* frameClock = gtk_widget_get_frame_clock(host.host().widget());
    // The swapped connection passes the counter's address as the first argument, so a lambda
    // without captures is enough. The plus sign turns it into the function pointer that G_CALLBACK
    // needs.
    const gulong counting =
        g_signal_connect_swapped(frameClock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &paints);
    // The value -1 means that no rebuild ever came, which the last check would also report.
    int rebuilds = 0, paintsBefore = -1;
    controller->setAccountsRebuilt([&](const std::vector<std::shared_ptr<ui::MenuItem>>&) {
        // Only the first rebuild notes the frame count; a second one would otherwise overwrite it
        // with a later number.
        if (++rebuilds == 1)
            paintsBefore = paints;
    });
    controller->setNeedsRebuild();
    controller->setNeedsRebuild();
    EXPECT_TRUE(test::runMainUntil([&] { return rebuilds > 0; })) << "the rebuild never came";
    // Gives a second, unwanted rebuild the chance to run before the count is checked.
    test::drainMainQueue();
    // The handler holds the address of a local variable, so it must be gone before the test
    // returns.
    g_signal_handler_disconnect(frameClock, counting);
    EXPECT_EQ(rebuilds, 1) << "one rebuild for both asks";
    EXPECT_GE(paintsBefore, 1) << "a frame went out before the menus were rebuilt";
}

TEST_F(MenuScreenshotTest, ThemesOneAndTwentyOnePaintTheSidebarAndList) {
    struct Case {
        int theme;
        const char* file;
        bool darkList;
    } const cases[] = {{1, "theme-1", false}, {21, "theme-21", true}};
    showHosted(1300, 800);
    frames(120);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        AppearanceSwitcher::shared().switchFace(c.theme);
        // The fixture's frames let the root apply the theme; the wait after them lets GTK put it
        // on the screen before the screenshot.
        frames(10);
        test::waitForFrames(ui::WindowHost::find(*window)->host().widget(), 3);
        const auto shot = test::Screenshot::take(*window, c.file);
        ASSERT_GT(shot.width(), 0) << shot.error();
        const auto appearance = corekit::Appearance::current();
        // A theme that names no system appearance of its own is resolved as light.
        const auto system = appearance->systemAppearance().value_or(ui::SystemAppearance::light);
        // The expected colours are taken from the current theme, so editing a theme's colours does
        // not break the comparison.
        const auto sidebar = test::backgroundOf(*appearance->streams, system);
        const auto list = test::backgroundOf(*appearance->items, system);
        const auto at = [&](const std::string& id) {
            auto view = root->viewController(id)->view();
            const ui::Rect frame = view->convertRectToView(view->bounds(), nullptr);
            // Window coordinates grow upwards and the screenshot's downwards, so y is flipped with
            // the window's height of 800. For a view that starts at 0 this gives 760, a point 40
            // above its lower edge.
            return ui::Point(frame.midX(), 800 - frame.minY() - 40);
        };
        const auto s = at("streams"), l = at("items");
        EXPECT_TRUE(shot.shows("the subscriptions' background", s.x, s.y, sidebar, 0.06));
        EXPECT_TRUE(shot.shows("the list's background", l.x, l.y, list, 0.06));
        const auto rgba = shot.at(l.x, l.y);
        ASSERT_TRUE(rgba);
        // The comparison above would also pass if the wrong theme were current, since both sides
        // would follow it. This check ties the theme's number to a dark or light list by its mean
        // brightness.
        EXPECT_EQ((rgba->red + rgba->green + rgba->blue) / 3 < 0.5, c.darkList);
    }
}

// The launch's menu step on a registered application.
class MainMenusTest : public test::AccountsColumnTest {
protected:
    // GTK has to be initialised once before any fixture of this suite creates an application.
    static void SetUpTestSuite() { test::initGtk(); }
    void SetUp() override {
        AccountsColumnTest::SetUp();
        // As a non-unique application it does not claim its name on the session bus, so it cannot
        // hand over to another instance that is already running.
        application = gtk_application_new("org.tarvel.MenuTests", G_APPLICATION_NON_UNIQUE);
        GError* error = nullptr;
        // The menu bar can be set only on a registered application, so a failed registration ends
        // the test here.
        ASSERT_TRUE(g_application_register(G_APPLICATION(application), nullptr, &error))
            << (error ? error->message : "");
    }
    void TearDown() override {
        // The menus are removed while the application still exists. The test below has already
        // removed them once, so a second call must do no harm.
        removeMainMenus();
        g_clear_object(&application);
        AccountsColumnTest::TearDown();
    }
    // Every action GTK binds a key to, with its first key.
    std::map<std::string, std::string> accels() const {
        std::map<std::string, std::string> bound;
        // GTK returns an allocated, null-terminated array, and another one for each action's keys;
        // both are freed with g_strfreev.
        gchar** names = gtk_application_list_action_descriptions(application);
        for (gchar** name = names; name && *name; ++name) {
            gchar** keys = gtk_application_get_accels_for_action(application, *name);
            // An action without keys is left out, so the size of the map is the number of bound
            // actions.
            if (keys && keys[0])
                bound[*name] = keys[0];
            g_strfreev(keys);
        }
        g_strfreev(names);
        return bound;
    }

    // An owned reference, created in SetUp and released after the menus are removed.
    GtkApplication* application = nullptr;
};

TEST_F(MainMenusTest, TheMenuBarIsInstalledAndAltKeysFollowTheAccounts) {
    addUser("Local", "Home");
    addUser("Local", "Work");
    addUser("Reader", "Alpha");
    showColumn();
    ASSERT_TRUE(rowsBecome(3));
    window->makeKeyWindow();
    const auto controller = installMainMenus(application);
    EXPECT_NE(gtk_application_get_menubar(application), nullptr);
    auto keys = accels();
    std::vector<std::string> values;
    for (const auto& [name, key] : keys)
        values.push_back(key);
    // The map is ordered by action name, which says nothing about the order of the keys, so the
    // values are sorted before they are compared.
    std::sort(values.begin(), values.end());
    // The whole list is compared, so the test also fails if another menu item binds a key with
    // GTK.
    EXPECT_EQ(values, (std::vector<std::string>{"<Alt>1", "<Alt>2", "<Alt>3"}));

    // A gone account gives its key back; the others keep theirs in order.
    database()->write([&] { database()->remove(user("Local", "Work")); });
    ASSERT_TRUE(rowsBecome(2));
    // The keys follow through a later rebuild, after the rows have changed, so the test waits for
    // the number of bindings to drop to two.
    EXPECT_TRUE(test::runMainUntil([&] { return accels().size() == 2; }));
    // The list still holds the first three keys and would otherwise grow to five.
    values.clear();
    for (const auto& [name, key] : accels())
        values.push_back(key);
    std::sort(values.begin(), values.end());
    // The numbers close up after the removal: neither a gap at 2 nor a leftover 3 may remain.
    EXPECT_EQ(values, (std::vector<std::string>{"<Alt>1", "<Alt>2"}));

    removeMainMenus();
    // Removing the menus has to release the keys as well as the bar, since GTK keeps accelerators
    // separately from the menu model.
    EXPECT_TRUE(accels().empty());
    EXPECT_EQ(gtk_application_get_menubar(application), nullptr);
}

} // namespace
} // namespace tarvel::app
