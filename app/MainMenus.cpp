#include "app/MainMenus.h"

#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "app/AppearanceSwitcher.h"
#include "app/DesktopAppearance.h"
#include "app/RootColumnsBase.h"
#include "corekit/base/CoreFace.h"
#include "corekit/controls/CoreShortcut.h"
#include "platform/ui/gtk/KeyTranslation.h"
#include "platform/ui/gtk/MenuMirror.h"
#include "platform/ui/gtk/WindowHost.h"
#include "setup/FilePanel.h"

namespace tarvel::app {
namespace {

struct Installed {
    std::shared_ptr<MenuController> controller;
    std::unique_ptr<ui::MenuMirror> mirror;
    GtkApplication* application = nullptr;
    std::vector<std::string> boundAccounts; // the detailed action names given Alt-N
    unsigned long windowAdded = 0;
};

Installed& installed() {
    static auto* state = new Installed; // main; lives for the program
    return *state;
}

void onActiveChanged(GObject*, GParamSpec*, gpointer) {
    if (auto& controller = installed().controller)
        controller->setNeedsRebuild();
}

void onWindowAdded(GtkApplication*, GtkWindow* window, gpointer) {
    g_signal_connect(window, "notify::is-active", G_CALLBACK(onActiveChanged), nullptr);
}

void bindAccounts(const std::vector<std::shared_ptr<ui::MenuItem>>& items) {
    auto& state = installed();
    if (!state.mirror || !state.application)
        return;
    const char* none[] = {nullptr};
    for (const auto& name : state.boundAccounts)
        gtk_application_set_accels_for_action(state.application, name.c_str(), none);
    state.boundAccounts.clear();
    for (std::size_t i = 0; i < items.size() && i < 9; ++i) {
        const auto name = state.mirror->actionName(*items[i]);
        if (name.empty())
            continue;
        const std::string accel = "<Alt>" + std::to_string(i + 1);
        const char* accels[] = {accel.c_str(), nullptr};
        gtk_application_set_accels_for_action(state.application, name.c_str(), accels);
        state.boundAccounts.push_back(name);
    }
}

} // namespace

void removeMainMenus() {
    auto& state = installed();
    if (!state.application)
        return;
    bindAccounts({});
    if (state.windowAdded)
        g_signal_handler_disconnect(state.application, state.windowAdded);
    for (GList* w = gtk_application_get_windows(state.application); w; w = w->next)
        g_signal_handlers_disconnect_by_func(w->data, reinterpret_cast<gpointer>(onActiveChanged), nullptr);
    ui::showApplicationMenubar(state.application, nullptr);
    state.mirror.reset();
    state.controller.reset();
    state.windowAdded = 0;
    state.application = nullptr;
    MenuController::setWindowActiveCheck(nullptr);
    corekit::CoreShortcut::setRootViewControllerLookup(nullptr);
}

std::shared_ptr<MenuController> installMainMenus(GtkApplication* application,
                                                 std::weak_ptr<ui::Responder> applicationTarget) {
    removeMainMenus();
    auto& state = installed();
    state.application = application;

    MenuController::setWindowActiveCheck([](const ui::Window& window) {
        auto* host = ui::WindowHost::find(window);
        return host ? static_cast<bool>(gtk_window_is_active(host->gtkWindow())) : window.isKeyWindow();
    });
    // The shortcut items are enabled only while the root's window is key.
    corekit::CoreShortcut::setRootViewControllerLookup([]() -> std::shared_ptr<ui::ViewController> {
        auto* root = currentRoot();
        return root ? std::static_pointer_cast<ui::ViewController>(root->shared_from_this()) : nullptr;
    });
    state.controller = std::make_shared<MenuController>();
    state.controller->setApplicationTarget(std::move(applicationTarget));
    state.controller->setFileChooser(makeDesktopFileChooser());
    state.controller->setAccountsRebuilt(bindAccounts);
    state.controller->setUp();
    state.mirror = std::make_unique<ui::MenuMirror>(state.controller->mainMenu(), G_ACTION_MAP(application), "app");
    ui::showApplicationMenubar(application, state.mirror.get());
    state.windowAdded = g_signal_connect(application, "window-added", G_CALLBACK(onWindowAdded), nullptr);
    for (GList* w = gtk_application_get_windows(application); w; w = w->next)
        onWindowAdded(application, GTK_WINDOW(w->data), nullptr);
    // The accounts built before the mirror existed get their keys now.
    state.controller->rebuildNow();
    return state.controller;
}

void installAppearance() {
    corekit::CoreFace::setApplicationAppearanceSource(
        [] { return desktopPrefersDark() ? ui::SystemAppearance::dark : ui::SystemAppearance::light; });
    AppearanceSwitcher::shared().install();
    AppearanceSwitcher::shared().setToolkitAppearanceFollower(setToolkitPrefersDark);
    AppearanceSwitcher::shared().applyAppearance();
}

std::shared_ptr<FileChooser> makeDesktopFileChooser() {
    return std::make_shared<setup::FilePanel>();
}

} // namespace tarvel::app
