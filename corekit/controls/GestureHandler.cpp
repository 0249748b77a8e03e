/*
 * Settles what a gesture does in two steps: action() finds the choice as a string, and perform()
 * reads that string's prefix, then either sends a shortcut's action to its target or passes a
 * service on to the sharing hooks. The list of choices to offer is built apart from this, from the
 * shared default list and the hooks. The hooks are empty until setSharingHooks() is called, so
 * each is tested before it is run.
 */
#include "corekit/controls/GestureHandler.h"

#include <array>
#include <utility>

#include "platform/foundation/UserDefaults.h"

namespace tarvel::corekit {
namespace {

constexpr std::string_view kShortcutPrefix = "shortcut.";
constexpr std::string_view kServicePrefix = "service.";

} // namespace

GestureHandler& GestureHandler::shared() {
    // Made on first use and never destroyed, so its hooks are not torn down while the process
    // exits.
    static GestureHandler* handler = new GestureHandler; // main
    return *handler;
}

const std::vector<GestureHandler::Entry>& GestureHandler::defaultActions() {
    static const std::vector<Entry> actions{
        CoreShortcut::syncAll(),
        CoreShortcut::syncSubscription(),
        kSeparator,
        CoreShortcut::previousSubscription(),
        CoreShortcut::nextSubscription(),
        kSeparator,
        CoreShortcut::previousItem(),
        CoreShortcut::nextItem(),
        CoreShortcut::toggleReaderView(),
        CoreShortcut::toggleReadingAidView(),
        CoreShortcut::toggleRead(),
        CoreShortcut::toggleStarred(),
    };
    return actions;
}

std::vector<GestureHandler::Entry> GestureHandler::availableActions() const {
    auto actions = defaultActions();
    actions.emplace_back(kSeparator);
    if (m_hooks.availableServices)
        for (auto& service : m_hooks.availableServices())
            actions.emplace_back(std::move(service));
    return actions;
}

std::string GestureHandler::action(std::string_view gesture) const {
    // A stored value wins even without a known prefix; perform() then matches neither branch and
    // does nothing.
    if (auto stored = platform::UserDefaults::standard()->string("gesture." + std::string(gesture)))
        return *stored;
    static const std::array<std::pair<std::string_view, const std::shared_ptr<CoreShortcut>& (*)()>, 6> kBuiltIn = {{
        {"swipe-down", &CoreShortcut::previousItem},
        {"swipe-up", &CoreShortcut::nextItem},
        {"swipe-left", &CoreShortcut::previousSubscription},
        {"swipe-right", &CoreShortcut::nextSubscription},
        {"pinch-open", &CoreShortcut::toggleReaderView},
        {"pinch-close", &CoreShortcut::toggleReaderView},
    }};
    for (const auto& [name, shortcut] : kBuiltIn)
        if (name == gesture)
            return std::string(kShortcutPrefix) + shortcut()->identifier();
    return kNoAction;
}

void GestureHandler::perform(std::string_view gesture) {
    const std::string chosen = action(gesture);
    // A view into chosen, which therefore has to live until the end of the method.
    const std::string_view value = chosen;
    if (value.starts_with(kShortcutPrefix)) {
        const auto shortcut = CoreShortcut::registered(value.substr(kShortcutPrefix.size()));
        if (!shortcut || !shortcut->targetValidates() || shortcut->action().isEmpty())
            return;
        if (auto target = shortcut->target())
            target->performAction(shortcut->action(), shortcut.get());
    } else if (value.starts_with(kServicePrefix)) {
        // Both hooks are tested before articleCanShare runs, because calling an empty
        // std::function throws. The service string is handed on whole, prefix included.
        if (m_hooks.articleCanShare && m_hooks.shareArticle && m_hooks.articleCanShare())
            m_hooks.shareArticle(chosen);
        else if (m_hooks.showBrowserSharePicker)
            m_hooks.showBrowserSharePicker(chosen);
    }
}

} // namespace tarvel::corekit
