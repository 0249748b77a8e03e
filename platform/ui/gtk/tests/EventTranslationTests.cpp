#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include "platform/ui/gtk/EventTranslation.h"

namespace tarvel::ui {
namespace {

PointerData at(double x, double y, unsigned state = 0) {
    return PointerData{x, y, 300, state, 2500};
}

TEST(EventTranslation, ButtonsGiveTheirTypesClickCountsAndWindowLocations) {
    const struct {
        unsigned button;
        bool pressed;
        EventType type;
    } cases[] = {{1, true, EventType::leftMouseDown},  {1, false, EventType::leftMouseUp},
                 {3, true, EventType::rightMouseDown}, {3, false, EventType::rightMouseUp},
                 {2, true, EventType::otherMouseDown}, {8, false, EventType::otherMouseUp}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        const Event event = buttonEvent(c.button, c.pressed, 2, at(40, 100));
        EXPECT_EQ(event.type, c.type);
        EXPECT_EQ(event.clickCount, 2);
        EXPECT_EQ(event.locationInWindow, (Point{40, 200})) << "y up from the bottom of a 300-point content";
        EXPECT_DOUBLE_EQ(event.timestamp, 2.5);
    }
    const Event controlClick = buttonEvent(1, true, 1, at(0, 0, GDK_SUPER_MASK));
    EXPECT_EQ(controlClick.type, EventType::leftMouseDown) << "a Control-click stays a left click";
    EXPECT_TRUE(controlClick.hasModifiers(modifierFlags::control));
}

TEST(EventTranslation, MotionIsADragWhileAButtonIsHeld) {
    EXPECT_EQ(motionEvent(at(1, 1)).type, EventType::mouseMoved);
    EXPECT_EQ(motionEvent(at(1, 1, GDK_BUTTON1_MASK)).type, EventType::leftMouseDragged);
    EXPECT_EQ(motionEvent(at(1, 1, GDK_BUTTON3_MASK)).type, EventType::rightMouseDragged);
    EXPECT_EQ(motionEvent(at(1, 1, GDK_BUTTON2_MASK)).type, EventType::otherMouseDragged);
    EXPECT_EQ(motionEvent(at(1, 1, GDK_BUTTON1_MASK | GDK_BUTTON3_MASK)).type, EventType::leftMouseDragged);
}

TEST(EventTranslation, ScrollingTurnsTheSignAndKeepsPhasesAndPrecision) {
    const Event wheel = scrollEvent(ScrollData{0, 1, false}, at(5, 5));
    EXPECT_EQ(wheel.type, EventType::scrollWheel);
    EXPECT_EQ(wheel.scrollingDeltaY, -1) << "a wheel step down moves the content up";
    EXPECT_FALSE(wheel.hasPreciseScrollingDeltas);
    EXPECT_EQ(wheel.phase, EventPhase::none);

    const Event touchpad = scrollEvent(ScrollData{-3, -12.5, true, EventPhase::changed}, at(5, 5));
    EXPECT_EQ(touchpad.scrollingDeltaX, 3);
    EXPECT_EQ(touchpad.scrollingDeltaY, 12.5) << "fingers moving down move the content down";
    EXPECT_TRUE(touchpad.hasPreciseScrollingDeltas);
    EXPECT_EQ(touchpad.phase, EventPhase::changed);

    const Event momentum = scrollEvent(ScrollData{0, 0, true, EventPhase::none, EventPhase::began}, at(5, 5));
    EXPECT_EQ(momentum.momentumPhase, EventPhase::began);
}

TEST(EventTranslation, KeysCarryCodesCharactersRepeatsAndModifierChanges) {
    const Event j = keyEvent(true, GDK_KEY_j, 36 + 8, false, at(0, 0, GDK_CONTROL_MASK));
    EXPECT_EQ(j.type, EventType::keyDown);
    EXPECT_EQ(j.keyCode, 38);
    EXPECT_EQ(j.characters, U"j");
    EXPECT_EQ(j.charactersIgnoringModifiers, U"j");
    EXPECT_TRUE(j.hasModifiers(modifierFlags::command)) << "Ctrl is Command";
    EXPECT_FALSE(j.isARepeat);

    const Event held = keyEvent(true, GDK_KEY_Down, 108 + 8, true, at(0, 0));
    EXPECT_EQ(held.keyCode, keyCode::downArrow);
    EXPECT_EQ(held.characters, std::u32string(1, functionKey::downArrow));
    EXPECT_TRUE(held.isARepeat);
    EXPECT_FALSE(keyEvent(false, GDK_KEY_Down, 108 + 8, true, at(0, 0)).isARepeat) << "a release never repeats";

    const Event returnUp = keyEvent(false, GDK_KEY_Return, 28 + 8, false, at(0, 0));
    EXPECT_EQ(returnUp.type, EventType::keyUp);
    EXPECT_EQ(returnUp.characters, U"\r");

    const Event shiftDown = keyEvent(true, GDK_KEY_Shift_L, 42 + 8, false, at(0, 0));
    EXPECT_EQ(shiftDown.type, EventType::flagsChanged);
    EXPECT_TRUE(shiftDown.hasModifiers(modifierFlags::shift)) << "the new state, not GDK's state before it";
    EXPECT_TRUE(shiftDown.characters.empty());
    const Event shiftUp = keyEvent(false, GDK_KEY_Shift_L, 42 + 8, false, at(0, 0, GDK_SHIFT_MASK));
    EXPECT_FALSE(shiftUp.hasModifiers(modifierFlags::shift));
}

} // namespace
} // namespace tarvel::ui
