#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "preferences/PrefPaneViewController.h"

namespace tarvel::corekit {
class CoreShortcut;
}

namespace tarvel::prefs {

// A shortcut row whose every recorded change is saved into "shortcuts" at once.
std::shared_ptr<forms::FormView::ShortcutCell> makeSavingShortcutRow(std::shared_ptr<corekit::CoreShortcut> shortcut,
                                                                     std::optional<std::string> title);
// Ends a recording in progress without a change, then gives every shortcut row of the form its default combination
// and saves it; nothing is asked and no change handler runs.
void resetShortcutRows(forms::FormViewController& form);
// The "Reset to Defaults…" row: its press runs `reset`.
void addResetShortcutsRow(forms::FormViewController& form, std::function<void()> reset);
// The same row for a pane, held weakly, whose press runs the pane's resetShortcuts().
template <typename Pane> void addResetShortcutsRow(Pane& pane) {
    std::weak_ptr<Pane> weak = std::static_pointer_cast<Pane>(pane.shared_from_this());
    addResetShortcutsRow(pane, [weak] {
        if (auto self = weak.lock())
            self->resetShortcuts();
    });
}

// The Shortcuts pane: the program's single-key commands in three groups, one recorder row each, the switch that asks
// before marking all as read, and a reset to the defaults. The shortcuts are the shared ones the menus and the key
// handling use, so a recorded combination applies at once. Thread: main.
class PrefShortcutsViewController final : public PrefPaneViewController {
public:
    PrefShortcutsViewController();

    // Fixed placeholders around the title: the pane is always the root of its column.
    std::vector<std::string> navigationBarItemIdentifiers() const override {
        return {"dummy1", titleIdentifier(), "dummy2"};
    }
    void resetShortcuts() { resetShortcutRows(*this); }

protected:
    void addRows() override;
};

} // namespace tarvel::prefs
