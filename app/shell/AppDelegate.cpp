#include "app/shell/AppDelegate.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <memory>
#include <vector>

#include <gtk/gtk.h>
#include <unistd.h>

#include "app/ColumnFactory.h"
#include "app/Launch.h"
#include "app/MainWindow.h"
#include "app/PlaceholderColumn.h"
#include "app/RootColumns.h"
#include "app/UrlRouter.h"
#include "app/core/Application.h"
#include "app/core/DefaultBrowser.h"
#include "app/core/Flags.h"
#include "app/shell/MainMenus.h"
#include "app/shell/SystemLook.h"
#include "app/shell/Wiring.h"
#include "corekit/controls/CoreMenu.h"
#include "corekit/base/Appearance.h"
#include "corekit/navigation/CoreNavigationViewController-PushPop.h"
#include "corekit/windows/Presentation.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"

namespace tarvel::app {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The process's shell state; the GtkApplication outlives everything here.
struct Shell {
    GtkApplication* application = nullptr;
    SteadyClock::time_point started;
    bool exitAfterFirstFrame = false;
    bool firstFrameSeen = false;
    std::string windowPng; // written once the restored columns have drawn
    int paintsSinceReady = 0;
    std::shared_ptr<MainWindow> window;
    std::shared_ptr<Launch> launch;
    std::uint64_t resizeGeneration = 0;
};

Shell& shell() {
    static Shell* s = new Shell();
    return *s;
}

void applyStoredAppearance(RootColumns& root) {
    root.apply(systemPrefersDark() ? corekit::Appearance::dark() : corekit::Appearance::light());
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

void presentEmptyPanel(std::string title) {
    auto& s = shell();
    if (!s.launch || !s.launch->root())
        return;
    auto navigation = corekit::nav::CoreNavigationViewController::ModalCancellablePushPop::create();
    navigation->setPreferredContentSize({640, 600});
    navigation->setViewControllers({PlaceholderColumn::create(std::move(title))});
    navigation->layout();
    corekit::present(*s.launch->root(), navigation, true);
}

void offerReset(Launch::ResetAnswered answered) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                          std::string(Launch::kResetTitle).c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             std::string(Launch::kResetInfo).c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(Launch::kCancelButton).c_str(), GTK_RESPONSE_CANCEL);
    auto* reset = gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(Launch::kResetButton).c_str(),
                                        GTK_RESPONSE_ACCEPT);
    gtk_widget_add_css_class(reset, "destructive-action");
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    auto* held = new Launch::ResetAnswered(std::move(answered));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* shown, int response, gpointer data) {
                         std::unique_ptr<Launch::ResetAnswered> answer(static_cast<Launch::ResetAnswered*>(data));
                         gtk_window_destroy(GTK_WINDOW(shown));
                         (*answer)(response == GTK_RESPONSE_ACCEPT  ? Launch::ResetAnswer::reset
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

// A picture of the window for the start-up test, after the restored columns have drawn twice.
void afterPaintForPicture(GdkFrameClock* clock, gpointer) {
    auto& s = shell();
    if (!s.launch || !s.launch->root() || !s.launch->root()->isReady())
        return;
    if (++s.paintsSinceReady < 3)
        return;
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(afterPaintForPicture), nullptr);
    platform::MainQueue::async([] {
        auto& shown = shell();
        if (auto written = ui::renderToPng(*shown.window, shown.windowPng); !written)
            std::fprintf(stderr, "window picture: %s\n", written.error().message.c_str());
    });
}

void hostWindow(const std::shared_ptr<MainWindow>& window) {
    auto& host = ui::WindowHost::of(window);
    auto* gtkWindow = host.gtkWindow();
    gtk_window_set_title(gtkWindow, "Tarvel");
    gtk_application_add_window(shell().application, gtkWindow);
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
    g_signal_connect(gtkWindow, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                         auto* surface = gtk_native_get_surface(GTK_NATIVE(widget));
                         setCurrentBackingScale(gdk_surface_get_scale_factor(surface));
                         g_signal_connect(surface, "notify::width", G_CALLBACK(surfaceSizeChanged), nullptr);
                         g_signal_connect(surface, "notify::height", G_CALLBACK(surfaceSizeChanged), nullptr);
                         if (!shell().windowPng.empty())
                             g_signal_connect(gtk_widget_get_frame_clock(widget), "after-paint",
                                              G_CALLBACK(afterPaintForPicture), nullptr);
                         if (shell().exitAfterFirstFrame)
                             g_signal_connect(gtk_widget_get_frame_clock(widget), "after-paint",
                                              G_CALLBACK(afterFirstPaint), nullptr);
                     }),
                     nullptr);
}

void ensureLaunched(bool offerResetAtStart) {
    auto& s = shell();
    if (s.launch)
        return;
    s.window = MainWindow::create(ui::Rect(0, 0, 1200, 800));
    Launch::Environment env;
    env.window = s.window;
    env.hostWindow = hostWindow;
    env.hideWindow = [](bool hidden) {
        if (!hidden)
            presentWindow();
    };
    env.offerReset = offerReset;
    env.installMenus = [] { MainMenus::installLaunchMenus(shell().application); };
    env.applyAppearance = applyStoredAppearance;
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

// The close command: the main window's front column goes first (the browser, then the article).
void performClose() {
    auto& s = shell();
    auto* active = gtk_application_get_active_window(s.application);
    if (!active)
        return;
    if (s.window && s.launch && s.launch->root())
        if (auto* host = ui::WindowHost::find(*s.window); host && host->gtkWindow() == active)
            if (s.launch->root()->closeFrontColumn())
                return;
    gtk_window_close(active);
}

void openAddress(std::string_view key) {
    if (auto address = platform::UserDefaults::standard()->string(key))
        if (address->rfind("https://", 0) == 0 || address->rfind("http://", 0) == 0)
            openWebAddress(*address);
}

void addAction(const char* name, const GVariantType* parameter, void (*handler)(GSimpleAction*, GVariant*, gpointer)) {
    auto* action = g_simple_action_new(name, parameter);
    g_signal_connect(action, "activate", G_CALLBACK(handler), nullptr);
    g_action_map_add_action(G_ACTION_MAP(shell().application), G_ACTION(action));
    g_object_unref(action);
}

void installActions() {
    addAction("about", nullptr, +[](GSimpleAction*, GVariant*, gpointer) {
        Application::shared().orderFrontStandardAboutPanel();
    });
    addAction("preferences", nullptr, +[](GSimpleAction*, GVariant*, gpointer) { presentEmptyPanel("Preferences"); });
    addAction("feedback", nullptr, +[](GSimpleAction*, GVariant*, gpointer) { openAddress(AppDelegate::kFeedbackAddressKey); });
    addAction("main-window", nullptr, +[](GSimpleAction*, GVariant*, gpointer) { toggleMainWindow(); });
    addAction("close", nullptr, +[](GSimpleAction*, GVariant*, gpointer) { performClose(); });
    addAction("quit", nullptr, +[](GSimpleAction*, GVariant*, gpointer) {
        g_application_quit(G_APPLICATION(shell().application));
    });
    addAction("open-activity", G_VARIANT_TYPE("(sa{sv})"), +[](GSimpleAction*, GVariant* parameter, gpointer) {
        const char* type = nullptr;
        GVariant* info = nullptr;
        g_variant_get(parameter, "(&s@a{sv})", &type, &info);
        ensureLaunched(false);
        (void)UrlRouter::shared().openUserActivity(type, AppDelegate::userInfoFromVariant(info));
        g_variant_unref(info);
    });
    const char* closeAccels[] = {"<Control>w", nullptr};
    gtk_application_set_accels_for_action(shell().application, "app.close", closeAccels);
    const char* quitAccels[] = {"<Control>q", nullptr};
    gtk_application_set_accels_for_action(shell().application, "app.quit", quitAccels);
}

void startup(GApplication*, gpointer) {
    Wiring wiring;
    wiring.root = []() -> std::shared_ptr<RootColumns> {
        return shell().launch ? shell().launch->root() : nullptr;
    };
    wiring.mainMenu = []() -> std::shared_ptr<ui::Menu> { return MainMenus::mainMenu(); };
    wiring.reapplyAppearance = [] {
        if (auto& launch = shell().launch; launch && launch->root())
            applyStoredAppearance(*launch->root());
    };
    wiring.install();
    Application::shared().setAboutHandler([] { presentEmptyPanel("About Tarvel"); });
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

int commandLine(GApplication*, GApplicationCommandLine* line, gpointer) {
    auto* options = g_application_command_line_get_options_dict(line);
    gboolean reset = FALSE, exitAfterFirstFrame = FALSE;
    g_variant_dict_lookup(options, "reset", "b", &reset);
    g_variant_dict_lookup(options, "exit-after-first-frame", "b", &exitAfterFirstFrame);
    const char** links = nullptr;
    g_variant_dict_lookup(options, G_OPTION_REMAINING, "^a&s", &links);
    const char* windowPng = nullptr;
    g_variant_dict_lookup(options, "window-png", "^&ay", &windowPng);
    auto& s = shell();
    if (!s.launch) {
        s.exitAfterFirstFrame = exitAfterFirstFrame;
        if (windowPng)
            s.windowPng = windowPng;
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
    if (auto& launch = shell().launch)
        launch->shutdown();
}

// FNV-1a: the same folder gives the same id in every process.
std::string homeSuffix(const std::filesystem::path& home) {
    std::uint64_t hash = 1469598103934665603ull;
    auto folder = std::filesystem::absolute(home).lexically_normal();
    if (!folder.has_filename() && folder.has_parent_path()) // "/a/b/" names the folder "/a/b" does
        folder = folder.parent_path();
    for (unsigned char c : folder.string()) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[24];
    std::snprintf(text, sizeof text, ".Home%016llx", static_cast<unsigned long long>(hash));
    return text;
}

} // namespace

std::string AppDelegate::applicationId(const std::optional<std::filesystem::path>& home) {
    std::string id(kApplicationId);
    if (home && !home->empty())
        id += homeSuffix(*home);
    return id;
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
    auto& s = shell();
    s.started = SteadyClock::now();
    std::optional<std::filesystem::path> home;
    if (const char* value = std::getenv("TARVEL_HOME"))
        home = value;
    const auto id = applicationId(home);
    s.application = gtk_application_new(
        id.c_str(), static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_HANDLES_COMMAND_LINE));
    const GOptionEntry entries[] = {
        {"reset", 0, 0, G_OPTION_ARG_NONE, nullptr, "Offer to delete all content before the launch", nullptr},
        {"exit-after-first-frame", 0, 0, G_OPTION_ARG_NONE, nullptr,
         "Print the milliseconds to the first drawn frame, then quit", nullptr},
        {"window-png", 0, 0, G_OPTION_ARG_FILENAME, nullptr,
         "Write the main window as a PNG once its restored columns have drawn", "FILE"},
        {G_OPTION_REMAINING, 0, 0, G_OPTION_ARG_STRING_ARRAY, nullptr, nullptr, "[LINK…]"},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
    };
    g_application_add_main_option_entries(G_APPLICATION(s.application), entries);
    g_signal_connect(s.application, "startup", G_CALLBACK(startup), nullptr);
    g_signal_connect(s.application, "activate", G_CALLBACK(activate), nullptr);
    g_signal_connect(s.application, "open", G_CALLBACK(open), nullptr);
    g_signal_connect(s.application, "command-line", G_CALLBACK(commandLine), nullptr);
    g_signal_connect(s.application, "shutdown", G_CALLBACK(shutdown), nullptr);
    const int status = g_application_run(G_APPLICATION(s.application), argc, argv);
    return status;
}

} // namespace tarvel::app
