#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/Menu.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tarvel::ui {
namespace {

const Action kSelect{"select:"};

// A target that handles "select:" and validates by a flag, checking the item whose tag is the chosen one.
class MenuTarget final : public View, public MenuItemValidation {
public:
    bool allow = true;
    int chosenTag = -1;
    std::vector<std::string> performedWith; // the represented objects the action was sent with

    bool acceptsFirstResponder() const override { return true; }

    bool validateMenuItem(MenuItem& item) override {
        item.setChecked(item.tag() == chosenTag);
        return allow;
    }
    bool performAction(Action action, Responder* sender) override {
        if (action != kSelect)
            return View::performAction(action, sender);
        auto* item = dynamic_cast<MenuItem*>(sender);
        performedWith.push_back(
            item && item->representedObject() ? *std::static_pointer_cast<std::string>(item->representedObject()) : "");
        return true;
    }
};

// A target without validation.
class PlainTarget final : public View {};

TEST(Menu, ValidationFollowsTheTargetsAnswer) {
    auto validating = std::make_shared<MenuTarget>();
    auto plain = std::make_shared<PlainTarget>();
    auto gone = std::make_shared<PlainTarget>();
    auto menu = Menu::create("Accounts");
    auto noAction = MenuItem::create("Nothing to share");
    auto allowed = MenuItem::create("Sync", kSelect);
    allowed->setTarget(validating);
    allowed->setTag(2);
    auto unvalidated = MenuItem::create("Plain", kSelect);
    unvalidated->setTarget(plain);
    auto orphan = MenuItem::create("Orphan", kSelect);
    orphan->setTarget(gone);
    gone.reset();
    for (auto& item : {noAction, allowed, unvalidated, orphan})
        menu->addItem(item);

    validating->chosenTag = 2;
    menu->update();
    EXPECT_FALSE(noAction->isEnabled()) << "an item without an action shows disabled";
    EXPECT_TRUE(allowed->isEnabled());
    EXPECT_TRUE(allowed->isChecked()) << "the validator sets the checked state";
    EXPECT_TRUE(unvalidated->isEnabled()) << "a target without validation leaves the item enabled";
    EXPECT_FALSE(orphan->isEnabled()) << "a target that went away disables its item";

    validating->allow = false;
    validating->chosenTag = 1;
    menu->update();
    EXPECT_FALSE(allowed->isEnabled());
    EXPECT_FALSE(allowed->isChecked());
}

TEST(Menu, ItemsWithoutTargetGoUpTheKeyWindowsChain) {
    auto item = MenuItem::create("Select", kSelect);
    auto menu = Menu::create();
    menu->addItem(item);
    item->setRepresentedObject(std::make_shared<std::string>("row 1"));
    EXPECT_FALSE(menu->performActionForItemAt(0)) << "no key window: nobody to take the action";
    EXPECT_FALSE(item->isEnabled());

    auto window = Window::create(Rect(0, 0, 200, 100));
    auto target = std::make_shared<MenuTarget>();
    target->setFrame(Rect(0, 0, 50, 50));
    window->contentView()->addSubview(target);
    window->makeKeyWindow();
    EXPECT_FALSE(menu->performActionForItemAt(0)) << "the window itself does not handle it";
    ASSERT_TRUE(window->makeFirstResponder(target));
    EXPECT_TRUE(menu->performActionForItemAt(0));
    EXPECT_EQ(target->performedWith, std::vector<std::string>{"row 1"}) << "the item is the action's sender";
}

TEST(Menu, PerformingValidatesFirstAndSkipsRefusedItems) {
    auto target = std::make_shared<MenuTarget>();
    auto menu = Menu::create();
    auto item = MenuItem::create("Sync", kSelect);
    item->setTarget(target);
    menu->addItem(item);
    target->allow = false;
    EXPECT_FALSE(menu->performActionForItemAt(0));
    EXPECT_TRUE(target->performedWith.empty());
    target->allow = true;
    EXPECT_TRUE(menu->performActionForItemAt(0));
    EXPECT_EQ(target->performedWith.size(), 1u);
    EXPECT_FALSE(menu->performActionForItemAt(7)) << "an index past the end";
}

// A delegate that builds its menu when asked, as the accounts and share menus do.
class FillingDelegate final : public MenuDelegate {
public:
    std::shared_ptr<MenuTarget> target = std::make_shared<MenuTarget>();
    std::vector<std::string> calls;

    void menuNeedsUpdate(Menu& menu) override {
        calls.push_back("needsUpdate");
        menu.removeAllItems();
        auto item = MenuItem::create("Account", kSelect);
        item->setTarget(target);
        item->setTag(4);
        menu.addItem(item);
    }
    void menuWillOpen(Menu&) override { calls.push_back("willOpen"); }
    void menuDidClose(Menu&) override { calls.push_back("didClose"); }
};

TEST(Menu, OpeningLetsTheDelegateFillTheMenuThenValidates) {
    FillingDelegate delegate;
    delegate.target->chosenTag = 4;
    auto menu = Menu::create("Accounts");
    menu->setDelegate(&delegate);
    menu->addItem(MenuItem::create("stale"));
    menu->willOpen();
    ASSERT_EQ(menu->numberOfItems(), 1u);
    EXPECT_EQ(menu->itemAt(0)->title(), "Account");
    EXPECT_TRUE(menu->itemAt(0)->isChecked()) << "items made by the delegate are validated too";
    menu->didClose();
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"needsUpdate", "willOpen", "didClose"}));
}

// Records what a menu's observers are told.
class RecordingObserver final : public MenuObserver {
public:
    std::vector<std::string> told;
    void menuDidChangeItems(Menu& menu) override { told.push_back("items " + menu.title()); }
    void menuItemDidChangeState(MenuItem& item) override { told.push_back("state " + item.title()); }
};

TEST(Menu, ObserversOfAMenuHearOfChangesBelowIt) {
    auto bar = Menu::create("bar");
    auto file = Menu::create("File");
    auto fileItem = MenuItem::create("File");
    fileItem->setSubmenu(file);
    bar->addItem(fileItem);
    RecordingObserver observer;
    bar->addObserver(&observer);

    auto close = MenuItem::create("Close", kSelect, "w");
    file->addItem(close);
    close->setTitle("Close Window");
    close->setEnabled(false);
    close->setEnabled(false); // unchanged: nothing told
    close->setChecked(true);
    EXPECT_EQ(observer.told,
              (std::vector<std::string>{"items File", "items File", "state Close Window", "state Close Window"}));

    observer.told.clear();
    auto other = Menu::create("Other");
    other->addItem(close); // moves it
    EXPECT_EQ(close->menu(), other.get());
    EXPECT_EQ(file->numberOfItems(), 0u);
    EXPECT_EQ(observer.told, std::vector<std::string>{"items File"});

    observer.told.clear();
    auto elsewhere = MenuItem::create("Elsewhere");
    elsewhere->setSubmenu(file); // a menu is the submenu of one item at a time
    EXPECT_FALSE(fileItem->hasSubmenu());
    EXPECT_EQ(file->supermenu(), nullptr);
    file->setTitle("Renamed");
    EXPECT_EQ(observer.told, std::vector<std::string>{"items bar"}) << "the bar heard the submenu leave, not later";
    bar->removeObserver(&observer);
}

} // namespace
} // namespace tarvel::ui
