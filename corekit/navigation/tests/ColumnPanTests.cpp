/*
 * Drives a navigation of fake columns with hand-made pans, pins, pushes, inserts and removals, and
 * checks the strip's translation, the pinned column and the completions. ColumnPanTests looks at
 * the rules that need no frames; the other fixtures step the springs by hand, so a test starts an
 * action, sends frames and reads the settled state. The translation that shows a pinned column is
 * the negative of its offset in the layout. Where work may land on the main queue, a test drains
 * it before it counts columns.
 */
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/animation/Animator_Configuration.h"
#include "corekit/animation/tests/AnimationTestSupport.h"
#include "corekit/navigation/CoreNavigationViewController_PushPop.h"
#include "corekit/navigation/tests/NavigationTestSupport.h"
#include "corekit/tables/CoreScrollView.h"
#include "corekit/tables/CoreScroller.h"
#include "corekit/tables/tests/TableTestSupport.h"

namespace tarvel::corekit::nav {
namespace {

using Layout = CoreNavigationViewController::Layout;

// What a row with a swipe action is to the navigation: a view that hands the pan to its own handler.
class Swipeable final : public ui::Responder {
public:
    // One call for each gesture state, so a whole pan of began, changed and ended leaves 3 in
    // states.
    void handleNavigationPan(ui::GestureRecognizer&) override { ++states; }
    int states = 0;
};

class SwipeRow final : public ui::View {
public:
    using ui::View::View;
    std::shared_ptr<ui::Responder> navigationPanHandlerFor(ui::GestureRecognizer&) override { return handler; }
    std::shared_ptr<Swipeable> handler = std::make_shared<Swipeable>();
};

class ColumnPanTests : public test::NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        load(columns);
    }
    test::Columns columns = test::makeColumns({"A", "B", "C", "D"});
};

// Columns in a window whose springs step only when the test sends frames.
class ColumnPinTests : public ColumnPanTests {
protected:
    void SetUp() override {
        ColumnPanTests::SetUp();
        // The source goes in before show, so that whatever the first layout animates is already
        // stepped by tick and not by a real display.
        anim::DisplayLinkManager::shared().setSource(&source);
        show(600); // the strip of 1200 scrolls up to D's pin at 600 without rubber-banding
    }
    void TearDown() override {
        // The base class tears down while the source is still in place; the shared manager is
        // cleared after that. It was given a bare pointer to a member of this fixture, which must
        // not be left behind when the fixture is destroyed.
        ColumnPanTests::TearDown();
        anim::DisplayLinkManager::shared().setSource(nullptr);
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i)
            source.tick();
    }
    // A distance along the strip, positive to the right; the translation that shows the column is
    // its negative. The id has to be in a pin, as at does not add a missing one.
    double offset(const std::string& id) { return layout().pinForCtrl.at(id); }
    // A two-finger pan by dx in one move, released, then the spring settled.
    void pan(double dx, ui::Point at = ui::Point(100, 400)) {
        auto recogniser = CorePanGestureRecognizer::create();
        recogniser->setView(navigation->view());
        recogniser->setLocationInWindow(at);
        ui::Event event;
        event.locationInWindow = at;
        event.scrollingDeltaX = dx;
        // The answer is not looked at: a refused pan still runs through its states here, which
        // lets a test show that handlePan then moves nothing.
        navigation->shouldBeginPan(*recogniser, event);
        recogniser->setState(CorePanGestureRecognizer::State::began);
        navigation->handlePan(*recogniser);
        recogniser->setTranslation(ui::Point(dx, 0), navigation->view().get());
        recogniser->setState(CorePanGestureRecognizer::State::changed);
        navigation->handlePan(*recogniser);
        frames(30);
        recogniser->setState(CorePanGestureRecognizer::State::ended);
        navigation->handlePan(*recogniser);
        // Taken between the release and the settling frames, while the scroll that the release
        // started is still the current one. Each pan overwrites it, and it is null when the strip
        // started no scroll.
        released = navigation->panAction();
        frames(600);
    }
    std::shared_ptr<anim::Animator::Action<double>> released;

    ui::ManualDisplayLinkSource source{60};
    // The override refers to the clock, so it is declared after it and destroyed before it.
    platform::ManualClock clock;
    platform::ClockOverride clockOverride{clock};
};

// The damped values fit w * (1 - 1 / (0.55 * d / w + 1)), with d the distance past the end and w
// the strip's width, not the view's. For w = 1000 and d = 100 that is 1000 * (1 - 1 / 1.055) =
// 52.1327. A strip of 1600 in the 1000-pt view ends at -600, so a stored -700 is 100 past it and
// shows -600 - 53.1722. With w = 0 the formula would divide by zero; the distance is then shown
// undamped.
TEST_F(ColumnPanTests, TheStripRubberBandsOnlyPastTheEndsOfItsScrollRange) {
    struct Case {
        const char* what;
        double stripWidth;
        bool bounces;
        double stored;
        double shown;
        std::optional<double> bounce; // none: left as it was
        bool overscrolled;
    };
    // The view is 1000 pt wide.
    const Case cases[] = {
        {"pulled right past the first column", 1000, true, 100, 52.1327, 52.1327, true},
        {"pulled right without bounces", 1000, false, 100, 0, std::nullopt, true},
        {"inside the range", 1600, true, -300, -300, 0, false},
        {"at the last column", 1600, true, -600, -600, 0, false},
        {"pulled left past the last column", 1600, true, -700, -653.1722, -53.1722, true},
        {"pulled left without bounces", 1600, false, -700, -600, std::nullopt, true},
        {"a narrow strip at rest", 900, true, 0, 0, 0, false},
        {"a narrow strip pulled left", 900, true, -100, -51.8325, -51.8325, true},
        {"a narrow strip pulled left without bounces", 900, false, -100, 0, std::nullopt, true},
        {"a narrow strip pulled right", 900, true, 100, 51.8325, 51.8325, true},
        {"no width to damp against", 0, true, 50, 50, 50, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        navigation->setWidth(c.stripWidth);
        navigation->setBounces(c.bounces);
        navigation->setStoredTranslation(c.stored);
        // Read after the stored value is set but before translation() is asked for, so a row
        // without an expected bounce checks that asking leaves the bounce alone.
        const double before = navigation->bounce();
        EXPECT_NEAR(navigation->translation(), c.shown, 1e-3);
        EXPECT_NEAR(navigation->bounce(), c.bounce.value_or(before), 1e-3);
        // Overscrolled goes by the stored translation, not by the shown one: a strip without
        // bounces shows 0 for a stored 100 and still counts as overscrolled.
        EXPECT_EQ(navigation->isOverscrolled(), c.overscrolled);
    }
}

TEST_F(ColumnPanTests, TheWindowNeverBouncesSoALockDoesNotHoldTheStrip) {
    show();
    navigation->setWidth(1000);
    EXPECT_FALSE(navigation->updateWindowBounce());
    EXPECT_FALSE(navigation->usesWindowBounce());
    navigation->setTranslationLock(0);
    navigation->setStoredTranslation(100);
    EXPECT_NEAR(navigation->translation(), 52.1327, 1e-3) << "the strip itself rubber-bands";
}

TEST_F(ColumnPanTests, APinnableControllerIsAPinHeadOrTheHeadOfTheFirstGroupHoldingIt) {
    auto& l = layout();
    // std::tie makes a tuple of references, which the const reference keeps alive, so a to d are
    // the elements of columns themselves and not copies.
    const auto& [a, b, c, d] = std::tie(columns[0], columns[1], columns[2], columns[3]);
    l.pinnableViewControllers = {a, c};
    l.pins = {Layout::Pin({a, b}, l), Layout::Pin({c, b}, l)};
    EXPECT_EQ(l.pinnableViewController(*a), a);
    EXPECT_EQ(l.pinnableViewController(*c), c);
    EXPECT_EQ(l.pinnableViewController(*b), a) << "the first group that holds it";
    EXPECT_EQ(l.pinnableViewController(*d), nullptr);
    const auto stranger = test::FakeColumn::create("A");
    EXPECT_EQ(l.pinnableViewController(*stranger), nullptr) << "by identity, not by id";
}

TEST_F(ColumnPinTests, AnAnimatedPinSpringsToTheColumnAndCompletesAfterItsDidPin) {
    const auto& c = columns[2];
    ASSERT_GT(offset("C"), 0);
    // A vector and not a flag: it records how often the completion ran as well as with what, so a
    // second call or a missing one fails the comparison.
    std::vector<bool> completions;
    navigation->pin(c, nullptr, true, [&](bool cancelled) {
        EXPECT_EQ(c->didPins.back(), "C") << "the did-pin comes first";
        completions.push_back(cancelled);
    });
    EXPECT_EQ(navigation->pinned(), c) << "pinned from the start of the scroll";
    ASSERT_TRUE(navigation->panAnimator());
    EXPECT_EQ(navigation->panAnimator()->stiffness(), anim::Animator::Configuration::Default::navigation.stiffness);
    frames(1);
    EXPECT_EQ(navigation->translation(), 0) << "the first frame is held back";
    frames(300);
    EXPECT_EQ(navigation->translation(), -offset("C"));
    EXPECT_EQ(completions, std::vector<bool>{false});
}

TEST_F(ColumnPinTests, APushPopScrollsOnTheAlternateSpring) {
    // Set before the pin, because the spring is chosen as the scroll starts: the animator is
    // looked at right after the pin, with no frame in between.
    navigation->setIsPushPop(true);
    navigation->pin(columns[2], nullptr, true);
    ASSERT_TRUE(navigation->panAnimator());
    EXPECT_EQ(navigation->panAnimator()->stiffness(),
              anim::Animator::Configuration::Default::navigationAlternate.stiffness);
    EXPECT_EQ(navigation->panAnimator()->dampiness(),
              anim::Animator::Configuration::Default::navigationAlternate.dampiness);
}

TEST_F(ColumnPinTests, ALayoutDuringTheScrollCompletesThePinAsCancelled) {
    std::vector<bool> completions;
    navigation->pin(columns[2], nullptr, true, [&](bool cancelled) { completions.push_back(cancelled); });
    frames(3);
    // The layout ends the scroll at once: the completion has run with cancelled = true before any
    // further frame. The 300 frames after it would bring a second call if the old scroll could
    // still reach its end.
    navigation->layout();
    EXPECT_EQ(completions, std::vector<bool>{true});
    frames(300);
    EXPECT_EQ(completions, std::vector<bool>{true}) << "once";
}

TEST_F(ColumnPinTests, ThePinnedColumnOnlyTakesFocusAndAnUnanimatedPinJumpsWithoutCompletion) {
    // One flag serves three calls, as none of them may complete: pinning the column that is pinned
    // already, jumping without animation, and naming a controller that is in no pin. A caller must
    // not wait for the completion in these cases.
    bool completed = false;
    navigation->pin(columns[0], columns[1], true, [&](bool) { completed = true; });
    EXPECT_FALSE(navigation->panAnimator()) << "no scroll for the pinned column";

    navigation->pin(columns[2], nullptr, false, [&](bool) { completed = true; });
    EXPECT_EQ(navigation->pinned(), columns[2]);
    EXPECT_EQ(navigation->translation(), -offset("C"));
    EXPECT_EQ(columns[2]->didPins.back(), "C");
    frames(60);
    EXPECT_FALSE(completed);

    const auto stranger = test::FakeColumn::create("X");
    navigation->pin(stranger, nullptr, true, [&](bool) { completed = true; });
    frames(60);
    EXPECT_FALSE(completed) << "a controller in no pin is ignored";
    EXPECT_EQ(navigation->pinned(), columns[2]);
}

TEST_F(ColumnPinTests, AScrollToWhereItStartsIsCompleteNotNaN) {
    navigation->setStoredTranslation(0);
    // From 0 to 0 the distance is zero, so a progress of travelled over total would be 0 / 0. The
    // scroll has to count as done, with a progress of 1, or the NaN would reach the translation.
    navigation->beginColumnAnimation(0, false);
    navigation->panAnimator()->start();
    frames(2);
    ASSERT_TRUE(layout().data);
    EXPECT_EQ(layout().data->progress, 1);
    EXPECT_EQ(navigation->translation(), 0);
}

TEST_F(ColumnPinTests, APanSettlesOnThePinnedColumnUnderAHundredPointsElseWhereItHeads) {
    struct Case {
        double dx;
        const char* settles;
    };
    // The limit itself belongs to the next column: 99 pt falls back to A, exactly 100 goes on to
    // B. Each case pins A again without animation, so the second does not start from where the
    // first ended.
    const Case cases[] = {{-99, "A"}, {-100, "B"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pan by " << c.dx);
        navigation->pin(columns[0], nullptr, false);
        pan(c.dx);
        ASSERT_TRUE(navigation->pinned());
        EXPECT_EQ(navigation->pinned()->id(), c.settles);
        EXPECT_EQ(navigation->translation(), -offset(c.settles));
        // A's list is read even when B gets the pin: a column also hears of another column's
        // did-pin, with the id of the one that was pinned.
        EXPECT_EQ(columns[0]->didPins.back(), c.settles);
    }
}

TEST_F(ColumnPinTests, AReleasePastTheEndSpringsBackUnderDamped) {
    pan(150);
    ASSERT_TRUE(released);
    EXPECT_EQ(released->ownStiffness, 300);
    // sqrt(300) = 17.3205. Critical damping for a unit mass would be 2 * sqrt(300) = 34.641, so
    // with that mass the spring has half of it and swings past its target before it rests at 0.
    EXPECT_NEAR(released->ownDampiness.value_or(0), 17.3205, 1e-4);
    EXPECT_EQ(navigation->translation(), 0);
    EXPECT_FALSE(navigation->translationLock()) << "unlocked once settled";

    // The strip of 1200 in a 600-pt view may go down to -600, so -150 is no overscroll and the
    // release brings no stiffness of its own.
    pan(-150);
    ASSERT_TRUE(released);
    EXPECT_FALSE(released->ownStiffness) << "inside the range the preset spring stays";
}

TEST_F(ColumnPinTests, APanBegunWhileInputIsDisabledMovesNothing) {
    navigation->setShouldDisableUserInteraction(true);
    auto recogniser = CorePanGestureRecognizer::create();
    ui::Event event;
    event.scrollingDeltaX = -10;
    EXPECT_FALSE(navigation->shouldBeginPan(*recogniser, event));
    // The gesture's three states still reach handlePan after the refusal, so the refusal has to
    // hold for the whole gesture and not just for its start.
    pan(-150);
    navigation->setShouldDisableUserInteraction(false); // re-enabled mid-gesture changes nothing
    EXPECT_FALSE(released);
    EXPECT_EQ(navigation->translation(), 0);
    EXPECT_EQ(navigation->pinned(), columns[0]);
}

TEST_F(ColumnPinTests, WithoutBouncesAPanTowardsAFullyShownEndColumnIsRefused) {
    navigation->setBounces(false);
    auto recogniser = CorePanGestureRecognizer::create();
    // The sign of the event's delta decides: 10 would pull A away from the left end and is
    // refused, -10 moves towards D and begins, and 0 points to neither end and begins too.
    struct Case {
        double dx;
        bool begins;
    };
    // A is fully shown at the left end; D is off to the right.
    const Case cases[] = {{10, false}, {-10, true}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "delta " << c.dx);
        ui::Event event;
        event.scrollingDeltaX = c.dx;
        EXPECT_EQ(navigation->shouldBeginPan(*recogniser, event), c.begins);
    }
    navigation->setBounces(true);
    ui::Event towardsFirst;
    towardsFirst.scrollingDeltaX = 10;
    EXPECT_TRUE(navigation->shouldBeginPan(*recogniser, towardsFirst)) << "a bouncing strip rubber-bands there";
}

TEST_F(ColumnPinTests, AResponderThatOffersAPanHandlerTakesTheWholePan) {
    const auto& column = columns[0]->view();
    auto row = std::make_shared<SwipeRow>(column->bounds());
    column->addSubview(row);
    pan(-150);
    EXPECT_EQ(row->handler->states, 3) << "began, changed and ended";
    EXPECT_FALSE(released) << "the strip never started a scroll";
    EXPECT_EQ(navigation->translation(), 0);

    row->removeFromSuperview();
    pan(-150);
    EXPECT_EQ(row->handler->states, 3);
    EXPECT_EQ(navigation->pinned(), columns[1]) << "the next pan is the strip's again";
}

TEST_F(ColumnPinTests, ARowTakesOnlyAPanTowardsItsActionAndTheStripGetsTheOther) {
    auto rows = std::make_shared<test::RowsController>();
    rows->rows = {4};
    rows->rowHeight = 60;
    rows->headerless = {0};
    // A trailing action is the only one given, so the row has something to open for a leftward pan
    // and nothing for a rightward one.
    rows->trailingSwipe = std::make_shared<tables::CoreTableViewCell::SwipeAction>("toggle-starred.swipe", false,
                                                                                   "Star", [](auto&, auto&, auto) {});
    const auto& column = columns[0]->view();
    auto table = tables::CoreTableView::create(tables::CoreTableViewStyle::plain, column->bounds());
    table->setDataSource(rows);
    table->setDelegate(rows);
    rows->registerViews(*table);
    column->addSubview(table);
    table->reloadData(false, 0);
    const auto row = table->tableLayout().cellForIndexPath().at(makeIndexPath(0, 1));
    const ui::Point over = row->convertPointToView(ui::Point(100, 30), nullptr);

    for (double dx : {40.0, -40.0}) {
        SCOPED_TRACE(dx > 0 ? "rightwards: the strip" : "leftwards: the row");
        ui::Event move{.type = ui::EventType::mouseMoved};
        move.locationInWindow = over;
        window->sendEvent(move);
        // As the window does: the first movement is known when the pan is offered.
        auto recogniser = CorePanGestureRecognizer::create();
        recogniser->setView(navigation->view());
        recogniser->setLocationInWindow(over);
        recogniser->setTranslation(ui::Point(dx / 4, 0), navigation->view().get());
        ui::Event event;
        event.locationInWindow = over;
        event.scrollingDeltaX = dx / 4;
        ASSERT_TRUE(navigation->shouldBeginPan(*recogniser, event));
        // The choice between row and strip falls in shouldBeginPan, before the began state, and
        // rests on the direction of the 10 pt known by then.
        EXPECT_EQ(recogniser->forwarding, dx < 0);
        for (auto state : {CorePanGestureRecognizer::State::began, CorePanGestureRecognizer::State::changed}) {
            recogniser->setTranslation(ui::Point(dx, 0), navigation->view().get());
            recogniser->setState(state);
            navigation->handlePan(*recogniser);
        }
        frames(30);
        if (dx > 0) {
            EXPECT_GT(navigation->translation(), 0) << "the strip rubber-bands past its first column";
            EXPECT_EQ(row->swipeOffset(), 0);
        } else {
            EXPECT_EQ(navigation->translation(), 0);
            // The row follows the fingers undamped, 40 pt for 40, and keeps the table busy until
            // it has closed again.
            EXPECT_EQ(row->swipeOffset(), dx);
            EXPECT_TRUE(table->isBusy());
        }
        recogniser->setState(CorePanGestureRecognizer::State::ended);
        navigation->handlePan(*recogniser);
        frames(600);
        EXPECT_EQ(navigation->translation(), 0);
        EXPECT_EQ(row->swipeOffset(), 0);
        EXPECT_FALSE(table->isBusy());
    }
}

// Keeps the order, so a comparison catches a misplaced column as well as a missing one.
std::vector<std::string> ids(const CoreNavigationViewController::Children& children) {
    std::vector<std::string> out;
    for (const auto& c : children)
        out.push_back(c->id());
    return out;
}

TEST_F(ColumnPinTests, GoingBackPinsTheColumnBeforeThePinnedOneIfThereIsOne) {
    std::vector<bool> completions;
    // With nowhere to go the call returns false and still runs the completion, at once and with
    // cancelled = true, so a caller waiting on it is not left hanging. The two refusals therefore
    // leave two entries before a frame is sent.
    const auto back = [&] { return navigation->navigateBack(true, [&](bool c) { completions.push_back(c); }); };
    EXPECT_FALSE(back()) << "the first column pinned";
    navigation->setPinned(nullptr);
    EXPECT_FALSE(back()) << "nothing pinned";
    EXPECT_EQ(completions, (std::vector<bool>{true, true}));

    navigation->pin(columns[2], nullptr, false);
    EXPECT_TRUE(back());
    frames(300);
    EXPECT_EQ(navigation->pinned(), columns[1]);
    EXPECT_EQ(navigation->translation(), -offset("B"));
    EXPECT_EQ(completions, (std::vector<bool>{true, true, false}));
}

TEST_F(ColumnPinTests, APushReplacesTheColumnsAfterThePinnedOne) {
    navigation->pin(columns[1], nullptr, false);
    // From A, B, C, D with B pinned, the push cuts C and D and adds E. Without animation E is
    // pinned when push returns, so the next push finds the last column pinned and has nothing to
    // cut.
    navigation->push(test::FakeColumn::create("E"), false);
    EXPECT_EQ(ids(navigation->viewControllers()), (std::vector<std::string>{"A", "B", "E"}));
    EXPECT_EQ(navigation->pinned()->id(), "E");
    EXPECT_EQ(columns[2]->parent(), nullptr) << "the dropped columns leave";

    navigation->push(test::FakeColumn::create("F"), false);
    EXPECT_EQ(ids(navigation->viewControllers()), (std::vector<std::string>{"A", "B", "E", "F"}))
        << "with the last pinned it only appends";
    navigation->setPinned(nullptr);
    navigation->push(test::FakeColumn::create("G"), false);
    EXPECT_EQ(ids(navigation->viewControllers()), (std::vector<std::string>{"A", "B", "E", "F", "G"}))
        << "nothing pinned: it only appends";
}

TEST_F(ColumnPinTests, AfterADidPinOnlyAPushPopDropsTheColumnsPastThePinnedOne) {
    for (bool pushPop : {false, true}) {
        SCOPED_TRACE(pushPop ? "push-pop" : "plain");
        navigation->setViewControllers(test::children(columns));
        navigation->setIsPushPop(pushPop);
        navigation->layout();
        navigation->pin(columns[1], nullptr, true);
        frames(300);
        // The columns are counted after the main queue has run, so the plain case also shows that
        // nothing posted there cuts its columns.
        test::drainMainQueue();
        EXPECT_EQ(navigation->viewControllers().size(), pushPop ? 2u : 4u);
    }
}

TEST_F(ColumnPinTests, TheArrowsMoveToTheFocusedColumnsNeighbour) {
    navigation->moveLeft();
    EXPECT_EQ(navigation->pinned(), columns[0]) << "no focused column";
    window->enableQueuing(); // so the column counts as focused without being able to take the focus
    window->queueWithFirstResponder(columns[0]);
    navigation->moveLeft();
    EXPECT_FALSE(navigation->panAnimator()) << "nothing left of the first column";
    navigation->moveRight();
    frames(300);
    EXPECT_EQ(navigation->pinned(), columns[1]);
}

// A column whose view holds the focus already (a form that focused its first field as it appeared) keeps it when
// it is pinned; a column without it takes it.
TEST_F(ColumnPinTests, PinningAColumnKeepsAFocusAlreadyInsideIt) {
    class Field final : public ui::View {
    public:
        using View::View;
        bool acceptsFirstResponder() const override { return true; }
    };
    // A form's scroll view, its first key view, holding the focused field.
    const auto form = std::make_shared<Field>(ui::Rect(0, 0, 100, 100));
    const auto field = std::make_shared<Field>(ui::Rect(0, 0, 10, 10));
    columns[2]->view()->addSubview(form);
    form->addSubview(field);
    ASSERT_TRUE(window->makeFirstResponder(field));
    navigation->pin(columns[2], nullptr, true);
    frames(300);
    // A responder queued by the pin would get its turn here, so the focus is checked after this
    // call and not before it.
    window->disableQueuing(); // as the next key does
    EXPECT_EQ(window->firstResponder(), field);

    navigation->pin(columns[0], nullptr, true);
    // No frames have been sent since the pin: the focus is queued as the scroll starts, not when
    // it ends.
    EXPECT_EQ(window->queuedFirstResponder(), columns[0]) << "the focus elsewhere: the pinned column takes it";
}

TEST_F(ColumnPinTests, AnArrowInsideThePinnedGroupOnlyMovesTheFocus) {
    // A and B now form one pin. The arrow starts from the focused B, not from the pinned A, and
    // finds its neighbour in the same group, so the queued responder changes and the strip stays.
    navigation->pins = {{"A", "B"}};
    navigation->layout();
    ASSERT_EQ(navigation->pinned(), columns[0]);
    window->enableQueuing();
    window->queueWithFirstResponder(columns[1]);
    navigation->moveLeft();
    EXPECT_FALSE(navigation->panAnimator()) << "A is shown with B already";
    EXPECT_EQ(window->queuedFirstResponder(), columns[0]);
    EXPECT_EQ(navigation->pinned(), columns[0]);
}

TEST_F(ColumnPinTests, TheBackAndArrowCommandsReachTheNavigationFromInsideAColumn) {
    navigation->pin(columns[2], nullptr, false);
    auto inside = ui::View::create(ui::Rect(0, 0, 10, 10));
    columns[2]->view()->addSubview(inside);
    // Sent to a plain view inside C that knows nothing of the navigation: the command has to climb
    // the responder chain to get there.
    inside->navigationBack(nullptr);
    frames(300);
    EXPECT_EQ(navigation->pinned(), columns[1]) << "back, animated";

    window->enableQueuing();
    window->queueWithFirstResponder(columns[1]);
    EXPECT_TRUE(window->tryToPerform(ui::actions::moveRight, nullptr));
    frames(300);
    EXPECT_EQ(navigation->pinned(), columns[2]);
}

TEST_F(ColumnPinTests, AColumnShownByThirtyPointsSlidesOutAndLeavesWhenThePinEnds) {
    struct Case {
        double shown;
        bool slides;
    };
    for (const auto& c : {Case{29, false}, Case{30, true}}) {
        SCOPED_TRACE(testing::Message() << c.shown << " pt of C shown");
        navigation->setViewControllers(test::children(columns));
        navigation->pin(columns[0], nullptr, false); // A and B fill the view, C starts at its right edge
        navigation->setStoredTranslation(-c.shown);
        navigation->applyTranslation(1);
        navigation->remove(columns[2], nullptr);
        // A column that slides is still a child while it moves, hence 4 until the frames have run;
        // one that does not slide is gone when remove returns.
        EXPECT_EQ(navigation->viewControllers().size(), c.slides ? 4u : 3u);
        frames(300);
        EXPECT_EQ(ids(navigation->viewControllers()), (std::vector<std::string>{"A", "B", "D"}));
        EXPECT_EQ(navigation->pinned(), columns[1]);
    }
}

TEST_F(ColumnPinTests, AnInsertedColumnSlidesInOnlyAfterAnAnchorEndingWellInsideTheView) {
    struct Case {
        const char* anchor;
        const char* pinning; // none: the inserted column
        bool slides;
        std::vector<std::string> order;
    };
    // The view is 600 wide at translation 0: A ends at 300, inside the 100 pt margin; B at 600, outside it.
    const Case cases[] = {
        {"A", nullptr, true, {"A", "E", "B", "C", "D"}},
        {"B", nullptr, false, {"A", "B", "E", "C", "D"}},
        {"A", "B", true, {"A", "E", "B", "C", "D"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "after " << c.anchor << ", pinning " << (c.pinning ? c.pinning : "E"));
        navigation->setViewControllers(test::children(columns));
        navigation->pin(columns[0], nullptr, false);
        const auto inserted = test::FakeColumn::create("E");
        navigation->insert(inserted, navigation->viewController(c.anchor),
                           c.pinning ? navigation->viewController(c.pinning) : nullptr);
        EXPECT_EQ(ids(navigation->viewControllers()), c.order);
        ASSERT_TRUE(layout().data);
        // Both kinds of insert scroll to the pinned column and so have data; a slide is told by
        // the inserted column being named in it.
        EXPECT_EQ(layout().data->insertingViewController == inserted, c.slides);
        EXPECT_EQ(navigation->translation(), 0) << "the strip starts where it was";
        frames(300);
        const std::string pinned = c.pinning ? c.pinning : "E";
        EXPECT_EQ(navigation->pinned()->id(), pinned);
        EXPECT_EQ(navigation->translation(), -offset(pinned));
    }
    const auto stray = test::FakeColumn::create("F");
    navigation->insert(test::FakeColumn::create("G"), stray);
    // Five is the count the last case left: A, E, B, C and D. Neither F nor G has joined them.
    EXPECT_EQ(navigation->viewControllers().size(), 5u) << "no anchor among the columns: nothing";
}

TEST_F(ColumnPinTests, InsertingAColumnWhileItSlidesOutCancelsTheRemoval) {
    const auto& [b, c] = std::tie(columns[1], columns[2]);
    navigation->pin(b, nullptr, false); // B and C fill the view
    navigation->remove(c, nullptr);
    ASSERT_EQ(layout().data->removingViewController, c);
    // Five frames leave the removal under way. Inserting the same column then has to replace the
    // removal, or its end would still take C out of the children.
    frames(5);
    navigation->insert(c, b);
    EXPECT_EQ(layout().data->insertingViewController, c) << "it slides back from where it is";
    frames(300);
    EXPECT_EQ(ids(navigation->viewControllers()), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(c->parent(), navigation);
    EXPECT_EQ(navigation->pinned(), c);
    EXPECT_EQ(navigation->translation(), -offset("C"));
}

// The window's columns as a click on a feed finds them: the accounts column shown, the sidebar and the list
// narrowed so the article keeps its minimum, each list taller than its column.
class NarrowedColumnPin : public test::NavigationTest {
protected:
    static constexpr double kFlex = CoreSizeableViewController::kFlexibleWidth;

    void SetUp() override {
        NavigationTest::SetUp();
        anim::DisplayLinkManager::shared().setSource(&source);
        navigation->pins = {{"S", "I", "Art"}};
        load(columns, 1100);
        show(1100);
        for (const auto& column : {columns[1], columns[2]}) {
            auto list = tables::CoreScrollView::create(column->view()->bounds());
            list->setAutoresizingMask(ui::View::Autoresizing::widthSizable | ui::View::Autoresizing::heightSizable);
            // Taller than the column, so that each list has something to scroll and a vertical
            // scroller to show. The autoresizing mask ties the list's width to its column's, which
            // is how the test reads the column widths.
            list->setContentSize({list->bounds().width(), 3000});
            column->view()->addSubview(list);
            lists.push_back(list);
        }
        navigation->pin(columns[0], nullptr, false);
        clock.advance(std::chrono::seconds(2)); // the scrollers shown by the set-up hide
        test::drainMainQueue();
        frames(300);
    }
    void TearDown() override {
        lists.clear();
        NavigationTest::TearDown();
        anim::DisplayLinkManager::shared().setSource(nullptr);
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i)
            source.tick();
    }
    double mostShownScroller() {
        double alpha = 0;
        for (const auto& list : lists)
            alpha = std::max(alpha, list->verticalScroller()->alpha());
        return alpha;
    }

    test::Columns columns = {test::FakeColumn::create("U", 300, 200), test::FakeColumn::create("S", 300, 200),
                             test::FakeColumn::create("I", 300, 250), test::FakeColumn::create("Art", kFlex, 320)};
    std::vector<std::shared_ptr<tables::CoreScrollView>> lists;
    ui::ManualDisplayLinkSource source{60};
    platform::ManualClock clock;
    platform::ClockOverride clockOverride{clock};
};

// They take back their widths as the strip moves to the sidebar, but nothing in them scrolled: no scroller shows,
// so none fades out a second after the motion has ended.
TEST_F(NarrowedColumnPin, TheColumnsGivenBackTheirWidthsShowNoScroller) {
    ASSERT_EQ(lists[0]->frame().width(), 230);
    ASSERT_EQ(lists[1]->frame().width(), 250);
    ASSERT_EQ(mostShownScroller(), 0);
    navigation->pin(columns[1], nullptr, true);
    double shown = 0;
    // Looks at every frame and keeps the highest alpha: a scroller that flashed up and faded again
    // would look hidden at the end.
    for (int i = 0; i < 300; ++i) {
        frames(1);
        shown = std::max(shown, mostShownScroller());
    }
    EXPECT_EQ(navigation->translation(), -layout().pinForCtrl.at("S"));
    EXPECT_EQ(lists[0]->frame().width(), 300);
    EXPECT_EQ(lists[1]->frame().width(), 300);
    EXPECT_EQ(shown, 0);

    // The scrollers are live: a scroll shows one.
    lists[1]->setContentOffsetY(100);
    EXPECT_EQ(lists[1]->verticalScroller()->alpha(), 1);
}

// A push-pop of its own in a window, stepped by the same manual frames.
class PushPopTests : public test::AnimationTest {
protected:
    void SetUp() override {
        AnimationTest::SetUp();
        CoreFace::setCurrent(CoreFace::light());
        stack->view()->setFrame(ui::Rect(0, 0, 600, 800));
        stack->setViewControllers(test::children(pages));
        window->setContentViewController(stack);
        // The frame is set a second time after the window has taken the view as its content, so
        // that the pages are laid out at 600 x 800 whatever size the window gave the view.
        stack->view()->setFrame(ui::Rect(0, 0, 600, 800));
    }
    void TearDown() override {
        window->setContentViewController(nullptr);
        test::drainMainQueue();
        CoreFace::setCurrent(nullptr);
        AnimationTest::TearDown();
    }
    test::Columns pages = test::makeColumns({"A", "B", "C"});
    std::shared_ptr<CoreNavigationViewController::PushPop> stack = CoreNavigationViewController::PushPop::create();
    std::shared_ptr<CoreWindow> window = CoreWindow::create(ui::Rect(0, 0, 600, 800));
};

TEST_F(PushPopTests, PagesShareOneBarNeverBounceAndTheArrowsAreTakenWithoutMoving) {
    EXPECT_TRUE(stack->isPushPop());
    EXPECT_FALSE(stack->bounces());
    EXPECT_EQ(stack->unifiedNavigationBarGroups(), (CoreNavigationViewController::IdGroups{{"A", "B", "C"}}));
    EXPECT_EQ(stack->layouter()->navigationBarControllers.size(), 1u);

    window->enableQueuing();
    window->queueWithFirstResponder(pages[0]);
    // True although nothing moves: the push-pop takes the command itself, so it does not travel on
    // to another responder.
    EXPECT_TRUE(window->tryToPerform(ui::actions::moveRight, nullptr)) << "swallowed";
    frames(300);
    EXPECT_EQ(stack->pinned(), pages[0]);
    EXPECT_FALSE(stack->panAnimator());

    auto pan = CorePanGestureRecognizer::create();
    ui::Event towardsFirst;
    towardsFirst.scrollingDeltaX = 10;
    EXPECT_FALSE(stack->shouldBeginPan(*pan, towardsFirst)) << "the first page is fully shown";
}

TEST_F(PushPopTests, GoingBackDropsThePagesThatWereLeft) {
    stack->pin(pages[2], nullptr, false);
    test::drainMainQueue();
    // The completion may be null. The frames bring the strip to B, and the queue is run after them
    // so that a cut posted at the end of the scroll is done before the pages are counted.
    EXPECT_TRUE(stack->navigateBack(true, nullptr));
    frames(300);
    test::drainMainQueue();
    EXPECT_EQ(ids(stack->viewControllers()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(pages[2]->parent(), nullptr);
}

} // namespace
} // namespace tarvel::corekit::nav
