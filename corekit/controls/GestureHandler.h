#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corekit/controls/CoreShortcut.h"

namespace tarvel::corekit {

// The actions the user gives the main window's trackpad gestures ("swipe-left", "swipe-right", "swipe-up",
// "swipe-down", "pinch-open", "pinch-close"): "shortcut.<identifier>" runs a registered shortcut whose target
// validates it, "service.<identifier>" shares the current page or article, "no-action" nothing. A choice is stored
// under "gesture.<name>" and read anew for every gesture; without one the built-in choice holds. A shortcut is
// found only in the registry, so a stored value never names code. Thread: main.
class GestureHandler final {
public:
    static inline const std::string kNoAction = "no-action";
    static inline const std::string kSeparator = "-";

    // A sharing service as the choices list it.
    struct SharingService {
        std::string identifier;
        std::string title;
        bool operator==(const SharingService&) const = default;
    };
    // A shortcut, the separator "-", or a service.
    using Entry = std::variant<std::shared_ptr<CoreShortcut>, std::string, SharingService>;

    // What the article viewer and the in-app browser install for sharing, when they exist.
    struct SharingHooks {
        std::function<std::vector<SharingService>()> availableServices;
        // The article's "share.browser" button is there and enabled, and the in-app browser is not shown.
        std::function<bool()> articleCanShare;
        std::function<void(const std::string& action)> shareArticle;
        // The browser applies the action to its page when its own share button is available.
        std::function<bool(const std::string& action)> showBrowserSharePicker;
    };

    static GestureHandler& shared();

    // The twelve shortcut choices with their separators, made once.
    static const std::vector<Entry>& defaultActions();
    // The default actions, "-", then every available service.
    std::vector<Entry> availableActions() const;
    // The stored value unchanged when there is one, else the built-in choice ("no-action" for unknown names).
    std::string action(std::string_view gesture) const;
    void perform(std::string_view gesture);

    void setSharingHooks(SharingHooks hooks) { m_hooks = std::move(hooks); }

private:
    SharingHooks m_hooks;
};

} // namespace tarvel::corekit
