/*
 * Sends mouse events to a CoreControl in a real window and checks which tracking hooks run, which
 * actions reach the targets and how the highlight changes. Stage builds the window and aims the
 * events, HookControl writes down the hooks, and Recorder writes down the actions with their
 * senders. The press, drags and release of one gesture must come in that order, since the control
 * carries its tracking state from one to the next. Further tests call the control directly for
 * event masks, the responder chain and hit testing.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/controls/CoreControl.h"
#include "corekit/controls/tests/ControlEvents.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {
namespace {

using Ev = CoreControl::Event;

const ui::Action tapped{"tapped:"};
const ui::Action pressed{"pressed:"};

// Handles the actions it is told to and writes down each one with its sender.
class Recorder final : public ui::Responder {
public:
    // Returning true reports the action as handled. Both lists grow together, so entry i of
    // senders belongs to entry i of log. The sender is kept as a bare pointer for comparing and
    // does not keep the control alive.
    bool performAction(ui::Action action, ui::Responder* sender) override {
        log.push_back(std::string(action.name()));
        senders.push_back(sender);
        return true;
    }
    std::vector<std::string> log;
    std::vector<ui::Responder*> senders;
};

// A control that writes down its tracking hooks.
class HookControl final : public CoreControl {
public:
    using CoreControl::CoreControl;
    bool beginTracking(const CoreTouchMouse& touch, const ui::Event& event) override {
        hooks.push_back("begin");
        return CoreControl::beginTracking(touch, event);
    }
    bool continueTracking(const CoreTouchMouse& touch, const ui::Event& event) override {
        hooks.push_back("continue");
        // The base is asked first, so its own work is done even when allowContinue then turns the
        // answer into a refusal.
        return CoreControl::continueTracking(touch, event) && allowContinue;
    }
    // Neither end nor cancel passes the call on to the base; begin and continue do, as their
    // results steer the tracking.
    void endTracking(const CoreTouchMouse&, const ui::Event&) override { hooks.push_back("end"); }
    void cancelTracking(const ui::Event&) override { hooks.push_back("cancel"); }
    std::vector<std::string> hooks;
    bool allowContinue = true;
};

// A window whose content holds one 40 × 40 control at (20, 20); events are aimed by the control's own points.
struct Stage {
    // The control's origin is at (20, 20), so its own point (10, 10) is (30, 30) in the content.
    // Gestures below use the control's points, while the hit tests use the content's.
    Stage() {
        window = ui::Window::create(ui::Rect(0, 0, 200, 200));
        content = CoreKitView::create(ui::Rect(0, 0, 200, 200));
        window->setContentView(content);
        control = std::make_shared<HookControl>(ui::Rect(20, 20, 40, 40));
        content->addSubview(control);
    }
    void press(ui::Point at, int clicks = 1) { test::sendMouse(*control, ui::EventType::leftMouseDown, at, clicks); }
    void drag(ui::Point to) { test::sendMouse(*control, ui::EventType::leftMouseDragged, to); }
    void release(ui::Point at) { test::sendMouse(*control, ui::EventType::leftMouseUp, at); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<CoreKitView> content;
    std::shared_ptr<HookControl> control;
};

// Registers a recorder for every event under its own name.
std::shared_ptr<Recorder> recordAll(CoreControl& control) {
    // The caller must hold on to the returned recorder, because a registration does not keep its
    // target alive: once it is released, its actions go up the responder chain.
    auto recorder = std::make_shared<Recorder>();
    const std::pair<std::uint64_t, const char*> names[] = {
        {Ev::touchDown, "down"},           {Ev::touchDragInside, "dragInside"}, {Ev::touchDragOutside, "dragOutside"},
        {Ev::touchDragEnter, "enter"},     {Ev::touchDragExit, "exit"},         {Ev::touchUpInside, "upInside"},
        {Ev::touchUpOutside, "upOutside"},
    };
    // One action per event, named after it, makes the log read as the sequence of events.
    for (const auto& [event, name] : names)
        control.addTarget(recorder, ui::Action(name), event);
    return recorder;
}

// With nobody listening for later events, the press is over at once: begin and end both run inside
// the mouse down, and the highlight is gone before the button is released.
TEST(CoreControl, AControlListeningOnlyForTouchDownHighlightsUnhighlightsAndNeverSendsTouchUpInside) {
    Stage stage;
    auto recorder = std::make_shared<Recorder>();
    stage.control->addTarget(recorder, pressed, Ev::touchDown);
    stage.press({10, 10});
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"pressed:"}));
    EXPECT_FALSE(stage.control->isHighlighted());
    EXPECT_FALSE(stage.control->isTracking());
    EXPECT_EQ(stage.control->hooks, (std::vector<std::string>{"begin", "end"}));
    // Tracking has already ended, so these two must add nothing to the log.
    stage.drag({12, 12});
    stage.release({12, 12});
    EXPECT_EQ(recorder->log.size(), 1u) << "the release after an immediate end reports nothing";
}

// A move across the border reports just the crossing. The control is 40 wide: x = 11 gives
// dragInside, 50 gives exit, 60 gives dragOutside, and 39.5 gives enter without another
// dragInside.
TEST(CoreControl, DraggingOutAndBackSendsExitOutsideEnterAndTheHighlightFollows) {
    Stage stage;
    auto recorder = recordAll(*stage.control);
    stage.press({10, 10});
    EXPECT_TRUE(stage.control->isHighlighted());
    stage.drag({11, 11});
    stage.drag({50, 10});
    EXPECT_FALSE(stage.control->isHighlighted());
    stage.drag({60, 10});
    stage.drag({39.5, 10});
    EXPECT_TRUE(stage.control->isHighlighted());
    stage.release({39.5, 10});
    EXPECT_EQ(recorder->log,
              (std::vector<std::string>{"down", "dragInside", "exit", "dragOutside", "enter", "upInside"}));
    EXPECT_EQ(recorder->senders.front(), stage.control.get());
    EXPECT_FALSE(stage.control->isHighlighted());
    EXPECT_FALSE(stage.control->isTracking());
}

TEST(CoreControl, AReleaseOutsideSendsTouchUpOutsideAndAContinueRefusalCancelsWithoutEvent) {
    Stage stage;
    auto recorder = recordAll(*stage.control);
    stage.press({10, 10});
    // No drag comes before this release, so upOutside follows down directly, without an exit.
    stage.release({-5, 10});
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"down", "upOutside"}));

    // The recorder stays registered for the second half; just the notes of the first are dropped.
    recorder->log.clear();
    stage.control->hooks.clear();
    // The refusal takes effect at the first drag. The hooks then end with cancel instead of end,
    // and the release that follows finds nothing to report.
    stage.control->allowContinue = false;
    stage.press({10, 10});
    stage.drag({12, 10});
    stage.release({12, 10});
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"down"}));
    EXPECT_EQ(stage.control->hooks, (std::vector<std::string>{"begin", "continue", "cancel"}));
    EXPECT_FALSE(stage.control->isHighlighted());
}

TEST(CoreControl, ADisabledControlIgnoresClicksAndHighlighting) {
    Stage stage;
    auto recorder = recordAll(*stage.control);
    // Highlighted on purpose before it is disabled, so that the state compared below shows the
    // highlight bit being removed and not merely absent.
    stage.control->setHighlighted(true);
    stage.control->setEnabled(false);
    EXPECT_EQ(stage.control->state(), CoreControl::State::disabled) << "disabling clears the highlight";
    stage.control->setHighlighted(true);
    EXPECT_FALSE(stage.control->isHighlighted());
    stage.press({10, 10});
    stage.release({10, 10});
    EXPECT_TRUE(recorder->log.empty());
}

TEST(CoreControl, ADoubleClickCountsOnlyWhenItLandsOnTheControlItself) {
    Stage stage;
    auto recorder = recordAll(*stage.control);
    // The subview covers the control's top left 10 × 10 points, so (5, 5) hits it and (30, 30)
    // hits the control. The events go to the control either way; the click count decides whether
    // the hit matters.
    stage.control->addSubview(CoreKitView::create(ui::Rect(0, 0, 10, 10)));
    stage.press({5, 5}, 2);
    stage.release({5, 5});
    EXPECT_TRUE(recorder->log.empty()) << "the second press hit the subview";
    stage.press({5, 5}, 1);
    stage.release({5, 5});
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"down", "upInside"})) << "a single click is not hit-tested";
    recorder->log.clear();
    stage.press({30, 30}, 2);
    stage.release({30, 30});
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"down", "upInside"}));
}

TEST(CoreControl, AMaskRegistersOneHandlerPerEventAndSendsInTableOrder) {
    auto control = CoreControl::create(ui::Rect(0, 0, 10, 10));
    auto recorder = std::make_shared<Recorder>();
    control->addTarget(recorder, tapped, Ev::touchUpInside);
    control->addTarget(recorder, pressed, Ev::touchUpInside | Ev::touchDown);
    // A bit that names no event is skipped without an error and leaves no handler behind.
    control->addTarget(recorder, tapped, 0x400); // not a known event
    EXPECT_EQ(control->handlerCount(Ev::touchDown), 1u);
    EXPECT_EQ(control->handlerCount(Ev::touchUpInside), 2u);
    EXPECT_EQ(control->handlerCount(0x400), 0u);
    // The mask covers both events. The touchDown handler comes first although a touchUpInside
    // handler was registered before it; within touchUpInside the two follow in the order they were
    // added.
    control->sendActions(0x41);
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"pressed:", "tapped:", "pressed:"}));

    recorder->log.clear();
    // Target, action and event must match together: the same recorder's other action for
    // touchUpInside stays registered.
    control->removeTarget(recorder.get(), tapped, Ev::touchUpInside);
    control->sendActions(Ev::touchUpInside);
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"pressed:"}));
}

// The window's first responder, with the controller behind it, as the chain the fallback walks.
class ChainView final : public CoreKitView {
public:
    using CoreKitView::CoreKitView;
    // Lets makeFirstResponder accept this view, which the chain test requires before it goes on.
    bool acceptsFirstResponder() const override { return true; }
    bool performAction(ui::Action action, ui::Responder* sender) override {
        // Actions other than the tapped one keep the normal route through the base.
        if (action != tapped)
            return CoreKitView::performAction(action, sender);
        ++taps;
        return true;
    }
    int taps = 0;
};

TEST(CoreControl, AHandlerWhoseTargetIsGoneOrMissingSendsUpTheChainFromTheFirstResponder) {
    Stage stage;
    // The view is a sibling of the control, not an ancestor, so it can receive the action just
    // because the search starts at the first responder.
    auto focus = std::make_shared<ChainView>(ui::Rect(100, 100, 20, 20));
    stage.content->addSubview(focus);
    ASSERT_TRUE(stage.window->makeFirstResponder(focus));
    auto released = std::make_shared<Recorder>();
    stage.control->addTarget(released, tapped, Ev::touchUpInside);
    stage.control->addTarget(nullptr, tapped, Ev::touchUpInside);
    stage.control->sendActions(Ev::touchUpInside);
    EXPECT_EQ(released->log.size(), 1u);
    EXPECT_EQ(focus->taps, 1) << "no target given";

    // From 1 the count goes to 3: both registrations, the one made without a target and the one
    // whose target has gone, now end at the focus view.
    released.reset();
    stage.control->sendActions(Ev::touchUpInside);
    EXPECT_EQ(focus->taps, 3) << "the released target's action went up the chain too";

    auto loose = CoreControl::create(ui::Rect(0, 0, 10, 10));
    loose->addTarget(nullptr, tapped, Ev::touchUpInside);
    loose->sendActions(Ev::touchUpInside); // outside a window nobody hears it, and nothing breaks
}

TEST(CoreControl, IsHitWhereItsLayerIsAndNotWhenItsLayerIsHiddenOrTransparent) {
    Stage stage;
    auto control = stage.control;
    EXPECT_EQ(stage.content->hitTest({30, 30}), control);
    // Moves the layer by 100 while the view's frame is left alone. Hit testing must go by the
    // layer, so the control is found at x = 130 and no longer at x = 30.
    control->layer()->setPosition({120, 20}); // an animation has it there (anchor at the top left)
    EXPECT_EQ(stage.content->hitTest({130, 30}), control);
    EXPECT_NE(stage.content->hitTest({30, 30}), control);
    auto inner = CoreKitView::create(ui::Rect(0, 0, 10, 10));
    control->addSubview(inner);
    // The point (125, 25) less the layer's origin (120, 20) is (5, 5), inside the 10 × 10 subview.
    EXPECT_EQ(stage.content->hitTest({125, 25}), inner) << "the point is shifted by the layer's offset";

    control->layer()->setOpacity(0);
    EXPECT_EQ(stage.content->hitTest({130, 30}), stage.content);
    // Opaque again, so that the last check depends on the hidden flag alone.
    control->layer()->setOpacity(1);
    control->layer()->setHidden(true);
    EXPECT_EQ(stage.content->hitTest({130, 30}), stage.content);
}

} // namespace
} // namespace tarvel::corekit
