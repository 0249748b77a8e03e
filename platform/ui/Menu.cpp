#include "platform/ui/Menu.h"

#include <algorithm>
#include <utility>

#include "platform/support/Check.h"
#include "platform/ui/Image.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/Window.h"

namespace tarvel::ui {

std::shared_ptr<MenuItem> MenuItem::create(std::string title, Action action, std::string keyEquivalent) {
    return std::make_shared<MenuItem>(std::move(title), action, std::move(keyEquivalent));
}

std::shared_ptr<MenuItem> MenuItem::separatorItem() {
    auto item = create();
    item->m_separator = true;
    item->m_enabled = false;
    return item;
}

MenuItem::MenuItem(std::string title, Action action, std::string keyEquivalent)
    : m_title(std::move(title)), m_keyEquivalent(std::move(keyEquivalent)), m_action(action) {
    TARVEL_UI_ASSERT_MAIN();
}

MenuItem::~MenuItem() {
    if (m_submenu)
        m_submenu->m_parentItem = nullptr;
}

void MenuItem::setTitle(std::string title) {
    TARVEL_UI_ASSERT_MAIN();
    if (title == m_title)
        return;
    m_title = std::move(title);
    noteItemsChange();
}

void MenuItem::setKeyEquivalent(std::string key) {
    TARVEL_UI_ASSERT_MAIN();
    if (key == m_keyEquivalent)
        return;
    m_keyEquivalent = std::move(key);
    noteItemsChange();
}

void MenuItem::setImage(ImageRef image) {
    TARVEL_UI_ASSERT_MAIN();
    if (image == m_image)
        return;
    m_image = std::move(image);
    noteItemsChange();
}

void MenuItem::setShowsImageOnly(bool imageOnly) {
    TARVEL_UI_ASSERT_MAIN();
    if (imageOnly == m_imageOnly)
        return;
    m_imageOnly = imageOnly;
    noteItemsChange();
}

void MenuItem::setKeyEquivalentModifierMask(std::uint64_t mask) {
    TARVEL_UI_ASSERT_MAIN();
    if (mask == m_modifierMask)
        return;
    m_modifierMask = mask;
    noteItemsChange();
}

void MenuItem::setSubmenu(std::shared_ptr<Menu> submenu) {
    TARVEL_UI_ASSERT_MAIN();
    if (submenu == m_submenu)
        return;
    if (submenu && submenu->m_parentItem)
        submenu->m_parentItem->setSubmenu(nullptr);
    if (m_submenu)
        m_submenu->m_parentItem = nullptr;
    m_submenu = std::move(submenu);
    if (m_submenu)
        m_submenu->m_parentItem = this;
    noteItemsChange();
}

void MenuItem::setEnabled(bool enabled) {
    TARVEL_UI_ASSERT_MAIN();
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (m_menu)
        m_menu->notifyStateChange(*this);
}

void MenuItem::setChecked(bool checked) {
    TARVEL_UI_ASSERT_MAIN();
    if (checked == m_checked)
        return;
    m_checked = checked;
    if (m_menu)
        m_menu->notifyStateChange(*this);
}

void MenuItem::validate() {
    TARVEL_UI_ASSERT_MAIN();
    if (m_separator)
        return;
    if (m_submenu) { // a submenu's title stays usable; its own items are validated when it opens
        setEnabled(true);
        return;
    }
    if (m_action.isEmpty()) {
        setEnabled(false);
        return;
    }
    if (m_hasTarget) {
        const auto target = m_target.lock();
        auto* validation = dynamic_cast<MenuItemValidation*>(target.get());
        // The validator may let this item go (a menu rebuilt from its answer), so it holds itself.
        const auto self = std::static_pointer_cast<MenuItem>(shared_from_this());
        setEnabled(target && (!validation || validation->validateMenuItem(*this)));
        return;
    }
    setEnabled(Window::keyWindow() != nullptr);
}

bool MenuItem::performAction() {
    TARVEL_UI_ASSERT_MAIN();
    if (m_action.isEmpty())
        return false;
    const auto self = std::static_pointer_cast<MenuItem>(shared_from_this());
    if (m_hasTarget) {
        const auto target = m_target.lock();
        return target && target->performAction(m_action, this);
    }
    const auto window = Window::keyWindow();
    return window && window->firstResponder()->tryToPerform(m_action, this);
}

void MenuItem::noteItemsChange() {
    if (m_menu)
        m_menu->notifyItemsChange(*m_menu);
}

std::shared_ptr<Menu> Menu::create(std::string title) {
    return std::make_shared<Menu>(std::move(title));
}

Menu::Menu(std::string title) : m_title(std::move(title)) {
    TARVEL_UI_ASSERT_MAIN();
}

Menu::~Menu() {
    for (auto& item : m_items)
        item->m_menu = nullptr;
}

void Menu::setTitle(std::string title) {
    TARVEL_UI_ASSERT_MAIN();
    if (title == m_title)
        return;
    m_title = std::move(title);
    notifyItemsChange(*this);
}

const std::shared_ptr<MenuItem>& Menu::itemAt(std::size_t index) const {
    TARVEL_CHECK(index < m_items.size());
    return m_items[index];
}

long Menu::indexOfItem(const MenuItem& item) const {
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == &item)
            return static_cast<long>(i);
    return -1;
}

void Menu::addItem(std::shared_ptr<MenuItem> item) {
    insertItem(std::move(item), m_items.size());
}

void Menu::insertItem(std::shared_ptr<MenuItem> item, std::size_t index) {
    TARVEL_UI_ASSERT_MAIN();
    TARVEL_CHECK(item);
    if (item->m_menu)
        item->m_menu->removeItem(*item);
    TARVEL_CHECK(index <= m_items.size());
    item->m_menu = this;
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    notifyItemsChange(*this);
}

void Menu::removeItem(const MenuItem& item) {
    TARVEL_UI_ASSERT_MAIN();
    const long index = indexOfItem(item);
    if (index < 0)
        return;
    auto removed = std::move(m_items[static_cast<std::size_t>(index)]);
    m_items.erase(m_items.begin() + index);
    removed->m_menu = nullptr;
    notifyItemsChange(*this);
}

void Menu::removeAllItems() {
    TARVEL_UI_ASSERT_MAIN();
    if (m_items.empty())
        return;
    auto removed = std::move(m_items);
    m_items.clear();
    for (auto& item : removed)
        item->m_menu = nullptr;
    notifyItemsChange(*this);
}

void Menu::setItems(std::vector<std::shared_ptr<MenuItem>> items) {
    TARVEL_UI_ASSERT_MAIN();
    for (const auto& item : items) {
        TARVEL_CHECK(item);
        if (item->m_menu && item->m_menu != this)
            item->m_menu->removeItem(*item);
    }
    for (auto& item : m_items)
        item->m_menu = nullptr;
    m_items = std::move(items);
    for (auto& item : m_items)
        item->m_menu = this;
    notifyItemsChange(*this);
}

Menu* Menu::supermenu() const {
    return m_parentItem ? m_parentItem->m_menu : nullptr;
}

void Menu::update() {
    TARVEL_UI_ASSERT_MAIN();
    const auto self = shared_from_this();
    // A validator may change the list; validate what was there when the pass began.
    const auto items = m_items;
    for (const auto& item : items)
        item->validate();
}

void Menu::willOpen() {
    TARVEL_UI_ASSERT_MAIN();
    const auto self = shared_from_this();
    if (m_delegate) {
        m_delegate->menuNeedsUpdate(*this);
        m_delegate->menuWillOpen(*this);
    }
    update();
}

void Menu::didClose() {
    TARVEL_UI_ASSERT_MAIN();
    if (m_delegate)
        m_delegate->menuDidClose(*this);
}

bool Menu::performActionForItemAt(std::size_t index) {
    TARVEL_UI_ASSERT_MAIN();
    if (index >= m_items.size())
        return false;
    const auto item = m_items[index];
    item->validate();
    return item->isEnabled() && item->performAction();
}

void Menu::addObserver(MenuObserver* observer) {
    TARVEL_UI_ASSERT_MAIN();
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void Menu::removeObserver(MenuObserver* observer) {
    TARVEL_UI_ASSERT_MAIN();
    std::erase(m_observers, observer);
}

void Menu::notifyItemsChange(Menu& changed) {
    // Copied: an observer may remove itself while told.
    const auto observers = m_observers;
    for (auto* observer : observers)
        observer->menuDidChangeItems(changed);
    if (auto* above = supermenu())
        above->notifyItemsChange(changed);
}

void Menu::notifyStateChange(MenuItem& item) {
    const auto observers = m_observers;
    for (auto* observer : observers)
        observer->menuItemDidChangeState(item);
    if (auto* above = supermenu())
        above->notifyStateChange(item);
}

} // namespace tarvel::ui
