/*
 * Turns a key press into a command, trying the shortcut list first and the menu tree second.
 * Shortcuts are looked up in a table with one byte for each key code and modifier combination,
 * rebuilt on the first lookup after the list, a shortcut or the keyboard layout has changed; where
 * the table cannot serve, a scan of the list gives the same answer. A matching shortcut settles
 * the press even if it is then refused, so the tree is searched only when no shortcut matched.
 */
#include "corekit/controls/CoreMenu.h"

#include "corekit/base/WindowRoles.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/KeyboardLayout.h"

namespace tarvel::corekit {
namespace {

// Only `any` is folded, so `lower` must be lower case already: "q" matches "Q", but "Q" as `lower`
// matches nothing. Bytes outside A to Z must be equal.
bool equalsIgnoringAsciiCase(std::string_view lower, std::string_view any) {
    if (lower.size() != any.size())
        return false;
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const char c = any[i] >= 'A' && any[i] <= 'Z' ? char(any[i] - 'A' + 'a') : any[i];
        if (c != lower[i])
            return false;
    }
    return true;
}

constexpr std::size_t kTableKeys = 128, kFlagCombinations = 16;

// Shift, Control, Option and Command as four bits.
std::size_t flagIndex(std::uint64_t maskedFlags) {
    // Bits 17 to 20 become 0 to 3, so bit 20 alone gives 8. Higher bits are cut off without
    // notice, which is why flags are masked or checked before they get here.
    return std::size_t(maskedFlags >> 17) & 0xF;
}

} // namespace

std::shared_ptr<CoreMenu> CoreMenu::create(std::string title) {
    return std::make_shared<CoreMenu>(std::move(title));
}

void CoreMenu::setShortcutItems(std::vector<std::shared_ptr<CoreShortcut>> shortcuts) {
    m_shortcutItems = std::move(shortcuts);
    m_tableValid = false;
}

CoreShortcut* CoreMenu::shortcutFor(const ui::Event& event) const {
    const std::uint64_t flags = event.modifierFlags & CoreShortcut::kModifierMask;
    // An entry is an index plus one in a byte: with at most 254 shortcuts it cannot wrap round to
    // 0, which means none. Longer lists and higher key codes go to scan().
    if (event.keyCode < kTableKeys && m_shortcutItems.size() < 255 && tableIsCurrent()) {
        // Key code 3 with flag index 8 reads slot 3 × 16 + 8 = 56; a 5 there means the shortcut at
        // index 4.
        const std::uint8_t entry = m_table[event.keyCode * kFlagCombinations + flagIndex(flags)];
        return entry ? m_shortcutItems[entry - 1u].get() : nullptr;
    }
    return scan(event.keyCode, flags);
}

CoreShortcut* CoreMenu::scan(std::uint16_t keyCode, std::uint64_t flags) const {
    const std::string_view key = keyName(keyCode);
    if (key.empty()) // a key the layout cannot name must not match a cleared shortcut
        return nullptr;
    for (const auto& shortcut : m_shortcutItems)
        if (shortcut->modifierFlags() == flags && equalsIgnoringAsciiCase(shortcut->lowercasedKeyEquivalent(), key))
            return shortcut.get();
    return nullptr;
}

bool CoreMenu::tableIsCurrent() const {
    const auto layout = ui::KeyboardLayout::generation();
    if (!layout) // names are not kept: nothing derived from them may be either
        return false;
    if (!m_tableValid || *layout != m_tableLayout || CoreShortcut::changeCount() != m_tableShortcuts)
        rebuildTable();
    return true;
}

void CoreMenu::rebuildTable() const {
    m_table.assign(kTableKeys * kFlagCombinations, 0);
    for (std::uint16_t code = 0; code < kTableKeys; ++code)
        for (std::size_t i = 0; i < m_shortcutItems.size(); ++i) {
            const auto& shortcut = *m_shortcutItems[i];
            const std::uint64_t flags = shortcut.modifierFlags();
            if ((flags & ~CoreShortcut::kModifierMask) != 0) // never equal to a masked press
                continue;
            // A shortcut is tried only in the slots of its own modifiers. scan() decides the
            // match, so table and scan cannot disagree, and a filled slot keeps the earlier
            // shortcut.
            auto& entry = m_table[code * kFlagCombinations + flagIndex(flags)];
            if (!entry && scan(code, flags) == &shortcut)
                entry = std::uint8_t(i + 1);
        }
    m_tableLayout = ui::KeyboardLayout::generation().value_or(0);
    m_tableShortcuts = CoreShortcut::changeCount();
    m_tableValid = true;
}

bool CoreMenu::performKeyEquivalent(const ui::Event& event) {
    if (event.type != ui::EventType::keyDown)
        return false;
    if (auto* found = shortcutFor(event)) {
        // The action may change the list: the shortcut is held for the press.
        const auto shortcut = std::static_pointer_cast<CoreShortcut>(found->shared_from_this());
        // A refusal ends the press here, without a search of the menu tree.
        if (!shortcut->targetValidates())
            return false;
        if (event.isARepeat) {
            const auto target = shortcut->target();
            if (!target || shortcut->action().isEmpty())
                return false;
            // Held keys repeat the command without the menu (which is no responder to name as the sender).
            target->performAction(shortcut->action(), nullptr);
            return true;
        }
        const auto item = shortcut->menuItem();
        ui::Menu* menu = item->menu();
        // Updating comes before isEnabled() is read, so the item's state is the current one.
        if (menu)
            menu->update();
        if (!item->isEnabled() || !menu)
            return false;
        menu->performActionForItemAt(std::size_t(menu->indexOfItem(*item)));
        return true;
    }
    // performMatchingItem() compares key equivalents exactly, so the name is lowered here once. An
    // empty name is turned away below, as it would equal the empty key equivalent of an item
    // without one.
    std::string key(keyName(event.keyCode));
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return !key.empty() && performMatchingItem(*this, key, event.modifierFlags & CoreShortcut::kModifierMask);
}

// Walks depth first in menu order. An item with a submenu is entered but its own key is not tried,
// and a disabled match does not stop the search.
bool CoreMenu::performMatchingItem(ui::Menu& menu, std::string_view key, std::uint64_t flags) {
    const auto items = menu.items(); // a delegate may refill a menu while it is walked
    for (const auto& item : items) {
        if (const auto& submenu = item->submenu()) {
            if (auto* delegate = submenu->delegate())
                delegate->menuNeedsUpdate(*submenu);
            if (performMatchingItem(*submenu, key, flags))
                return true;
            continue;
        }
        if (item->isSeparatorItem())
            continue;
        item->validate();
        if (item->keyEquivalent() == key && item->keyEquivalentModifierMask() == flags && item->isEnabled()) {
            // The index is looked up afresh, since the menu may have changed after `items` was
            // copied.
            if (const long index = menu.indexOfItem(*item); index >= 0)
                menu.performActionForItemAt(std::size_t(index));
            return true;
        }
    }
    return false;
}

bool CoreMenu::handleKeyDown(const ui::Event& event, const ui::Window& window) {
    if (event.type != ui::EventType::keyDown)
        return false;
    // Shift is left out on purpose: Shift with a letter is still typing, while Command with a
    // letter reaches the shortcuts even from a text field.
    constexpr std::uint64_t kCommandKeys =
        ui::modifierFlags::control | ui::modifierFlags::option | ui::modifierFlags::command;
    if (!(event.modifierFlags & kCommandKeys) && dynamic_cast<roles::FieldEditor*>(window.firstResponder().get()))
        return false;
    return performKeyEquivalent(event);
}

} // namespace tarvel::corekit
