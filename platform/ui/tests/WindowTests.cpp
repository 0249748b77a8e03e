/*
 * Drives a Window with synthetic events and checks what its views, observers and monitors see. A
 * test builds a small tree under contentView(), pushes events through sendEvent(), then reads back
 * the first responder, the types FieldView recorded or counters in a local View subclass. Two
 * coordinate systems meet here: view frames count y down from the top, mouse locations count y up
 * from the bottom, so in a window 200 high a click at y 175 lands at view y 25. Focus observers,
 * local monitors and event scopes are registered outside any one window, so tests end them before
 * the state they capture goes away.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/EventMonitor.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace tarvel::ui {
namespace {

// A view that takes the keyboard focus (unless told to refuse) and records the events it gets.
class FieldView final : public View {
public:
    explicit FieldView(Rect frame, std::string fieldName = {}) : View(frame), name(std::move(fieldName)) {}

    // Reported by the Tab tests in place of a pointer, so a failed comparison prints which field
    // held the focus.
    std::string name;
    // Refusal sits in becomeFirstResponder() while acceptsFirstResponder() stays true, so a change
    // of focus gets past the old holder's resignation before this view turns it down.
    bool refusesToBecome = false;
    bool refusesToResign = false;
    std::vector<EventType> received;
    // Runs parallel to received: entry i says whether Window::currentEvent() was set, with the
    // same type, while event i was being recorded.
    std::vector<std::string> windowsDuringEvents;

    bool acceptsFirstResponder() const override { return true; }
    bool becomeFirstResponder() override { return !refusesToBecome; }
    bool resignFirstResponder() override { return !refusesToResign; }
    void mouseDown(const Event& e) override { record(e); }
    void mouseDragged(const Event& e) override { record(e); }
    void mouseUp(const Event& e) override { record(e); }
    void keyDown(const Event& e) override {
        // The empty check must come before characters[0]. Only lowercase a to z counts as taken:
        // U'j' is recorded, while U'7', U'\t' and 0x1B go on to View::keyDown().
        const bool letter = !e.characters.empty() && e.characters[0] >= U'a' && e.characters[0] <= U'z';
        if (!letter) {
            View::keyDown(e); // up the chain: Tab, Escape and the rest reach the window
            return;
        }
        record(e);
    }
    void scrollWheel(const Event& e) override { record(e); }

private:
    void record(const Event& e) {
        received.push_back(e.type);
        const auto current = Window::currentEvent();
        windowsDuringEvents.push_back(current && current->type == e.type ? "current" : "other");
    }
};

// Both character strings hold the same single character, even when flags contains shift.
Event key(char32_t character, std::uint64_t flags = 0) {
    return Event{.type = EventType::keyDown,
                 .modifierFlags = flags,
                 .characters = {character},
                 .charactersIgnoringModifiers = {character}};
}

Event mouse(EventType type, Point location) {
    return Event{.type = type, .locationInWindow = location};
}

TEST(Window, TabStepsTheKeyViewLoopInReadingOrderAndWraps) {
    auto window = Window::create(Rect(0, 0, 300, 200));
    // A 2 × 2 grid added out of order, plus a hidden field and a view that cannot take focus.
    std::vector<std::shared_ptr<FieldView>> grid = {
        std::make_shared<FieldView>(Rect(150, 100, 100, 30), "bottom right"),
        std::make_shared<FieldView>(Rect(10, 10, 100, 30), "top left"),
        std::make_shared<FieldView>(Rect(10, 100, 100, 30), "bottom left"),
        std::make_shared<FieldView>(Rect(150, 10, 100, 30), "top right"),
    };
    for (auto& field : grid)
        window->contentView()->addSubview(field);
    // This field and the plain view after it lie between the two rows, at y 50 and 60, so a loop
    // that let either in would gain a stop between "top right" and "bottom left".
    auto hidden = std::make_shared<FieldView>(Rect(10, 50, 100, 30), "hidden");
    hidden->setHidden(true);
    window->contentView()->addSubview(hidden);
    window->contentView()->addSubview(View::create(Rect(10, 60, 100, 30)));
    // Called once the tree is complete, because the order depends on where the views lie and which
    // of them are hidden.
    window->recalculateKeyViewLoop();

    auto focused = [&] {
        // With no view focused the window itself is the first responder; the cast then gives null
        // and the name reads "window".
        auto* field = dynamic_cast<FieldView*>(window->firstResponder().get());
        return field ? field->name : std::string("window");
    };
    std::vector<std::string> steps;
    // Five presses for four stops: the fifth has to wrap round to "top left".
    for (int i = 0; i < 5; ++i) {
        window->sendEvent(key(U'\t'));
        steps.push_back(focused());
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"top left", "top right", "bottom left", "bottom right", "top left"}));
    steps.clear();
    // The focus stands at "top left" here, so the first step back wraps to "bottom right" and the
    // second reaches "bottom left".
    for (int i = 0; i < 2; ++i) {
        window->sendEvent(key(U'\t', modifierFlags::shift));
        steps.push_back(focused());
    }
    // Needs no shift flag: the character alone steps back, from "bottom left" to "top right".
    window->sendEvent(key(0x19)); // the back-tab character
    steps.push_back(focused());
    EXPECT_EQ(steps, (std::vector<std::string>{"bottom right", "bottom left", "top right"}));
}

// The focus ring shows once Tab moved the focus and hides at the next press of a mouse button, around the focused
// view unless it draws its own focus; observers hear of every change of the focus or of the ring.
TEST(Window, TheFocusRingFollowsTheKeyboardAndObserversHearOfEachChange) {
    // Claims to paint its own focus, so focusRingView() is null for it even while
    // isFocusRingVisible() is true.
    class OwnFocus final : public View {
    public:
        using View::View;
        bool acceptsFirstResponder() const override { return true; }
        bool drawsOwnFocus() const override { return true; }
    };
    auto window = Window::create(Rect(0, 0, 300, 200));
    auto field = std::make_shared<FieldView>(Rect(10, 10, 100, 30), "field");
    auto list = std::make_shared<OwnFocus>(Rect(10, 100, 100, 30));
    window->contentView()->addSubview(field);
    window->contentView()->addSubview(list);
    window->recalculateKeyViewLoop();
    std::vector<std::string> heard;
    // Captures window and heard by reference, so it has to be removed before they go out of scope.
    // The ring state is read during the call, which shows what an observer finds at that moment.
    const auto token = Window::addFocusObserver([&](Window& changed) {
        EXPECT_EQ(&changed, window.get());
        heard.push_back(changed.isFocusRingVisible() ? "ring" : "no ring");
    });

    window->makeFirstResponder(field);
    EXPECT_EQ(window->focusRingView(), nullptr) << "a focus the pointer or the program gave shows no ring";
    window->sendEvent(key(U'\t')); // to the list
    EXPECT_TRUE(window->isFocusRingVisible());
    EXPECT_EQ(window->focusRingView(), nullptr) << "the list draws its own";
    window->sendEvent(key(U'\t')); // back to the field
    EXPECT_EQ(window->focusRingView(), field);
    // y 175 is view y 25, inside the field's 10 to 40. The field already holds the focus, so the
    // one report this click adds is about the ring going out.
    window->sendEvent(mouse(EventType::leftMouseDown, {50, 175}));
    window->sendEvent(mouse(EventType::leftMouseUp, {50, 175}));
    EXPECT_FALSE(window->isFocusRingVisible());
    EXPECT_EQ(window->focusRingView(), nullptr);
    // One report for makeFirstResponder(), two for the first Tab (ring on and focus moved), one
    // for the second Tab (focus moved, ring already on) and one for the click: 1 + 2 + 1 + 1 = 5.
    EXPECT_EQ(heard, (std::vector<std::string>{"no ring", "ring", "ring", "ring", "no ring"}));

    Window::removeFocusObserver(token);
    // Would be heard if the observer were still registered, since this Tab moves the focus and
    // brings the ring back.
    window->sendEvent(key(U'\t'));
    EXPECT_EQ(heard.size(), 5u);
}

// A view the keyboard reaches but a click does not focus (a button) is a stop of the loop; a list that draws its
// own focus is one stop, its rows' controls none; a controller's view gives the focus to such a view only when it
// holds no other.
TEST(Window, TabOnlyViewsAreStopsButNoClickOrControllerFocusesThemAndAListIsOneStop) {
    // Accepts the focus but declines it from a click; the two answers together make a view
    // reachable by Tab alone.
    class TabOnly final : public View {
    public:
        using View::View;
        bool acceptsFirstResponder() const override { return true; }
        bool takesFocusOnClick() const override { return false; }
    };
    class OwnFocus final : public View {
    public:
        using View::View;
        bool acceptsFirstResponder() const override { return true; }
        bool drawsOwnFocus() const override { return true; }
    };
    auto window = Window::create(Rect(0, 0, 300, 200));
    auto bar = std::make_shared<View>(Rect(0, 0, 300, 40));
    auto button = std::make_shared<TabOnly>(Rect(10, 5, 30, 30));
    bar->addSubview(button);
    auto list = std::make_shared<OwnFocus>(Rect(0, 50, 150, 150));
    list->addSubview(std::make_shared<TabOnly>(Rect(10, 10, 30, 30))); // a row's button
    auto field = std::make_shared<FieldView>(Rect(160, 150, 100, 30), "field");
    window->contentView()->addSubview(bar);
    window->contentView()->addSubview(list);
    window->contentView()->addSubview(field);
    window->recalculateKeyViewLoop();

    // The button comes first in reading order but is passed over, because the list takes the focus
    // by click as well.
    EXPECT_EQ(window->contentView()->firstKeyView(), list);
    EXPECT_EQ(bar->firstKeyView(), button) << "the only one there";

    window->makeFirstResponder(list);
    // y 180 is 20 from the top, inside the button, which spans x 10 to 40 and y 5 to 35.
    window->sendEvent(mouse(EventType::leftMouseDown, {25, 180})); // on the button (y up)
    window->sendEvent(mouse(EventType::leftMouseUp, {25, 180}));
    EXPECT_EQ(window->firstResponder(), list) << "the click left the keys with the list";
    std::vector<std::shared_ptr<Responder>> steps;
    // The loop is button, list, field. From the list, three steps go to the field, wrap to the
    // button and return to the list, without a stop at the row's button.
    for (int i = 0; i < 3; ++i) {
        window->sendEvent(key(U'\t'));
        steps.push_back(window->firstResponder());
    }
    EXPECT_EQ(steps, (std::vector<std::shared_ptr<Responder>>{field, button, list}));
}

// Takes a change of focus through its stages: the holder may refuse to resign, the newcomer may
// refuse to become first responder, or it may not accept the role at all. The empty frames do not
// matter, as the focus is set by call and not by click.
TEST(Window, MakeFirstResponderHonoursRefusals) {
    auto window = Window::create(Rect(0, 0, 100, 100));
    auto first = std::make_shared<FieldView>(Rect());
    auto second = std::make_shared<FieldView>(Rect());
    window->contentView()->addSubview(first);
    window->contentView()->addSubview(second);
    EXPECT_EQ(window->firstResponder(), window);
    ASSERT_TRUE(window->makeFirstResponder(first));

    // A refused resignation stops the change before the newcomer gets anything, so the focus stays
    // exactly where it was.
    first->refusesToResign = true;
    EXPECT_FALSE(window->makeFirstResponder(second));
    EXPECT_EQ(window->firstResponder(), first);
    first->refusesToResign = false;

    second->refusesToBecome = true;
    EXPECT_FALSE(window->makeFirstResponder(second));
    EXPECT_EQ(window->firstResponder(), window);                    // the old one resigned, the new one refused
    EXPECT_FALSE(window->makeFirstResponder(View::create(Rect()))); // does not accept at all
    // Null hands the focus to the window, and that counts as success even though the window holds
    // it already.
    EXPECT_TRUE(window->makeFirstResponder(nullptr));
    EXPECT_EQ(window->firstResponder(), window);
}

// In this window, 100 high, y 80 is 20 from the top and so in the top view, while y 10 is 90 from
// the top and in the bottom one.
TEST(Window, DispatchesMouseByHitTestKeysToTheFirstResponderAndScrollUnderThePointer) {
    auto window = Window::create(Rect(0, 0, 200, 100));
    auto top = std::make_shared<FieldView>(Rect(0, 0, 200, 50));     // the upper half: window y 50...100
    auto bottom = std::make_shared<FieldView>(Rect(0, 50, 200, 50)); // window y 0...50
    window->contentView()->addSubview(top);
    window->contentView()->addSubview(bottom);

    window->sendEvent(mouse(EventType::leftMouseDown, {20, 80}));
    EXPECT_EQ(window->firstResponder(), top);
    window->sendEvent(mouse(EventType::leftMouseDragged, {20, 10})); // dragging stays with the mouse-down view
    window->sendEvent(mouse(EventType::leftMouseUp, {20, 10}));
    // The click made top the first responder, so the letter goes there although the pointer was
    // last over bottom.
    window->sendEvent(key(U'a'));
    // Goes by location alone: bottom gets it while top still has the focus.
    window->sendEvent(mouse(EventType::scrollWheel, {20, 10}));
    EXPECT_EQ(top->received, (std::vector<EventType>{EventType::leftMouseDown, EventType::leftMouseDragged,
                                                     EventType::leftMouseUp, EventType::keyDown}));
    EXPECT_EQ(bottom->received, (std::vector<EventType>{EventType::scrollWheel}));
    // One entry for each of the four events top recorded. Once the last dispatch has returned, no
    // event is current any more.
    EXPECT_EQ(top->windowsDuringEvents, (std::vector<std::string>(4, "current")));
    EXPECT_FALSE(Window::currentEvent());
}

TEST(Window, AnEventScopeMakesItsEventCurrentAndGivesTheOneBeforeBack) {
    // What a native child's key handler does: inside a dispatch of the window's own, and outside any.
    auto window = Window::create(Rect(0, 0, 200, 100));
    auto field = std::make_shared<FieldView>(Rect(0, 0, 200, 100));
    window->contentView()->addSubview(field);
    window->makeFirstResponder(field);
    {
        // The event stays current for as long as this object lives, so it needs a name; a
        // temporary would end before the next line.
        Window::CurrentEventScope outer(key(U'x'));
        ASSERT_TRUE(Window::currentEvent());
        EXPECT_EQ(Window::currentEvent()->characters, U"x");
        {
            Event repeat = key(U' ');
            repeat.isARepeat = true;
            // Scopes nest like a stack: x, then the repeating space, then x again once the inner
            // block closes.
            Window::CurrentEventScope inner(repeat);
            EXPECT_TRUE(Window::currentEvent()->isARepeat);
        }
        EXPECT_EQ(Window::currentEvent()->characters, U"x");
        window->sendEvent(key(U'a'));
        EXPECT_EQ(field->windowsDuringEvents, std::vector<std::string>{"current"});
        EXPECT_EQ(Window::currentEvent()->characters, U"x") << "a dispatch inside gives it back too";
    }
    EXPECT_FALSE(Window::currentEvent());
}

// A press ties the release that follows to the view it hit. Here that view is gone by then, so the
// release has to be hit-tested afresh instead of going to a dead object.
TEST(Window, AViewThatLeavesDuringItsMouseDownIsNotCalledAgain) {
    class Leaving final : public View {
    public:
        using View::View;
        int downs = 0, ups = 0;
        void mouseDown(const Event&) override {
            ++downs;
            // Comes after the counter is raised, because the object may not outlive this call by
            // much and its members should not be touched afterwards.
            removeFromSuperview(); // the tree held the only reference
        }
        void mouseUp(const Event&) override { ++ups; }
    };
    auto window = Window::create(Rect(0, 0, 100, 100));
    auto behind = std::make_shared<FieldView>(Rect(0, 0, 100, 100));
    window->contentView()->addSubview(behind);
    std::weak_ptr<Leaving> weak;
    {
        // Added after behind with the same frame, so it lies on top and takes the press. The local
        // pointer ends with the block; weak.expired() later shows that the window kept no strong
        // reference either.
        auto leaving = std::make_shared<Leaving>(Rect(0, 0, 100, 100));
        weak = leaving;
        window->contentView()->addSubview(leaving);
    }
    window->sendEvent(mouse(EventType::leftMouseDown, {50, 50}));
    EXPECT_TRUE(weak.expired());
    window->sendEvent(mouse(EventType::leftMouseUp, {50, 50})); // to the view now under the pointer
    // Holds no leftMouseDown: the press is not passed on to the view it uncovered.
    EXPECT_EQ(behind->received, (std::vector<EventType>{EventType::leftMouseUp}));
}

TEST(Window, LocalMonitorsRunFirstAndMayConsume) {
    auto window = Window::create(Rect(0, 0, 100, 100));
    auto field = std::make_shared<FieldView>(Rect(0, 0, 100, 100));
    window->contentView()->addSubview(field);
    window->makeFirstResponder(field);
    int seen = 0;
    {
        // An empty optional swallows the event, so this x does not reach the field. The result is
        // held in a local because the monitor lasts only as long as its token.
        auto swallowKeys = EventMonitor::addLocalMonitor(eventMask(EventType::keyDown), [&](const Event&) {
            ++seen;
            return std::optional<Event>();
        });
        auto moveClicks = EventMonitor::addLocalMonitor(eventMask(EventType::leftMouseDown), [](const Event& e) {
            auto moved = e;
            // The returned event replaces the one sent: hit-testing sees {1, 1}, inside the 100 by
            // 100 window, and finds the field.
            moved.locationInWindow = {1, 1};
            return std::optional<Event>(moved);
        });
        window->sendEvent(key(U'x'));
        window->sendEvent(mouse(EventType::leftMouseDown, {500, 500})); // outside, until the monitor moves it
        EXPECT_EQ(seen, 1);
        EXPECT_EQ(field->received, (std::vector<EventType>{EventType::leftMouseDown}));
    }
    window->sendEvent(key(U'x')); // the monitors are gone with their tokens
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(field->received.back(), EventType::keyDown);
}

// The field does not take 0x1B as a letter, so it climbs to the window, which turns it into
// cancelOperation() and asks from the first responder upwards. The field leaves it alone and its
// superview answers.
TEST(Window, EscapeBecomesCancelOperationFromTheFirstResponderUp) {
    class Cancelling final : public View {
    public:
        int cancels = 0;
        // Raises the count before comparing, so the answer is true from the first call on, which
        // tells the caller the operation was handled.
        bool cancelOperation(Responder*) override { return ++cancels > 0; }
    };
    auto window = Window::create(Rect(0, 0, 100, 100));
    auto container = std::make_shared<Cancelling>();
    auto field = std::make_shared<FieldView>(Rect());
    window->contentView()->addSubview(container);
    container->addSubview(field);
    window->makeFirstResponder(field);
    window->sendEvent(key(0x1B));
    EXPECT_EQ(container->cancels, 1);
    EXPECT_TRUE(field->received.empty());
}

// Five presses, of which three end in the hook in the order they were sent. The field records j
// and the key-view loop uses up Tab; the digit, Escape and the up arrow find no taker at any
// stage.
TEST(Window, OnlyKeysNothingTookReachTheUnhandledHook) {
    auto window = Window::create(Rect(0, 0, 100, 100));
    auto field = std::make_shared<FieldView>(Rect());
    window->contentView()->addSubview(field);
    window->makeFirstResponder(field);
    std::u32string unhandled;
    window->setOnUnhandledKeyDown([&](const Event& e) { unhandled += e.characters; });
    window->sendEvent(key(U'j'));                 // the field takes letters
    window->sendEvent(key(U'7'));                 // nobody takes digits
    window->sendEvent(key(0x1B));                 // cancelOperation: that nobody handles
    window->sendEvent(key(U'\t'));                // the key-view loop
    window->sendEvent(key(functionKey::upArrow)); // moveUp: that nobody handles
    EXPECT_EQ(unhandled, (std::u32string{U'7', 0x1B, functionKey::upArrow}));
}

TEST(Window, KeyAndMainStatusAndTheBackingScale) {
    class ScaleProbe final : public View {
    public:
        int changes = 0;
        void viewDidChangeBackingProperties() override { ++changes; }
    };
    auto first = Window::create(Rect(0, 0, 100, 100));
    auto second = Window::create(Rect(0, 0, 100, 100));
    auto panel = Window::create(Rect(0, 0, 10, 10), Window::StyleMask::borderless);
    // One window at a time is key: second takes the status from first, and the attempt by panel
    // leaves second in place.
    first->makeKeyWindow();
    second->makeKeyWindow();
    panel->makeKeyWindow(); // a borderless window cannot become key
    EXPECT_FALSE(first->isKeyWindow());
    EXPECT_TRUE(second->isKeyWindow());
    EXPECT_EQ(Window::keyWindow(), second);
    // Main status is separate from key status: first becomes main although second is the key
    // window.
    first->makeMainWindow();
    EXPECT_TRUE(first->isMainWindow());

    auto probe = std::make_shared<ScaleProbe>();
    first->contentView()->addSubview(probe); // entering a window counts as a change
    EXPECT_EQ(first->backingScaleFactor(), 1);
    first->setBackingScaleFactor(2);
    first->setBackingScaleFactor(2);
    // One change for entering the window and one for the step from 1 to 2; setting 2 again is not
    // a change.
    EXPECT_EQ(probe->changes, 2);

    // A child has one parent at a time, so adding panel to second also takes it off the list of
    // first.
    first->addChildWindow(panel);
    second->addChildWindow(panel); // moves
    EXPECT_TRUE(first->childWindows().empty());
    EXPECT_EQ(panel->parentWindow(), second);
    // The content view has to follow the window's new size without a call of its own.
    first->setFrame(Rect(0, 0, 300, 250));
    EXPECT_EQ(first->contentView()->frame(), Rect(0, 0, 300, 250));
}

TEST(Window, DefaultsFocusAtOnceRunKeyUpBlocksAtOnceAndAnswerFreshTraits) {
    auto window = Window::create(Rect(0, 0, 300, 200));
    auto controller = ViewController::create();
    window->contentView()->addSubview(controller->view());
    auto holder = View::create(Rect(0, 0, 100, 100));
    // Comes first but accepts no focus, so the search for a key view must pass it and descend into
    // holder to find the field.
    controller->view()->addSubview(View::create(Rect(0, 0, 10, 10)));
    controller->view()->addSubview(holder);
    auto field = std::make_shared<FieldView>(Rect(0, 0, 10, 10), "field");
    holder->addSubview(field);

    EXPECT_FALSE(window->isQueuingEnabled());
    window->enableQueuing();
    EXPECT_FALSE(window->isQueuingEnabled()) << "a plain window never queues";

    EXPECT_TRUE(window->queueWithFirstResponder(controller));
    EXPECT_EQ(window->firstResponder(), field) << "the controller's first key view, at once";
    // Nothing is left waiting, because the focus already moved during the call.
    EXPECT_EQ(window->queuedFirstResponder(), nullptr);
    EXPECT_EQ(window->emphasizedResponder(), field);

    // A controller without a key view is handed the focus itself, and refuses it as a plain responder does.
    auto bare = ViewController::create();
    window->contentView()->addSubview(bare->view());
    EXPECT_FALSE(window->queueWithFirstResponder(bare));
    auto other = std::make_shared<FieldView>(Rect(0, 0, 10, 10), "other");
    window->contentView()->addSubview(other);
    EXPECT_TRUE(window->queueWithFirstResponder(other));
    EXPECT_EQ(window->firstResponder(), other);

    bool ran = false;
    // No key press was sent, so there is no release to wait for: the block runs inside this call
    // and ran is true on the next line.
    window->onKeyUp([&] { ran = true; });
    EXPECT_TRUE(ran);

    const auto first = window->traitCollection();
    const auto second = window->traitCollection();
    // The two results differ although their traits agree, so a caller cannot detect changed traits
    // by comparing collections; it has to compare the size classes.
    EXPECT_NE(first, second) << "a new collection on every call";
    EXPECT_EQ(first->horizontalSizeClass, CoreUserInterfaceSizeClass::regular);
    EXPECT_EQ(first->verticalSizeClass, CoreUserInterfaceSizeClass::regular);
    EXPECT_EQ(sizeClassFromRawValue(1), CoreUserInterfaceSizeClass::compact);
    // A raw value with no size class gives an empty optional, so callers must check before using
    // the result.
    EXPECT_EQ(sizeClassFromRawValue(3), std::nullopt);
}

} // namespace
} // namespace tarvel::ui
