/*
 * Checks how a gesture's name leads to an action. A choice stored under "gesture." plus the name
 * beats the built-in one, and the start of the chosen string decides where it goes: "shortcut." to
 * a registered shortcut, "service." to the sharing hooks. The handler, the stored defaults and the
 * next-item shortcut outlive a test, so the fixture points the shortcut at a recording claimant
 * before each one and clears all three afterwards.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/controls/GestureHandler.h"
#include "corekit/controls/tests/Claimant.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvel::corekit {
namespace {

const ui::Action kNext("next:");

class GestureHandlerTest : public testing::Test {
protected:
    void SetUp() override {
        claimant = std::make_shared<test::Claimant>();
        CoreShortcut::nextItem()->setTarget(claimant);
        CoreShortcut::nextItem()->setAction(kNext);
    }
    void TearDown() override {
        // A choice left behind would beat the built-in one in the next test.
        for (const auto& key : defaults->keys("gesture."))
            defaults->removeObject(key);
        CoreShortcut::nextItem()->setTarget(nullptr);
        CoreShortcut::nextItem()->setAction({});
        // The hooks may hold references to a finished test's local variables, so they must not
        // stay in the shared handler.
        handler.setSharingHooks({});
    }

    std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::standard();
    GestureHandler& handler = GestureHandler::shared();
    std::shared_ptr<test::Claimant> claimant;
};

// Turns an entry into a string that a list can be compared by: a shortcut's identifier, a marked
// service identifier, or the plain string itself, such as the "-" between groups.
std::string describe(const GestureHandler::Entry& entry) {
    if (const auto* shortcut = std::get_if<std::shared_ptr<CoreShortcut>>(&entry))
        return (*shortcut)->identifier();
    if (const auto* service = std::get_if<GestureHandler::SharingService>(&entry))
        return "service " + service->identifier;
    return std::get<std::string>(entry);
}

TEST_F(GestureHandlerTest, TheBuiltInChoicesAndTheListToChooseFrom) {
    const struct {
        const char* gesture;
        const char* action;
    } cases[] = {{"swipe-down", "shortcut.item.prev"},
                 {"swipe-up", "shortcut.item.next"},
                 {"swipe-left", "shortcut.subscriptions.prev"},
                 {"swipe-right", "shortcut.subscriptions.next"},
                 {"pinch-open", "shortcut.item.reader"},
                 {"pinch-close", "shortcut.item.reader"},
                 {"twist", "no-action"}};
    for (const auto& c : cases)
        EXPECT_EQ(handler.action(c.gesture), c.action) << c.gesture;

    handler.setSharingHooks({.availableServices = [] {
        return std::vector<GestureHandler::SharingService>{{"com.example.mail", "Mail"}};
    }});
    std::vector<std::string> listed;
    for (const auto& entry : handler.availableActions())
        listed.push_back(describe(entry));
    // Listed identifiers lack the prefix that a stored choice has: "item.next" here is
    // "shortcut.item.next" as an action. The service from the hook comes last, in a group of its
    // own.
    EXPECT_EQ(listed, (std::vector<std::string>{"acounts.sync-all", "subscriptions.sync", "-", "subscriptions.prev",
                                                "subscriptions.next", "-", "item.prev", "item.next", "item.reader",
                                                "item.bionic", "item.toggle-read", "item.toggle-starred", "-",
                                                "service com.example.mail"}));
}

TEST_F(GestureHandlerTest, AStoredChoiceWinsAndIsReadAgainForEveryGesture) {
    // The value comes first and the key second.
    defaults->set("no-action", "gesture.swipe-up");
    EXPECT_EQ(handler.action("swipe-up"), "no-action");
    handler.perform("swipe-up");
    EXPECT_TRUE(claimant->ran.empty()) << "the stored choice beat the built-in next item";

    defaults->set("whatever it holds", "gesture.twist");
    EXPECT_EQ(handler.action("twist"), "whatever it holds") << "a name the handler does not know, answered unchanged";

    // The built-in choice for this gesture is the reader, so "next:" can come just from the stored
    // one.
    defaults->set("shortcut.item.next", "gesture.pinch-open");
    handler.perform("pinch-open");
    EXPECT_EQ(claimant->ran, std::vector<std::string>{"next:"});
    // The sender is the shortcut, not the handler.
    EXPECT_EQ(claimant->senders, std::vector<ui::Responder*>{CoreShortcut::nextItem().get()});
}

TEST_F(GestureHandlerTest, AShortcutRunsOnlyWhenRegisteredAndItsTargetValidates) {
    // Nothing is stored yet, so this runs the built-in next item and sets the count of 1 that the
    // refused attempts below must leave alone.
    handler.perform("swipe-up");
    ASSERT_EQ(claimant->ran.size(), 1u);

    claimant->validates = false;
    handler.perform("swipe-up");
    EXPECT_EQ(claimant->ran.size(), 1u) << "a target that refuses";

    claimant->validates = true;
    defaults->set("shortcut.no.such.shortcut", "gesture.swipe-up");
    handler.perform("swipe-up");
    // The prefix alone leaves an empty identifier to look up.
    defaults->set("shortcut.", "gesture.swipe-up");
    handler.perform("swipe-up");
    EXPECT_EQ(claimant->ran.size(), 1u) << "identifiers the registry does not hold do nothing";

    // Creating the shortcut is enough for the handler to find it by its identifier.
    auto outside = CoreShortcut::create("test.gesture-only", "Outside the list", 0, "");
    outside->setTarget(claimant);
    outside->setAction(ui::Action("outside:"));
    defaults->set("shortcut.test.gesture-only", "gesture.swipe-up");
    handler.perform("swipe-up");
    EXPECT_EQ(claimant->ran.back(), "outside:") << "any registered shortcut, listed or not";

    claimant.reset();
    CoreShortcut::nextItem()->setTarget(nullptr);
    // Returns the gesture to the built-in next item, whose target was just cleared; the stored
    // choice would lead to the other shortcut instead.
    defaults->removeObject("gesture.swipe-up");
    handler.perform("swipe-up"); // a target gone: nothing, and nothing breaks
}

TEST_F(GestureHandlerTest, AServiceGoesToTheBrowserWhileItIsShownElseToTheArticle) {
    bool browserShown = false;
    std::vector<std::string> shared;
    handler.setSharingHooks({
        .articleCanShare = [&] { return !browserShown; },
        .shareArticle = [&](const std::string& action) { shared.push_back("article " + action); },
        .showBrowserSharePicker =
            [&](const std::string& action) {
                shared.push_back("browser " + action);
                return true;
            },
    });
    // The hooks receive this string whole, with its "service." prefix.
    defaults->set("service.com.example.mail", "gesture.swipe-left");
    handler.perform("swipe-left");
    // The hooks read this variable by reference, so the same gesture now finds that the article
    // can't share and goes to the browser.
    browserShown = true;
    handler.perform("swipe-left");
    EXPECT_EQ(shared,
              (std::vector<std::string>{"article service.com.example.mail", "browser service.com.example.mail"}));

    handler.setSharingHooks({});
    handler.perform("swipe-left"); // no article viewer or browser yet: nothing
}

} // namespace
} // namespace tarvel::corekit
