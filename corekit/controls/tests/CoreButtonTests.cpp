/*
 * Checks CoreButton without a visible window: events and state changes are given to it directly or
 * through a plain ui::Window, and its values, layers and snapshots are read back. Time and springs
 * are replaced by hand-driven ones where a test depends on them, so a flash ends or a fade settles
 * exactly when the test says so. Most taps are counted through countTaps(), which sends the
 * button's action back to the button itself. Tests that try several cases on one button compare
 * changes in the count, not totals.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreLayer.h"
#include "corekit/base/Fonts.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {
namespace {

using namespace std::chrono_literals;
using Ev = CoreControl::Event;
using State = CoreControl::State;

// The expected hover frames and drawing results below are worked out from the frames given here,
// so changing the default of 40 × 40 changes them as well.
std::shared_ptr<CoreButton> button(ui::Rect frame = ui::Rect(0, 0, 40, 40)) {
    auto made = CoreButton::create();
    made->setFrame(frame);
    return made;
}

// Counts the touchUpInside a button sends, through the button's own handler.
int* countTaps(CoreButton& target) {
    auto taps = std::make_shared<int>(0);
    target.onTouchUpInsideHandler = [taps](CoreButton&) { ++*taps; };
    // The button is its own target, so a tap has to travel the whole way from event to action to
    // handler before it counts. The returned pointer is good only while the button lives and keeps
    // this handler; setting another one frees the counter.
    target.addTarget(target.shared_from_this(), CoreButton::touchUpInsideAction, Ev::touchUpInside);
    return taps.get(); // the handler keeps the counter alive with the button
}

TEST(CoreButton, PerStateValuesFallBackToTheNormalStateOnly) {
    auto b = button();
    b->setTitle("pressed", State::highlighted);
    EXPECT_EQ(b->title(State::highlighted), "pressed");
    // The states are bits: highlighted is 1 and selected 4, so both together are 5. A lookup tries
    // exactly 5 and then the normal state 0, never a part of the combination.
    EXPECT_EQ(b->title(State::highlighted | State::selected), std::nullopt) << "5 does not fall back to 1";
    b->setTitle("plain", 0);
    EXPECT_EQ(b->title(State::highlighted | State::selected), "plain");
    EXPECT_EQ(b->title(State::disabled), "plain");
    // Setting nothing removes the entry for that state, so the normal title shows through again.
    b->setTitle(std::nullopt, State::highlighted);
    EXPECT_EQ(b->title(State::highlighted), "plain");

    b->setTitleColor(ui::Color::black(), State::selected);
    // The only colour stored is for selected, and the button is not selected yet; neither the
    // current nor the normal state has one.
    EXPECT_EQ(b->currentTitleColor(), ui::Color::white()) << "no colour for the normal state: white";
    b->setSelected(true);
    EXPECT_EQ(b->currentTitleColor(), ui::Color::black());
    b->setBackgroundColor(ui::Color::grey(0.5), 0);
    EXPECT_EQ(b->currentBackgroundColor(), ui::Color::grey(0.5));
}

TEST(CoreButton, RolesTakeTheirColours) {
    auto plain = button();
    EXPECT_EQ(plain->currentBackgroundColor(), std::nullopt);

    auto destructive = button();
    destructive->isDestructive = true;
    destructive->setTitleColor(ui::Color::black(), 0);
    // No background was set, so the colour comes from the role alone. The title colour was set for
    // the normal state and still loses to the role.
    EXPECT_EQ(destructive->currentBackgroundColor(), destructive->face()->errorColor().withAlpha(0.85));
    EXPECT_EQ(destructive->currentTitleColor(), ui::Color::white().withAlpha(0.9)) << "the role's colour wins";

    auto confirming = button();
    confirming->isDefaultButton = true;
    // Being highlighted does not change the default role's colours.
    confirming->setHighlighted(true);
    EXPECT_EQ(confirming->currentBackgroundColor(), CoreButton::accentColor());
    EXPECT_EQ(confirming->currentTitleColor(), ui::Color::white());
}

TEST(CoreButton, ReturnEnterAndEscapeReachTheButtonOfTheMatchingRoleWithAFlash) {
    // The clock is replaced before any button exists, so the timer that ends a flash runs on it
    // and moves only with advance().
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    struct Case {
        const char* name;
        bool isDefault;
        bool isCancel;
        bool enabled;
        std::uint16_t keyCode;
        bool taken;
    };
    const Case cases[] = {
        {"Return, default", true, false, true, 36, true},
        {"Enter, default", true, false, true, 76, true},
        {"Escape, default", true, false, true, 53, false},
        {"Escape, cancel", false, true, true, 53, true},
        {"Return, cancel", false, true, true, 36, false},
        {"Return, plain", false, false, true, 36, false},
        {"Return, disabled default", true, false, false, 36, false},
        {"Escape, disabled cancel", false, true, false, 53, false},
    };
    // Each case gets a new button, so neither a count nor a flash carries over.
    for (const auto& c : cases) {
        auto b = button();
        b->isDefaultButton = c.isDefault;
        b->isCancelButton = c.isCancel;
        b->setEnabled(c.enabled);
        int* taps = countTaps(*b);
        ui::Event key;
        key.type = ui::EventType::keyDown;
        key.keyCode = c.keyCode;
        // The result tells the window whether the key is used up. A button of the wrong role or a
        // disabled one must return false, or the key would be lost to the others.
        EXPECT_EQ(b->performKeyEquivalent(key), c.taken) << c.name;
        EXPECT_EQ(*taps, c.taken ? 1 : 0) << c.name;
        EXPECT_EQ(b->isHighlighted(), c.taken) << c.name << ": the flash";
        // The flash lasts 100 ms. It is checked at 99 ms, with the queue drained so that an early
        // end would show, and again after one more. In the cases that were not taken the button
        // was never lit, so the last wait ends at once.
        clock.advance(99ms);
        test::drainMainQueue();
        EXPECT_EQ(b->isHighlighted(), c.taken) << c.name << ": still lit before 0.1 s";
        clock.advance(1ms);
        ASSERT_TRUE(test::runMainUntil([&] { return !b->isHighlighted(); })) << c.name;
    }

    auto cancel = button();
    cancel->isCancelButton = true;
    int* taps = countTaps(*cancel);
    // This way in carries no key event, so it has to send the action without looking at a key
    // code.
    EXPECT_TRUE(cancel->cancelOperation(nullptr));
    EXPECT_EQ(*taps, 1) << "Escape reaching the chain as cancelOperation";
}

// Tab reaches a button in its window and Space or Return presses it; a click leaves the keys where they were, and
// other keys go on up to the window.
TEST(CoreButton, TabFocusesAButtonThatSpaceAndReturnPressButAClickDoesNot) {
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    auto window = ui::Window::create(ui::Rect(0, 0, 200, 100));
    auto b = button(ui::Rect(10, 10, 40, 40));
    window->contentView()->addSubview(b);
    int* taps = countTaps(*b);
    const auto keyDown = [&](std::uint16_t code, char32_t character, std::uint64_t flags = 0) {
        ui::Event key{.type = ui::EventType::keyDown, .modifierFlags = flags, .keyCode = code};
        key.characters = key.charactersIgnoringModifiers = std::u32string(1, character);
        window->sendEvent(key);
    };

    // Window coordinates count y from the bottom: 100 - 70 = 30 from the top, the middle of a
    // button that spans 10 to 50.
    window->sendEvent(ui::Event{.type = ui::EventType::leftMouseDown, .locationInWindow = {30, 70}});
    window->sendEvent(ui::Event{.type = ui::EventType::leftMouseUp, .locationInWindow = {30, 70}});
    EXPECT_EQ(*taps, 1);
    EXPECT_NE(window->firstResponder(), b) << "a click does not take the focus";
    keyDown(48, U'\t');
    // The key cases below reach the button only through the focus, so the test stops here if Tab
    // did not give it.
    ASSERT_EQ(window->firstResponder(), b);
    EXPECT_EQ(window->focusRingView(), b);

    struct Case {
        const char* name;
        std::uint16_t keyCode;
        char32_t character;
        std::uint64_t flags;
        bool presses;
    };
    const Case cases[] = {
        {"Space", 49, U' ', 0, true},       {"Return", 36, U'\r', 0, true},
        {"keypad Enter", 76, 0x3, 0, true}, {"Ctrl+Space", 49, U' ', ui::modifierFlags::control, false},
        {"a letter", 0, U'a', 0, false},
    };
    for (const auto& c : cases) {
        // The click above has already counted once and the cases add to it, so each looks only at
        // its own change.
        const int before = *taps;
        keyDown(c.keyCode, c.character, c.flags);
        EXPECT_EQ(*taps - before, c.presses ? 1 : 0) << c.name;
        EXPECT_EQ(b->isHighlighted(), c.presses) << c.name << ": the flash";
        // The flash must be over before the next case, or a key that should not press would find
        // the button still lit by the one before.
        clock.advance(100ms);
        ASSERT_TRUE(test::runMainUntil([&] { return !b->isHighlighted(); })) << c.name;
    }

    b->setEnabled(false);
    const int before = *taps;
    keyDown(49, U' ');
    EXPECT_EQ(*taps, before) << "a disabled button";
    // Disabling also takes the button out of the Tab order, beyond making it ignore keys.
    EXPECT_FALSE(b->canBecomeKeyView());
}

TEST(CoreButton, FlashHighlightDoesNothingWhenDisabled) {
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    auto b = button();
    b->setEnabled(false);
    b->flashHighlight();
    EXPECT_FALSE(b->isHighlighted());
    // The refusal comes before a timer is set; one left behind would fire later for a flash that
    // never began.
    EXPECT_EQ(clock.scheduled(), 0u);
}

// A bar and its per-column bar view, as the navigation layer builds them.
class TestBar final : public CoreKitView, public roles::NavigationBar {
public:
    using CoreKitView::CoreKitView;
    double itemHeight() const override { return items; }
    // Changed by the test while the button is already in the bar, to show that drawingHeight()
    // asks for the height anew.
    double items = 30;
};
class TestBarView final : public CoreKitView, public roles::BarView {
public:
    using CoreKitView::CoreKitView;
};

TEST(CoreButton, DrawingHeightIsLimitedOnlyInsideABarViewWithinABar) {
    auto bar = std::make_shared<TestBar>(ui::Rect(0, 0, 300, 52));
    auto segment = std::make_shared<TestBarView>(ui::Rect(0, 0, 300, 52));
    bar->addSubview(segment);
    auto inBar = button(ui::Rect(0, 0, 44, 44));
    segment->addSubview(inBar);
    // The button is 44 high and the bar allows 30, so 30 wins. With 52 allowed the result is 40,
    // less than either, so the bar's item height is not the only limit.
    EXPECT_EQ(inBar->drawingHeight(), 30);
    bar->items = 52;
    EXPECT_EQ(inBar->drawingHeight(), 40);

    auto loose = std::make_shared<TestBarView>(ui::Rect(0, 0, 300, 52)); // a bar view outside any bar
    auto outside = button(ui::Rect(0, 0, 44, 44));
    loose->addSubview(outside);
    // With no bar above it, the bar view alone sets no limit and the full 44 remains.
    EXPECT_EQ(outside->drawingHeight(), 44);
}

TEST(CoreButton, TheHoverLayerTakesItsGeometryFromTheIconIdentifier) {
    struct Case {
        std::optional<std::string> identifier;
        ui::Rect frame;
        double radius;
    };
    // In a 40 × 40 button the plain layer of 34 × 28 is centred: (40 - 34) / 2 = 3 and (40 - 28) /
    // 2 = 6. The small close layer is centred too, and its radius of 12 is half of 24, which makes
    // it a circle. The compact back layer sits 2 to the right of the centre.
    const Case cases[] = {
        {std::nullopt, ui::Rect(3, 6, 34, 28), 5},
        {"close.small", ui::Rect(8, 8, 24, 24), 12},
        {"navback.compact", ui::Rect(10, 8, 24, 24), 5},
    };
    for (const auto& c : cases) {
        auto b = button();
        b->setShowsHoverState(true);
        b->drawingHandlerIdentifier = c.identifier;
        // The identifier is already set when the pointer enters, and the layer is read only
        // afterwards.
        b->mouseEntered(ui::Event());
        EXPECT_EQ(b->hoverLayer()->frame(), c.frame) << c.identifier.value_or("plain");
        EXPECT_EQ(b->hoverLayer()->cornerRadius(), c.radius) << c.identifier.value_or("plain");
        EXPECT_EQ(b->layer()->sublayers().back(), b->hoverLayer()) << "on top of the button's layers";
    }
}

TEST(CoreButton, TheHoverHighlightShowsHalfWhileHoveringFullWhilePressedAndFadesWhenDisabled) {
    // Made before the button, so that its fades can be brought to their end with settle() after
    // each change.
    test::ManualSprings springs;
    auto b = button();
    b->setShowsHoverState(true);
    b->mouseEntered(ui::Event());
    springs.settle();
    EXPECT_NEAR(b->hoverLayer()->opacity(), 0.5, 1e-3);
    b->setHighlighted(true);
    springs.settle();
    EXPECT_NEAR(b->hoverLayer()->opacity(), 1.0, 1e-3);
    // The button is still highlighted and under the pointer here. Disabling overrides both, and it
    // forgets the hover instead of only hiding the layer.
    b->setEnabled(false);
    springs.settle();
    EXPECT_NEAR(b->hoverLayer()->opacity(), 0, 1e-3);
    EXPECT_FALSE(b->isHovering());

    auto quiet = button();
    quiet->mouseEntered(ui::Event());
    EXPECT_FALSE(quiet->isHovering()) << "without the hover state, entering does nothing";
}

TEST(CoreButton, ASingleRightClickOnAnEnabledButtonCallsTheContextMenuHandler) {
    auto b = button();
    int calls = 0;
    b->onContextMenuHandler = [&](CoreButton&, const ui::Event&) { ++calls; };
    ui::Event click;
    click.type = ui::EventType::rightMouseDown;
    click.clickCount = 1;
    b->rightMouseDown(click);
    click.clickCount = 2;
    b->rightMouseDown(click);
    EXPECT_EQ(calls, 1) << "a double right click is not a menu request";
    b->setEnabled(false);
    // Back to a single click, so that only the disabled state can be what stops the call.
    click.clickCount = 1;
    b->rightMouseDown(click);
    EXPECT_EQ(calls, 1);
}

TEST(CoreButton, TheToolTipIsTheAccessibilityLabelAndAPressSendsEvenWhenDisabled) {
    auto b = button();
    b->setToolTip("Mark all as read");
    EXPECT_EQ(b->accessibilityLabel(), "Mark all as read");
    int* taps = countTaps(*b);
    b->setEnabled(false);
    // Unlike a key, an accessibility press does not look at the enabled state. A check for it
    // added on this path would break callers that rely on the press going through.
    EXPECT_TRUE(b->accessibilityPerformPress());
    EXPECT_EQ(*taps, 1);
}

std::uint32_t centre(CoreButton& b) {
    // Reads the middle column two rows below the top, (30, 2) for a button of 60 × 30. Without a
    // snapshot it returns 0, which is also a fully transparent pixel, so the expectation on the
    // next line is what tells the two apart.
    const auto picture = b.snapshotImageWithScale(1);
    EXPECT_TRUE(picture.has_value());
    return picture ? picture->pixel(picture->width / 2, 2) : 0;
}

TEST(CoreButton, DrawsItsBackgroundUnlessADrawingHandlerTakesOver) {
    auto b = button(ui::Rect(0, 0, 60, 30));
    b->setBackgroundColor(ui::Color::sRGB(1, 0, 0), 0);
    // The highest byte is the alpha, then red, green and blue: opaque red.
    EXPECT_EQ(centre(*b), 0xFFFF0000u);

    std::optional<ui::Rect> handed;
    b->setDrawingHandler([&](CoreButton&, ui::GraphicsContext&, ui::Rect rect) { handed = rect; });
    // The red background is still set. Taking the snapshot is also what runs the handler, so
    // handed has a value only after this line.
    EXPECT_EQ(centre(*b), 0u) << "no background under a drawing handler";
    EXPECT_EQ(handed, ui::Rect(0, 0, 60, 30));
}

TEST(CoreButton, TheAccentColourIsTheSettingWhenItIsAColourAndTheDesktopBlueOtherwise) {
    auto defaults = platform::UserDefaults::standard();
    struct Case {
        std::optional<platform::PropertyValue> stored;
        int red, green, blue;
    };
    // Only # with six hexadecimal digits counts as a colour. A word, five digits, letters beyond f
    // and a number that is not a string each give the same blue as no setting at all.
    const Case cases[] = {{std::nullopt, 0x35, 0x84, 0xe4},
                          {platform::PropertyValue("#ff8000"), 0xff, 0x80, 0x00},
                          {platform::PropertyValue("blue"), 0x35, 0x84, 0xe4},
                          {platform::PropertyValue("#12345"), 0x35, 0x84, 0xe4},
                          {platform::PropertyValue("#gg0000"), 0x35, 0x84, 0xe4},
                          {platform::PropertyValue(7), 0x35, 0x84, 0xe4}};
    // Every case writes or removes the key, so none sees the value of the one before, and the
    // colour is read again each time without a restart or a notice.
    for (const auto& c : cases) {
        if (c.stored)
            defaults->set(*c.stored, CoreButton::kAccentColorKey);
        else
            defaults->removeObject(CoreButton::kAccentColorKey);
        const auto rgba = CoreButton::accentColor().rgba();
        // A stored 80 is 128, expected as 128 / 255, about 0.502.
        EXPECT_NEAR(rgba.red, c.red / 255.0, 1e-9);
        EXPECT_NEAR(rgba.green, c.green / 255.0, 1e-9);
        EXPECT_NEAR(rgba.blue, c.blue / 255.0, 1e-9);
    }
    // The defaults are shared by the whole process, so a value left here would change the accent
    // in later tests.
    defaults->removeObject(CoreButton::kAccentColorKey);
}

} // namespace
} // namespace tarvel::corekit
