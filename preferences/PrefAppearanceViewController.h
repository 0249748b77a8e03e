#pragma once

#include <functional>
#include <optional>

#include "preferences/PrefPaneViewController.h"

namespace tarvel::prefs {

// The Appearance pane: the list selection style, the column layout, the theme with its swatches, opaque sidebars,
// grayscale favicons, the app's font style and text size, the subscription counts and how article rows look. Each
// row writes its setting and announces it at once. The compact layout (the sheet over the article list) leaves out
// the count toggles and puts spaces for headers. Thread: main.
class PrefAppearanceViewController final : public PrefPaneViewController {
public:
    // What the pane asks of the shell; each may be missing, as without a main window.
    struct Hooks {
        std::function<std::optional<std::int64_t>()> currentLayout; // the root's layout, none without a root
        std::function<bool(std::int64_t)> setLayout;                // false without a root
        std::function<void()> applyAppearance;
        std::function<void(std::int64_t)>
            setThumbnailStyle; // the article rows' style: none 0, large 1, small 2, medium 3
    };
    static void setHooks(Hooks hooks);

    static constexpr std::int64_t kDarkClassic = 32;

    explicit PrefAppearanceViewController(bool compactLayout = false);

protected:
    void addRows() override;
};

// The Theme select with its swatches and the "Opaque sidebars" toggle, for any form (the reading pane's compact
// sheet, the onboarding).
void addThemeRows(forms::FormViewController& form);

} // namespace tarvel::prefs
