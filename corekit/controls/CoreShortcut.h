#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Action.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Responder.h"

namespace tarvel::ui {
class ViewController;
}

namespace tarvel::corekit {

class CoreShortcut;

// What a shortcut's target adopts: whether it can run the shortcut's command now (it decides by the action).
class CoreShortcutValidation {
public:
    virtual bool validateShortcut(CoreShortcut& shortcut) = 0;

protected:
    ~CoreShortcutValidation() = default;
};

// What mirrors a shortcut (its menu item), told after every change of its key or modifiers.
class CoreShortcutRepresentedObject {
public:
    virtual ~CoreShortcutRepresentedObject() = default;
    virtual void shortcutDidChange(CoreShortcut& shortcut) = 0;
};

// One keyboard command: an identifier, a menu title, a key ("R", "F5", "Space", "←"; empty: none) with its modifier
// bits (Shift, Control, Option, Command only), the built-in values, and the target and action the controller that
// currently answers for it fills in. Made shortcuts register themselves by identifier and take the user's stored key
// from "shortcuts" at once. The target is weak and is sent only its typed action; nothing here runs a name read from
// settings. Thread: main.
class CoreShortcut final : public ui::Responder, public ui::MenuItemValidation {
public:
    static constexpr std::uint64_t kModifierMask = 0x1E0000; // Shift, Control, Option, Command
    static inline const std::string kDefaultsKey = "shortcuts";
    // The action of its menu item, which sends the shortcut's own action to its target.
    static const ui::Action menuAction;

    // Registers the new shortcut (replacing one of the same identifier) after applying a stored override.
    static std::shared_ptr<CoreShortcut> create(std::string identifier, std::string title, std::uint64_t modifierFlags,
                                                std::string keyEquivalent);
    CoreShortcut(std::string identifier, std::string title, std::uint64_t modifierFlags, std::string keyEquivalent);

    const std::string& identifier() const { return m_identifier; }
    const std::string& title() const { return m_title; }
    // The target's validation names what the command will do now; what mirrors the shortcut is told of a change.
    void setTitle(std::string title);
    std::uint64_t modifierFlags() const { return m_modifierFlags; }
    void setModifierFlags(std::uint64_t flags);
    const std::string& keyEquivalent() const { return m_keyEquivalent; }
    void setKeyEquivalent(std::string key);
    const std::string& lowercasedKeyEquivalent() const { return m_lowercasedKey; }
    std::uint64_t defaultModifierFlags() const { return m_defaultModifierFlags; }
    const std::string& defaultKeyEquivalent() const { return m_defaultKeyEquivalent; }
    std::shared_ptr<ui::Responder> target() const { return m_target.lock(); }
    void setTarget(const std::shared_ptr<ui::Responder>& target) { m_target = target; }
    ui::Action action() const { return m_action; }
    void setAction(ui::Action action) { m_action = action; }
    const std::shared_ptr<CoreShortcutRepresentedObject>& representedObject() const { return m_representedObject; }
    void setRepresentedObject(std::shared_ptr<CoreShortcutRepresentedObject> object);
    // Counts every change of any shortcut's key or modifiers, so tables built from them know when to rebuild.
    static std::uint64_t changeCount() { return s_changeCount; }
    // The modifier names followed by the key: "Ctrl+Shift+N".
    std::string displayString() const;

    // Writes the current key and modifiers whole into "shortcuts" (a cleared one as "" and 0).
    void save() const;
    // Applies this shortcut's stored entry when it holds both values well typed; anything else is ignored whole.
    void load();

    // Its menu item, made on first use: the title, the lowercased key, the modifiers; the shortcut is its target.
    std::shared_ptr<ui::MenuItem> menuItem();
    // The target is alive and validates this shortcut.
    bool targetValidates();
    // Sends the action to a live target with this shortcut as sender; nothing without one or without an action.
    bool performAction(ui::Action action, ui::Responder* sender) override;
    // True only while the root controller's window is key and the target validates.
    bool validateMenuItem(ui::MenuItem& item) override;

    // Every registered shortcut by identifier.
    static const std::map<std::string, std::shared_ptr<CoreShortcut>, std::less<>>& registry();
    static std::shared_ptr<CoreShortcut> registered(std::string_view identifier);
    // The shortcut kept for a sharing service, under its identifier and its title; made (with no key) when neither
    // is known.
    static std::shared_ptr<CoreShortcut> sharingServiceShortcut(const std::string& identifier,
                                                                const std::string& title);
    // Every sharing-service shortcut made so far, each once (they are kept under two keys).
    static std::vector<std::shared_ptr<CoreShortcut>> sharingServiceShortcuts();
    // The main window's root controller, which the application shell provides; none until then.
    static void setRootViewControllerLookup(std::function<std::shared_ptr<ui::ViewController>()> lookup);

    // The built-in shortcuts, each made on first use.
    static const std::shared_ptr<CoreShortcut>& syncAll();
    static const std::shared_ptr<CoreShortcut>& showAccounts();
    static const std::shared_ptr<CoreShortcut>& syncSubscription();
    static const std::shared_ptr<CoreShortcut>& previousSubscription();
    static const std::shared_ptr<CoreShortcut>& nextSubscription();
    static const std::shared_ptr<CoreShortcut>& toggleFolder();
    static const std::shared_ptr<CoreShortcut>& addSubscription();
    static const std::shared_ptr<CoreShortcut>& previousItem();
    static const std::shared_ptr<CoreShortcut>& nextItem();
    static const std::shared_ptr<CoreShortcut>& toggleRead();
    static const std::shared_ptr<CoreShortcut>& toggleStarred();
    static const std::shared_ptr<CoreShortcut>& tags();
    static const std::shared_ptr<CoreShortcut>& viewArticle();
    static const std::shared_ptr<CoreShortcut>& toggleReaderView();
    static const std::shared_ptr<CoreShortcut>& toggleReadingAidView();
    static const std::shared_ptr<CoreShortcut>& viewInBrowser();
    static const std::shared_ptr<CoreShortcut>& openInDefaultBrowser();
    static const std::shared_ptr<CoreShortcut>& markAllAsRead();
    static const std::shared_ptr<CoreShortcut>& filter();
    static const std::shared_ptr<CoreShortcut>& clear();
    // The three groups the menus are built from, in their order.
    static const std::vector<std::shared_ptr<CoreShortcut>>& accountShortcuts();
    static const std::vector<std::shared_ptr<CoreShortcut>>& subscriptionShortcuts();
    static const std::vector<std::shared_ptr<CoreShortcut>>& itemShortcuts();

    // Append the groups' items with their separators; the item menu ends with the shared Delete item when there is
    // one.
    static void fillAccountsMenu(ui::Menu& menu);
    // The same items, for a menu that puts them in place together with its own (ui::Menu::setItems).
    static std::vector<std::shared_ptr<ui::MenuItem>> accountsMenuItems();
    static void fillSubscriptionsMenu(ui::Menu& menu);
    static void fillItemMenu(ui::Menu& menu);

private:
    void noteChange();

    static inline std::uint64_t s_changeCount = 0; // main

    std::string m_identifier;
    std::string m_title;
    std::uint64_t m_modifierFlags;
    std::string m_keyEquivalent;
    std::string m_lowercasedKey; // what matching compares
    std::uint64_t m_defaultModifierFlags;
    std::string m_defaultKeyEquivalent;
    std::weak_ptr<ui::Responder> m_target;
    ui::Action m_action;
    std::shared_ptr<CoreShortcutRepresentedObject> m_representedObject;
};

// The program's Delete item, which the application shell stores before the menus are filled.
std::shared_ptr<ui::MenuItem>& sharedDeleteMenuItem();

// Modifier bits by their Linux names ("Ctrl+"), always in the order Caps Lock, Help, Super, Ctrl, Alt, Shift;
// other bits add nothing.
std::string modifierSymbols(std::uint64_t flags);
// The names of the special keys by virtual key code ("F1", "Space", "⌫", "←"…); the keypad's 0 is not among them.
const std::map<std::uint16_t, std::string>& specialKeyNames();
// The key as shortcuts store it: a special key's name, else what the key shows on the current layout, uppercased;
// empty when the layout gives nothing.
std::string keyEquivalentString(std::uint16_t keyCode);
// The same without a copy: a special name as the table spells it, or the layout's character as typed (lowercase).
std::string_view keyName(std::uint16_t keyCode);
bool isFunctionKey(std::uint16_t keyCode);

// The key tests the program shares; each is false for an event that is neither a key-down nor a key-up.
// The first character of the event's characters is `character` (false without characters).
bool isKey(const ui::Event& event, std::u32string_view character);
bool isReturnKey(const ui::Event& event); // keypad Enter or Return
bool isUpArrowKey(const ui::Event& event);
bool isDownArrowKey(const ui::Event& event);
bool isLeftArrowKey(const ui::Event& event);
bool isRightArrowKey(const ui::Event& event);
bool isSpaceKey(const ui::Event& event); // the characters ignoring modifiers are exactly one space

} // namespace tarvel::corekit
