/*
 * Follows keyboard shortcuts from definition to dispatch: the registry, the overrides kept in user
 * defaults, the menus filled from shortcut items and the matching of key codes in CoreMenu. The
 * fixture puts the built-in shortcuts in a main menu with a Claimant as target, so a matched press
 * lands in claimant->ran under an action named after the shortcut. Registry, defaults and event
 * handler outlast a single test, so TearDown clears targets, overrides and stored keys. The case
 * that types into a real field also needs an X11 display and xdotool.
 */
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/WindowRoles.h"
#include "corekit/controls/CoreMenu.h"
#include "corekit/controls/CoreShortcut.h"
#include "corekit/controls/CoreTextField.h"
#include "corekit/controls/tests/Claimant.h"
#include "corekit/windows/CoreWindow.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/gtk/HostInput.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/KeyboardLayout.h"
#include "platform/ui/gtk/MenuMirror.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

// From gdk/x11/gdkx.h, whose Xlib macros (None, Bool) break GoogleTest's headers.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace tarvel::corekit {
namespace {

using ui::modifierFlags::capsLock;
using ui::modifierFlags::command;
using ui::modifierFlags::control;
using ui::modifierFlags::option;
using ui::modifierFlags::shift;

constexpr std::uint16_t kJ = 38, kN = 45, kQ = 12; // virtual key codes by position

// Stands for a text field's editor holding the focus.
class Editor final : public ui::View, public roles::FieldEditor {
public:
    using ui::View::View;
    // Without this the window would refuse to give the view the focus, and the letter test could
    // not begin.
    bool acceptsFirstResponder() const override { return true; }
    // No field stands behind this editor: the role alone has to tell the menu that text is being
    // typed.
    std::shared_ptr<roles::TextField> editedTextField() const override { return nullptr; }
};

// The characters stay empty, so a match can come only from the key code and the modifier flags.
ui::Event key(std::uint16_t code, std::uint64_t flags = 0, bool repeat = false) {
    ui::Event event;
    event.type = ui::EventType::keyDown;
    event.keyCode = code;
    event.modifierFlags = flags;
    event.isARepeat = repeat;
    return event;
}

std::vector<std::string> identifiers(const std::vector<std::shared_ptr<CoreShortcut>>& shortcuts) {
    std::vector<std::string> ids;
    for (const auto& shortcut : shortcuts)
        ids.push_back(shortcut->identifier());
    return ids;
}

// Titles of a menu's items, "-" for separators.
std::vector<std::string> titles(const ui::Menu& menu) {
    std::vector<std::string> all;
    for (const auto& item : menu.items())
        all.push_back(item->isSeparatorItem() ? "-" : item->title());
    return all;
}

// The main menu as the shell builds it, with the main window key behind its root controller.
class CoreShortcutTest : public testing::Test {
protected:
    // Runs before the first fixture is constructed, so GTK is ready when the window member is
    // created.
    static void SetUpTestSuite() { test::initGtk(); }
    void SetUp() override {
        root->setView(ui::View::create(ui::Rect(0, 0, 400, 200)));
        window->setContentViewController(root);
        // A first press runs through the menu item, which is disabled while another window is key,
        // so this window has to be key for plain presses to work.
        window->makeKeyWindow();
        // The lookup holds the controller by shared pointer, so it would outlive the test if
        // TearDown did not clear the lookup.
        CoreShortcut::setRootViewControllerLookup([root = root] { return root; });
        std::vector<std::shared_ptr<CoreShortcut>> all;
        for (const auto* group : {&CoreShortcut::accountShortcuts(), &CoreShortcut::subscriptionShortcuts(),
                                  &CoreShortcut::itemShortcuts()}) {
            auto holder = ui::MenuItem::create("group");
            auto submenu = ui::Menu::create();
            for (const auto& shortcut : *group) {
                // The item belongs to the shortcut and is the same object in each test; the
                // submenu only borrows it until TearDown takes it out.
                submenu->addItem(shortcut->menuItem());
                shortcut->setTarget(claimant);
                // The action is the identifier with a colon, so item.next runs item.next: and the
                // claimant's list tells which shortcut was hit.
                shortcut->setAction(ui::Action(shortcut->identifier() + ":"));
            }
            holder->setSubmenu(submenu);
            menu->addItem(holder);
            all.insert(all.end(), group->begin(), group->end());
        }
        // The order of this list matters, since the first shortcut that matches a key wins.
        menu->setShortcutItems(std::move(all));
    }
    void TearDown() override {
        // The registry also holds shortcuts that the tests made themselves, so their targets are
        // dropped here too.
        for (const auto& [identifier, shortcut] : CoreShortcut::registry()) {
            shortcut->setTarget(nullptr);
            shortcut->setAction({});
            // The defaults go back in memory because the built-in shortcuts live on and the next
            // test expects their original keys.
            shortcut->setModifierFlags(shortcut->defaultModifierFlags());
            shortcut->setKeyEquivalent(shortcut->defaultKeyEquivalent());
            // An item still sitting in this test's menu has to leave it before the next SetUp adds
            // it to a new one.
            if (auto item = shortcut->menuItem(); item->menu())
                item->menu()->removeItem(*item);
        }
        CoreShortcut::setRootViewControllerLookup(nullptr);
        // Shortcuts read the stored overrides when they are created, so an entry left behind would
        // change keys in a later test.
        defaults->removeObject(CoreShortcut::kDefaultsKey);
        // The typing test's handler captures the menu and would go on receiving events.
        ui::setApplicationEventHandler(nullptr);
        // Only a test that showed its window has a host, so it is looked up and not made just to
        // be closed.
        if (auto* host = ui::WindowHost::find(*window))
            host->close();
        // Lets work that closing has queued run while the fixture's members still exist.
        test::drainMainQueue();
    }

    std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::standard();
    std::shared_ptr<CoreWindow> window = CoreWindow::create(ui::Rect(0, 0, 400, 200));
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<test::Claimant> claimant = std::make_shared<test::Claimant>();
    std::shared_ptr<CoreMenu> menu = CoreMenu::create("Main");
};

TEST_F(CoreShortcutTest, TwentyBuiltInsInThreeGroupsMakeTheMenus) {
    // The three groups hold 2 + 5 + 13 = 20 shortcuts. An identifier is also the key of the stored
    // override, so changing one, spelling included, would cut users off from the keys they have
    // saved.
    EXPECT_EQ(identifiers(CoreShortcut::accountShortcuts()),
              (std::vector<std::string>{"acounts.sync-all", "accounts.show"}));
    EXPECT_EQ(identifiers(CoreShortcut::subscriptionShortcuts()),
              (std::vector<std::string>{"subscriptions.sync", "subscriptions.prev", "subscriptions.next",
                                        "subscriptions.toggle-folder", "subscriptions.add"}));
    EXPECT_EQ(identifiers(CoreShortcut::itemShortcuts()),
              (std::vector<std::string>{"item.prev", "item.next", "item.toggle-read", "item.toggle-starred",
                                        "item.tags", "item.view", "item.reader", "item.bionic", "item.browser",
                                        "item.default-browser", "item.mark-all", "item.filter", "item.clear"}));
    for (const auto& shortcut : menu->shortcutItems())
        EXPECT_EQ(CoreShortcut::registered(shortcut->identifier()), shortcut) << shortcut->identifier();
    // The command flag reads as Ctrl on this platform.
    EXPECT_EQ(CoreShortcut::addSubscription()->displayString(), "Ctrl+N");
    EXPECT_EQ(CoreShortcut::syncSubscription()->displayString(), "Shift+R");
    const auto next = CoreShortcut::nextItem()->menuItem();
    EXPECT_EQ(next->title(), "Next Item");
    // The shortcut's J reaches the menu item in lower case, and modifiers are carried only by the
    // mask.
    EXPECT_EQ(next->keyEquivalent(), "j");
    EXPECT_EQ(next->keyEquivalentModifierMask(), 0u);
    EXPECT_EQ(CoreShortcut::nextItem()->menuItem(), next) << "made once";

    auto deleteItem = ui::MenuItem::create("Delete");
    // The Delete item comes from a shared slot that fillItemMenu reads, so it has to be set first.
    // It is emptied right after the fill to keep the item out of menus filled later.
    sharedDeleteMenuItem() = deleteItem;
    auto items = ui::Menu::create("Item");
    CoreShortcut::fillItemMenu(*items);
    sharedDeleteMenuItem() = nullptr;
    EXPECT_EQ(titles(*items),
              (std::vector<std::string>{"Previous Item", "Next Item", "-", "View Article", "Toggle Reader View",
                                        "Toggle Bionic Reader View", "View in Browser", "Open in Default Browser", "-",
                                        "Filter", "-", "Tags\u2026", "-", "Toggle Starred", "Toggle Read",
                                        "Mark All as Read\u2026", "Clear", "-", "Delete"}));
    auto subscriptions = ui::Menu::create("Subscriptions");
    CoreShortcut::fillSubscriptionsMenu(*subscriptions);
    EXPECT_EQ(titles(*subscriptions),
              (std::vector<std::string>{"Sync", "-", "Previous Subscription", "Next Subscription", "-", "Toggle Folder",
                                        "-", "Add Subscription\u2026"}));
    auto accounts = ui::Menu::create("Accounts");
    CoreShortcut::fillAccountsMenu(*accounts);
    EXPECT_EQ(titles(*accounts), (std::vector<std::string>{"Sync All", "-", "Show Accounts"}));
}

TEST_F(CoreShortcutTest, AnOverrideIsStoredWholeAndAppliedByTheNextLaunch) {
    CoreShortcut::nextItem()->setModifierFlags(command);
    CoreShortcut::nextItem()->setKeyEquivalent("K");
    // The setters change the shortcut and its menu item at once, but defaults are compared only
    // after save.
    CoreShortcut::nextItem()->save();
    const auto stored = defaults->dictionary(CoreShortcut::kDefaultsKey);
    ASSERT_TRUE(stored);
    // 1048576 is 1 << 20, the command flag as a plain integer. The key is stored as it was set, in
    // upper case.
    EXPECT_EQ(stored->at("item.next"), platform::PropertyValue(platform::PropertyValue::Dictionary{
                                           {"modifierFlags", 1048576}, {"keyEquivalent", "K"}}));
    const auto item = CoreShortcut::nextItem()->menuItem();
    EXPECT_EQ(item->keyEquivalent(), "k") << "the item follows at once";
    EXPECT_EQ(item->keyEquivalentModifierMask(), command);
    // Code 40 is the K key. The match follows the new value without the shortcut list being set
    // again.
    EXPECT_TRUE(menu->performKeyEquivalent(key(40, command))) << "Ctrl+K now";
    EXPECT_FALSE(menu->performKeyEquivalent(key(kJ))) << "a plain J no longer";

    // A later launch makes its shortcut anew from the built-in values.
    auto relaunched = CoreShortcut::create("test.next", "Next Item", 0, "J");
    // A separate identifier is used, so the built-in shortcuts and the entry saved above stay
    // untouched.
    relaunched->setModifierFlags(command | shift);
    relaunched->setKeyEquivalent("");
    relaunched->save();
    // The same arguments are passed again, so whatever differs from 0 and J afterwards was read
    // from defaults.
    relaunched = CoreShortcut::create("test.next", "Next Item", 0, "J");
    EXPECT_EQ(relaunched->keyEquivalent(), "") << "a cleared shortcut stays cleared";
    EXPECT_EQ(relaunched->modifierFlags(), command | shift);
    EXPECT_EQ(CoreShortcut::registered("test.next"), relaunched) << "the new one replaced the old";
    relaunched->setModifierFlags(0);
    relaunched->save();
    // No modifiers and an empty key are still written out. If they were left out as empty values,
    // the built-in J would return with the next launch.
    EXPECT_EQ(
        defaults->dictionary(CoreShortcut::kDefaultsKey)->at("test.next"),
        platform::PropertyValue(platform::PropertyValue::Dictionary{{"modifierFlags", 0}, {"keyEquivalent", ""}}));
    // Saving one shortcut must merge its entry into the dictionary, not replace the whole of it.
    EXPECT_TRUE(defaults->dictionary(CoreShortcut::kDefaultsKey)->count("item.next")) << "other entries stay";
}

TEST_F(CoreShortcutTest, APartialOrMistypedStoredEntryIsIgnoredWhole) {
    using Dictionary = platform::PropertyValue::Dictionary;
    // An entry counts only if it has both values, the flags a non-negative integer and the key a
    // string. Using the good half alone would join a stored value with a default one into a
    // combination that nobody chose.
    const struct {
        const char* what;
        platform::PropertyValue entry;
    } cases[] = {
        {"flags without a key", Dictionary{{"modifierFlags", 1048576}}},
        {"a key without flags", Dictionary{{"keyEquivalent", "K"}}},
        {"a key that is no string", Dictionary{{"modifierFlags", 0}, {"keyEquivalent", 7}}},
        {"negative flags", Dictionary{{"modifierFlags", -1}, {"keyEquivalent", "K"}}},
        {"flags that are no integer", Dictionary{{"modifierFlags", "cmd"}, {"keyEquivalent", "K"}}},
        {"an empty entry", Dictionary{}},
        {"no dictionary", platform::PropertyValue("K")},
    };
    for (const auto& c : cases) {
        // Defaults are written before create, because that is when a shortcut reads its override.
        // Each round replaces the entry and registers the same identifier anew.
        defaults->set(Dictionary{{"test.partial", c.entry}}, CoreShortcut::kDefaultsKey);
        // The default Shift+P shares neither its key nor its flags with the entries, so any half
        // that was taken over would show.
        const auto shortcut = CoreShortcut::create("test.partial", "Partial", shift, "P");
        EXPECT_EQ(shortcut->keyEquivalent(), "P") << c.what;
        EXPECT_EQ(shortcut->modifierFlags(), shift) << c.what;
    }
}

TEST_F(CoreShortcutTest, KeysMatchByPositionWithExactModifiers) {
    // N is listed with and without Ctrl because two shortcuts share that code and only the exact
    // modifiers tell them apart. Ctrl+Shift+N shows that an extra modifier prevents the match and
    // does not fall back to Ctrl+N.
    const struct {
        const char* what;
        ui::Event event;
        const char* ran; // nullptr: the menu leaves the key alone
    } cases[] = {
        {"J", key(kJ), "item.next:"},
        {"Caps Lock is not a modifier", key(kJ, capsLock), "item.next:"},
        {"Alt+J", key(kJ, option), nullptr},
        {"Shift+J", key(kJ, shift), nullptr},
        {"Ctrl+N", key(kN, command), "subscriptions.add:"},
        {"N", key(kN), "subscriptions.next:"},
        {"Ctrl+Shift+N", key(kN, command | shift), nullptr},
        {"a key no shortcut has", key(kQ), nullptr},
        {"a code no key has", key(127), nullptr},
    };
    for (const auto& c : cases) {
        claimant->ran.clear();
        // The result has to agree with what ran: true only if an action was sent, so an unmatched
        // key can go on to others.
        EXPECT_EQ(menu->performKeyEquivalent(c.event), c.ran != nullptr) << c.what;
        EXPECT_EQ(claimant->ran, c.ran ? std::vector<std::string>{c.ran} : std::vector<std::string>{}) << c.what;
    }
    // The rows after plain N match nothing, so the last sender is still the one from N. It is the
    // shortcut, although the press went through its menu item.
    EXPECT_EQ(claimant->senders.back(), CoreShortcut::nextSubscription().get()) << "a press runs through the item";

    // A key without a name could be looked up as an empty string, which equals a cleared key
    // equivalent unless empty ones are left out of the match.
    CoreShortcut::clear()->setKeyEquivalent("");
    EXPECT_FALSE(menu->performKeyEquivalent(key(127))) << "an unnamed key never matches a cleared shortcut";
}

TEST_F(CoreShortcutTest, TheFirstShortcutWinsAndARepeatSkipsTheMenusValidation) {
    auto first = CoreShortcut::create("test.first", "First", 0, "J");
    auto second = CoreShortcut::create("test.second", "Second", 0, "J");
    for (const auto& shortcut : {first, second}) {
        shortcut->setTarget(claimant);
        shortcut->setAction(ui::Action(shortcut->identifier()));
    }
    auto items = ui::Menu::create();
    // The menu lists second before first, while the shortcut list has them the other way round, so
    // the result shows which of the two orders decides.
    items->addItem(second->menuItem());
    items->addItem(first->menuItem());
    auto own = CoreMenu::create();
    own->setShortcutItems({first, second});
    EXPECT_TRUE(own->performKeyEquivalent(key(kJ)));
    EXPECT_EQ(claimant->ran, std::vector<std::string>{"test.first"});

    claimant->ran.clear();
    const auto preferences = ui::Window::create(ui::Rect(0, 0, 10, 10));
    // With another window key, the items of the main menu are no longer valid.
    preferences->makeKeyWindow();
    EXPECT_FALSE(own->performKeyEquivalent(key(kJ))) << "a first press validates through the menu item";
    EXPECT_FALSE(first->menuItem()->isEnabled());
    // The repeat runs although the item is disabled, because it bypasses the item. For the same
    // reason it has no sender, as the check on nullptr below shows.
    EXPECT_TRUE(own->performKeyEquivalent(key(kJ, 0, true))) << "a repeat goes straight to the target";
    EXPECT_EQ(claimant->ran, std::vector<std::string>{"test.first"});
    EXPECT_EQ(claimant->senders.back(), nullptr);

    // Skipping the item does not skip the target's own validation.
    claimant->validates = false;
    EXPECT_FALSE(own->performKeyEquivalent(key(kJ, 0, true))) << "but the target is still asked";
    first->setAction({});
    claimant->validates = true;
    EXPECT_FALSE(own->performKeyEquivalent(key(kJ, 0, true))) << "a repeat without an action";
    // The match stops at the first shortcut with the right key even if that one cannot run, so a
    // press never slides on to another command.
    first->setTarget(nullptr);
    EXPECT_FALSE(own->performKeyEquivalent(key(kJ))) << "the target gone: the second is not tried";
    // Only the accepted repeat is in the list, so none of the refused presses reached the target.
    EXPECT_EQ(claimant->ran.size(), 1u);
}

TEST_F(CoreShortcutTest, OtherMenuItemsMatchByPositionToo) {
    auto quitMenu = ui::Menu::create("Tarvel");
    // This is an ordinary menu item and not a CoreShortcut, so the menu has to find it by going
    // through the submenus after its own list.
    auto quit = ui::MenuItem::create("Quit", ui::Action("quit:"), "q");
    quit->setKeyEquivalentModifierMask(command);
    quit->setTarget(claimant);
    quitMenu->addItem(quit);
    auto holder = ui::MenuItem::create("Tarvel");
    holder->setSubmenu(quitMenu);
    menu->addItem(holder);
    // The item's key alone is not enough: its mask asks for command, and the press has to carry
    // exactly that.
    EXPECT_FALSE(menu->performKeyEquivalent(key(kQ)));
    EXPECT_TRUE(menu->performKeyEquivalent(key(kQ, command)));
    EXPECT_EQ(claimant->ran, std::vector<std::string>{"quit:"});
}

TEST_F(CoreShortcutTest, ALetterDoesNotFireWhileATextFieldHasTheFocus) {
    auto editor = std::make_shared<Editor>(ui::Rect(0, 0, 100, 20));
    // The editor has to be in the window's view tree before it can take the focus.
    root->view()->addSubview(editor);
    ASSERT_TRUE(window->makeFirstResponder(editor));
    // The window is passed in because its first responder decides whether a plain key is text or a
    // shortcut.
    EXPECT_FALSE(menu->handleKeyDown(key(kJ), *window));
    EXPECT_FALSE(menu->handleKeyDown(key(15 /* R */, shift), *window)) << "Shift types a capital";
    // A chord with command types no text, so it reaches the menu even while the editor has the
    // focus.
    EXPECT_TRUE(menu->handleKeyDown(key(kN, command), *window));
    EXPECT_EQ(claimant->ran, std::vector<std::string>{"subscriptions.add:"});
    // Making the window its own first responder takes the focus from the editor, and the same J
    // then counts as a shortcut.
    ASSERT_TRUE(window->makeFirstResponder(window));
    EXPECT_TRUE(menu->handleKeyDown(key(kJ), *window));
}

TEST_F(CoreShortcutTest, TypedIntoARealFieldLettersStayTextWhileChordsRunShortcuts) {
    auto field = CoreTextField::create(ui::Rect(20, 20, 200, 30));
    root->view()->addSubview(field);
    // Routes real key events through the menu first. A true result means that the menu took the
    // key; otherwise it goes on to the focused field.
    ui::setApplicationEventHandler([menu = menu](const ui::Event& event, const std::shared_ptr<ui::Window>& w) {
        return menu->handleKeyDown(event, *w);
    });
    auto& host = ui::WindowHost::of(window);
    host.show();
    // The window must be mapped before its X id is of use to xdotool, which has to focus it.
    ASSERT_TRUE(test::runMainUntil([&] { return gtk_widget_get_mapped(host.host().widget()); }));
    window->makeKeyWindow();
    ASSERT_TRUE(window->makeFirstResponder(field->nsTextField()));
    const std::string xid =
        std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(host.gtkWindow()))));
    // The letters j and n are shortcuts as well, so they would show up in the claimant's list if
    // the field did not come first.
    for (const std::string keys : {"type jn", "key ctrl+n"}) {
        const std::string typing = "xdotool windowfocus --sync " + xid + " " + keys;
        int status = -1;
        // This succeeds as soon as the program could be started; a failure of xdotool itself shows
        // only in the wait status checked next.
        ASSERT_TRUE(g_spawn_command_line_sync(typing.c_str(), nullptr, nullptr, &status, nullptr));
        ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << typing;
    }
    // The keys arrive through the main loop some time after xdotool has exited. The shortcut is
    // typed last, so once it has run the letters are on their way too, and the drain finishes what
    // is left.
    ASSERT_TRUE(test::runMainUntil([&] { return !claimant->ran.empty(); }));
    test::drainMainQueue();
    EXPECT_EQ(field->stringValue(), "jn");
    EXPECT_EQ(claimant->ran, std::vector<std::string>{"subscriptions.add:"}) << "Ctrl is the Command key";
}

TEST_F(CoreShortcutTest, KeysAreNamedOnTheCurrentLayoutAndMatchingFollowsItsChanges) {
    // Restoring in a destructor also covers the early return of a failed ASSERT, which would
    // otherwise leave a foreign layout for the tests that follow.
    struct RestoreUS {
        ~RestoreUS() { EXPECT_TRUE(test::setKeyboardLayouts("us")); }
    } restore;
    auto y = CoreShortcut::create("test.y", "Y", 0, "Y");
    y->setTarget(claimant);
    y->setAction(ui::Action("y:"));
    auto items = ui::Menu::create();
    items->addItem(y->menuItem());
    auto own = CoreMenu::create();
    own->setShortcutItems({y});
    // The constants name positions by their US letters. The German layout swaps the two, which
    // moves Y from code 16 to code 6.
    constexpr std::uint16_t kUSY = 16, kUSZ = 6;
    EXPECT_TRUE(own->performKeyEquivalent(key(kUSY)));
    EXPECT_FALSE(own->performKeyEquivalent(key(kUSZ)));

    // The layout change is noticed asynchronously, so the generation is read before the switch and
    // then awaited until it differs.
    auto before = ui::KeyboardLayout::generation();
    ASSERT_TRUE(test::setKeyboardLayouts("ru,us"));
    ASSERT_TRUE(test::runMainUntil([&] { return ui::KeyboardLayout::generation() != before; }));
    EXPECT_EQ(keyEquivalentString(kJ), "J") << "the Latin group, though the first is Cyrillic";

    ASSERT_TRUE(test::setKeyboardLayouts("de"));
    // Waits for the name itself, the value that the matching depends on.
    ASSERT_TRUE(test::runMainUntil([&] { return keyEquivalentString(kUSZ) == "Y"; }));
    claimant->ran.clear();
    EXPECT_TRUE(own->performKeyEquivalent(key(kUSZ))) << "the key that shows Y now";
    // The old position has to stop matching, so no mapping from before the change may be kept.
    EXPECT_FALSE(own->performKeyEquivalent(key(kUSY)));
    EXPECT_EQ(claimant->ran, std::vector<std::string>{"y:"});
}

TEST(KeyEvents, TheSharedKeyTestsLookAtKeyEventsOnly) {
    // Sets the two strings separately, because the key tests differ in which of them they read;
    // the second is empty unless given.
    const auto event = [](ui::EventType type, std::u32string characters, std::u32string ignoring = {}) {
        ui::Event e;
        e.type = type;
        e.characters = std::move(characters);
        e.charactersIgnoringModifiers = std::move(ignoring);
        return e;
    };
    using ui::EventType;
    EXPECT_TRUE(isReturnKey(event(EventType::keyDown, U"\r")));
    EXPECT_TRUE(isReturnKey(event(EventType::keyUp, U"\x03"))) << "keypad Enter";
    EXPECT_FALSE(isReturnKey(event(EventType::leftMouseDown, U"\r"))) << "not a key event";
    EXPECT_FALSE(isReturnKey(event(EventType::keyDown, U"")));
    EXPECT_TRUE(isUpArrowKey(event(EventType::keyDown, U"\uF700")));
    EXPECT_TRUE(isDownArrowKey(event(EventType::keyDown, U"\uF701")));
    // A second character behind the arrow does no harm here, unlike the space test below.
    EXPECT_TRUE(isLeftArrowKey(event(EventType::keyDown, U"\uF702x")));
    EXPECT_FALSE(isRightArrowKey(event(EventType::keyDown, U"\uF702")));
    // The characters hold a no-break space, so only the string without modifiers can identify the
    // key.
    EXPECT_TRUE(isSpaceKey(event(EventType::keyDown, U"\u00a0", U" "))) << "by the characters ignoring modifiers";
    // Two spaces are not one press of the space key, so the whole string has to match and not just
    // its start.
    EXPECT_FALSE(isSpaceKey(event(EventType::keyDown, U" ", U"  ")));
}

TEST_F(CoreShortcutTest, ASharingServiceKeepsOneShortcutUnderItsIdentifierAndTitle) {
    // The entry is stored first, as a sharing service's shortcut picks up the user's key when it
    // is made.
    defaults->set(platform::PropertyValue::Dictionary{{"com.example.mail",
                                                       platform::PropertyValue::Dictionary{{"modifierFlags", 1048576},
                                                                                           {"keyEquivalent", "M"}}}},
                  CoreShortcut::kDefaultsKey);
    const auto mail = CoreShortcut::sharingServiceShortcut("com.example.mail", "Mail");
    EXPECT_EQ(mail->displayString(), "Ctrl+M") << "the user's stored key";
    // A service brings no built-in key, so clearing the override leaves it without a shortcut.
    EXPECT_EQ(mail->defaultKeyEquivalent(), "");
    EXPECT_EQ(CoreShortcut::registered("com.example.mail"), mail);
    // A service that comes back under a new identifier but with the same title gets the existing
    // object, and with it the key that the user chose.
    EXPECT_EQ(CoreShortcut::sharingServiceShortcut("com.example.mail.v2", "Mail"), mail) << "found by its title";
}

// The Shortcuts pane writes a shortcut as the menus' accelerators do, in the user's language too.
TEST_F(CoreShortcutTest, ModifiersReadAsTheMenusWriteThem) {
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/install-deps makes the German locale";
    ::setenv("LANGUAGE", "de", 1);
    // The catalogs are bound after the locale and LANGUAGE are set, so the lookups below use
    // German.
    platform::bindMessageCatalogs();
    // The flags do not map by name: command is GTK's Control and control is Super, which is why
    // each row pairs a flag with its mask.
    const struct {
        std::uint64_t flags;
        GdkModifierType mask;
        const char* german;
    } cases[] = {{shift, GDK_SHIFT_MASK, "Umschalt+R"},
                 {command, GDK_CONTROL_MASK, "Strg+R"},
                 {option, GDK_ALT_MASK, "Alt+R"},
                 {control, GDK_SUPER_MASK, "Super+R"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.german);
        char* menus = gtk_accelerator_get_label(GDK_KEY_R, c.mask);
        // GTK's own label is the reference, so the pane and the menus cannot drift apart.
        EXPECT_EQ(modifierSymbols(c.flags) + "R", menus);
        // The literal is checked as well, since the two could agree in English if the German
        // messages were not found.
        EXPECT_EQ(modifierSymbols(c.flags) + "R", c.german);
        // The label is a newly allocated string that belongs to the caller.
        g_free(menus);
    }
    ::unsetenv("LANGUAGE");
    // Locale and LANGUAGE are process-wide, so both are put back, and the last check shows that no
    // German name is held on to.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(modifierSymbols(shift), "Shift+");
}

TEST_F(CoreShortcutTest, KeyNamesSymbolsAndTheMenusAccelerators) {
    // The names come in one fixed order however the flags are combined.
    EXPECT_EQ(modifierSymbols(shift | command), "Ctrl+Shift+");
    EXPECT_EQ(modifierSymbols(command | option | control), "Super+Ctrl+Alt+");
    // Sets the low 25 bits at once, so each named flag appears in its place and bits without a
    // name add nothing.
    EXPECT_EQ(modifierSymbols(0x1FFFFFF), "Caps Lock+Help+Super+Ctrl+Alt+Shift+") << "the fixed order";
    EXPECT_EQ(specialKeyNames().size(), 37u);
    // Code 0 is a real key, A, so zero cannot serve as a sign for no key.
    const struct {
        std::uint16_t code;
        const char* name;
    } cases[] = {{49, "Space"}, {71, "\u2327"}, {82, "0"},   {0, "A"},
                 {kJ, "J"},     {122, "F1"},    {90, "F20"}, {114, "?\u20DD"}};
    for (const auto& c : cases)
        EXPECT_EQ(keyEquivalentString(c.code), c.name) << c.code;
    EXPECT_TRUE(isFunctionKey(122));
    EXPECT_TRUE(isFunctionKey(90));
    // Space has a name of its own like the function keys, but having a name is not enough to count
    // as one.
    EXPECT_FALSE(isFunctionKey(49));
    EXPECT_FALSE(isFunctionKey(kJ));

    auto shortcuts = ui::Menu::create("Subscriptions");
    // The key is set before the menu is mirrored, and TearDown puts the default back.
    CoreShortcut::nextSubscription()->setKeyEquivalent("F5");
    CoreShortcut::nextSubscription()->setModifierFlags(shift);
    CoreShortcut::fillSubscriptionsMenu(*shortcuts);
    GSimpleActionGroup* group = g_simple_action_group_new();
    {
        // The mirror lives in an inner scope so that it is destroyed before the action group it
        // was given is released.
        ui::MenuMirror mirror(shortcuts, G_ACTION_MAP(group), "win");
        // Separators split the menu into sections. Section 0 holds Sync, and section 1 holds
        // Previous Subscription at index 0 and Next Subscription at index 1.
        GMenuModel* section = g_menu_model_get_item_link(mirror.model(), 1, G_MENU_LINK_SECTION);
        ASSERT_NE(section, nullptr);
        gchar* accel = nullptr;
        // The format s copies the string out, so it has to be freed below, as the section link has
        // to be unreferenced.
        ASSERT_TRUE(g_menu_model_get_item_attribute(section, 1, "accel", "s", &accel));
        EXPECT_STREQ(accel, "<Shift>F5") << "Next Subscription's key beside its title";
        g_free(accel);
        g_object_unref(section);
    }
    g_object_unref(group);
}

} // namespace
} // namespace tarvel::corekit
