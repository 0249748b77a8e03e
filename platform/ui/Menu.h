#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Action.h"
#include "platform/ui/Responder.h"

namespace tarvel::ui {

class Menu;
class Image;
using ImageRef = std::shared_ptr<const Image>;

// What a menu item's target adopts to decide whether the item may run now; it may also set the item's checked
// state. A target without it leaves its items enabled.
class MenuItemValidation {
public:
    virtual bool validateMenuItem(class MenuItem& item) = 0;

protected:
    ~MenuItemValidation() = default;
};

// A menu's delegate: told before the menu opens (to fill a menu built on demand) and when it has closed.
class MenuDelegate {
public:
    virtual void menuNeedsUpdate(Menu& /*menu*/) {}
    virtual void menuWillOpen(Menu& /*menu*/) {}
    virtual void menuDidClose(Menu& /*menu*/) {}

protected:
    ~MenuDelegate() = default;
};

// Told of every change in a menu or the menus below it; the host mirrors menus through it.
class MenuObserver {
public:
    // Items added, removed or moved, or an item's title, key equivalent, separator or submenu changed.
    virtual void menuDidChangeItems(Menu& menu) = 0;
    // An item's enabled or checked state changed.
    virtual void menuItemDidChangeState(class MenuItem& item) = 0;

protected:
    ~MenuObserver() = default;
};

// One entry of a menu: a title, a key equivalent shown beside it (matching keys is the shortcut table's job, not
// the menu's), an action sent to its target (or up the key window's responder chain without one), a represented
// object, an optional submenu, or a separator. It derives from Responder only so that it can be the sender of its
// action, from which the handler reads the represented object. Thread: main (checked).
class MenuItem final : public Responder {
public:
    static std::shared_ptr<MenuItem> create(std::string title = {}, Action action = {}, std::string keyEquivalent = {});
    static std::shared_ptr<MenuItem> separatorItem();
    MenuItem(std::string title, Action action, std::string keyEquivalent);
    ~MenuItem() override;

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    // A character ("n", "N" with Shift implied, a function-key character) or a key name such as "space"; empty: none.
    const std::string& keyEquivalent() const { return m_keyEquivalent; }
    void setKeyEquivalent(std::string key);
    std::uint64_t keyEquivalentModifierMask() const { return m_modifierMask; }
    void setKeyEquivalentModifierMask(std::uint64_t mask);
    Action action() const { return m_action; }
    void setAction(Action action) { m_action = action; }
    std::shared_ptr<Responder> target() const { return m_target.lock(); }
    void setTarget(std::weak_ptr<Responder> target) {
        m_target = std::move(target);
        m_hasTarget = !m_target.expired();
    }
    const std::shared_ptr<void>& representedObject() const { return m_representedObject; }
    void setRepresentedObject(std::shared_ptr<void> object) { m_representedObject = std::move(object); }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    bool isSeparatorItem() const { return m_separator; }
    // Shown before the title; setting another image counts as a change of the items.
    const ImageRef& image() const { return m_image; }
    void setImage(ImageRef image);
    // Shown as its image alone, the title kept for the accessible name and the tooltip; neighbouring such items
    // form one row.
    bool showsImageOnly() const { return m_imageOnly; }
    void setShowsImageOnly(bool imageOnly);

    const std::shared_ptr<Menu>& submenu() const { return m_submenu; }
    void setSubmenu(std::shared_ptr<Menu> submenu); // a menu is the submenu of one item at a time
    bool hasSubmenu() const { return m_submenu != nullptr; }
    Menu* menu() const { return m_menu; } // the menu that holds this item, if any

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isChecked() const { return m_checked; }
    void setChecked(bool checked);

    // Asks the target (or, without one, whether a key window can take the action) whether the item may run now,
    // and records the answer in isEnabled. An item without an action, or whose target is gone, is disabled.
    void validate();
    // Sends the action to the target, or up the key window's responder chain; true when a responder handled it.
    bool performAction();

private:
    friend class Menu;
    void noteItemsChange();

    std::string m_title;
    std::string m_keyEquivalent;
    std::uint64_t m_modifierMask = 0;
    Action m_action;
    std::weak_ptr<Responder> m_target;
    bool m_hasTarget = false; // a target was set, so a gone one disables the item
    std::shared_ptr<void> m_representedObject;
    int m_tag = 0;
    bool m_separator = false;
    ImageRef m_image;
    bool m_imageOnly = false;
    bool m_enabled = true;
    bool m_checked = false;
    std::shared_ptr<Menu> m_submenu;
    Menu* m_menu = nullptr; // the owner, which clears it
};

// A menu: a title and its items in order, a delegate, and observers of its changes (and its submenus'). Owns its
// items; an item owns its submenu. The toolkit's main menu derives from it. Thread: main (checked).
class Menu : public std::enable_shared_from_this<Menu> {
public:
    static std::shared_ptr<Menu> create(std::string title = {});
    explicit Menu(std::string title);
    virtual ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    const std::vector<std::shared_ptr<MenuItem>>& items() const { return m_items; }
    std::size_t numberOfItems() const { return m_items.size(); }
    const std::shared_ptr<MenuItem>& itemAt(std::size_t index) const;
    // The item's position, or -1 when it is not in this menu.
    long indexOfItem(const MenuItem& item) const;
    // An item in another menu is taken out of it first.
    void addItem(std::shared_ptr<MenuItem> item);
    void insertItem(std::shared_ptr<MenuItem> item, std::size_t index);
    void removeItem(const MenuItem& item);
    void removeAllItems();
    // Puts these items in place of every item at once, so observers hear of one change: a menu rebuilt item by item
    // is mirrored again after each. An item in another menu is taken out of it first.
    void setItems(std::vector<std::shared_ptr<MenuItem>> items);
    Menu* supermenu() const; // the menu of the item whose submenu this is

    MenuDelegate* delegate() const { return m_delegate; }
    void setDelegate(MenuDelegate* delegate) { m_delegate = delegate; } // not owned; clear it before it goes

    // Validates every item (enabled and checked states); before shortcut matching and when the menu opens.
    void update();
    // Before the menu is shown: the delegate fills it (menuNeedsUpdate, menuWillOpen), then update.
    void willOpen();
    void didClose();
    // Validates the item and, when it is enabled, performs its action; true when a responder handled it.
    bool performActionForItemAt(std::size_t index);

    void addObserver(MenuObserver* observer);
    void removeObserver(MenuObserver* observer);

private:
    friend class MenuItem;
    void detach(MenuItem& item);
    void notifyItemsChange(Menu& changed);
    void notifyStateChange(MenuItem& item);

    std::string m_title;
    std::vector<std::shared_ptr<MenuItem>> m_items;
    MenuDelegate* m_delegate = nullptr;
    MenuItem* m_parentItem = nullptr; // the item whose submenu this is; cleared by it
    std::vector<MenuObserver*> m_observers;
};

} // namespace tarvel::ui
