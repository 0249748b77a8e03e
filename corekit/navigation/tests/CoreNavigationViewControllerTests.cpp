/*
 * Checks what a navigation controller over five columns, A to E, answers about its children, its
 * pins and the focus, and what it tells them. The fixture loads the columns but shows no window,
 * so a test that needs attached views calls show and then layout. Several others write pins,
 * offsets or visible columns straight into the layout and then ask the controller. The layout's
 * data is therefore shared input: what a test sets there is what the following calls read.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/ResponderChain.h"
#include "corekit/navigation/tests/NavigationTestSupport.h"
#include "corekit/tables/ColumnVisibility.h"
#include "corekit/tables/CoreScrollView.h"

namespace tarvel::corekit::nav {
namespace {

using test::FakeColumn;
using Layout = CoreNavigationViewController::Layout;

// Accepts the keyboard focus, so that a test can make it first responder inside a column.
class KeyView final : public CoreKitView {
public:
    using CoreKitView::CoreKitView;
    bool acceptsFirstResponder() const override { return true; }
};

class CoreNavigationViewControllerTests : public test::NavigationTest {
protected:
    // The columns member is already built when this runs, since member initialisers run in the
    // constructor; load therefore gets all five.
    void SetUp() override {
        NavigationTest::SetUp();
        load(columns);
    }
    test::Columns columns = test::makeColumns({"A", "B", "C", "D", "E"});
};

// An unknown id, a column that is not a child and a null column give null rather than a neighbour
// or a failure.
TEST_F(CoreNavigationViewControllerTests, FindsChildrenByIdAndTheirNeighboursWithNoneAtTheEnds) {
    EXPECT_EQ(navigation->viewController("C"), columns[2]);
    EXPECT_EQ(navigation->viewController("Z"), nullptr);
    EXPECT_EQ(navigation->viewControllerBefore(columns[2]), columns[1]);
    EXPECT_EQ(navigation->viewControllerAfter(columns[2]), columns[3]);
    EXPECT_EQ(navigation->viewControllerBefore(columns[0]), nullptr);
    EXPECT_EQ(navigation->viewControllerAfter(columns[4]), nullptr);
    EXPECT_EQ(navigation->viewControllerAfter(FakeColumn::create("stranger")), nullptr);
    EXPECT_EQ(navigation->viewControllerBefore(nullptr), nullptr);
}

TEST_F(CoreNavigationViewControllerTests, TheWholePinGroupOfThePinnedColumnCountsAsPinned) {
    // The second group skips C, which heads a pin of its own, so B and D can count as pinned while
    // C between them does not.
    layout().pins = {Layout::Pin({columns[0]}, layout()), Layout::Pin({columns[1], columns[3]}, layout()),
                     Layout::Pin({columns[2]}, layout())};
    EXPECT_FALSE(navigation->isPinned("B")) << "nothing is pinned yet";
    navigation->setPinned(columns[1]);
    EXPECT_TRUE(navigation->isPinned("B"));
    EXPECT_TRUE(navigation->isPinned("D"));
    EXPECT_FALSE(navigation->isPinned("C")) << "a column the group skips over";
    EXPECT_FALSE(navigation->isPinned("A"));

    // The index counts within the pin the column heads: 0 is the head B and 1 is D, with the
    // skipped C not counted. E heads nothing and is returned itself even for index 1.
    EXPECT_EQ(navigation->pinTarget(columns[1], 0), columns[1]);
    EXPECT_EQ(navigation->pinTarget(columns[1], 1), columns[3]);
    EXPECT_EQ(navigation->pinTarget(columns[4], 1), columns[4]) << "a column heading no pin";
}

TEST_F(CoreNavigationViewControllerTests, PinNoticesGoOutOnceForEachChangeOfColumn) {
    const auto& a = columns[0];
    EXPECT_TRUE(navigation->willPinIfNeeded(a));
    EXPECT_FALSE(navigation->willPinIfNeeded(a));
    EXPECT_TRUE(navigation->willPinIfNeeded(columns[1]));
    // Going back to A counts as a change again, because the comparison is with the last column
    // announced and not with those seen before. The will notice has also moved pinned() to A
    // before any did notice goes out.
    EXPECT_TRUE(navigation->willPinIfNeeded(a));
    EXPECT_EQ(columns[4]->willPins, (std::vector<std::string>{"A", "B", "A"})) << "every child hears it";
    EXPECT_EQ(navigation->pinned(), a);
    EXPECT_FALSE(navigation->willPinIfNeeded(nullptr));

    // The did notice keeps its own memory: A was already announced by the will notice, yet the
    // first call here still goes out and the second does not.
    EXPECT_TRUE(navigation->didPinIfNeeded(a));
    EXPECT_FALSE(navigation->didPinIfNeeded(a));
    EXPECT_EQ(columns[2]->didPins, std::vector<std::string>{"A"});

    int handled = 0;
    // Counts only when it is handed this very navigation, so a count of 1 proves both the call and
    // its argument. The call with null uses the handler up, and the later call with A finds none
    // pending.
    navigation->addNextPinHandler([&](CoreNavigationViewController& n) { handled += &n == navigation.get(); });
    EXPECT_FALSE(navigation->didPinIfNeeded(nullptr));
    EXPECT_EQ(handled, 1) << "pending handlers run even without a column";
    navigation->didPinIfNeeded(a);
    EXPECT_EQ(handled, 1) << "and only once";
}

TEST_F(CoreNavigationViewControllerTests, ColumnsLeftOfThePinnedOneRefuseInput) {
    // With C pinned, A and B before it are switched off, while C and the columns after it stay on.
    navigation->notifyWillPin(columns[2]);
    std::vector<bool> enabled;
    for (const auto& c : columns)
        enabled.push_back(c->view()->isUserInteractionEnabled());
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, true, true, true}));

    navigation->setPinned(nullptr);
    navigation->updateUserInteractionEnabled();
    for (const auto& c : columns)
        EXPECT_TRUE(c->view()->isUserInteractionEnabled()) << c->id();
}

TEST_F(CoreNavigationViewControllerTests, LayoutWaitsForAWindowAndTheFirstOneThereAddsTheBars) {
    // Without a window neither the navigation bar nor the first column gets a parent, so calling
    // layout early changes nothing here.
    navigation->layout();
    EXPECT_EQ(navigation->navigationBar()->superview(), nullptr);
    EXPECT_EQ(columns[0]->parent(), nullptr);

    show();
    // The toolbar lies along the bottom of the 1000 × 800 view, so its top is at 748. Column views
    // are attached through a Wrapper, not directly to the navigation view.
    navigation->layout();
    EXPECT_EQ(navigation->navigationBar()->superview(), navigation->view());
    EXPECT_EQ(navigation->toolbar()->frame(), ui::Rect(0, 800 - 52, 1000, 52));
    for (const auto& c : columns) {
        EXPECT_EQ(c->parent(), navigation) << c->id();
        EXPECT_TRUE(std::dynamic_pointer_cast<CoreNavigationViewController::Wrapper>(c->view()->superview()));
    }
    EXPECT_EQ(navigation->pinned(), columns[0]) << "the first layout pins the first column";
}

TEST_F(CoreNavigationViewControllerTests, TheFocusedColumnIsTheQueuedResponderBeforeTheEmphasizedOne) {
    show();
    navigation->layout();
    auto fieldInA = std::make_shared<KeyView>(ui::Rect(0, 0, 10, 10));
    auto fieldInC = std::make_shared<KeyView>(ui::Rect(0, 0, 10, 10));
    columns[0]->view()->addSubview(fieldInA);
    columns[2]->view()->addSubview(fieldInC);
    window->makeFirstResponder(fieldInA);
    EXPECT_EQ(navigation->focusedViewController(), columns[0]);

    // While queuing, the field waiting to become first responder counts first: fieldInA was given
    // the focus above, and C is reported all the same.
    window->enableQueuing();
    window->queueWithFirstResponder(fieldInC);
    EXPECT_EQ(navigation->focusedViewController(), columns[2]);
    // Ends the queuing begun above, so that it does not outlast the test.
    window->disableQueuing();
}

TEST_F(CoreNavigationViewControllerTests, PinsSpanTheirGroupAndLeaveOutTheColumnBeingRemoved) {
    // Names bound by reference to the five pointers through std::tie; a and e just fill the
    // pattern, hence the casts to void at the end.
    const auto& [a, b, c, d, e] = std::tie(columns[0], columns[1], columns[2], columns[3], columns[4]);
    Layout::Pin single({b}, layout());
    EXPECT_EQ(single.viewControllers, CoreNavigationViewController::Children{b});
    EXPECT_EQ(single.allViewControllers, CoreNavigationViewController::Children{b});
    EXPECT_TRUE(single.hiddenViewControllers.empty());

    // The span runs from the first to the last column of the group; what lies in it without being
    // in the group is hidden.
    Layout::Pin skipping({b, d}, layout());
    EXPECT_EQ(skipping.allViewControllers, (CoreNavigationViewController::Children{b, c, d}));
    EXPECT_EQ(skipping.hiddenViewControllers, CoreNavigationViewController::Children{c});

    // Has to be set before the Pin is built, as the span is worked out then.
    layout().data->removingViewController = c;
    Layout::Pin removing({b, d}, layout());
    EXPECT_EQ(removing.allViewControllers, (CoreNavigationViewController::Children{b, d}));
    EXPECT_TRUE(removing.hiddenViewControllers.empty());
    (void)a;
    (void)e;
}

TEST_F(CoreNavigationViewControllerTests, APanSettlesOnThePinBeforeOrAfterTheOffsetByItsDirection) {
    auto& l = layout();
    l.pinnableViewControllers = {columns[0], columns[1], columns[2]};
    // Direction 1 takes the last pin at or before the offset, −1 the first at or after it, and 0
    // keeps the pinned D. At 500, between B at 320 and C at 900, that gives B, C and D. An offset
    // exactly on a pin gives that pin either way.
    l.pinForCtrl = {{"A", 0}, {"B", 320}, {"C", 900}};
    navigation->setPinned(columns[3]);
    auto action = anim::Animator::Action<double>::create(0, std::nullopt);
    struct Case {
        double offset;
        double direction;
        std::string expected;
    };
    const Case cases[] = {
        {500, 1, "B"}, {500, -1, "C"}, {500, 0, "D"}, {320, 1, "B"}, {320, -1, "B"}, {1200, 1, "C"}, {-50, -1, "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << ", direction " << c.direction);
        // The stored translation is the offset negated: an offset of 500 is stored as −500.
        navigation->setStoredTranslation(-c.offset);
        action->position.direction = c.direction;
        auto target = l.panTargetViewController(*action);
        ASSERT_TRUE(target);
        EXPECT_EQ(target->id(), c.expected);
    }

    action->position.direction = 1;
    // A pinnable column without an entry in pinForCtrl makes the pan fall back to the pinned
    // column instead of failing.
    l.pinForCtrl.erase("B");
    EXPECT_EQ(l.panTargetViewController(*action), columns[3]) << "a pin without an offset";
    l.pinnableViewControllers.clear();
    EXPECT_EQ(l.panTargetViewController(*action), columns[3]) << "no pins at all";
}

TEST_F(CoreNavigationViewControllerTests, AShorterListDetachesTheDroppedColumnsAtOnce) {
    show();
    navigation->layout();
    const auto& c = columns[2];
    // Taken before the list changes, since the wrapper cannot be reached from the column once its
    // view is detached.
    auto wrapper = c->view()->superview();
    ASSERT_TRUE(wrapper);
    ASSERT_TRUE(layout().ctrlForId.count("C"));

    // No layout call follows, so setting the list has to clear C's wrapper, view, parent and id
    // entry by itself.
    navigation->setViewControllers({columns[0], columns[1]});
    EXPECT_EQ(wrapper->superview(), nullptr) << "the wrapper left the navigation view";
    EXPECT_EQ(c->view()->superview(), nullptr);
    EXPECT_EQ(c->parent(), nullptr);
    EXPECT_EQ(layout().ctrlForId.count("C"), 0u);
    EXPECT_EQ(columns[1]->parent(), navigation) << "the kept columns stay";
}

TEST_F(CoreNavigationViewControllerTests, ATableLeftOfThePinnedColumnReportsHiddenThroughTheHook) {
    show();
    navigation->layout();
    auto& data = *layout().data;
    // Gives the offsets 0, 300, 600, 900 and 1200. With C pinned at 600 and alone visible, A is
    // hidden on the left and E on the right, so the two questions below differ for E.
    for (std::size_t i = 0; i < columns.size(); ++i)
        data.controllersArray[i]->x = 300.0 * static_cast<double>(i);
    navigation->setPinned(columns[2]);
    layout().visibleViewControllers = {columns[2]};
    auto tableInA = tables::CoreScrollView::create(ui::Rect(0, 0, 300, 400));
    columns[0]->view()->addSubview(tableInA);
    auto controller = corekit::viewController(*tableInA);
    ASSERT_EQ(controller, columns[0]);

    EXPECT_TRUE(tables::isColumnHidden(*controller)) << "so its updates do not animate";
    EXPECT_TRUE(tables::isColumnHiddenBeforePinned(*controller));
    EXPECT_FALSE(tables::isColumnHidden(*columns[2]));
    EXPECT_TRUE(tables::isColumnHidden(*columns[4]));
    EXPECT_FALSE(tables::isColumnHiddenBeforePinned(*columns[4])) << "right of the pinned column";
    EXPECT_FALSE(tables::isColumnHidden(*FakeColumn::create("alone"))) << "a controller outside any navigation";
}

} // namespace
} // namespace tarvel::corekit::nav
