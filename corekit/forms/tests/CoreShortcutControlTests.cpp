#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/controls/CoreMenu.h"
#include "corekit/controls/CoreShortcut.h"
#include "corekit/forms/CoreAlert.h"
#include "corekit/forms/CoreShortcutControl.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::forms {
namespace {

using corekit::CoreShortcut;
using ui::modifierFlags::capsLock;
using ui::modifierFlags::command;
using ui::modifierFlags::shift;

// Virtual key codes by position.
constexpr std::uint16_t kE = 14, kJ = 38, kQ = 12, kR = 15, kY = 16, k5 = 23;

ui::Event key(std::uint16_t code, std::u32string characters, std::uint64_t flags = 0) {
    ui::Event event;
    event.type = ui::EventType::keyDown;
    event.keyCode = code;
    event.modifierFlags = flags;
    event.characters = characters;
    event.charactersIgnoringModifiers = std::move(characters);
    return event;
}

class Recorder final : public CoreShortcutControlDelegate {
public:
    void shortcutControlDidBeginEditing(CoreShortcutControl&) override { heard.push_back("begin"); }
    void shortcutControlDidChange(CoreShortcutControl&) override { heard.push_back("change"); }
    void shortcutControlDidEndEditing(CoreShortcutControl&) override { heard.push_back("end"); }
    std::vector<std::string> heard;
};

// The main menu as the shell builds it (the accounts and item shortcuts, the application menu with Quit), a window
// that counts its beeps, and the questions the alerts asked.
class CoreShortcutControlTests : public testing::Test {
protected:
    static void SetUpTestSuite() { tarvel::test::initGtk(); }
    void SetUp() override {
        auto application = ui::MenuItem::create("Tarvel");
        application->setSubmenu(ui::Menu::create());
        auto quit = ui::MenuItem::create("Quit Tarvel", ui::Action("terminate:"), "q");
        quit->setKeyEquivalentModifierMask(command);
        application->submenu()->addItem(quit);
        menu->addItem(application);
        for (const auto& [title, group] : {std::pair{"Accounts", &CoreShortcut::accountShortcuts()},
                                           std::pair{"Item", &CoreShortcut::itemShortcuts()}}) {
            auto holder = ui::MenuItem::create(title);
            holder->setSubmenu(ui::Menu::create());
            for (const auto& shortcut : *group)
                holder->submenu()->addItem(shortcut->menuItem());
            menu->addItem(holder);
        }
        CoreShortcutControl::setMainMenuLookup([menu = menu] { return menu; });
        CoreAlert::setPresenter(
            [this](const CoreAlert::Request& request, CoreAlert::Handler) { asked.push_back(request); });
        window->contentView()->addSubview(control);
        window->setOnUnhandledKeyDown([this](const ui::Event&) { ++beeps; });
        control->delegate = recorder;
    }
    void TearDown() override {
        for (const auto& [identifier, shortcut] : CoreShortcut::registry()) {
            shortcut->setModifierFlags(shortcut->defaultModifierFlags());
            shortcut->setKeyEquivalent(shortcut->defaultKeyEquivalent());
            if (auto item = shortcut->menuItem(); item->menu())
                item->menu()->removeItem(*item);
        }
        CoreShortcutControl::setMainMenuLookup(nullptr);
        CoreAlert::setPresenter(nullptr);
        platform::UserDefaults::standard()->removeObject(CoreShortcut::kDefaultsKey);
        tarvel::test::drainMainQueue();
    }

    // Presses the key while editing and lets the alert, if any, be scheduled.
    void press(const ui::Event& event) {
        control->keyDown(event);
        ASSERT_TRUE(tarvel::test::drainMainQueue());
    }

    std::shared_ptr<ui::Window> window = ui::Window::create(ui::Rect(0, 0, 400, 200));
    std::shared_ptr<corekit::CoreMenu> menu = corekit::CoreMenu::create("Main");
    std::shared_ptr<CoreShortcutControl> control = CoreShortcutControl::create(CoreShortcut::nextItem());
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::vector<CoreAlert::Request> asked;
    int beeps = 0;
};

TEST_F(CoreShortcutControlTests, TheCommandThatOwnsAKeyMayTakeItAgain) {
    control->beginEditing();
    EXPECT_EQ(window->firstResponder(), control);
    press(key(kJ, U"j", capsLock));
    EXPECT_EQ(CoreShortcut::nextItem()->keyEquivalent(), "J");
    EXPECT_EQ(CoreShortcut::nextItem()->modifierFlags(), 0u) << "Caps Lock is not stored";
    EXPECT_FALSE(control->isEditing());
    EXPECT_NE(window->firstResponder(), control);
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"begin", "change"}));
    EXPECT_TRUE(asked.empty());

    control->beginEditing();
    press(key(kY, U"Y", shift));
    EXPECT_EQ(control->displayText(), "Shift+Y");
}

TEST_F(CoreShortcutControlTests, ATakenCombinationIsRefusedWithAnAlertNamingItsOwner) {
    struct Case {
        const char* name;
        ui::Event event;
        const char* combination;
        const char* owner;
    };
    const Case cases[] = {
        {"Sync All", key(kR, U"r"), "R", "Accounts \u2192 Sync All"},
        {"Quit", key(kQ, U"q", command), "Ctrl+Q", "Tarvel \u2192 Quit Tarvel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        recorder->heard.clear();
        control->beginEditing();
        control->keyDown(c.event);
        EXPECT_TRUE(asked.empty()) << "the alert comes after the key event";
        ASSERT_TRUE(tarvel::test::drainMainQueue());
        ASSERT_EQ(asked.size(), 1u);
        const std::string combination = c.combination;
        EXPECT_EQ(asked[0].message, "The key combination \"" + combination + "\" can't be used!");
        EXPECT_EQ(asked[0].info, "The key combination \"" + combination +
                                     "\" can't be used because it's already used by the menu item\n\n" + c.owner);
        EXPECT_EQ(asked[0].ok, "OK");
        EXPECT_EQ(asked[0].cancel, std::nullopt);
        EXPECT_EQ(CoreShortcut::nextItem()->keyEquivalent(), "J") << "unchanged";
        EXPECT_FALSE(control->isEditing());
        EXPECT_EQ(recorder->heard, (std::vector<std::string>{"begin", "end"}));
    }
}

TEST_F(CoreShortcutControlTests, ASharingServicesTitleIsShownAsItIs) {
    auto service = CoreShortcut::sharingServiceShortcut("com.example.send", "Send %@ to %d");
    service->setKeyEquivalent("E");
    control->beginEditing();
    press(key(kE, U"e"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].info, "The key combination \"E\" can't be used because it's already used by the menu item\n\n"
                             "Share \u2192 Send %@ to %d");
    service->setKeyEquivalent("");
}

TEST_F(CoreShortcutControlTests, DigitsSpaceAndBoundKeysBeepAndEditingGoesOn) {
    control->beginEditing();
    const ui::Event refused[] = {key(k5, U"5"), key(k5, U"5", command), key(49, U" "),
                                 key(125, std::u32string(1, ui::functionKey::downArrow)), key(48, U"\t")};
    for (const auto& event : refused) {
        const int before = beeps;
        press(event);
        EXPECT_EQ(beeps, before + 1);
    }
    EXPECT_TRUE(control->isEditing());
    EXPECT_EQ(CoreShortcut::nextItem()->keyEquivalent(), "J");
    EXPECT_TRUE(asked.empty());
}

TEST_F(CoreShortcutControlTests, ReturnAndEscapeEndEditingAndDeleteClears) {
    for (const auto& stop : {key(53, U"\x1b"), key(36, U"\r")}) {
        recorder->heard.clear();
        control->beginEditing();
        press(stop);
        EXPECT_FALSE(control->isEditing());
        EXPECT_EQ(recorder->heard, (std::vector<std::string>{"begin", "end"}));
    }
    EXPECT_EQ(control->displayText(), "J");
    control->beginEditing();
    press(key(51, U"\x7f"));
    EXPECT_EQ(CoreShortcut::nextItem()->keyEquivalent(), "");
    EXPECT_EQ(control->displayText(), "No shortcut");
    EXPECT_FALSE(control->isEditing());

    recorder->heard.clear();
    control->beginEditing();
    window->makeFirstResponder(nullptr);
    EXPECT_FALSE(control->isEditing()) << "losing the focus ends editing";
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"begin", "end"}));
}

// A window that queues its first responder leaves the focus on the control after a recording: Escape, Return and
// Delete are then the window's, and the shortcut stays as recorded.
TEST_F(CoreShortcutControlTests, BetweenRecordingsTheKeysGoOnUpTheChain) {
    class Closing final : public ui::View {
    public:
        using View::View;
        bool cancelOperation(ui::Responder* /*sender*/) override { return ++cancels > 0; }
        int cancels = 0;
    };
    auto holder = std::make_shared<Closing>(ui::Rect(0, 0, 200, 100));
    window->contentView()->addSubview(holder);
    holder->addSubview(control);
    control->beginEditing();
    press(key(kE, U"e"));
    ASSERT_EQ(CoreShortcut::nextItem()->keyEquivalent(), "E");
    ASSERT_FALSE(control->isRecordingShortcut());
    window->makeFirstResponder(control); // as a queuing window leaves it
    for (const auto& pressed : {key(53, U"\x1b"), key(51, U"\x7f"), key(36, U"\r")})
        window->sendEvent(pressed);
    EXPECT_EQ(holder->cancels, 1) << "Escape reached the view around the control";
    EXPECT_EQ(CoreShortcut::nextItem()->keyEquivalent(), "E") << "Delete cleared nothing";
    EXPECT_FALSE(control->isEditing()) << "Return began no recording";
}

} // namespace
} // namespace tarvel::forms
