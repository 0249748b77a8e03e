#include "preferences/PrefGesturesViewController.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "appcore/ArticleRowActions.h"
#include "appcore/SharingPicker.h"
#include "appcore/SharingService.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "store/Settings.h"

namespace tarvel::prefs {
namespace {

using corekit::CoreShortcut;
using corekit::GestureHandler;
using forms::FormView;
using Option = FormView::SelectCell::Option;
using Key = Settings::Key;

std::string tr(std::string_view text) {
    return platform::localizedString(text);
}

platform::UserDefaults& settings() {
    return *platform::UserDefaults::standard();
}

// The menu titles of the sync and toggle shortcuts are too terse out of their menus.
std::string gestureTitle(const CoreShortcut& shortcut) {
    const std::pair<const std::shared_ptr<CoreShortcut>& (*)(), std::string_view> kRenamed[] = {
        {&CoreShortcut::syncAll, platform::localizable("Sync All Accounts")},
        {&CoreShortcut::syncSubscription, platform::localizable("Sync Current Account")},
        {&CoreShortcut::toggleRead, platform::localizable("Toggle Read")},
        {&CoreShortcut::toggleStarred, platform::localizable("Toggle Starred")},
        {&CoreShortcut::toggleReaderView, platform::localizable("Toggle Reader View")},
        {&CoreShortcut::toggleReadingAidView, platform::localizable("Toggle Bionic Reader View")},
    };
    for (const auto& [made, title] : kRenamed)
        if (made().get() == &shortcut)
            return tr(title);
    return shortcut.title();
}

std::vector<Option> swipeChoices() {
    std::vector<Option> options;
    for (auto& choice : app::articleRows::swipeActionOptions())
        options.push_back({choice.value, std::move(choice.title), nullptr, std::nullopt});
    return options;
}

std::int64_t storedInteger(Key key) {
    return Settings::hasValue(key) ? settings().integer(Settings::rawValue(key)) : 0;
}

void storeInteger(Key key, std::int64_t value) {
    settings().set(value, Settings::rawValue(key));
    Settings::postDidChange(key);
}

// The gesture handler's own choices with the program's sharing services, which live above it.
std::vector<GestureHandler::Entry> gestureEntries() {
    auto entries = GestureHandler::defaultActions();
    entries.emplace_back(GestureHandler::kSeparator);
    for (const auto& service : app::SharingPicker::availableServices())
        entries.emplace_back(GestureHandler::SharingService{service->identifier(), service->title()});
    return entries;
}

} // namespace

std::int64_t GestureChoices::valueOf(std::string_view action) const {
    const auto found = std::find(actions.begin(), actions.end(), action);
    return found == actions.end() ? 0 : static_cast<std::int64_t>(found - actions.begin());
}

GestureChoices gestureChoices(const std::vector<GestureHandler::Entry>& entries) {
    GestureChoices choices;
    choices.options.push_back({0, tr("No action"), nullptr, std::nullopt});
    choices.actions.push_back(GestureHandler::kNoAction);
    choices.options.push_back(Option::separator());
    for (const auto& entry : entries) {
        const auto next = static_cast<std::int64_t>(choices.actions.size());
        if (const auto* text = std::get_if<std::string>(&entry)) {
            if (*text == GestureHandler::kSeparator)
                choices.options.push_back(Option::separator());
        } else if (const auto* shortcut = std::get_if<std::shared_ptr<CoreShortcut>>(&entry)) {
            if (!*shortcut)
                continue;
            choices.options.push_back({next, gestureTitle(**shortcut), nullptr, std::nullopt});
            choices.actions.push_back("shortcut." + (*shortcut)->identifier());
        } else {
            const auto& service = std::get<GestureHandler::SharingService>(entry);
            choices.options.push_back({next, service.title, nullptr, std::nullopt});
            choices.actions.push_back("service." + service.identifier);
        }
    }
    return choices;
}

PrefGesturesViewController::PrefGesturesViewController()
    : PrefPaneViewController("gestures", platform::localizable("Gestures")) {
}

void PrefGesturesViewController::addRows() {
    addHeader("article-list", tr("Article list"));
    const auto swipes = swipeChoices();
    addSelect("article-list-swipe-leading", tr("Swipe right"), swipes, storedInteger(Key::itemsSwipeLeading),
              [](FormView::SelectCell& cell) { storeInteger(Key::itemsSwipeLeading, cell.selectedValue()); });
    addSelect("article-list-swipe-trailing", tr("Swipe left"), swipes, storedInteger(Key::itemsSwipeTrailing),
              [](FormView::SelectCell& cell) { storeInteger(Key::itemsSwipeTrailing, cell.selectedValue()); });
    addSpace("before-article-list-pull", 8);
    addSelect(
        "article-list-pull", tr("Pull from bottom"),
        std::map<std::int64_t, std::string>{{0, tr("None")}, {1, tr("Go to next feed")}, {2, tr("Mark all as read")}},
        storedInteger(Key::itemsPullBottom),
        [](FormView::SelectCell& cell) { storeInteger(Key::itemsPullBottom, cell.selectedValue()); });

    addHeader("article-viewer", tr("Article viewer"));
    const auto pullKey = Settings::rawValue(Key::articlePullToNextPrev);
    addToggle("article-viewer-pull", tr("Pull to next/previous article"),
              Settings::hasValue(Key::articlePullToNextPrev) ? settings().boolValue(pullKey) : true,
              [pullKey](FormView::ToggleCell& cell) {
                  settings().set(cell.toggle()->isOn(), pullKey);
                  Settings::postDidChange(Key::articlePullToNextPrev);
              });

    const auto choices = gestureChoices(gestureEntries());
    const auto addGesture = [&](std::string_view gesture, std::string_view title) {
        auto& handler = GestureHandler::shared();
        addSelect(std::string(gesture), tr(title), choices.options, choices.valueOf(handler.action(gesture)),
                  [actions = choices.actions, key = "gesture." + std::string(gesture)](FormView::SelectCell& cell) {
                      const auto value = cell.selectedValue();
                      if (value >= 0 && static_cast<std::size_t>(value) < actions.size())
                          settings().set(actions[static_cast<std::size_t>(value)], key);
                  });
    };
    addHeader("pinch", tr("Pinch"));
    addGesture("pinch-open", platform::localizable("Open"));
    addGesture("pinch-close", platform::localizable("Close"));
    addHeader("swipe", tr("Swipe"));
    addGesture("swipe-left", platform::localizable("Left"));
    addGesture("swipe-right", platform::localizable("Right"));
    addGesture("swipe-up", platform::localizable("Up"));
    addGesture("swipe-down", platform::localizable("Down"));

    // GTK delivers pinches and three-finger swipes only when the desktop leaves them to the program.
    formView()->addCell(FormView::Cell::make<FormView::TextCell>(
        FormView::Cell::Size::regular, "info",
        tr("Pinch and three-finger swipes reach Tarvel when the desktop does not use them itself.\n\n"
           "If a gesture does nothing, check the touchpad settings of your desktop: gestures it assigns to "
           "workspaces or the overview are not passed on to programs."),
        corekit::TextAlignment::left, std::nullopt, false, true));
}

} // namespace tarvel::prefs
