#include "corekit/controls/CoreShortcut.h"

#include <algorithm>
#include <array>
#include <utility>

#include "corekit/base/KeyCharacter.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/KeyboardLayout.h"

namespace tarvel::corekit {
namespace {

using Registry = std::map<std::string, std::shared_ptr<CoreShortcut>, std::less<>>;

Registry& mutableRegistry() {
    static Registry* registry = new Registry; // main; shortcuts live as long as the program
    return *registry;
}

std::function<std::shared_ptr<ui::ViewController>()>& rootViewControllerLookup() {
    static std::function<std::shared_ptr<ui::ViewController>()> lookup; // main
    return lookup;
}

std::string asciiLowercased(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::string asciiUppercased(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return upper;
}

// The menu item as what mirrors its shortcut.
class MenuItemLink final : public CoreShortcutRepresentedObject {
public:
    explicit MenuItemLink(std::shared_ptr<ui::MenuItem> menuItem) : item(std::move(menuItem)) {}
    void shortcutDidChange(CoreShortcut& shortcut) override {
        item->setTitle(shortcut.title());
        item->setKeyEquivalent(shortcut.lowercasedKeyEquivalent());
        item->setKeyEquivalentModifierMask(shortcut.modifierFlags());
    }
    const std::shared_ptr<ui::MenuItem> item;
};

std::shared_ptr<CoreShortcut> builtIn(std::string_view identifier, std::string_view title, std::uint64_t flags,
                                      std::string key) {
    return CoreShortcut::create(std::string(identifier), platform::localizedString(title), flags, std::move(key));
}

constexpr std::uint64_t kShift = 0x20000, kCommand = 0x100000;

} // namespace

const ui::Action CoreShortcut::menuAction{"menuAction:"};

std::shared_ptr<CoreShortcut> CoreShortcut::create(std::string identifier, std::string title,
                                                   std::uint64_t modifierFlags, std::string keyEquivalent) {
    auto shortcut = std::make_shared<CoreShortcut>(std::move(identifier), std::move(title), modifierFlags,
                                                   std::move(keyEquivalent));
    shortcut->load();
    mutableRegistry()[shortcut->identifier()] = shortcut;
    return shortcut;
}

CoreShortcut::CoreShortcut(std::string identifier, std::string title, std::uint64_t modifierFlags,
                           std::string keyEquivalent)
    : m_identifier(std::move(identifier)), m_title(std::move(title)), m_modifierFlags(modifierFlags),
      m_keyEquivalent(keyEquivalent), m_lowercasedKey(asciiLowercased(keyEquivalent)),
      m_defaultModifierFlags(modifierFlags), m_defaultKeyEquivalent(std::move(keyEquivalent)) {
}

void CoreShortcut::setModifierFlags(std::uint64_t flags) {
    m_modifierFlags = flags;
    noteChange();
}

void CoreShortcut::setKeyEquivalent(std::string key) {
    m_lowercasedKey = asciiLowercased(key);
    m_keyEquivalent = std::move(key);
    noteChange();
}

void CoreShortcut::setRepresentedObject(std::shared_ptr<CoreShortcutRepresentedObject> object) {
    m_representedObject = std::move(object);
}

void CoreShortcut::setTitle(std::string title) {
    if (title == m_title)
        return;
    m_title = std::move(title);
    if (auto object = m_representedObject) // a title is no key change: the key tables stay
        object->shortcutDidChange(*this);
}

void CoreShortcut::noteChange() {
    ++s_changeCount;
    if (auto object = m_representedObject)
        object->shortcutDidChange(*this);
}

std::string CoreShortcut::displayString() const {
    return modifierSymbols(m_modifierFlags) + m_keyEquivalent;
}

void CoreShortcut::save() const {
    const auto defaults = platform::UserDefaults::standard();
    auto all = defaults->dictionary(kDefaultsKey).value_or(platform::PropertyValue::Dictionary{});
    platform::PropertyValue::Dictionary entry;
    entry.emplace("modifierFlags", m_modifierFlags);
    entry.emplace("keyEquivalent", m_keyEquivalent);
    all.insert_or_assign(m_identifier, std::move(entry));
    defaults->set(std::move(all), kDefaultsKey);
}

void CoreShortcut::load() {
    const auto all = platform::UserDefaults::standard()->dictionary(kDefaultsKey);
    if (!all || all->empty())
        return;
    const auto found = all->find(m_identifier);
    if (found == all->end() || !found->second.dictionary() || found->second.dictionary()->empty())
        return;
    const auto& entry = *found->second.dictionary();
    const auto flags = entry.find("modifierFlags");
    const auto key = entry.find("keyEquivalent");
    if (flags == entry.end() || key == entry.end())
        return;
    const auto bits = flags->second.integerValue();
    if (!bits || *bits < 0 || !key->second.string())
        return;
    setModifierFlags(std::uint64_t(*bits));
    setKeyEquivalent(*key->second.string());
}

std::shared_ptr<ui::MenuItem> CoreShortcut::menuItem() {
    if (auto* link = dynamic_cast<MenuItemLink*>(m_representedObject.get()))
        return link->item;
    // The item finds its shortcut as its target (weakly): the shortcut holds the item, never the other way round.
    auto item = ui::MenuItem::create(m_title, menuAction, m_lowercasedKey);
    item->setKeyEquivalentModifierMask(m_modifierFlags);
    item->setTarget(std::static_pointer_cast<CoreShortcut>(shared_from_this()));
    m_representedObject = std::make_shared<MenuItemLink>(item);
    return item;
}

bool CoreShortcut::targetValidates() {
    const auto target = m_target.lock();
    auto* validation = dynamic_cast<CoreShortcutValidation*>(target.get());
    return validation && validation->validateShortcut(*this);
}

bool CoreShortcut::performAction(ui::Action action, ui::Responder* sender) {
    if (action != menuAction)
        return ui::Responder::performAction(action, sender);
    const auto target = m_target.lock();
    if (target && !m_action.isEmpty())
        target->performAction(m_action, this);
    return true;
}

bool CoreShortcut::validateMenuItem(ui::MenuItem& /*item*/) {
    const auto& lookup = rootViewControllerLookup();
    const auto root = lookup ? lookup() : nullptr;
    if (!root || !root->isViewLoaded())
        return false;
    const auto window = root->view()->window();
    return window && window->isKeyWindow() && targetValidates();
}

const std::map<std::string, std::shared_ptr<CoreShortcut>, std::less<>>& CoreShortcut::registry() {
    return mutableRegistry();
}

std::shared_ptr<CoreShortcut> CoreShortcut::registered(std::string_view identifier) {
    const auto& all = mutableRegistry();
    const auto found = all.find(identifier);
    return found == all.end() ? nullptr : found->second;
}

namespace {

Registry& keptSharingShortcuts() {
    static Registry* kept = new Registry; // main
    return *kept;
}

} // namespace

std::vector<std::shared_ptr<CoreShortcut>> CoreShortcut::sharingServiceShortcuts() {
    std::vector<std::shared_ptr<CoreShortcut>> distinct;
    for (const auto& [key, shortcut] : keptSharingShortcuts())
        if (std::find(distinct.begin(), distinct.end(), shortcut) == distinct.end())
            distinct.push_back(shortcut);
    return distinct;
}

std::shared_ptr<CoreShortcut> CoreShortcut::sharingServiceShortcut(const std::string& identifier,
                                                                   const std::string& title) {
    Registry* kept = &keptSharingShortcuts();
    if (auto found = kept->find(identifier); found != kept->end())
        return found->second;
    if (auto found = kept->find(title); found != kept->end())
        return found->second;
    auto shortcut = create(identifier, title, 0, "");
    (*kept)[identifier] = shortcut;
    (*kept)[title] = shortcut;
    return shortcut;
}

void CoreShortcut::setRootViewControllerLookup(std::function<std::shared_ptr<ui::ViewController>()> lookup) {
    rootViewControllerLookup() = std::move(lookup);
}

#define TARVEL_SHORTCUT(name, identifier, title, flags, key)                                                           \
    const std::shared_ptr<CoreShortcut>& CoreShortcut::name() {                                                        \
        static const auto shortcut = builtIn(identifier, title, flags, key);                                           \
        return shortcut;                                                                                               \
    }
// "acounts" as the stored overrides spell it.
TARVEL_SHORTCUT(syncAll, "acounts.sync-all", "Sync All", 0, "R")
TARVEL_SHORTCUT(showAccounts, "accounts.show", "Show Accounts", 0, "U")
TARVEL_SHORTCUT(syncSubscription, "subscriptions.sync", "Sync", kShift, "R")
TARVEL_SHORTCUT(previousSubscription, "subscriptions.prev", "Previous Subscription", 0, "P")
TARVEL_SHORTCUT(nextSubscription, "subscriptions.next", "Next Subscription", 0, "N")
TARVEL_SHORTCUT(toggleFolder, "subscriptions.toggle-folder", "Toggle Folder", 0, "X")
TARVEL_SHORTCUT(addSubscription, "subscriptions.add", "Add Subscription\u2026", kCommand, "N")
TARVEL_SHORTCUT(previousItem, "item.prev", "Previous Item", 0, "K")
TARVEL_SHORTCUT(nextItem, "item.next", "Next Item", 0, "J")
TARVEL_SHORTCUT(toggleRead, "item.toggle-read", "Toggle Read", 0, "M")
TARVEL_SHORTCUT(toggleStarred, "item.toggle-starred", "Toggle Starred", 0, "S")
TARVEL_SHORTCUT(tags, "item.tags", "Tags\u2026", 0, "T")
TARVEL_SHORTCUT(viewArticle, "item.view", "View Article", 0, "I")
TARVEL_SHORTCUT(toggleReaderView, "item.reader", "Toggle Reader View", 0, "G")
TARVEL_SHORTCUT(toggleReadingAidView, "item.bionic", "Toggle Bionic Reader View", kShift, "G")
TARVEL_SHORTCUT(viewInBrowser, "item.browser", "View in Browser", 0, "V")
TARVEL_SHORTCUT(openInDefaultBrowser, "item.default-browser", "Open in Default Browser", 0, "B")
TARVEL_SHORTCUT(markAllAsRead, "item.mark-all", "Mark All as Read\u2026", 0, "A")
TARVEL_SHORTCUT(filter, "item.filter", "Filter", 0, "F")
TARVEL_SHORTCUT(clear, "item.clear", "Clear", 0, "C")
#undef TARVEL_SHORTCUT

const std::vector<std::shared_ptr<CoreShortcut>>& CoreShortcut::accountShortcuts() {
    static const std::vector<std::shared_ptr<CoreShortcut>> group{syncAll(), showAccounts()};
    return group;
}

const std::vector<std::shared_ptr<CoreShortcut>>& CoreShortcut::subscriptionShortcuts() {
    static const std::vector<std::shared_ptr<CoreShortcut>> group{
        syncSubscription(), previousSubscription(), nextSubscription(), toggleFolder(), addSubscription()};
    return group;
}

const std::vector<std::shared_ptr<CoreShortcut>>& CoreShortcut::itemShortcuts() {
    static const std::vector<std::shared_ptr<CoreShortcut>> group{previousItem(),
                                                                  nextItem(),
                                                                  toggleRead(),
                                                                  toggleStarred(),
                                                                  tags(),
                                                                  viewArticle(),
                                                                  toggleReaderView(),
                                                                  toggleReadingAidView(),
                                                                  viewInBrowser(),
                                                                  openInDefaultBrowser(),
                                                                  markAllAsRead(),
                                                                  filter(),
                                                                  clear()};
    return group;
}

namespace {

// Shortcuts' items in order, nullptr standing for a separator.
void appendItems(ui::Menu& menu, std::initializer_list<const std::shared_ptr<CoreShortcut>*> shortcuts) {
    for (const auto* shortcut : shortcuts)
        menu.addItem(shortcut ? (*shortcut)->menuItem() : ui::MenuItem::separatorItem());
}

} // namespace

void CoreShortcut::fillAccountsMenu(ui::Menu& menu) {
    for (auto& item : accountsMenuItems())
        menu.addItem(std::move(item));
}

std::vector<std::shared_ptr<ui::MenuItem>> CoreShortcut::accountsMenuItems() {
    return {syncAll()->menuItem(), ui::MenuItem::separatorItem(), showAccounts()->menuItem()};
}

void CoreShortcut::fillSubscriptionsMenu(ui::Menu& menu) {
    appendItems(menu, {&syncSubscription(), nullptr, &previousSubscription(), &nextSubscription(), nullptr,
                       &toggleFolder(), nullptr, &addSubscription()});
}

void CoreShortcut::fillItemMenu(ui::Menu& menu) {
    appendItems(menu, {&previousItem(), &nextItem(), nullptr, &viewArticle(), &toggleReaderView(),
                       &toggleReadingAidView(), &viewInBrowser(), &openInDefaultBrowser(), nullptr, &filter(), nullptr,
                       &tags(), nullptr, &toggleStarred(), &toggleRead(), &markAllAsRead(), &clear(), nullptr});
    if (auto& deleteItem = sharedDeleteMenuItem())
        menu.addItem(deleteItem);
}

std::shared_ptr<ui::MenuItem>& sharedDeleteMenuItem() {
    static std::shared_ptr<ui::MenuItem>* item = new std::shared_ptr<ui::MenuItem>; // main
    return *item;
}

std::string modifierSymbols(std::uint64_t flags) {
    // The four the menus' accelerators name are the desktop's words, so the Shortcuts pane and the menus agree in
    // every language; the desktop has none for the other two.
    static constexpr std::array<std::pair<std::uint64_t, const char*>, 6> kKeys = {{
        {0x10000, nullptr},
        {0x400000, nullptr},
        {0x40000, "Super"},
        {0x100000, "Ctrl"},
        {0x80000, "Alt"},
        {0x20000, "Shift"},
    }};
    std::string symbols;
    for (const auto& [bit, key] : kKeys) {
        if (!(flags & bit))
            continue;
        if (key)
            symbols += platform::keyboardLabel(key);
        else
            symbols += bit == 0x10000 ? platform::localizedString("Caps Lock") : platform::localizedString("Help");
        symbols += '+';
    }
    return symbols;
}

const std::map<std::uint16_t, std::string>& specialKeyNames() {
    static const auto* names = [] {
        auto* table = new std::map<std::uint16_t, std::string>;
        const std::uint16_t functionKeys[] = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                              103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
        for (std::size_t i = 0; i < std::size(functionKeys); ++i)
            (*table)[functionKeys[i]] = std::string("F").append(std::to_string(i + 1));
        // 82, the keypad's 0, is left to the layout: only the Clear key (71) is "⌧".
        const std::pair<std::uint16_t, const char*> named[] = {
            {49, "Space"},   {51, "\u232B"},  {117, "\u2326"}, {71, "\u2327"},  {123, "\u2190"}, {124, "\u2192"},
            {126, "\u2191"}, {125, "\u2193"}, {115, "\u2196"}, {119, "\u2198"}, {116, "\u21DE"}, {121, "\u21DF"},
            {53, "\u238B"},  {48, "\u21E5"},  {36, "\u21A9"},  {76, "\u2305"},  {114, "?\u20DD"}};
        for (const auto& [code, name] : named)
            (*table)[code] = name;
        return table;
    }();
    return *names;
}

std::string_view keyName(std::uint16_t keyCode) {
    // Every key press is matched, so the table is read through an array rather than the map.
    static const auto byCode = [] {
        std::array<std::string_view, 128> names{};
        for (const auto& [code, name] : specialKeyNames())
            if (code < names.size())
                names[code] = name;
        return names;
    }();
    if (keyCode < byCode.size() && !byCode[keyCode].empty())
        return byCode[keyCode];
    return ui::KeyboardLayout::keyNameForKeyCode(keyCode);
}

std::string keyEquivalentString(std::uint16_t keyCode) {
    if (const auto found = specialKeyNames().find(keyCode); found != specialKeyNames().end())
        return found->second;
    return asciiUppercased(ui::KeyboardLayout::keyNameForKeyCode(keyCode));
}

bool isFunctionKey(std::uint16_t keyCode) {
    const auto found = specialKeyNames().find(keyCode);
    return found != specialKeyNames().end() && found->second.size() >= 2 && found->second[0] == 'F';
}

namespace {

bool isKeyEvent(const ui::Event& event) {
    return event.type == ui::EventType::keyDown || event.type == ui::EventType::keyUp;
}

} // namespace

bool isKey(const ui::Event& event, std::u32string_view character) {
    return isKeyEvent(event) && !event.characters.empty() && !character.empty() &&
           event.characters.front() == character.front();
}

bool isReturnKey(const ui::Event& event) {
    return isKey(event, KeyCharacter::enter) || isKey(event, KeyCharacter::carriageReturn);
}

bool isUpArrowKey(const ui::Event& event) {
    return isKey(event, KeyCharacter::upArrow);
}

bool isDownArrowKey(const ui::Event& event) {
    return isKey(event, KeyCharacter::downArrow);
}

bool isLeftArrowKey(const ui::Event& event) {
    return isKey(event, KeyCharacter::leftArrow);
}

bool isRightArrowKey(const ui::Event& event) {
    return isKey(event, KeyCharacter::rightArrow);
}

bool isSpaceKey(const ui::Event& event) {
    return isKeyEvent(event) && event.charactersIgnoringModifiers == U" ";
}

} // namespace tarvel::corekit
