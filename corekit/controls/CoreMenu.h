#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/controls/CoreShortcut.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"

namespace tarvel::ui {
class Window;
}

namespace tarvel::corekit {

// The application's main menu: it matches key presses against its shortcuts by physical key (the key's name on the
// layout's first Latin group, so a shortcut works under any input source), the modifiers compared exactly within
// Shift, Control, Option and Command (Caps Lock never counts); the first shortcut in `shortcutItems` wins. A held
// key's repeats run the action straight away; a first press goes through the shortcut's menu item and its
// validation. Menu items that are no shortcuts are matched the same way. Thread: main.
class CoreMenu final : public ui::Menu {
public:
    static std::shared_ptr<CoreMenu> create(std::string title = {});
    using ui::Menu::Menu;

    const std::vector<std::shared_ptr<CoreShortcut>>& shortcutItems() const { return m_shortcutItems; }
    void setShortcutItems(std::vector<std::shared_ptr<CoreShortcut>> shortcuts);

    // The first of `shortcutItems` with the event's key and modifiers, or none; valid while it is among them. Runs
    // for every key press, so it hands out no new reference.
    CoreShortcut* shortcutFor(const ui::Event& event) const;
    // True when the key press ran a command (or a repeat its action); false leaves it to the responder chain.
    bool performKeyEquivalent(const ui::Event& event);
    // The host's capture-phase look at a window's key presses: while a text field has the focus, keys without
    // Control, Option or Command are its typing and match nothing.
    bool handleKeyDown(const ui::Event& event, const ui::Window& window);

private:
    static bool performMatchingItem(ui::Menu& menu, std::string_view key, std::uint64_t flags);
    CoreShortcut* scan(std::uint16_t keyCode, std::uint64_t flags) const;
    bool tableIsCurrent() const;
    void rebuildTable() const;

    std::vector<std::shared_ptr<CoreShortcut>> m_shortcutItems;
    // Every press is matched, so the first match of each key code (below 128) and modifier combination is kept:
    // the index of the shortcut plus one, 0 for none. Rebuilt when the shortcuts or the layout's names change.
    mutable std::vector<std::uint8_t> m_table;
    mutable std::uint64_t m_tableLayout = 0;
    mutable std::uint64_t m_tableShortcuts = 0;
    mutable bool m_tableValid = false;
};

} // namespace tarvel::corekit
