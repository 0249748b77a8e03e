#include "app/AppearanceSwitcher.h"

#include <utility>

#include "app/RootColumns.h"
#include "app/RootColumnsBase.h"
#include "appcore/AppState.h"
#include "appcore/ArticleListColumn.h"
#include "appcore/RootAccess.h"
#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "feeds/OPMLExporter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/support/Log.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/View.h"
#include "setup/AddSubscriptionController.h"
#include "store/Settings.h"
#include "store/Store.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace tarvel::app {
namespace {

using Name = corekit::Appearance::Name;

platform::UserDefaults& defaults() {
    return *platform::UserDefaults::standard();
}

// The desktop's light/dark notice (the GTK host's SystemAppearance posts it; its header's class shares a name with the
// toolkit's appearance enum, so it is not included here).
constexpr std::string_view kSystemAppearanceDidChange = "SystemAppearance.DidChange";

bool isLayoutDependent(int theme) {
    return theme == 0 || theme == 10 || theme == 20 || theme == 30;
}

// The root only counts while it shows the main window.
RootColumns* rootInWindow() {
    auto* root = dynamic_cast<RootColumns*>(currentRoot());
    if (!root || !root->isViewLoaded() || !root->view()->window())
        return nullptr;
    return root;
}

} // namespace

RootColumnsBase* currentRoot() {
    return dynamic_cast<RootColumnsBase*>(RootAccess::current());
}

AppearanceSwitcher& AppearanceSwitcher::shared() {
    static auto* switcher = new AppearanceSwitcher; // main; lives for the program
    return *switcher;
}

std::optional<Name> AppearanceSwitcher::nameFor(int theme, ui::SystemAppearance system) {
    const bool light = system == ui::SystemAppearance::light;
    switch (theme) {
    case 1:
        return light ? Name::light : Name::dark;
    case 2:
        return light ? Name::vibrantLight : Name::vibrantDark;
    case 3:
        return light ? Name::opaqueLight : Name::opaqueDark;
    case 11:
        return Name::light;
    case 12:
        return Name::vibrantLight;
    case 13:
        return Name::opaqueLight;
    case 14:
        return Name::opaqueLightWithDarkBar;
    case 15:
        return Name::opaqueLightWithBlackBar;
    case 21:
        return Name::dark;
    case 22:
        return Name::vibrantDark;
    case 23:
        return Name::opaqueDark;
    case 31:
        return Name::tarvel;
    case 32:
        return Name::darkTarvel;
    case 41:
        return Name::black;
    default:
        return std::nullopt;
    }
}

std::optional<int> AppearanceSwitcher::automaticTheme(int stored, LayoutClass layoutClass) {
    if (stored == 30)
        return layoutClass == LayoutClass::Large ? 32 : 31;
    if (stored != 0 && stored != 10 && stored != 20)
        return std::nullopt;
    switch (layoutClass) {
    case LayoutClass::Small:
        return stored + 3; // opaque
    case LayoutClass::Large:
        return stored + 2; // vibrant
    case LayoutClass::Medium:
    case LayoutClass::Larger:
        return stored + 1;
    }
    return std::nullopt;
}

int AppearanceSwitcher::storedTheme() {
    return static_cast<int>(defaults().integer(Settings::rawValue(Settings::Key::appearance)));
}

int AppearanceSwitcher::itemOrder() {
    const auto order = static_cast<int>(defaults().integer(Settings::rawValue(Settings::Key::unreadItemOrder)));
    return order == 0 ? -1 : order;
}

void AppearanceSwitcher::applyAppearance(std::optional<int> theme) {
    TARVEL_UI_ASSERT_MAIN();
    const int value = theme.value_or(storedTheme());
    if (const auto name = nameFor(value, corekit::CoreFace::applicationAppearance())) {
        if (auto* root = currentRoot()) {
            const auto appearance = corekit::Appearance::make(*name);
            root->apply(appearance);
            if (m_toolkitFollower)
                m_toolkitFollower(appearance->systemAppearance() == ui::SystemAppearance::dark);
        }
    } else {
        applyAutomaticAppearance();
    }
    updateAuxiliaryWindowFaces();
}

void AppearanceSwitcher::applyAutomaticAppearance() {
    auto* root = currentRoot();
    if (!root)
        return;
    // The stored choice, not a number handed to applyAppearance: an unknown number falls back to it.
    if (const auto resolved = automaticTheme(storedTheme(), root->layoutClass()))
        applyAppearance(*resolved);
}

void AppearanceSwitcher::systemAppearanceDidChange() {
    if (storedTheme() <= 9)
        applyAppearance();
}

void AppearanceSwitcher::updateAuxiliaryWindowFaces() {
    if (m_aboutFaceUpdater)
        m_aboutFaceUpdater();
    auto* root = currentRoot();
    if (!root || !root->isViewLoaded())
        return;
    auto window = root->view()->window();
    if (!window)
        return;
    for (const auto& child : window->childWindows())
        if (auto content = child ? child->contentView() : nullptr)
            content->postFaceDidChange();
}

void AppearanceSwitcher::install() {
    m_systemObservation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kSystemAppearanceDidChange),
        [](const platform::Notification&) { AppearanceSwitcher::shared().systemAppearanceDidChange(); });
    RootColumnsBase::setAppearanceHooks({
        .reapplyStored = [] { AppearanceSwitcher::shared().applyAppearance(); },
        .reapplyIfLayoutDependent =
            [] {
                if (isLayoutDependent(storedTheme()))
                    AppearanceSwitcher::shared().applyAutomaticAppearance();
            },
    });
}

// --- the switches ---

void AppearanceSwitcher::switchLayout(int tag) {
    auto* root = rootInWindow();
    if (!root)
        return;
    const auto layout = tag >= 0 && tag <= 4 ? static_cast<AppLayout>(tag) : AppLayout::Automatic;
    // The concrete root sets the window's minimum size for the layout before it stores and lays out.
    root->setAppLayout(layout);
}

void AppearanceSwitcher::switchFilter(int tag) {
    AppState::shared().setFilter(tag);
}

void AppearanceSwitcher::switchFontSize(int tag) {
    corekit::ContentSize::setCategory(tag);
}

void AppearanceSwitcher::switchFace(int tag) {
    defaults().set(static_cast<std::int64_t>(tag), Settings::rawValue(Settings::Key::appearance));
    Settings::postDidChange(Settings::Key::appearance);
    applyAppearance();
}

void AppearanceSwitcher::toggleAppearanceOpaque() {
    const auto key = Settings::rawValue(Settings::Key::appearanceOpaque);
    defaults().set(!defaults().boolValue(key), key);
    Settings::postDidChange(Settings::Key::appearanceOpaque);
    applyAppearance();
}

void AppearanceSwitcher::toggleGrayscaleFavicons() {
    const auto key = Settings::rawValue(Settings::Key::grayscaleFavicons);
    defaults().set(!defaults().boolValue(key), key);
    // The rows redraw on the notice.
    Settings::postDidChange(Settings::Key::grayscaleFavicons);
}

void AppearanceSwitcher::switchItemSorting(int tag) {
    if (tag == itemOrder())
        return;
    defaults().set(static_cast<std::int64_t>(tag), Settings::rawValue(Settings::Key::unreadItemOrder));
    Settings::postDidChange(Settings::Key::unreadItemOrder);
    if (auto* root = currentRoot())
        if (auto* list = root->itemsCtrl())
            list->itemOrderDidChange();
}

void AppearanceSwitcher::switchItemGrouping(int tag) {
    const bool grouped = tag == 1;
    const auto key = Settings::rawValue(Settings::Key::itemGroupByFeed);
    if (grouped == defaults().boolValue(key))
        return;
    defaults().set(grouped, key);
    Settings::postDidChange(Settings::Key::itemGroupByFeed);
    if (auto* root = currentRoot())
        if (auto* list = root->itemsCtrl())
            list->itemGroupingDidChange();
}

void AppearanceSwitcher::switchTitleBar() {
    auto* root = rootInWindow();
    if (!root)
        return;
    root->setUsesSystemTitleBar(!root->usesSystemTitleBar());
    root->updateNavigationBarBackground();
    root->view()->setNeedsDisplay(true);
}

void AppearanceSwitcher::exportOPML(FileChooser& chooser, SaveCompletion completion) {
    const auto userId = AppState::shared().userId();
    if (!userId)
        return;
    const auto user = Store::realm()->object<User>(*userId);
    if (!user)
        return;
    if (!completion)
        completion = [](Result<bool> saved) {
            if (!saved)
                logLine("OPML export failed: " + saved.error().detail);
        };
    OPMLExporter(*user).exportDocument(chooser, std::move(completion));
}

void AppearanceSwitcher::importOPML() {
    auto* root = rootInWindow();
    const auto userId = AppState::shared().userId();
    const auto user = userId ? Store::realm()->object<User>(*userId) : nullptr;
    if (!root || !user)
        return;
    setup::AddSubscriptionController::importSubscriptions(*root, userConnector(*user));
}

} // namespace tarvel::app
