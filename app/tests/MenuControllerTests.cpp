/*
 * Drives the menu controller over a real accounts column and checks what a GTK menu bar would read
 * from it. A typical test fills the database, shows the column and then calls makeMenus, which
 * mirrors the controller's menu tree into a GMenuModel and a group of actions. Labels, keys and
 * icons are then read from the model, while enabled and checked states come from the action group.
 * A later change reaches the mirror through rebuildNow, a queued rebuild or an activated item, so
 * entries are read again after each change. Hooks and settings outlive a test, which is why
 * TearDown puts them back.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/AppearanceSwitcher.h"
#include "app/MenuController.h"
#include "app/tests/AccountsColumnTestSupport.h"
#include "appcore/Application.h"
#include "appcore/SharingPicker.h"
#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/controls/CoreShortcut.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/gtk/MenuMirror.h"
#include "store/Item.h"
#include "store/Service.h"

namespace tarvel::app {
namespace {

// One entry of the mirrored menu bar as GTK reads it.
struct Entry {
    std::string label;
    std::string action; // without the "app." prefix
    // In GTK's accelerator syntax, for example "<Alt>1"; empty when the item has no key.
    std::string accel;
    // Tells only that the item carries an "icon" attribute, not what the icon looks like.
    bool hasIcon = false;
};

// An absent attribute and one that is not a string both give an empty string, because the "s"
// format makes the getter fail on any other type.
std::string stringAttribute(GMenuModel* model, int index, const char* name) {
    char* value = nullptr;
    if (!g_menu_model_get_item_attribute(model, index, name, "s", &value))
        return {};
    // With the "s" format GLib hands over an allocated copy, so the text is copied into a
    // std::string before g_free.
    std::string text(value);
    g_free(value);
    return text;
}

// The entries of a menu in order, its sections flattened.
std::vector<Entry> entriesOf(GMenuModel* model) {
    std::vector<Entry> entries;
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        // The link getter returns a new reference, which has to be dropped once the section's
        // entries are copied out. An item that links a submenu is not followed here: it becomes
        // one entry with the submenu's label.
        if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            auto inner = entriesOf(section);
            entries.insert(entries.end(), inner.begin(), inner.end());
            g_object_unref(section);
            continue;
        }
        Entry entry{stringAttribute(model, i, "label"), stringAttribute(model, i, "action"),
                    stringAttribute(model, i, "accel")};
        // Actions in the group are looked up without the prefix, so "app.x" becomes "x". Searching
        // backwards from position 0 can match only at the start of the text.
        if (entry.action.rfind("app.", 0) == 0)
            entry.action.erase(0, 4);
        // Passing no expected type accepts an icon in whatever variant form it was serialized. The
        // returned value is a reference to release.
        GVariant* icon = g_menu_model_get_item_attribute_value(model, i, "icon", nullptr);
        entry.hasIcon = icon != nullptr;
        if (icon)
            g_variant_unref(icon);
        entries.push_back(entry);
    }
    return entries;
}

// The submenu with that label, among the menu's items and their sections, searched depth first.
GMenuModel* submenuOf(GMenuModel* model, const std::string& label) {
    // The result is borrowed: callers must not unref it, and should read it before a rebuild can
    // replace the menu.
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
            GMenuModel* inner = g_menu_model_get_item_link(model, i, link);
            if (!inner)
                continue;
            g_object_unref(inner); // the parent keeps it
            // The link is compared as a std::string because comparing two char pointers would
            // compare addresses. The label belongs to the item that links the submenu, so it is
            // read from the outer model.
            if (link == std::string(G_MENU_LINK_SUBMENU) && stringAttribute(model, i, "label") == label)
                return inner;
            // Because the search goes down before it goes on, a match nested in an earlier item
            // wins over a later one at this level.
            if (auto* found = submenuOf(inner, label))
                return found;
        }
    }
    return nullptr;
}

// Alpha lies above the lower 24 bits: a pixel of 0xC8123456 gives 0xC8, which is 200 of 255.
unsigned alphaAt(const ui::Bitmap& bitmap, int x, int y) {
    return bitmap.pixel(x, y) >> 24;
}

// A view that runs something while it handles a key, as a list does when an arrow key moves its selection.
class KeyView final : public corekit::CoreKitView {
public:
    using CoreKitView::CoreKitView;
    // Without this the view could not become first responder, and the window would not send it the
    // keys.
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const ui::Event&) override {
        // The callback runs inside the window's sendEvent, so whatever it asks for is asked during
        // key handling. The check matters because calling an empty std::function throws.
        if (onKey)
            onKey();
    }
    std::function<void()> onKey;
};

// Answers every save with the path it was given, recording what it was asked.
class SavingChooser final : public FileChooser {
public:
    explicit SavingChooser(std::filesystem::path path) : m_path(std::move(path)) {}
    // Answers an open request at once with no path, as if the person had cancelled.
    void chooseFileToOpen(const Options&, Handler handler) override { handler(std::nullopt); }
    // The handler runs before this returns, so a test can look for the saved file right after
    // activating the menu item.
    void chooseFileToSave(const Options& options, Handler handler) override {
        asked.push_back(options.suggestedName);
        handler(m_path);
    }
    // The suggested file names, in the order the saves were asked for.
    std::vector<std::string> asked;

private:
    std::filesystem::path m_path;
};

ui::Event arrowDown(bool repeat = false) {
    ui::Event event;
    event.type = ui::EventType::keyDown;
    event.keyCode = ui::keyCode::downArrow;
    // An arrow key has no printable character, so both texts hold the one function-key code point
    // that stands for it.
    event.characters = event.charactersIgnoringModifiers = std::u32string(1, ui::functionKey::downArrow);
    event.isARepeat = repeat;
    return event;
}

// The menu controller over the real accounts column, mirrored into an action group as the menu bar is.
class MenuControllerTest : public test::AccountsColumnTest {
protected:
    void SetUp() override {
        AccountsColumnTest::SetUp();
        // Choices left in the settings would change which items are checked; without these keys
        // the tests can rely on the defaults, such as "Newest First".
        for (auto key : {"app.appearance", "app.item-order", "app.item-group-by-feed", "app.appearance.opaque"})
            settings().removeObject(key);
        // The lookup reads root when it is called, so it also finds a root that is created after
        // SetUp.
        corekit::CoreShortcut::setRootViewControllerLookup(
            [this]() -> std::shared_ptr<ui::ViewController> { return root; });
    }
    void TearDown() override {
        // Taken down in the reverse order of makeMenus: the mirror was built over the controller's
        // menu and the action group, so it goes first.
        mirror.reset();
        if (controller)
            controller.reset();
        // Does nothing when the pointer is still null, so a test that made no menus can pass
        // through here.
        g_clear_object(&actions);
        // This hook and the root lookup captured the fixture, so they must not stay registered
        // once it is destroyed.
        MenuController::setWindowActiveCheck(nullptr);
        corekit::CoreShortcut::setRootViewControllerLookup(nullptr);
        // The backing scale and the formatting locale are shared by the whole process, and some
        // tests change them.
        setCurrentBackingScale(1);
        platform::setFormattingLocale("");
        for (auto key : {"app.appearance", "app.item-order", "app.item-group-by-feed", "app.appearance.opaque"})
            settings().removeObject(key);
        AccountsColumnTest::TearDown();
    }
    void makeMenus(bool active = true) {
        // The check reads windowActive at each call, so a test only has to flip the field and
        // rebuild. It is installed before the controller is created, so the first validation
        // already uses it.
        MenuController::setWindowActiveCheck([this](const ui::Window&) { return windowActive; });
        windowActive = active;
        controller = MenuController::create();
        actions = g_simple_action_group_new();
        // "app" is the prefix put before the action names in the model, the one entriesOf strips
        // again.
        mirror = std::make_unique<ui::MenuMirror>(controller->mainMenu(), G_ACTION_MAP(actions), "app");
    }
    // Reads the mirrored model afresh at each call. A missing menu is recorded as a failure and
    // gives an empty list instead of a null model.
    std::vector<Entry> menu(const std::string& label) {
        auto* model = submenuOf(mirror->model(), label);
        EXPECT_NE(model, nullptr) << label;
        return model ? entriesOf(model) : std::vector<Entry>{};
    }
    // The first entry with the label wins. When there is none, the failure is recorded and a blank
    // entry is returned, which enabled and checked both answer with false.
    Entry entry(const std::string& menuLabel, const std::string& label) {
        for (const auto& e : menu(menuLabel))
            if (e.label == label)
                return e;
        ADD_FAILURE() << "no " << label << " in " << menuLabel;
        return {};
    }
    bool enabled(const Entry& e) const {
        return !e.action.empty() && g_action_group_get_action_enabled(G_ACTION_GROUP(actions), e.action.c_str());
    }
    bool checked(const Entry& e) const {
        // The state is null for an action that has none, so a plain command counts as unchecked. A
        // state that does exist has to be a boolean and is released after reading.
        GVariant* state =
            e.action.empty() ? nullptr : g_action_group_get_action_state(G_ACTION_GROUP(actions), e.action.c_str());
        const bool on = state && g_variant_get_boolean(state);
        if (state)
            g_variant_unref(state);
        return on;
    }
    void activate(const std::string& menuLabel, const std::string& label) {
        const auto e = entry(menuLabel, label);
        g_action_group_activate_action(G_ACTION_GROUP(actions), e.action.c_str(), nullptr);
    }
    // Accounts are told from the menu's fixed items by the spaced dash that separates an account's
    // title from its counts.
    std::vector<Entry> accountEntries() {
        std::vector<Entry> accounts;
        for (const auto& e : menu("Accounts"))
            if (e.label.find(" \u2014 ") != std::string::npos)
                accounts.push_back(e);
        return accounts;
    }

    // What the window check answers; makeMenus sets it, and a test that changes it later must
    // rebuild to see the effect.
    bool windowActive = true;
    std::shared_ptr<MenuController> controller;
    // An owned reference, released in TearDown.
    GSimpleActionGroup* actions = nullptr;
    std::unique_ptr<ui::MenuMirror> mirror;
};

TEST_F(MenuControllerTest, TheMenuBarHasItsMenusInOrder) {
    showColumn();
    makeMenus();
    std::vector<std::string> titles;
    for (const auto& item : controller->mainMenu()->items())
        titles.push_back(item->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Tarvel", "Accounts", "Subscriptions", "Item", "Share", "View",
                                                "Window", "Help"}))
        << "Help is there with no address set: it opens the shipped guide";
    // The sections are flattened, so back() is the last visible item even when it sits in a
    // section of its own.
    const auto items = menu("Item");
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back().label, "Delete") << "the Item menu ends with the shared Delete item";
    // Compared with the shortcut's own title, so rewording the shortcut does not break this test.
    EXPECT_EQ(menu("Subscriptions").front().label, corekit::CoreShortcut::syncSubscription()->title());
}

TEST_F(MenuControllerTest, TheHelpMenuAlwaysOffersHelpAndFeedbackOnlyWithItsAddress) {
    struct Case {
        // An empty optional means the key is removed from the settings, which differs from storing
        // an empty address.
        std::optional<std::string> help, feedback;
        std::vector<std::string> labels;
    };
    // Both http and https addresses bring up the feedback item, while the javascript one does not.
    // The help item is there in each row, with an address, without one and with a file address.
    const std::vector<Case> cases = {
        {"https://help.example.org/", std::nullopt, {"Tarvel Help"}},
        {std::nullopt, "https://feedback.example.org/", {"Tarvel Help", "Send Feedback…"}},
        {"https://help.example.org/", "http://feedback.example.org/", {"Tarvel Help", "Send Feedback…"}},
        {"file:///usr/share/doc/", "javascript:alert(1)", {"Tarvel Help"}},
    };
    // This local hides the fixture's settings() within the test.
    const auto settings = platform::UserDefaults::standard();
    showColumn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.help.value_or("-") + " " + c.feedback.value_or("-"));
        // Both keys are written or removed for each case, so an address from the case before
        // cannot carry over.
        for (const auto& [key, value] :
             {std::pair{kHelpAddressKey, c.help}, std::pair{kFeedbackAddressKey, c.feedback}})
            if (value)
                settings->set(*value, key);
            else
                settings->removeObject(key);
        // The menus are created anew after the addresses are stored, so each case is read from its
        // own settings.
        makeMenus();
        if (c.labels.empty()) {
            EXPECT_EQ(submenuOf(mirror->model(), "Help"), nullptr);
            continue;
        }
        std::vector<std::string> labels;
        for (const auto& e : menu("Help"))
            labels.push_back(e.label);
        EXPECT_EQ(labels, c.labels);
        // Help is the last menu of the bar, so its items can be reached from the back without
        // searching by title.
        const auto help = controller->mainMenu()->items().back()->submenu();
        ASSERT_TRUE(help);
        for (const auto& item : help->items())
            EXPECT_EQ(item->action(),
                      item->title() == "Tarvel Help" ? MenuController::helpAction : MenuController::feedbackAction);
    }
    // TearDown does not clear these two keys, so the test removes them itself.
    settings->removeObject(kHelpAddressKey);
    settings->removeObject(kFeedbackAddressKey);
}

TEST_F(MenuControllerTest, TheFirstNineAccountsCarryAltOneToNineAndTheTenthNone) {
    for (const char* title : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"})
        addUser("Local", title);
    showColumn();
    // The account entries are taken from the column's rows, so the rows have to be there before
    // the menus are made.
    ASSERT_TRUE(rowsBecome(10));
    makeMenus();
    const auto accounts = accountEntries();
    ASSERT_EQ(accounts.size(), 10u);
    for (std::size_t i = 0; i < 9; ++i) {
        // A label begins with the account's title: at index 2 it starts with "C" and the key is
        // "<Alt>3".
        EXPECT_EQ(accounts[i].label.substr(0, 1), std::string(1, static_cast<char>('A' + i)));
        EXPECT_EQ(accounts[i].accel, "<Alt>" + std::to_string(i + 1));
    }
    EXPECT_EQ(accounts[9].accel, "") << "J";
}

// A cloud account sorts before the local one, as Cloud Sync does: adding it leaves the local account its Alt+1.
TEST_F(MenuControllerTest, TheLocalAccountKeepsAltOneWhenAnAccountIsAddedBeforeIt) {
    addUser("Local", "Home");
    addUser("Reader", "Alpha");
    // The negative service type is what sorts the cloud account first, giving the order Mine,
    // Home, Alpha although Home was added first and Mine last.
    database()->write([&] { database()->object<Service>("Cloud")->setServiceType(-1); });
    addUser("Cloud", "Mine");
    showColumn();
    ASSERT_TRUE(rowsBecome(3));
    makeMenus();
    const auto accounts = accountEntries();
    ASSERT_EQ(accounts.size(), 3u);
    EXPECT_EQ(accounts[0].label.substr(0, 4), "Mine") << "the menu follows the column's order";
    // Home, the first one added, holds number 1 from second place. The others take the numbers
    // left over in menu order, so Mine gets 2 and Alpha gets 3 although Alpha was added before
    // Mine.
    EXPECT_EQ(accounts[0].accel, "<Alt>2");
    EXPECT_EQ(accounts[1].label.substr(0, 4), "Home");
    EXPECT_EQ(accounts[1].accel, "<Alt>1");
    EXPECT_EQ(accounts[2].accel, "<Alt>3");
}

// The account a person started with keeps Alt+1 when one added later sorts before it, whatever its kind.
TEST_F(MenuControllerTest, TheFirstAccountAddedKeepsAltOneWhenALaterOneSortsBeforeIt) {
    // Both accounts belong to one service, so it is the title that puts Alpha before Fresh.
    addUser("Reader", "Fresh");
    addUser("Reader", "Alpha");
    showColumn();
    ASSERT_TRUE(rowsBecome(2));
    makeMenus();
    const auto accounts = accountEntries();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].label.substr(0, 5), "Alpha") << "the menu follows the column's order";
    EXPECT_EQ(accounts[0].accel, "<Alt>2");
    EXPECT_EQ(accounts[1].accel, "<Alt>1");
}

TEST_F(MenuControllerTest, AccountLinesCountInWordsAndLocaleDigitsAndKeepTitlesLiterally) {
    // The grouping of digits depends on the locale, so it is fixed before any expected text is
    // built.
    platform::setFormattingLocale("en_US");
    // Covers the three wordings: "No" for zero, the singular for one and the plural from two
    // upwards, with 1234 adding digit grouping.
    struct Case {
        std::int64_t count;
        std::string unread, starred;
    } const cases[] = {{0, "No Unread Items", "No Starred Items"},
                       {1, "1 Unread Item", "1 Starred Item"},
                       {2, "2 Unread Items", "2 Starred Items"},
                       {1234, platform::localizedDecimal(1234) + " Unread Items",
                        platform::localizedDecimal(1234) + " Starred Items"}};
    for (const auto& c : cases) {
        EXPECT_EQ(MenuController::unreadLine(c.count), c.unread);
        EXPECT_EQ(MenuController::starredLine(c.count), c.starred);
    }
    EXPECT_EQ(platform::localizedDecimal(1234), "1,234") << "the locale groups the digits";

    // The title holds a format placeholder on purpose: it must come out unchanged, which fails if
    // a title is ever used as a format string. The last two arguments are the unread and starred
    // counts.
    addUser("Local", "%@ Home", 1, 0);
    addUser("Reader", "Big", 1234, 2);
    showColumn();
    ASSERT_TRUE(rowsBecome(2));
    makeMenus();
    const auto accounts = accountEntries();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].label, "%@ Home \u2014 1 Unread Item, No Starred Items");
    EXPECT_EQ(accounts[1].label, "Big \u2014 " + platform::localizedDecimal(1234) + " Unread Items, 2 Starred Items");
}

TEST_F(MenuControllerTest, GoneAndDeletedAccountsAreLeftOutAndUseUpNoNumber) {
    addUser("Local", "Home");
    addUser("Local", "Work");
    // A recording column takes the place of the real one so that its rows can be set by hand,
    // including a row for an account the database does not know. The maker must be in place before
    // show creates the columns.
    factory->setMaker("users", [this] {
        auto column = std::make_shared<test::RecordingColumn>("users", 150, log);
        columns["users"] = column;
        return column;
    });
    show(1300);
    auto row = [](std::string id) {
        AccountsSourceObject object;
        object.id = std::move(id);
        return object;
    };
    // This account exists but is marked deleted, whereas "Local/Gone" below has no record at all.
    addUser("Local", "Old", 0, 0, /*deleted=*/true);
    // The rows to be left out stand before and between the good ones. Home still gets 1 and Work
    // 2, so numbers are given after filtering and not by row position.
    column("users").rows = std::vector{row("Local/Gone"), row(User::identifier("Local", "Home")),
                                       row(User::identifier("Local", "Old")), row(User::identifier("Local", "Work"))};
    makeMenus();
    const auto accounts = accountEntries();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].accel, "<Alt>1");
    EXPECT_EQ(accounts[1].accel, "<Alt>2");

    // Without rows (no data source) only the first three items remain.
    column("users").rows.reset();
    // Dropping the rows tells the controller nothing by itself, so the rebuild is asked for.
    controller->rebuildNow();
    EXPECT_EQ(controller->accountsMenu()->numberOfItems(), 3u);
}

TEST_F(MenuControllerTest, AnInactiveMainWindowDisablesTheAccountEntriesButNotTheShortcutItems) {
    addUser("Local", "Home");
    addUser("Local", "Work");
    showColumn();
    ASSERT_TRUE(rowsBecome(2));
    // The sync item asks for the key window when it is validated, so the window is made key before
    // the menus are checked.
    window->makeKeyWindow();
    // Work is made the current account before the menus are built, so the second entry should
    // start out checked.
    AppState::shared().saveUser(user("Local", "Work").get());
    makeMenus(true);
    for (const auto& account : accountEntries())
        EXPECT_TRUE(enabled(account)) << account.label;
    EXPECT_TRUE(checked(accountEntries()[1])) << "the current account is checked";
    EXPECT_TRUE(enabled(entry("Accounts", "Add Account…")));

    windowActive = false;
    controller->rebuildNow();
    for (const auto& account : accountEntries())
        EXPECT_FALSE(enabled(account)) << account.label;
    EXPECT_FALSE(enabled(entry("Accounts", "Add Account…")));
    // Sync All answers through its shortcut, which asks the model's key window and its target.
    const auto& syncAll = controller->accountsMenu()->itemAt(0);
    // The item's target is the shortcut and not the controller, which is why the inactive window
    // does not switch it off.
    EXPECT_EQ(syncAll->target(), corekit::CoreShortcut::syncAll());
    // The mirrored state has to agree with the shortcut's own answer. The check after it demands
    // true, so the two cannot pass by both being false.
    EXPECT_EQ(enabled(entry("Accounts", syncAll->title())),
              corekit::CoreShortcut::syncAll()->validateMenuItem(*syncAll));
    EXPECT_TRUE(enabled(entry("Accounts", syncAll->title())));

    // The menu's select reaches the account.
    windowActive = true;
    controller->rebuildNow();
    // Activated by its action name, because an account's label also contains its counts.
    g_action_group_activate_action(G_ACTION_GROUP(actions), accountEntries()[0].action.c_str(), nullptr);
    EXPECT_EQ(AppState::shared().userId(), User::identifier("Local", "Home"));
}

TEST_F(MenuControllerTest, ACountChangeRebuildsTheAccountsOnceOnTheNextTurn) {
    addUser("Local", "Home", 1, 0);
    showColumn();
    ASSERT_TRUE(rowsBecome(1));
    makeMenus();
    int rebuilds = 0;
    controller->setAccountsRebuilt([&](const std::vector<std::shared_ptr<ui::MenuItem>>&) { ++rebuilds; });
    // Two requests in the same turn must be merged: the counter stays at 0 until the queue is
    // drained and then stands at 1, not 2.
    controller->setNeedsRebuild();
    controller->setNeedsRebuild();
    EXPECT_EQ(rebuilds, 0) << "not before the next turn";
    test::drainMainQueue();
    EXPECT_EQ(rebuilds, 1);

    // No rebuild is requested here; the database change has to cause one. The condition reads the
    // menu again on each turn until the new count appears.
    database()->write([&] { user("Local", "Home")->setUnreadCount(5); });
    EXPECT_TRUE(test::runMainUntil([&] {
        const auto accounts = accountEntries();
        return !accounts.empty() && accounts[0].label == "Home \u2014 5 Unread Items, No Starred Items";
    }));
}

// While feeds refresh the counts change many times a second; each rebuild must reach the menu bar's mirror as one
// change, not one per item it holds.
TEST_F(MenuControllerTest, ARebuildOfTheAccountsReachesTheMenusObserversOnce) {
    addUser("Local", "Home", 1, 0);
    addUser("Local", "Work", 2, 0);
    showColumn();
    ASSERT_TRUE(rowsBecome(2));
    makeMenus();
    std::shared_ptr<ui::Menu> accounts;
    for (const auto& item : controller->mainMenu()->items())
        if (item->title() == "Accounts")
            accounts = item->submenu();
    ASSERT_TRUE(accounts);
    // Counts only changes to the list of items; a change to one item's state is ignored.
    struct Counting final : ui::MenuObserver {
        int changes = 0;
        void menuDidChangeItems(ui::Menu&) override { ++changes; }
        void menuItemDidChangeState(ui::MenuItem&) override {}
    } counting;
    int atRebuilt = -1; // the validation after the rebuild may change items one by one, as it finds them
    controller->setAccountsRebuilt(
        [&](const std::vector<std::shared_ptr<ui::MenuItem>>&) { atRebuilt = counting.changes; });
    // Registered after makeMenus so that building the menus is not counted. The observer lives on
    // the stack and has to be removed before the test ends.
    accounts->addObserver(&counting);
    controller->rebuildNow();
    accounts->removeObserver(&counting);
    // One change covers the whole rebuild, even though the menu holds two accounts beside its
    // fixed items.
    EXPECT_EQ(atRebuilt, 1);
    EXPECT_EQ(accountEntries().size(), 2u);
}

TEST_F(MenuControllerTest, ChangesMadeWhileArrowKeysWalkTheListWaitUntilTheKeysAreQuiet) {
    addUser("Local", "Home");
    showColumn();
    ASSERT_TRUE(rowsBecome(1));
    makeMenus();
    int rebuilds = 0;
    controller->setAccountsRebuilt([&](const std::vector<std::shared_ptr<ui::MenuItem>>&) { ++rebuilds; });
    auto list = std::make_shared<KeyView>(ui::Rect(0, 0, 100, 100));
    // The request is made from inside keyDown; that is what makes the controller wait instead of
    // rebuilding on the next turn.
    list->onKey = [&] { controller->setNeedsRebuild(); };
    window->contentView()->addSubview(list);
    ASSERT_TRUE(window->makeFirstResponder(list));

    // The fixture's clock is moved by hand. With the first key at 0 seconds and the repeat at 0.2,
    // only 0.2 seconds are quiet at 0.4, so nothing may be rebuilt yet.
    window->sendEvent(arrowDown());
    test::drainMainQueue();
    EXPECT_EQ(rebuilds, 0);
    clock.advance(platform::Clock::seconds(0.2));
    window->sendEvent(arrowDown(true)); // held: the quiet time starts again
    clock.advance(platform::Clock::seconds(0.2));
    test::drainMainQueue();
    EXPECT_EQ(rebuilds, 0) << "the keys were quiet for 0.2 seconds only";
    // At 0.5 seconds the keys have been quiet for 0.3, which is enough. The two requests made by
    // the two keys give a single rebuild.
    clock.advance(platform::Clock::seconds(0.1));
    test::drainMainQueue();
    EXPECT_EQ(rebuilds, 1) << "one rebuild once the keys are quiet";

    // A change outside key handling rebuilds on the next turn.
    controller->setNeedsRebuild();
    // The clock is not advanced here, so this rebuild cannot owe anything to the quiet time.
    test::drainMainQueue();
    EXPECT_EQ(rebuilds, 2);
}

TEST_F(MenuControllerTest, ExportWritesTheCurrentAccountsSubscriptionsAndIsOffWithoutAnAccount) {
    addUser("Local", "Home");
    showColumn();
    ASSERT_TRUE(rowsBecome(1));
    makeMenus();
    // The process id keeps test processes that run at the same time from writing to the same file.
    const auto path =
        std::filesystem::temp_directory_path() / ("tarvel-menu-export-" + std::to_string(::getpid()) + ".opml");
    auto chooser = std::make_shared<SavingChooser>(path);
    controller->setFileChooser(chooser);
    // No account has been saved as the current one yet, although the column already lists one.
    EXPECT_FALSE(enabled(entry("Subscriptions", "Export Subscriptions…"))) << "no current account";
    EXPECT_FALSE(enabled(entry("Subscriptions", "Import Subscriptions…")));

    AppState::shared().saveUser(user("Local", "Home").get());
    controller->rebuildNow();
    ASSERT_TRUE(enabled(entry("Subscriptions", "Export Subscriptions…")));
    activate("Subscriptions", "Export Subscriptions…");
    // The suggested name is the account's title with the ".opml" extension.
    EXPECT_EQ(chooser->asked, std::vector<std::string>{"Home.opml"});
    std::ifstream written(path);
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    // Position 0 means that the XML declaration is the very start of the file, with nothing before
    // it.
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("<opml"), std::string::npos);
    std::filesystem::remove(path);
}

TEST_F(MenuControllerTest, TheShareMenuFallsBackFromTheBrowserToTheArticleToNothing) {
    addUser("Local", "Home");
    database()->write([&] {
        auto item = std::make_shared<Item>();
        item->setId("Local/Home/1");
        item->setTitle("Story");
        item->setLink(std::string_view("https://example.com/story"));
        EXPECT_TRUE(database()->add(item).has_value());
    });
    factory->setMaker("users", [this] {
        auto column = std::make_shared<test::RecordingColumn>("users", 150, log);
        columns["users"] = column;
        return column;
    });
    show(1300);
    // The browser column has to be in the root before its link can take part in the choice of what
    // to share.
    root->insertColumn(root->browserColumn(), root->articleColumn(), nullptr);
    // Lets the frames run so that the new column has settled before the test asks whether it is
    // pinned.
    frames(120);
    ASSERT_TRUE(root->isPinned("browser"));
    AppState::shared().saveItem(database()->object<Item>("Local/Home/1").get());
    makeMenus();
    // The browser shows no page: the article is shared.
    EXPECT_EQ(SharingPicker::shared()->request().itemId, std::optional<std::string>("Local/Home/1"));
    const auto article = menu("Share");
    ASSERT_FALSE(article.empty());
    EXPECT_EQ(article[0].label, "Copy Link");
    EXPECT_TRUE(enabled(article[0]));

    column("browser").link = "https://example.com/page";
    // Setting the link on the column does not notify the controller, so the menus are rebuilt by
    // hand. The page then takes precedence over the article, which is still selected.
    controller->rebuildNow();
    EXPECT_EQ(SharingPicker::shared()->request().itemId, std::nullopt) << "the browser's page is shared";

    column("browser").link.reset();
    // With the link gone as well, clearing the item leaves neither source, and a single disabled
    // entry fills the menu.
    AppState::shared().saveItem(nullptr);
    controller->rebuildNow();
    const auto share = menu("Share");
    ASSERT_EQ(share.size(), 1u);
    EXPECT_EQ(share[0].label, "Nothing to share");
    EXPECT_FALSE(enabled(share[0]));
}

TEST_F(MenuControllerTest, ViewItemsAreCheckedFromTheStoredChoicesAndDisabledOffTheMainWindow) {
    // The layout and the theme are stored before the column and the menus exist, so the first
    // checks must come from the settings and not from a choice made in a menu.
    settings().set(std::int64_t{3}, "app.layout");
    settings().set(std::int64_t{21}, "app.appearance");
    showColumn();
    AppState::shared().setFilter(2);
    makeMenus();
    // The menu name may be that of a nested submenu, since submenuOf searches the whole tree.
    // Nothing is stored for order or grouping, so those rows expect the defaults.
    struct Case {
        std::string menu, label;
        bool checked;
    } const cases[] = {
        {"View", "Regular Layout", true},
        {"View", "Automatic Layout", false},
        {"View", "Unread", true},
        {"View", "Starred", false},
        {"Article List", "Newest First", true},
        {"Article List", "Oldest First", false},
        {"Article List", "Don't Group", true},
        {"Article List", "Group by Feed", false},
        {"View", "Dark", true},
        {"View", "Automatic", false},
        {"More Themes", "Dark Vibrant", false},
        {"View", "Opaque Sidebars", false},
    };
    for (const auto& c : cases) {
        const auto e = entry(c.menu, c.label);
        EXPECT_EQ(checked(e), c.checked) << c.label;
        EXPECT_TRUE(enabled(e)) << c.label;
    }
    EXPECT_TRUE(entry("View", "Dark").hasIcon) << "the theme's swatch";
    EXPECT_TRUE(entry("View", "Unread").hasIcon) << "the filter's mark";

    // Choosing runs the switch, and the checks move.
    activate("Article List", "Oldest First");
    // No rebuildNow follows the two choices: activating an item has to move the checks by itself.
    activate("Article List", "Group by Feed");
    EXPECT_EQ(settings().integer("app.item-order"), 1);
    EXPECT_TRUE(checked(entry("Article List", "Oldest First")));
    EXPECT_TRUE(checked(entry("Article List", "Group by Feed")));
    EXPECT_FALSE(checked(entry("Article List", "Don't Group")));

    windowActive = false;
    controller->rebuildNow();
    EXPECT_FALSE(enabled(entry("View", "Regular Layout")));
    EXPECT_FALSE(enabled(entry("View", "Dark")));
    const auto size = entry("Text Size", "Default");
    EXPECT_TRUE(enabled(size)) << "text sizes stay enabled";
    // The test does not set the text size, so the expected check is worked out from the size in
    // force.
    EXPECT_EQ(checked(size), corekit::ContentSize::category() == 2);
}

TEST_F(MenuControllerTest, FilterMarksAreCutOutAndDrawnAgainOnlyForANewScale) {
    // The second argument is the scale. 48 pixels at scale 2 are 24 points, so the 2-point margin
    // covers 4 pixels: (1, 1) lies in the margin, (6, 6) on the square and (24, 24) at the centre.
    const auto mark = MenuController::filterIcon(2, 2);
    ASSERT_EQ(mark->pixelWidth(), 48);
    const auto bitmap = mark->bitmap();
    EXPECT_EQ(alphaAt(bitmap, 24, 24), 0) << "the symbol is cut out of the square";
    EXPECT_GT(alphaAt(bitmap, 6, 6), 200) << "the square is nearly opaque";
    EXPECT_EQ(alphaAt(bitmap, 1, 1), 0) << "a 2-point margin";

    showColumn();
    makeMenus();
    // The pointer is used across several rebuilds, which works only as long as the view menu keeps
    // its item objects.
    ui::MenuItem* unread = nullptr;
    for (const auto& item : controller->viewMenu()->items())
        if (item->title() == "Unread")
            unread = item.get();
    ASSERT_NE(unread, nullptr);
    // Images are compared by identity, so the test notices a redraw even when the picture would
    // look the same.
    const auto first = unread->image();
    controller->rebuildNow();
    EXPECT_EQ(unread->image(), first) << "kept while its width fits the scale";
    // The image made for scale 1 is too narrow at scale 2, so this rebuild has to replace it with
    // one 48 pixels wide.
    setCurrentBackingScale(2);
    controller->rebuildNow();
    EXPECT_NE(unread->image(), first);
    EXPECT_EQ(unread->image()->pixelWidth(), 48);
}

} // namespace
} // namespace tarvel::app
