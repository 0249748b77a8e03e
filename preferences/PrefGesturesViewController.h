#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/controls/GestureHandler.h"
#include "preferences/PrefPaneViewController.h"

namespace tarvel::prefs {

// The choices of a trackpad gesture row: every selectable option's value is the index of its action string, so the
// separators take no index and a value always names a stored string.
struct GestureChoices {
    std::vector<forms::FormView::SelectCell::Option> options;
    std::vector<std::string> actions;

    // The index of the action, 0 ("No action") for one not offered, such as a service that is gone.
    std::int64_t valueOf(std::string_view action) const;
};
GestureChoices gestureChoices(const std::vector<corekit::GestureHandler::Entry>& entries);

// The Gestures pane: the article list's swipe and pull actions, the viewer's pull to the next or previous article and
// the six trackpad gestures' actions. It only writes settings; the list, the viewer and the gesture handler read
// them when a gesture happens. The choices are those at load time. Thread: main.
class PrefGesturesViewController final : public PrefPaneViewController {
public:
    static constexpr std::string_view kGestures[] = {"pinch-open",  "pinch-close", "swipe-left",
                                                     "swipe-right", "swipe-up",    "swipe-down"};

    PrefGesturesViewController();

protected:
    void addRows() override;
};

} // namespace tarvel::prefs
