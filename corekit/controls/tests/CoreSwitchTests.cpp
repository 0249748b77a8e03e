/*
 * Checks the knob's geometry, the slot's colours and the sending of valueChanged when a switch is
 * flipped by mouse or from code. SwitchStage puts a switch in a window and registers a counting
 * target, and its hand-driven frames let tests stop a transition halfway or run it out. A press
 * stretches the knob, a release inside flips the value and sends, and leaving the switch cancels
 * the flip.
 */
#include <memory>

#include <gtest/gtest.h>

#include "corekit/base/CoreLayer.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/controls/CoreSwitch.h"
#include "corekit/controls/tests/ControlEvents.h"
#include "corekit/controls/tests/ManualFrames.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {
namespace {

// Counts whatever action arrives, so a test sees duplicates as well as missing sends.
class Changes final : public ui::Responder {
public:
    bool performAction(ui::Action, ui::Responder*) override {
        ++count;
        return true;
    }
    int count = 0;
};

struct SwitchStage {
    // Declared first, so the frames exist before the switch is created and outlast the stage's
    // pointers to the views.
    test::ManualFrames frames;
    void settle() { frames.run(16); } // 0.27 s: past every transition
    SwitchStage() {
        window = ui::Window::create(ui::Rect(0, 0, 200, 100));
        content = CoreKitView::create(ui::Rect(0, 0, 200, 100));
        window->setContentView(content);
        toggle = CoreSwitch::create(ui::Rect(10, 10, 45, 28));
        content->addSubview(toggle);
        // The member initializer of changes has already run when the constructor body starts, so
        // the target exists here.
        toggle->addTarget(changes, ui::Action("toggled:"), CoreControl::Event::valueChanged);
    }
    void send(ui::EventType type, ui::Point inSwitch) { test::sendMouse(*toggle, type, inSwitch); }
    std::shared_ptr<Changes> changes = std::make_shared<Changes>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<CoreKitView> content;
    std::shared_ptr<CoreSwitch> toggle;
};

TEST(CoreSwitch, AUserFlipStretchesTheKnobMovesItAndSendsOneValueChanged) {
    SwitchStage stage;
    EXPECT_EQ(stage.toggle->slot()->frame(), ui::Rect(1, 1, 43, 26));
    EXPECT_EQ(stage.toggle->knob()->frame(), ui::Rect(2, 2, 24, 24));
    stage.send(ui::EventType::leftMouseDown, {10, 10});
    stage.settle();
    EXPECT_EQ(stage.toggle->knob()->frame(), ui::Rect(2, 2, 31, 24)) << "stretched while held";
    stage.send(ui::EventType::leftMouseUp, {10, 10});
    EXPECT_TRUE(stage.toggle->isOn());
    stage.frames.run(8); // 0.133 s, just past half of the 0.25 s, where the easing is about half way
    // Halfway between the stretched off frame and the resting on frame: x is near 10.5 and the
    // width near 27.5. The tolerance of 1.5 allows for the easing and for 8 frames being slightly
    // more than half the time.
    EXPECT_NEAR(stage.toggle->knob()->frame().minX(), (2 + 19) / 2.0, 1.5) << "on its way";
    EXPECT_NEAR(stage.toggle->knob()->frame().width(), (31 + 24) / 2.0, 1.5);
    stage.settle();
    EXPECT_FALSE(stage.toggle->knob()->isTransitioning());
    EXPECT_EQ(stage.toggle->knob()->frame(), ui::Rect(19, 2, 24, 24));
    EXPECT_EQ(stage.toggle->slot()->backgroundColor(), CoreButton::accentColor());
    EXPECT_EQ(stage.changes->count, 1);

    stage.send(ui::EventType::leftMouseDown, {10, 10});
    stage.settle();
    // The right edge is 12 + 31 = 43, the same as 19 + 24 at rest, so the stretch grows to the
    // left. When off, the left edge stays at 2 instead.
    EXPECT_EQ(stage.toggle->knob()->frame(), ui::Rect(12, 2, 31, 24)) << "on: the right edge stays";
    stage.send(ui::EventType::leftMouseUp, {10, 10});
    EXPECT_FALSE(stage.toggle->isOn());
    stage.settle();
    EXPECT_EQ(stage.toggle->knob()->frame(), ui::Rect(2, 2, 24, 24));
    EXPECT_EQ(stage.changes->count, 2);
}

TEST(CoreSwitch, ValuesFromCodeAndReleasesOutsideSendNothing) {
    SwitchStage stage;
    // The value changes twice here, once without and once with animation, and neither change is
    // sent.
    stage.toggle->setOn(true, false);
    stage.toggle->setOn(false, true);
    EXPECT_EQ(stage.changes->count, 0);

    stage.send(ui::EventType::leftMouseDown, {10, 10});
    // x 80 is beyond the switch's width of 45, so the drag leaves it with the button still held.
    stage.send(ui::EventType::leftMouseDragged, {80, 10});
    stage.settle();
    EXPECT_EQ(stage.toggle->knob()->frame().width(), 24) << "shrunk on leaving";
    stage.send(ui::EventType::leftMouseUp, {80, 10});
    EXPECT_FALSE(stage.toggle->isOn());
    EXPECT_EQ(stage.changes->count, 0);

    stage.toggle->setEnabled(false);
    EXPECT_EQ(stage.toggle->layer()->opacity(), 0.5f);
    stage.send(ui::EventType::leftMouseDown, {10, 10});
    stage.send(ui::EventType::leftMouseUp, {10, 10});
    EXPECT_FALSE(stage.toggle->isOn()) << "a disabled switch ignores presses";
}

TEST(CoreSwitch, WithTheDesktopsAnimationsOffAFlipLandsWithoutAFrame) {
    SwitchStage stage;
    anim::DisplayLinkManager::shared().setAnimationsEnabled(false);
    stage.send(ui::EventType::leftMouseDown, {10, 10});
    // No frames are run in this test, so these values must already be in place when the event
    // returns.
    EXPECT_EQ(stage.toggle->knob()->frame(), ui::Rect(2, 2, 31, 24)) << "stretched at once";
    stage.send(ui::EventType::leftMouseUp, {10, 10});
    EXPECT_TRUE(stage.toggle->isOn());
    EXPECT_FALSE(stage.toggle->knob()->isTransitioning());
    EXPECT_EQ(stage.toggle->knob()->frame(), ui::Rect(19, 2, 24, 24));
    EXPECT_EQ(stage.toggle->slot()->backgroundColor(), CoreButton::accentColor());
    EXPECT_EQ(stage.changes->count, 1);
    // The setting belongs to the shared manager and not to the stage, so it has to be turned back
    // on for later tests. The checks above are EXPECTs, which do not end the test on failure, so
    // this line is still reached.
    anim::DisplayLinkManager::shared().setAnimationsEnabled(true);
}

TEST(CoreSwitch, TheSlotTakesTheAccentWhenOnAndAFaintTitleTintWhenOff) {
    SwitchStage stage;
    const ui::Color title = stage.toggle->face()->title;
    EXPECT_EQ(stage.toggle->slot()->backgroundColor(), title.withAlpha(0.025));
    EXPECT_EQ(stage.toggle->slot()->borderColor(), title.withAlpha(0.1));
    EXPECT_EQ(stage.toggle->slot()->borderWidth(), 1);
    stage.toggle->setOn(true, false);
    EXPECT_EQ(stage.toggle->slot()->backgroundColor(), CoreButton::accentColor()) << "at once, not animated";
    EXPECT_EQ(stage.toggle->knob()->frame(), ui::Rect(19, 2, 24, 24));
    EXPECT_EQ(stage.toggle->slot()->borderWidth(), 0);
    stage.toggle->onTintBorderColor = ui::Color::black();
    // Applies the new border colour to the slot. The result is read after settling, so that a
    // transition started here cannot affect it.
    stage.toggle->updateLayers();
    stage.settle();
    EXPECT_EQ(stage.toggle->slot()->backgroundColor(), std::nullopt) << "a border alone clears the fill";
    EXPECT_EQ(stage.toggle->slot()->borderWidth(), 1);
}

} // namespace
} // namespace tarvel::corekit
