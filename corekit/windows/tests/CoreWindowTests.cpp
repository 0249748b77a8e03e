#include <memory>
#include <string>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/base/CorePanableViewController.h"
#include "corekit/base/WindowRoles.h"
#include "corekit/windows/CoreWindow.h"
#include "corekit/windows/CoreWindow_Button.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/testsupport/MainThread.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace tarvel::corekit {
namespace {

using ui::EventType;
using State = CorePanGestureRecognizer::State;

class Field : public ui::View {
public:
    using ui::View::View;
    bool acceptsFirstResponder() const override { return true; }
    bool becomeFirstResponder() override { return accepts; }
    void keyDown(const ui::Event& /*event*/) override {
        if (onKeyDown)
            onKeyDown();
    }
    bool accepts = true;
    std::function<void()> onKeyDown;
};

class WebField final : public Field, public roles::WebView {
public:
    using Field::Field;
};

class Editor final : public Field, public roles::FieldEditor {
public:
    using Field::Field;
    std::shared_ptr<roles::TextField> editedTextField() const override { return field.lock(); }
    std::weak_ptr<roles::TextField> field;
};

class TextField final : public ui::View, public roles::TextField {
public:
    using ui::View::View;
    void textFieldDidBecomeFirstResponder() override { told.push_back("focused"); }
    void textFieldDidResignFirstResponder() override { told.push_back("resigned"); }
    std::vector<std::string> told;
};

class ScrollTarget final : public ui::View {
public:
    using ui::View::View;
    void scrollWheel(const ui::Event& /*event*/) override { ++scrolls; }
    int scrolls = 0;
};

// A column whose view holds one field, which it links after the previous column's.
class Column final : public ui::ViewController, public roles::KeyViewLoopColumn {
public:
    void loadView() override {
        setView(ui::View::create(ui::Rect(0, 0, 100, 100)));
        view()->addSubview(field);
    }
    std::shared_ptr<ui::View> recalculateKeyViewLoopWithPreviousView(std::shared_ptr<ui::View> previous) override {
        if (previous)
            previous->setNextKeyView(field);
        return field;
    }
    std::shared_ptr<Field> field = std::make_shared<Field>(ui::Rect(10, 10, 50, 20));
};

// The column navigation: panable, with its visible columns; records what reaches it.
class Navigation final : public ui::ViewController,
                         public roles::NavigationViewController,
                         public CorePanableViewController {
public:
    void loadView() override { setView(ui::View::create(ui::Rect(0, 0, 800, 600))); }
    std::vector<std::shared_ptr<ui::ViewController>> visibleViewControllers() const override { return columns; }
    std::shared_ptr<ui::ViewController> pinnedViewController() const override { return nullptr; }
    void handlePan(CorePanGestureRecognizer& pan) override {
        states.push_back(pan.state());
        translations.push_back(pan.translationInView(view().get()).x);
    }
    bool shouldBeginPan(CorePanGestureRecognizer& /*pan*/, const ui::Event& /*event*/) override { return allowPan; }
    bool moveLeft(ui::Responder* /*sender*/) override {
        moves.push_back("left");
        return true;
    }
    bool moveRight(ui::Responder* /*sender*/) override {
        moves.push_back("right");
        return true;
    }

    std::vector<std::shared_ptr<ui::ViewController>> columns;
    std::vector<State> states;
    std::vector<double> translations;
    std::vector<std::string> moves;
    bool allowPan = true;
};

ui::Event mouse(EventType type, ui::Point at = {700, 500}) {
    ui::Event event;
    event.type = type;
    event.locationInWindow = at;
    return event;
}

ui::Event key(EventType type, char32_t character) {
    ui::Event event;
    event.type = type;
    event.characters = std::u32string(1, character);
    event.charactersIgnoringModifiers = event.characters;
    return event;
}

ui::Event scroll(ui::EventPhase phase, double dx, double dy) {
    ui::Event event = mouse(EventType::scrollWheel, {400, 300});
    event.phase = phase;
    event.scrollingDeltaX = dx;
    event.scrollingDeltaY = dy;
    event.hasPreciseScrollingDeltas = true;
    return event;
}

// A window of 800 × 600 with two fields at its top, and the focus notifications it posts.
class CoreWindowFocus : public testing::Test {
protected:
    void SetUp() override {
        window->contentView()->addSubview(first);
        window->contentView()->addSubview(second);
        m_observation = platform::NotificationCenter::defaultCenter().addObserver(
            std::string(kFirstResponderDidChange),
            [this](const platform::Notification& n) { posted.push_back(n.object.as<ui::Responder>()); });
    }
    void TearDown() override { test::drainMain(); }

    std::shared_ptr<CoreWindow> window = CoreWindow::create(ui::Rect(0, 0, 800, 600));
    std::shared_ptr<Field> first = std::make_shared<Field>(ui::Rect(10, 10, 100, 20));
    std::shared_ptr<Field> second = std::make_shared<Field>(ui::Rect(10, 40, 100, 20));
    std::vector<std::shared_ptr<ui::Responder>> posted;

private:
    platform::NotificationCenter::Observation m_observation;
};

TEST_F(CoreWindowFocus, QueuedRequestsAreAnnouncedAndOnlyTheLastIsAppliedAtTheNextClick) {
    window->enableQueuing();
    EXPECT_FALSE(window->queueWithFirstResponder(first));
    EXPECT_FALSE(window->makeFirstResponder(second));
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], first);
    EXPECT_EQ(posted[1], second);
    EXPECT_EQ(window->firstResponder(), window) << "nothing is focused while queuing";
    EXPECT_EQ(window->emphasizedResponder(), second);

    window->sendEvent(mouse(EventType::leftMouseDown)); // over the empty content
    EXPECT_EQ(window->firstResponder(), second);
    EXPECT_FALSE(window->isQueuingEnabled());
    EXPECT_EQ(window->queuedFirstResponder(), nullptr);
    EXPECT_EQ(posted.size(), 3u) << "the applied change is reported once more";
}

TEST_F(CoreWindowFocus, ArrowKeysKeepTheQueueWhileOtherInputAppliesIt) {
    struct Case {
        std::string name;
        ui::Event event;
        bool applies;
    };
    const Case cases[] = {
        {"left arrow", key(EventType::keyDown, ui::functionKey::leftArrow), false},
        {"right arrow", key(EventType::keyDown, ui::functionKey::rightArrow), false},
        {"key-up", key(EventType::keyUp, U'a'), false},
        {"right click", mouse(EventType::rightMouseDown), false},
        {"a letter", key(EventType::keyDown, U'a'), true},
        {"down arrow", key(EventType::keyDown, ui::functionKey::downArrow), true},
        {"a mouse move", mouse(EventType::mouseMoved), true},
        {"a click", mouse(EventType::leftMouseDown), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->makeFirstResponder(nullptr);
        window->enableQueuing();
        window->queueWithFirstResponder(first);
        window->sendEvent(c.event);
        EXPECT_EQ(window->isQueuingEnabled(), !c.applies);
        EXPECT_EQ(window->firstResponder() == first, c.applies);
        EXPECT_EQ(window->queuedFirstResponder() == first, !c.applies);
        window->disableQueuing();
        window->makeFirstResponderNow(window);
    }
}

TEST_F(CoreWindowFocus, AWebViewIsRefusedWhileQueuingAndNilClearsTheQueue) {
    auto web = std::make_shared<WebField>(ui::Rect(200, 10, 100, 100));
    window->contentView()->addSubview(web);
    window->enableQueuing();
    window->queueWithFirstResponder(first);
    posted.clear();
    EXPECT_FALSE(window->makeFirstResponder(web));
    EXPECT_EQ(window->queuedFirstResponder(), first) << "the refused request leaves the queue";
    EXPECT_TRUE(posted.empty());

    window->queueWithFirstResponder(nullptr);
    EXPECT_EQ(window->queuedFirstResponder(), nullptr);
    window->sendEvent(mouse(EventType::leftMouseDown));
    EXPECT_FALSE(window->isQueuingEnabled());
    EXPECT_EQ(window->firstResponder(), window) << "nothing becomes first responder";

    EXPECT_TRUE(window->makeFirstResponder(web)) << "with queuing off a web view takes the focus";
}

TEST_F(CoreWindowFocus, TextFieldsHearOfTheirEditorsFocusOnTheNextTurn) {
    auto field = std::make_shared<TextField>(ui::Rect(10, 100, 200, 30));
    auto editor = std::make_shared<Editor>(field->bounds());
    editor->field = field;
    window->contentView()->addSubview(field);
    field->addSubview(editor);

    EXPECT_TRUE(window->makeFirstResponder(editor));
    EXPECT_TRUE(field->told.empty()) << "reported on the next main-loop turn";
    test::drainMain();
    EXPECT_EQ(field->told, std::vector<std::string>{"focused"});

    second->accepts = false;
    posted.clear();
    EXPECT_FALSE(window->makeFirstResponder(second)) << "a refusal";
    test::drainMain();
    EXPECT_TRUE(posted.empty()) << "a refused change posts nothing";
    EXPECT_EQ(field->told, std::vector<std::string>{"focused"});

    EXPECT_TRUE(window->makeFirstResponder(first));
    test::drainMain();
    EXPECT_EQ(field->told, (std::vector<std::string>{"focused", "resigned"})) << "the earlier resignation, once";
}

TEST_F(CoreWindowFocus, ControllersHandTheFocusToTheirKeyViewAndNilGoesToTheInitialFirstResponder) {
    auto column = std::make_shared<Column>();
    window->contentView()->addSubview(column->view());
    EXPECT_TRUE(window->makeFirstResponder(column));
    EXPECT_EQ(window->firstResponder(), column->field);

    EXPECT_FALSE(window->makeFirstResponder(nullptr)) << "no initial first responder: the focus stays";
    EXPECT_EQ(window->firstResponder(), column->field);
    window->setInitialFirstResponder(second);
    EXPECT_TRUE(window->makeFirstResponder(nullptr));
    EXPECT_EQ(window->firstResponder(), second);
}

TEST_F(CoreWindowFocus, TheKeyViewLoopRunsThroughTheVisibleColumns) {
    auto navigation = std::make_shared<Navigation>();
    auto left = std::make_shared<Column>(), right = std::make_shared<Column>();
    navigation->columns = {left, right};
    navigation->view()->addSubview(left->view());
    navigation->view()->addSubview(right->view());
    window->setContentViewController(navigation);

    window->recalculateKeyViewLoop();
    EXPECT_EQ(window->initialFirstResponder(), left->field);
    EXPECT_EQ(left->field->nextKeyView(), right->field);
    EXPECT_EQ(window->firstResponder(), left->field) << "an unfocused window focuses the first column";

    window->makeFirstResponder(right->field);
    window->recalculateKeyViewLoop();
    EXPECT_EQ(window->firstResponder(), right->field) << "a focused window keeps its focus";

    EXPECT_TRUE(window->tryToPerform(ui::actions::moveLeft, nullptr));
    EXPECT_TRUE(window->tryToPerform(ui::actions::moveRight, nullptr));
    EXPECT_EQ(navigation->moves, (std::vector<std::string>{"left", "right"}));
}

TEST(CoreWindow, AKeyUpBlockFromInsideAKeyDownRunsOnceAtTheKeyUp) {
    auto window = CoreWindow::create(ui::Rect(0, 0, 400, 300));
    auto field = std::make_shared<Field>(ui::Rect(0, 0, 100, 20));
    window->contentView()->addSubview(field);
    window->makeFirstResponder(field);
    int runs = 0;
    field->onKeyDown = [&] { window->onKeyUp([&] { ++runs; }); };
    window->sendEvent(key(EventType::keyDown, U'a'));
    EXPECT_EQ(runs, 0);
    window->sendEvent(key(EventType::keyUp, U'a'));
    EXPECT_EQ(runs, 1);
    field->onKeyDown = nullptr;
    window->sendEvent(key(EventType::keyDown, U'b'));
    window->sendEvent(key(EventType::keyUp, U'b'));
    EXPECT_EQ(runs, 1) << "not again at the next key-up";

    window->onKeyUp([&] { ++runs; });
    EXPECT_EQ(runs, 2) << "outside a key-down it runs at once";
}

TEST(CoreWindow, WindowButtonsWidthAddsUpTo16OfMargin) {
    const std::pair<double, double> cases[] = {{10, 20}, {16, 32}, {20, 36}, {0, 0}, {-4, 0}};
    for (const auto& [w, width] : cases)
        EXPECT_EQ(CoreWindow::windowButtonsWidthFor(w), width) << w;

    auto window = CoreWindow::create(ui::Rect(0, 0, 400, 300));
    const auto buttons = window->windowButtons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0]->kind(), CoreWindow::Button::Kind::close);
    EXPECT_EQ(buttons[2]->kind(), CoreWindow::Button::Kind::zoom);
    const double w = buttons[2]->frame().maxX() - buttons[0]->frame().midX() + 27;
    EXPECT_EQ(window->windowButtonsWidth(true), w + 16);
    buttons[0]->setTransform3D(ui::Transform3D::makeTranslation(-8, 0, 0));
    EXPECT_EQ(window->windowButtonsWidth(false), w - 8 + 16) << "the close button's shift counts";
    EXPECT_EQ(window->windowButtonsWidth(true), w + 16);

    auto plain = CoreWindow::create(ui::Rect(0, 0, 400, 300), ui::Window::StyleMask::titled);
    EXPECT_TRUE(plain->windowButtons().empty());
    EXPECT_EQ(plain->windowButtonsWidth(true), 0);
}

TEST(CoreWindow, AFadedWindowButtonSwallowsOneClick) {
    auto window = CoreWindow::create(ui::Rect(0, 0, 400, 300));
    window->contentView()->addSubview(ui::View::create(ui::Rect(0, 0, 400, 300))); // content under the buttons
    auto close = window->windowButtons().front();
    EXPECT_EQ(window->hitTest({close->frame().midX(), 300 - close->frame().midY()}), close) << "in front of content";
    close->setAlpha(0.3);
    window->sendEvent(mouse(EventType::leftMouseDown, {close->frame().midX(), 300 - close->frame().midY()}));
    EXPECT_FALSE(close->isEnabled());
    test::drainMain();
    EXPECT_TRUE(close->isEnabled()) << "enabled again on the next turn";
}

// A new theme draws the buttons again: their symbols take the face's title colour, and a layer kept from the old
// theme would leave them dark on a dark window.
TEST(CoreWindow, AWindowButtonDrawsAgainInANewFace) {
    auto window = CoreWindow::create(ui::Rect(0, 0, 400, 300));
    auto close = window->windowButtons().front();
    close->setWantsLayer(true); // as the bars' window-buttons item has it
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 14, 14);
    cairo_t* cairo = cairo_create(surface);
    {
        ui::GraphicsContext context(cairo);
        close->layer()->display(context);
    }
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    ASSERT_TRUE(close->layer()->contentsAreValid());
    close->setFace(CoreFace::dark());
    EXPECT_FALSE(close->layer()->contentsAreValid());
}

TEST(CoreWindow, AnOverlayTakesTheResizableBitAndKeyStatusUnlessInFullScreen) {
    using Mask = ui::Window::StyleMask;
    const unsigned mask = Mask::titled | Mask::closable | Mask::resizable;
    auto window = CoreWindow::create(ui::Rect(0, 0, 400, 300), mask);
    EXPECT_TRUE(window->styleMask() & Mask::resizable);
    window->setOverlaying(1);
    EXPECT_FALSE(window->styleMask() & Mask::resizable);
    EXPECT_FALSE(window->canBecomeKeyWindow());
    window->setStyleMask(mask | Mask::fullScreen);
    EXPECT_TRUE(window->styleMask() & Mask::resizable) << "in full screen";
    window->setStyleMask(mask);
    window->setOverlaying(0);
    EXPECT_TRUE(window->styleMask() & Mask::resizable);
    EXPECT_TRUE(window->canBecomeKeyWindow());
}

TEST(CoreWindow, TheLayoutRectLeavesOutTheBar) {
    auto window = CoreWindow::create(ui::Rect(0, 0, 500, 700));
    EXPECT_EQ(window->contentLayoutRect(), ui::Rect(0, 0, 500, 648));
    EXPECT_EQ(window->title(), "");
}

TEST(CoreWindow, FramesLandOnThePixelGrid) {
    auto window = CoreWindow::create(ui::Rect(0, 0, 500, 700));
    window->setBackingScaleFactor(2);
    window->setFrame(ui::Rect(10.3, 20.2, 100.4, 50.1));
    EXPECT_EQ(window->frame(), ui::Rect(10.5, 20, 100, 50.5));
    window->setCenter({100, 100});
    EXPECT_EQ(window->frame().size, ui::Size(100, 50.5));
}

TEST(CoreWindow, ADragOverAWebViewIsProbablyASelectionUntilTheNextClickOrMove) {
    auto window = CoreWindow::create(ui::Rect(0, 0, 400, 300));
    window->contentView()->addSubview(std::make_shared<WebField>(ui::Rect(0, 0, 400, 300)));
    window->sendEvent(mouse(EventType::leftMouseDown, {200, 150}));
    window->sendEvent(mouse(EventType::leftMouseDragged, {210, 150}));
    EXPECT_TRUE(window->isProbablySelectingInWebView());
    window->sendEvent(mouse(EventType::leftMouseUp, {210, 150}));
    EXPECT_FALSE(window->isProbablySelectingInWebView());
}

// A navigation controller as content, over a scroll target that must see nothing of a pan.
class CoreWindowPan : public testing::Test {
protected:
    void SetUp() override {
        window->setContentViewController(navigation);
        navigation->view()->addSubview(target);
    }
    void TearDown() override { test::drainMain(); }

    platform::ManualClock clock;
    platform::ClockOverride clockOverride{clock};
    std::shared_ptr<CoreWindow> window = CoreWindow::create(ui::Rect(0, 0, 800, 600));
    std::shared_ptr<Navigation> navigation = std::make_shared<Navigation>();
    std::shared_ptr<ScrollTarget> target = std::make_shared<ScrollTarget>(ui::Rect(0, 0, 800, 600));
};

TEST_F(CoreWindowPan, AHorizontalScrollPansTheColumnsUntilItsEndPhase) {
    window->sendEvent(scroll(ui::EventPhase::began, -10, 2));
    window->sendEvent(scroll(ui::EventPhase::changed, -5, 1));
    window->sendEvent(scroll(ui::EventPhase::ended, 0, 0));
    EXPECT_EQ(navigation->states, (std::vector<State>{State::began, State::changed, State::ended}));
    EXPECT_EQ(navigation->translations[1], -15);
    EXPECT_EQ(target->scrolls, 0) << "the pan takes every event of the gesture";
    EXPECT_FALSE(window->isPanning());

    window->sendEvent(scroll(ui::EventPhase::began, 1, 10));
    EXPECT_EQ(target->scrolls, 1) << "a vertical scroll scrolls";
    navigation->allowPan = false;
    window->sendEvent(scroll(ui::EventPhase::began, -10, 0));
    EXPECT_EQ(target->scrolls, 2) << "a refused pan scrolls";
}

TEST_F(CoreWindowPan, APanWithoutAnEndPhaseEndsAfterTheTimeOutOrOtherInput) {
    window->sendEvent(scroll(ui::EventPhase::began, -10, 0));
    clock.advance(platform::Clock::seconds(0.2));
    window->sendEvent(scroll(ui::EventPhase::changed, -10, 0));
    clock.advance(platform::Clock::seconds(0.2));
    test::drainMain();
    EXPECT_TRUE(window->isPanning()) << "the second event put the time-out off";
    clock.advance(platform::Clock::seconds(0.15));
    test::drainMain();
    EXPECT_FALSE(window->isPanning());
    EXPECT_EQ(navigation->states.back(), State::ended);

    for (const auto& ending : {key(EventType::keyDown, U'a'), mouse(EventType::leftMouseDown)}) {
        navigation->states.clear();
        window->sendEvent(scroll(ui::EventPhase::began, -10, 0));
        window->sendEvent(ending);
        EXPECT_EQ(navigation->states, (std::vector<State>{State::began, State::ended}));
    }
    window->sendEvent(scroll(ui::EventPhase::began, -10, 0));
    window->resignKeyWindow();
    EXPECT_FALSE(window->isPanning()) << "focus leaving the window ends it";
    EXPECT_EQ(navigation->states.back(), State::cancelled);
}

} // namespace
} // namespace tarvel::corekit
