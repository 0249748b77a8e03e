#include "app/shell/AppDelegate.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <unistd.h>

#include "app/AboutViewController.h"
#include "app/AppearanceSwitcher.h"
#include "app/ColumnFactory.h"
#include "app/Launch.h"
#include "app/MainMenus.h"
#include "app/MainWindow.h"
#include "app/MenuController.h"
#include "app/RootColumns.h"
#include "app/UrlRouter.h"
#include "app/shell/Wiring.h"
#include "appcore/Application.h"
#include "appcore/ArticleListColumn.h"
#include "appcore/ArticlePaneColumn.h"
#include "appcore/DefaultBrowser.h"
#include "appcore/Flags.h"
#include "article/ArticleViewerBase.h"
#include "corekit/forms/CoreAlert.h"
#include "corekit/forms/CoreShortcutControl.h"
#include "corekit/navigation/CoreNavigationViewController_PushPop.h"
#include "corekit/windows/CoreWindow_Overlay.h"
#include "corekit/windows/Presentation.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/ApplicationId.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Version.h"
#include "platform/ui/Event.h"
#include "platform/ui/gtk/HostInput.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/WindowPlace.h"
#include "preferences/PrefAppearanceViewController.h"
#include "preferences/PrefGeneralViewController.h"
#include "preferences/PreferencesViewController.h"
#include "services/readlater/ServiceReadLater.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace tarvel::app {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The process's shell state; the GtkApplication outlives everything here.
struct Shell {
    GtkApplication* application = nullptr;
    SteadyClock::time_point started;
    bool exitAfterFirstFrame = false;
    bool firstFrameSeen = false;
    std::string windowPng;  // written once the restored columns have drawn
    std::string menubarPng; // the menu bar's picture, written with the window's
    int paintsSinceReady = 0;
    bool viewerPinged = false, viewerAnswered = false; // the picture waits for the reading pane's page
    std::shared_ptr<MainWindow> window;
    std::shared_ptr<Launch> launch;
    std::shared_ptr<ui::Responder> commands; // the menus' application target
    std::weak_ptr<MenuController> menus;
    std::weak_ptr<AboutViewController> about;
    std::uint64_t resizeGeneration = 0;
    std::vector<std::function<void()>> afterFirstFrame; // what waits for the main window's first frame
    bool windowDrawn = false;
};

Shell& shell() {
    static Shell* s = new Shell();
    return *s;
}

void presentWindow() {
    auto& s = shell();
    if (!s.window)
        return;
    if (auto* host = ui::WindowHost::find(*s.window)) {
        host->show();
        gtk_window_present(host->gtkWindow());
    }
}

// The help, or an alert that says why it did not open and where the guide should be.
void showHelp() {
    if (Application::shared().showHelp())
        return;
    forms::CoreAlert::runModal(
        platform::localizedString("The User Guide Could Not Be Opened"),
        platform::fillingPlaceholder(
            platform::localizedString("Tarvel's guide should be at %@, opened by the desktop's web browser. Check that "
                                      "the file is there and that a web browser is installed."),
            platform::Paths::shippedFile(kUserGuideFile).string()),
        platform::localizedString("OK"), std::nullopt, nullptr);
}

void showPreferencesWindow() {
    if (auto& s = shell(); s.window)
        prefs::showPreferences(s.window);
}

// What the preferences' panes change outside themselves: the article list's order and grouping, the root's layout
// and the program's appearance.
void installPreferencesHooks() {
    const auto list = []() -> ArticleListColumn* {
        auto& s = shell();
        return s.launch && s.launch->root() ? s.launch->root()->itemsCtrl() : nullptr;
    };
    prefs::PrefGeneralViewController::setArticleListHooks({
        .itemOrderDidChange =
            [list] {
                if (auto* items = list())
                    items->itemOrderDidChange();
            },
        .itemGroupingDidChange =
            [list] {
                if (auto* items = list())
                    items->itemGroupingDidChange();
            },
    });
    prefs::PrefAppearanceViewController::setHooks({
        .currentLayout = []() -> std::optional<std::int64_t> {
            auto& s = shell();
            if (!s.launch || !s.launch->root())
                return std::nullopt;
            return static_cast<std::int64_t>(s.launch->root()->appLayout());
        },
        .setLayout =
            [](std::int64_t layout) {
                auto& s = shell();
                if (!s.launch || !s.launch->root())
                    return false;
                AppearanceSwitcher::shared().switchLayout(static_cast<int>(layout));
                return true;
            },
        .applyAppearance = [] { AppearanceSwitcher::shared().applyAppearance(); },
        .setThumbnailStyle = nullptr, // the rows follow the setting's notice
    });
}

void offerReset(Launch::ResetAnswered answered) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                          platform::localizedString(Launch::kResetTitle).c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             platform::localizedString(Launch::kResetInfo).c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), platform::localizedString(Launch::kCancelButton).c_str(),
                          GTK_RESPONSE_CANCEL);
    auto* reset = gtk_dialog_add_button(GTK_DIALOG(dialog), platform::localizedString(Launch::kResetButton).c_str(),
                                        GTK_RESPONSE_ACCEPT);
    gtk_widget_add_css_class(reset, "destructive-action");
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ui::WindowHost::prepareAlert(dialog);
    auto* held = new Launch::ResetAnswered(std::move(answered));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* shown, int response, gpointer data) {
                         std::unique_ptr<Launch::ResetAnswered> answer(static_cast<Launch::ResetAnswered*>(data));
                         gtk_window_destroy(GTK_WINDOW(shown));
                         (*answer)(response == GTK_RESPONSE_ACCEPT   ? Launch::ResetAnswer::reset
                                   : response == GTK_RESPONSE_CANCEL ? Launch::ResetAnswer::cancel
                                                                     : Launch::ResetAnswer::closed);
                     }),
                     held);
    gtk_window_present(GTK_WINDOW(dialog));
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// Sizes change many times while the user drags an edge; the flag drops one main turn after the last change.
void surfaceSizeChanged(GObject*, GParamSpec*, gpointer) {
    auto& s = shell();
    isWindowLiveResizing = true;
    const auto generation = ++s.resizeGeneration;
    platform::MainQueue::async([generation] {
        if (shell().resizeGeneration == generation)
            isWindowLiveResizing = false;
    });
}

// Milliseconds since the kernel started the process (to its clock tick), else since main() began.
double millisecondsSinceStart(SteadyClock::time_point mainEntered) {
    std::ifstream stat("/proc/self/stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    timespec now{};
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (close != std::string::npos && ticks > 0 && ::clock_gettime(CLOCK_BOOTTIME, &now) == 0) {
        std::istringstream fields(text.substr(close + 1));
        std::string field;
        // The start time is field 22; the fields after the name begin with the third.
        for (int index = 3; index <= 22 && fields >> field; ++index)
            if (index == 22) {
                const double started = std::stod(field) / static_cast<double>(ticks);
                return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - started) * 1000;
            }
    }
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - mainEntered).count();
}

// A window kept hidden (behind the reset question) draws nothing: what waits for its frame runs after this anyway.
constexpr double kFirstFrameWaitSeconds = 3;

void runAfterFirstFrame() {
    auto& s = shell();
    s.windowDrawn = true;
    for (auto& run : std::exchange(s.afterFirstFrame, {}))
        run();
}

// The launch's work that can wait (its syncs) starts once the first frame is drawn, so it does not delay that frame.
void whenFirstFrameDrawn(std::function<void()> run) {
    auto& s = shell();
    if (s.windowDrawn) {
        run();
        return;
    }
    if (s.afterFirstFrame.empty())
        platform::MainQueue::asyncAfter(kFirstFrameWaitSeconds, [] { runAfterFirstFrame(); });
    s.afterFirstFrame.push_back(std::move(run));
}

void afterMainWindowPaint(GdkFrameClock* clock, gpointer) {
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(afterMainWindowPaint), nullptr);
    platform::MainQueue::async([] { runAfterFirstFrame(); }); // the frame is out once this turn ends
}

void afterFirstPaint(GdkFrameClock* clock, gpointer) {
    auto& s = shell();
    if (s.firstFrameSeen)
        return;
    s.firstFrameSeen = true;
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(afterFirstPaint), nullptr);
    const auto elapsed = millisecondsSinceStart(s.started);
    std::printf("first frame %.1f ms\n", elapsed);
    std::fflush(stdout);
    platform::MainQueue::async([] { g_application_quit(G_APPLICATION(shell().application)); });
}

// The application window's menu bar (its own child widget) as a PNG; false when the window shows none.
bool writeMenubarPicture(const std::string& path) {
    auto* host = shell().window ? ui::WindowHost::find(*shell().window) : nullptr;
    if (!host)
        return false;
    GtkWidget* menubar = nullptr;
    for (auto* child = gtk_widget_get_first_child(GTK_WIDGET(host->gtkWindow())); child && !menubar;
         child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_POPOVER_MENU_BAR(child) && gtk_widget_get_mapped(child))
            menubar = child;
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(host->gtkWindow()));
    const int width = menubar ? gtk_widget_get_width(menubar) : 0,
              height = menubar ? gtk_widget_get_height(menubar) : 0;
    if (!renderer || width <= 0 || height <= 0)
        return false;
    GdkPaintable* paintable = gtk_widget_paintable_new(menubar);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    bool saved = false;
    if (node) {
        const graphene_rect_t viewport =
            GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
        if (GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport)) {
            saved = gdk_texture_save_to_png(texture, path.c_str());
            g_object_unref(texture);
        }
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return saved;
}

// Frames after the reading pane's page answers: the web process paints what the pane set on it a few frames late.
constexpr int kPaintsBeforePicture = 12;

// A picture of the window for the start-up test, once the restored columns are ready and the reading pane's page
// has answered.

void afterPaintForPicture(GdkFrameClock* clock, gpointer) {
    auto& s = shell();
    if (!s.launch || !s.launch->root() || !s.launch->root()->isReady())
        return;
    GtkWidget* host = ui::WindowHost::of(s.window).host().widget();
    if (!std::exchange(s.viewerPinged, true)) {
        auto* pane = s.launch->root()->articleController();
        if (!pane) {
            s.viewerAnswered = true;
        } else {
            pane->pingViewer([] {
                auto& answered = shell();
                answered.viewerAnswered = true;
                answered.paintsSinceReady = 0;
                if (answered.window)
                    gtk_widget_queue_draw(ui::WindowHost::of(answered.window).host().widget());
            });
        }
    }
    if (!s.viewerAnswered)
        return;
    // Each frame asks for the next until the picture.
    if (++s.paintsSinceReady < kPaintsBeforePicture) {
        gtk_widget_queue_draw(host);
        return;
    }
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(afterPaintForPicture), nullptr);
    platform::MainQueue::async([] {
        auto& shown = shell();
        if (auto written = ui::renderToPng(*shown.window, shown.windowPng); !written)
            std::fprintf(stderr, "window picture: %s\n", written.error().message.c_str());
        if (!shown.menubarPng.empty() && !writeMenubarPicture(shown.menubarPng))
            std::fprintf(stderr, "menu bar picture: the window shows no menu bar\n");
    });
}

void hostWindow(const std::shared_ptr<MainWindow>& window) {
    // The application's own window, so the menu bar shows above the columns.
    auto& host = ui::WindowHost::of(window, shell().application);
    auto* gtkWindow = host.gtkWindow();
    gtk_window_set_title(gtkWindow, "Tarvel");
    g_signal_connect(host.host().widget(), "notify::scale-factor",
                     G_CALLBACK(+[](GObject* widget, GParamSpec*, gpointer) {
                         setCurrentBackingScale(gtk_widget_get_scale_factor(GTK_WIDGET(widget)));
                     }),
                     nullptr);
    g_signal_connect(gtkWindow, "notify::is-active", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer) {
                         if (auto& launch = shell().launch)
                             launch->activeDidChange();
                     }),
                     nullptr);
    // Back where the person left it, once the window manager has the window to move.
    g_signal_connect(gtkWindow, "map", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                         static bool placed = false;
                         if (placed)
                             return;
                         placed = true;
                         if (const auto place = MainWindow::savedPlace())
                             ui::placeFrame(GTK_WINDOW(widget), *place);
                     }),
                     nullptr);
    g_signal_connect(gtkWindow, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                         auto* surface = gtk_native_get_surface(GTK_NATIVE(widget));
                         setCurrentBackingScale(gdk_surface_get_scale_factor(surface));
                         g_signal_connect(surface, "notify::width", G_CALLBACK(surfaceSizeChanged), nullptr);
                         g_signal_connect(surface, "notify::height", G_CALLBACK(surfaceSizeChanged), nullptr);
                         g_signal_connect(gtk_widget_get_frame_clock(widget), "after-paint",
                                          G_CALLBACK(afterMainWindowPaint), nullptr);
                         if (!shell().windowPng.empty())
                             g_signal_connect(gtk_widget_get_frame_clock(widget), "after-paint",
                                              G_CALLBACK(afterPaintForPicture), nullptr);
                         if (shell().exitAfterFirstFrame)
                             g_signal_connect(gtk_widget_get_frame_clock(widget), "after-paint",
                                              G_CALLBACK(afterFirstPaint), nullptr);
                     }),
                     nullptr);
}

void showAbout() {
    auto& s = shell();
    if (s.window)
        (void)app::showAbout(s.about, s.window);
}

// The close command: the main window's front column goes first (the browser, then the article).
void performClose() {
    auto& s = shell();
    // A panel in front (About, Preferences) is no window of the application's: closing its active window would
    // close the main window behind the panel.
    GtkWindow* mainWindow = nullptr;
    if (s.window)
        if (auto* host = ui::WindowHost::find(*s.window))
            mainWindow = host->gtkWindow();
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        const bool front =
            window != mainWindow && gtk_window_is_active(window) && gtk_widget_get_visible(GTK_WIDGET(window));
        if (front)
            gtk_window_close(window);
        g_object_unref(window);
        if (front)
            return;
    }
    auto* active = gtk_application_get_active_window(s.application);
    if (!active)
        return;
    // A card over the main window (a sheet, a confirmation) closes as Escape closes it, before any column.
    if (auto key = ui::Window::keyWindow(); key && dynamic_cast<corekit::CoreWindow::Overlay*>(key.get())) {
        key->firstResponder()->tryToPerform(ui::actions::cancelOperation, key.get());
        return;
    }
    if (s.window && s.launch && s.launch->root())
        if (auto* host = ui::WindowHost::find(*s.window); host && host->gtkWindow() == active)
            if (s.launch->root()->closeFrontColumn())
                return;
    gtk_window_close(active);
}

void toggleMainWindow();

// The application's commands from the main menu; anything else goes to the key window's responders.
class ApplicationCommands final : public ui::Responder {
public:
    bool performAction(ui::Action action, ui::Responder* sender) override {
        if (action == MenuController::aboutAction) {
            Application::shared().orderFrontStandardAboutPanel();
        } else if (action == MenuController::preferencesAction) {
            showPreferencesWindow();
        } else if (action == MenuController::terminateAction) {
            g_application_quit(G_APPLICATION(shell().application));
        } else if (action == MenuController::mainWindowAction) {
            toggleMainWindow();
        } else if (action == MenuController::helpAction) {
            showHelp();
        } else if (action == MenuController::feedbackAction) {
            Application::shared().showFeedback();
        } else if (action == MenuController::minimizeAction) {
            if (auto* active = gtk_application_get_active_window(shell().application))
                gtk_window_minimize(active);
        } else if (action == MenuController::performCloseAction) {
            // A held Close key would otherwise close one column or window after the other.
            const auto event = ui::Window::currentEvent();
            if (!(event && event->type == ui::EventType::keyDown && event->isARepeat))
                performClose();
        } else if (auto window = ui::Window::keyWindow()) {
            auto responder = window->firstResponder();
            return responder && responder->tryToPerform(action, sender);
        } else {
            return false;
        }
        return true;
    }
};

// The launch's menu step, once the root has its theme: the main menu as the menu bar, its shortcuts and key
// equivalents behind the application's own look at each key press, and the shortcut recorder's view of the menu.
void installMenus() {
    auto& s = shell();
    if (!s.commands)
        s.commands = std::make_shared<ApplicationCommands>();
    auto controller = installMainMenus(s.application, s.commands);
    s.menus = controller;
    installPreferencesHooks();
    forms::CoreShortcutControl::setMainMenuLookup([weak = s.menus]() -> std::shared_ptr<ui::Menu> {
        auto menus = weak.lock();
        return menus ? menus->mainMenu() : nullptr;
    });
    // The article's web view takes keys before the window's handler sees them: the menu's shortcuts go first.
    ArticleViewerBase::setMainMenuKeyEquivalents([weak = s.menus](const ui::Event& event) {
        auto menus = weak.lock();
        return menus && menus->mainMenu()->performKeyEquivalent(event);
    });
    ui::setApplicationEventHandler([](const ui::Event& event, const std::shared_ptr<ui::Window>& window) {
        if (Application::shared().sendEvent(event, window))
            return true;
        auto menus = shell().menus.lock();
        return menus && window && menus->handleKeyDown(event, *window);
    });
}

void ensureLaunched(bool offerResetAtStart) {
    auto& s = shell();
    if (s.launch)
        return;
    s.window = MainWindow::create(ui::Rect({0, 0}, MainWindow::savedContentSize({1200, 800})));
    Launch::Environment env;
    env.window = s.window;
    env.hostWindow = hostWindow;
    // A deferred launch has no window yet: held, the application would otherwise end as soon as the command line
    // was handled, before the reset question or the store's crash alert could ask.
    env.hideWindow = [](bool hidden) {
        auto* application = G_APPLICATION(shell().application);
        if (hidden) {
            g_application_hold(application);
            return;
        }
        presentWindow();
        g_application_release(application);
    };
    env.offerReset = offerReset;
    env.applyAppearance = [](RootColumns&) { installAppearance(); };
    env.installMenus = installMenus;
    env.afterFirstFrame = whenFirstFrameDrawn;
    s.launch = Launch::create(std::move(env));
    s.launch->start(offerResetAtStart);
    if (s.launch->hasLaunched())
        presentWindow();
}

// The main window's toggle: nothing in full screen; a visible active window goes away, else it comes forward.
void toggleMainWindow() {
    auto& s = shell();
    if (!s.window)
        return;
    auto* host = ui::WindowHost::find(*s.window);
    if (!host || gtk_window_is_fullscreen(host->gtkWindow()))
        return;
    if (host->isVisible() && gtk_window_is_active(host->gtkWindow()))
        host->hide();
    else
        presentWindow();
}

void addAction(const char* name, const GVariantType* parameter, void (*handler)(GSimpleAction*, GVariant*, gpointer)) {
    auto* action = g_simple_action_new(name, parameter);
    g_signal_connect(action, "activate", G_CALLBACK(handler), nullptr);
    g_action_map_add_action(G_ACTION_MAP(shell().application), G_ACTION(action));
    g_object_unref(action);
}

// A link saved from outside (the helper commands write the shared records, then call this action): the read-later
// accounts fetch what changed, so the list shows it without waiting for the next sync. A run under way may have read
// the records before the save, so a refused request asks again once a second, for as long as a run could take.
void syncReadLaterAccounts(int attemptsLeft) {
    bool refused = false;
    const auto users = Store::realm()->query<User>().filter(platform::Field(User::Properties::deleted) == false);
    for (const auto& user : users)
        if (auto connector = std::dynamic_pointer_cast<services::ServiceReadLater>(userConnector(*user)))
            refused = !connector->sync({}) || refused;
    if (refused && attemptsLeft > 0)
        platform::MainQueue::asyncAfter(1.0, [attemptsLeft] { syncReadLaterAccounts(attemptsLeft - 1); });
}

void installActions() {
    addAction(
        "about", nullptr,
        +[](GSimpleAction*, GVariant*, gpointer) { Application::shared().orderFrontStandardAboutPanel(); });
    addAction(
        "preferences", nullptr, +[](GSimpleAction*, GVariant*, gpointer) { showPreferencesWindow(); });
    addAction(
        "help", nullptr, +[](GSimpleAction*, GVariant*, gpointer) { showHelp(); });
    addAction(
        "feedback", nullptr, +[](GSimpleAction*, GVariant*, gpointer) { Application::shared().showFeedback(); });
    addAction(
        "main-window", nullptr, +[](GSimpleAction*, GVariant*, gpointer) { toggleMainWindow(); });
    addAction(
        "close", nullptr, +[](GSimpleAction*, GVariant*, gpointer) { performClose(); });
    addAction(
        "quit", nullptr,
        +[](GSimpleAction*, GVariant*, gpointer) { g_application_quit(G_APPLICATION(shell().application)); });
    addAction(
        "read-later-changed", nullptr, +[](GSimpleAction*, GVariant*, gpointer) {
            if (shell().launch)
                syncReadLaterAccounts(120);
        });
    addAction(
        "open-activity", G_VARIANT_TYPE("(sa{sv})"), +[](GSimpleAction*, GVariant* parameter, gpointer) {
            const char* type = nullptr;
            GVariant* info = nullptr;
            g_variant_get(parameter, "(&s@a{sv})", &type, &info);
            ensureLaunched(false);
            (void)UrlRouter::shared().openUserActivity(type, AppDelegate::userInfoFromVariant(info));
            g_variant_unref(info);
        });
}

void startup(GApplication*, gpointer) {
    // The desktop entry's id, whatever the home: docks and taskbars tie the window to the entry's icon and name by it.
    ui::setWindowClass(std::string(platform::kApplicationId));
    Wiring{}.install();
    Application::shared().setAboutHandler(showAbout);
    AppearanceSwitcher::shared().setAboutFaceUpdater([] { updateAboutFace(shell().about); });
    installActions();
}

void activate(GApplication*, gpointer) {
    ensureLaunched(false);
    presentWindow();
}

void open(GApplication*, GFile** files, int count, const char*, gpointer) {
    ensureLaunched(false);
    for (int i = 0; i < count; ++i) {
        char* uri = g_file_get_uri(files[i]);
        UrlRouter::shared().route(uri);
        g_free(uri);
    }
    presentWindow();
}

// --version answers in the starting process, before it looks for a running instance or a display.
int handleLocalOptions(GApplication*, GVariantDict* options, gpointer) {
    if (!g_variant_dict_contains(options, "version"))
        return -1;
    std::printf("Tarvel %.*s\n", static_cast<int>(platform::kVersion.size()), platform::kVersion.data());
    return EXIT_SUCCESS;
}

int commandLine(GApplication*, GApplicationCommandLine* line, gpointer) {
    auto* options = g_application_command_line_get_options_dict(line);
    gboolean reset = FALSE, exitAfterFirstFrame = FALSE;
    g_variant_dict_lookup(options, "reset", "b", &reset);
    g_variant_dict_lookup(options, "exit-after-first-frame", "b", &exitAfterFirstFrame);
    const char** links = nullptr;
    g_variant_dict_lookup(options, G_OPTION_REMAINING, "^a&s", &links);
    const char* windowPng = nullptr;
    g_variant_dict_lookup(options, "window-png", "^&ay", &windowPng);
    const char* menubarPng = nullptr;
    g_variant_dict_lookup(options, "menubar-png", "^&ay", &menubarPng);
    auto& s = shell();
    if (!s.launch) {
        s.exitAfterFirstFrame = exitAfterFirstFrame;
        if (windowPng)
            s.windowPng = windowPng;
        if (menubarPng)
            s.menubarPng = menubarPng;
    }
    ensureLaunched(reset);
    // Links go to the router as they were typed: a file object would rewrite "feed:" links without a host.
    for (auto** link = links; link && *link; ++link)
        UrlRouter::shared().route(*link);
    g_free(links);
    presentWindow();
    return EXIT_SUCCESS;
}

void shutdown(GApplication*, gpointer) {
    if (auto& window = shell().window) {
        window->saveContentSize();
        // A maximised window's place is the screen's corner, not one the person chose.
        if (auto* host = ui::WindowHost::find(*window); host && !gtk_window_is_maximized(host->gtkWindow()))
            window->savePlace(ui::framePlace(host->gtkWindow()));
    }
    if (auto& launch = shell().launch)
        launch->shutdown();
}

} // namespace

std::string AppDelegate::applicationId(const std::optional<std::filesystem::path>& home) {
    return platform::applicationId(home);
}

std::map<std::string, std::any> AppDelegate::userInfoFromVariant(const void* variant) {
    std::map<std::string, std::any> info;
    auto* dictionary = static_cast<GVariant*>(const_cast<void*>(variant));
    if (!dictionary || !g_variant_is_of_type(dictionary, G_VARIANT_TYPE("a{sv}")))
        return info;
    GVariantIter iter;
    const char* key = nullptr;
    GVariant* value = nullptr;
    g_variant_iter_init(&iter, dictionary);
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
            info[key] = std::string(g_variant_get_string(value, nullptr));
        else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT64))
            info[key] = static_cast<std::int64_t>(g_variant_get_int64(value));
        else if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
            info[key] = static_cast<std::int64_t>(g_variant_get_int32(value));
        else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
            info[key] = static_cast<bool>(g_variant_get_boolean(value));
        else if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE))
            info[key] = g_variant_get_double(value);
        g_variant_unref(value);
    }
    return info;
}

int AppDelegate::run(int argc, char** argv) {
    platform::bindMessageCatalogs();
    auto& s = shell();
    s.started = SteadyClock::now();
    const auto id = platform::currentApplicationId();
    s.application = gtk_application_new(
        id.c_str(), static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_HANDLES_COMMAND_LINE));
    const GOptionEntry entries[] = {
        {"version", 0, 0, G_OPTION_ARG_NONE, nullptr, platform::localizable("Print the version and quit"), nullptr},
        {"reset", 0, 0, G_OPTION_ARG_NONE, nullptr,
         platform::localizable("Offer to delete all content before the launch"), nullptr},
        {"exit-after-first-frame", 0, 0, G_OPTION_ARG_NONE, nullptr,
         platform::localizable("Print the milliseconds to the first drawn frame, then quit"), nullptr},
        {"window-png", 0, 0, G_OPTION_ARG_FILENAME, nullptr,
         platform::localizable("Write the main window as a PNG once its restored columns have drawn"), "FILE"},
        {"menubar-png", 0, 0, G_OPTION_ARG_FILENAME, nullptr,
         platform::localizable("Write the menu bar as a PNG with the window's picture"), "FILE"},
        {G_OPTION_REMAINING, 0, 0, G_OPTION_ARG_STRING_ARRAY, nullptr, nullptr, "[LINK…]"},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
    };
    g_application_add_main_option_entries(G_APPLICATION(s.application), entries);
    g_signal_connect(s.application, "handle-local-options", G_CALLBACK(handleLocalOptions), nullptr);
    g_signal_connect(s.application, "startup", G_CALLBACK(startup), nullptr);
    g_signal_connect(s.application, "activate", G_CALLBACK(activate), nullptr);
    g_signal_connect(s.application, "open", G_CALLBACK(open), nullptr);
    g_signal_connect(s.application, "command-line", G_CALLBACK(commandLine), nullptr);
    g_signal_connect(s.application, "shutdown", G_CALLBACK(shutdown), nullptr);
    const int status = g_application_run(G_APPLICATION(s.application), argc, argv);
    // The store's and the lists' threads still run: the process ends here, once the writes queued so far are done,
    // without the static destructors, which would free what those threads read.
    if (s.launch && s.launch->hasLaunched())
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace tarvel::app
