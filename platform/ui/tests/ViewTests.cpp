#include <algorithm>
#include <any>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace tarvel::ui {
namespace {

// Records the move messages it receives and can be told what its hit test and layout do.
class ProbeView : public View {
public:
    using View::View;
    static std::shared_ptr<ProbeView> make(Rect frame) { return std::make_shared<ProbeView>(frame); }

    std::vector<std::string> log;
    bool refusesHits = false;
    std::function<void()> onHitTest;
    std::function<void()> onLayout;

    void viewWillMoveToWindow(Window* window) override {
        log.push_back(window ? "willMove(window)" : "willMove(none)");
    }
    void viewDidMoveToWindow() override { log.push_back("didMove"); }
    std::shared_ptr<View> hitTest(Point point) override {
        if (onHitTest)
            onHitTest();
        return refusesHits ? nullptr : View::hitTest(point);
    }
    void layout() override {
        log.push_back("layout");
        if (onLayout)
            onLayout();
    }
};

void expectNear(Point actual, Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

TEST(View, ConvertsBetweenSiblingsThroughAScrolledBoundsOriginAndBack) {
    auto root = View::create(Rect(0, 0, 400, 300));
    auto left = View::create(Rect(10, 20, 100, 100));
    auto right = View::create(Rect(200, 50, 100, 100));
    root->addSubview(left);
    root->addSubview(right);
    right->setBoundsOrigin({0, 30}); // scrolled down by 30
    auto inner = View::create(Rect(5, 40, 10, 10));
    right->addSubview(inner);

    const Point start{7, 9};
    const Point inRight = right->convertPointFromView(start, left.get());
    expectNear(inRight, {10 + 7 - 200, 20 + 9 - 50 + 30});
    expectNear(left->convertPointFromView(inRight, right.get()), start);
    expectNear(inner->convertPointFromView(start, left.get()), {inRight.x - 5, inRight.y - 40});
    expectNear(inner->convertPointToView(inner->convertPointFromView(start, left.get()), left.get()), start);
    EXPECT_EQ(right->convertRectFromView(Rect(0, 0, 10, 5), left.get()), Rect(-190, 0, 10, 5));
}

TEST(View, WindowCoordinatesAreYUpFromTheBottomLeft) {
    auto window = Window::create(Rect(100, 100, 400, 300));
    auto child = View::create(Rect(10, 20, 50, 40));
    window->contentView()->addSubview(child);
    expectNear(child->convertPointToView({0, 0}, nullptr), {10, 280}); // the child's top left
    expectNear(child->convertPointToView({0, 40}, nullptr), {10, 240});
    expectNear(child->convertPointFromView({10, 280}, nullptr), {0, 0});
    EXPECT_EQ(child->convertRectToView(child->bounds(), nullptr), Rect(10, 240, 50, 40));
}

TEST(View, HitTestAnswersTheFrontMostVisibleViewThatAccepts) {
    auto root = View::create(Rect(0, 0, 100, 100));
    auto back = ProbeView::make(Rect(0, 0, 100, 100));
    auto middle = ProbeView::make(Rect(0, 0, 50, 50));
    auto front = ProbeView::make(Rect(0, 0, 20, 20));
    root->addSubview(back);
    root->addSubview(middle);
    root->addSubview(front);

    EXPECT_EQ(root->hitTest({10, 10}), front);
    EXPECT_EQ(root->hitTest({30, 30}), middle);
    EXPECT_EQ(root->hitTest({70, 70}), back);
    EXPECT_EQ(root->hitTest({100, 50}), nullptr); // outside: max edges are out

    front->setHidden(true);
    EXPECT_EQ(root->hitTest({10, 10}), middle);
    middle->refusesHits = true;
    EXPECT_EQ(root->hitTest({10, 10}), back);
    back->setHidden(true); // a hidden view hides its subviews too
    auto onBack = View::create(Rect(60, 60, 10, 10));
    back->addSubview(onBack);
    EXPECT_EQ(root->hitTest({65, 65}), root);
}

TEST(View, HitTestSurvivesAViewRemovedDuringTheWalk) {
    auto root = View::create(Rect(0, 0, 100, 100));
    auto back = ProbeView::make(Rect(0, 0, 100, 100));
    std::weak_ptr<View> front;
    {
        auto view = ProbeView::make(Rect(0, 0, 50, 50));
        view->refusesHits = true;
        view->onHitTest = [raw = view.get()] { raw->removeFromSuperview(); }; // drops the last reference
        front = view;
        root->addSubview(back);
        root->addSubview(view);
    }
    EXPECT_EQ(root->hitTest({10, 10}), back);
    EXPECT_TRUE(front.expired()); // released once the walk ended
    EXPECT_EQ(root->subviews().size(), 1u);
}

TEST(View, AddingAnExistingSubviewReordersItInPlace) {
    auto window = Window::create(Rect(0, 0, 200, 200));
    auto root = window->contentView();
    auto a = ProbeView::make(Rect());
    auto b = ProbeView::make(Rect());
    auto c = ProbeView::make(Rect());
    for (auto& v : {a, b, c})
        root->addSubview(v);
    a->log.clear();

    root->addSubview(a);
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{b, c, a}));
    root->addSubview(a, View::Ordering::below, nullptr);
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{a, b, c}));
    root->addSubview(a, View::Ordering::above, b.get());
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{b, a, c}));
    root->addSubview(c, View::Ordering::below, b.get());
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{c, b, a}));
    EXPECT_TRUE(a->log.empty());
    EXPECT_EQ(a->window(), window);
}

TEST(View, AssigningTheSubviewListKeepsViewsThatStay) {
    auto window = Window::create(Rect(0, 0, 200, 200));
    auto root = window->contentView();
    auto stays = ProbeView::make(Rect());
    auto leaves = ProbeView::make(Rect());
    auto arrives = ProbeView::make(Rect());
    root->addSubview(stays);
    root->addSubview(leaves);
    stays->log.clear();
    leaves->log.clear();

    root->setSubviews({arrives, stays});
    EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<View>>{arrives, stays}));
    EXPECT_TRUE(stays->log.empty());
    EXPECT_EQ(leaves->log, (std::vector<std::string>{"willMove(none)", "didMove"}));
    EXPECT_EQ(arrives->log, (std::vector<std::string>{"willMove(window)", "didMove"}));
    EXPECT_EQ(leaves->superview(), nullptr);
    EXPECT_EQ(leaves->window(), nullptr);
    EXPECT_EQ(arrives->window(), window);
}

TEST(View, MovingBetweenWindowsTellsTheWholeSubtree) {
    auto first = Window::create(Rect(0, 0, 100, 100));
    auto second = Window::create(Rect(0, 0, 100, 100));
    auto parent = ProbeView::make(Rect());
    auto child = ProbeView::make(Rect());
    parent->addSubview(child);
    EXPECT_TRUE(child->log.empty()); // no window on either side
    first->contentView()->addSubview(parent);
    second->contentView()->addSubview(parent);
    EXPECT_EQ(child->log, (std::vector<std::string>{"willMove(window)", "didMove", "willMove(window)", "didMove"}));
    EXPECT_EQ(child->window(), second);
    EXPECT_EQ(first->contentView()->subviews().size(), 0u);
    EXPECT_TRUE(child->isDescendantOf(*second->contentView()));
    EXPECT_FALSE(child->isDescendantOf(*first->contentView()));
}

TEST(View, AutoresizingSharesTheChangeAmongFlexibleParts) {
    using A = View::Autoresizing;
    struct Case {
        const char* what;
        unsigned mask;
        Rect expected; // the child starts at (10, 20, 30, 40) in 100 × 100, which grows to 200 × 150
    };
    const Case cases[] = {
        {"fixed", A::notSizable, Rect(10, 20, 30, 40)},
        {"width", A::widthSizable, Rect(10, 20, 130, 40)},
        {"right margin", A::maxXMargin, Rect(10, 20, 30, 40)},
        {"left margin", A::minXMargin, Rect(110, 20, 30, 40)},
        {"both margins by their sizes", A::minXMargin | A::maxXMargin, Rect(10 + 100 * 10.0 / 70, 20, 30, 40)},
        {"all three", A::minXMargin | A::widthSizable | A::maxXMargin, Rect(20, 20, 60, 40)},
        {"height and top", A::heightSizable | A::minYMargin, Rect(10, 20 + 50 * 20.0 / 60, 30, 40 + 50 * 40.0 / 60)},
        {"width and right, top", A::widthSizable | A::maxXMargin | A::minYMargin,
         Rect(10, 70, 30 + 100 * 30.0 / 90, 40)},
        {"height and bottom", A::heightSizable | A::maxYMargin, Rect(10, 20, 30, 40 + 50 * 40.0 / 80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto parent = View::create(Rect(0, 0, 100, 100));
        auto child = View::create(Rect(10, 20, 30, 40));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrameSize({200, 150});
        EXPECT_NEAR(child->frame().origin.x, c.expected.origin.x, 1e-9);
        EXPECT_NEAR(child->frame().origin.y, c.expected.origin.y, 1e-9);
        EXPECT_NEAR(child->frame().size.width, c.expected.size.width, 1e-9);
        EXPECT_NEAR(child->frame().size.height, c.expected.size.height, 1e-9);
    }
    // Flexible parts that are all 0 share the change equally.
    auto parent = View::create(Rect(0, 0, 0, 10));
    auto child = View::create(Rect(0, 0, 0, 10));
    child->setAutoresizingMask(A::minXMargin | A::widthSizable);
    parent->addSubview(child);
    parent->setFrameSize({10, 10});
    EXPECT_EQ(child->frame(), Rect(5, 0, 5, 10));
    // A shrink past a flexible size leaves it at 0, never below.
    auto shrinking = View::create(Rect(0, 0, 100, 100));
    auto narrow = View::create(Rect(10, 20, 30, 40));
    narrow->setAutoresizingMask(A::widthSizable);
    shrinking->addSubview(narrow);
    shrinking->setFrameSize({10, 100});
    EXPECT_EQ(narrow->frame(), Rect(10, 20, 0, 40));
}

// Counts the resize and layout hooks it is sent and otherwise resizes as the base does.
class HookedView : public View {
public:
    using View::View;
    int resizes = 0;
    int frames = 0;
    int subviewResizes = 0;
    int layouts = 0;
    void resizeWithOldSuperviewSize(Size oldSize) override {
        ++resizes;
        View::resizeWithOldSuperviewSize(oldSize);
    }
    void setFrame(Rect frame) override {
        ++frames;
        View::setFrame(frame);
    }
    void resizeSubviewsWithOldSize(Size oldSize) override {
        ++subviewResizes;
        View::resizeSubviewsWithOldSize(oldSize);
    }
    void layout() override { ++layouts; }
};

TEST(View, PlainAndSubclassedViewsMixedInATreeResizeAndLayOutAsATreeOfOneKind) {
    using A = View::Autoresizing;
    constexpr unsigned masks[] = {A::minXMargin | A::widthSizable | A::maxXMargin | A::heightSizable,
                                  A::widthSizable | A::minYMargin | A::maxYMargin, A::maxXMargin | A::heightSizable};
    // Four levels of three children; `hooked` picks the levels made of the subclass.
    struct Built {
        std::shared_ptr<View> root;
        std::vector<std::shared_ptr<View>> views; // depth first
        std::vector<View*> parents;
    };
    auto build = [&](const std::function<bool(int)>& hooked) {
        Built built{View::create(Rect(0, 0, 900, 600)), {}, {}};
        std::function<void(View&, int)> fill = [&](View& parent, int level) {
            if (level == 4)
                return;
            const Size size = parent.bounds().size;
            for (int i = 0; i < 3; ++i) {
                const Rect frame(i * size.width / 3 + 2, 5, size.width / 4, size.height - 10 - i);
                std::shared_ptr<View> view = hooked(level) ? std::make_shared<HookedView>(frame) : View::create(frame);
                view->setAutoresizingMask(masks[(level + i) % 3]);
                parent.addSubview(view);
                built.views.push_back(view);
                built.parents.push_back(&parent);
                fill(*view, level + 1);
            }
        };
        fill(*built.root, 0);
        return built;
    };
    const Built plain = build([](int) { return false; });
    const Built mixed = build([](int level) { return level % 2 == 1; });
    // What each subclassed view should have been sent, counted from the plain tree's changes.
    std::vector<int> resizes(plain.views.size()), frames(plain.views.size()), sized(plain.views.size());
    for (const Size size : {Size{1300, 450}, Size{400, 800}, Size{900, 600}}) {
        std::vector<Rect> before;
        for (const auto& view : plain.views)
            before.push_back(view->frame());
        const Rect rootBefore = plain.root->frame();
        plain.root->setFrameSize(size);
        mixed.root->setFrameSize(size);
        plain.root->layoutSubtreeIfNeeded();
        mixed.root->layoutSubtreeIfNeeded();
        for (std::size_t i = 0; i < plain.views.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(mixed.views[i]->frame(), plain.views[i]->frame());
            EXPECT_EQ(mixed.views[i]->bounds(), plain.views[i]->bounds());
            EXPECT_FALSE(mixed.views[i]->needsLayout());
            const View* parent = plain.parents[i];
            const std::size_t at = static_cast<std::size_t>(
                std::find_if(plain.views.begin(), plain.views.end(), [&](auto& v) { return v.get() == parent; }) -
                plain.views.begin());
            const Size parentBefore = parent == plain.root.get() ? rootBefore.size : before[at].size;
            resizes[i] += parentBefore != parent->frame().size;
            frames[i] += before[i] != plain.views[i]->frame();
            sized[i] += before[i].size != plain.views[i]->frame().size;
        }
    }
    // Each subclassed view was sent every hook of every resize that reached it, from a plain superview too.
    int hookedViews = 0;
    int reached = 0;
    for (std::size_t i = 0; i < mixed.views.size(); ++i)
        if (auto* hooked = dynamic_cast<HookedView*>(mixed.views[i].get())) {
            SCOPED_TRACE(i);
            ++hookedViews;
            reached += resizes[i] > 0 && frames[i] > 0 && sized[i] > 0;
            EXPECT_EQ(hooked->resizes, resizes[i]);
            EXPECT_EQ(hooked->frames, frames[i]);
            EXPECT_EQ(hooked->subviewResizes, hooked->subviews().empty() ? 0 : sized[i]);
            EXPECT_EQ(hooked->layouts, sized[i]);
        }
    EXPECT_EQ(hookedViews, 3 * 3 + 3 * 3 * 3 * 3);
    EXPECT_GE(reached, 30); // the test reaches them: most views change with the root
}

TEST(View, LayoutRunsTopDownWherePendingAndSurvivesRemovals) {
    auto root = ProbeView::make(Rect(0, 0, 100, 100));
    auto first = ProbeView::make(Rect());
    auto second = ProbeView::make(Rect());
    root->addSubview(first);
    root->addSubview(second);
    std::vector<std::string> order;
    root->onLayout = [&] { order.push_back("root"); };
    first->onLayout = [&] {
        order.push_back("first");
        first->removeFromSuperview();
        second->removeFromSuperview();
    };
    second->onLayout = [&] { order.push_back("second"); };
    root->setNeedsLayout(true);
    first->setNeedsLayout(true);
    second->setNeedsLayout(true);
    root->layoutSubtreeIfNeeded();
    EXPECT_EQ(order, (std::vector<std::string>{"root", "first"}));
    EXPECT_FALSE(root->needsLayout());
    EXPECT_TRUE(root->subviews().empty());

    order.clear();
    root->setFrameSize({50, 50}); // a new size asks for a layout
    root->layoutSubtreeIfNeeded();
    root->layoutSubtreeIfNeeded();
    EXPECT_EQ(order, (std::vector<std::string>{"root"}));

    // A leaf that builds its subviews in its layout has them laid out in the same pass.
    auto leaf = ProbeView::make(Rect());
    auto built = ProbeView::make(Rect());
    root->addSubview(leaf);
    leaf->onLayout = [&] {
        order.push_back("leaf");
        leaf->addSubview(built);
    };
    built->onLayout = [&] { order.push_back("built"); };
    leaf->setNeedsLayout(true);
    built->setNeedsLayout(true);
    order.clear();
    root->layoutSubtreeIfNeeded();
    EXPECT_EQ(order, (std::vector<std::string>{"leaf", "built"}));
}

TEST(View, ABackingLayerMirrorsTheViewAndSitsInTheSuperviewsLayer) {
    auto parent = View::create(Rect(0, 0, 200, 200));
    parent->setWantsLayer(true);
    auto a = View::create(Rect(10, 20, 30, 40));
    auto plain = View::create(Rect()); // no layer: must work alongside
    auto b = View::create(Rect());
    a->setWantsLayer(true);
    b->setWantsLayer(true);
    parent->addSubview(a);
    parent->addSubview(plain);
    parent->addSubview(b);
    auto extra = Layer::create(); // a layer of the parent's own, in front
    parent->layer()->addSublayer(extra);

    EXPECT_EQ(a->layer()->frame(), Rect(10, 20, 30, 40));
    EXPECT_EQ(a->layer()->delegate(), a.get());
    EXPECT_EQ(parent->layer()->sublayers(), (std::vector<std::shared_ptr<Layer>>{a->layer(), b->layer(), extra}));
    parent->addSubview(a); // to the front: its layer goes just above b's
    EXPECT_EQ(parent->layer()->sublayers(), (std::vector<std::shared_ptr<Layer>>{b->layer(), a->layer(), extra}));

    a->setAlphaValue(0.5);
    a->setHidden(true);
    parent->setBoundsOrigin({0, 15});
    EXPECT_EQ(a->layer()->opacity(), 0.5f);
    EXPECT_TRUE(a->layer()->isHidden());
    EXPECT_EQ(parent->layer()->bounds(), Rect(0, 15, 200, 200));
    a->removeFromSuperview();
    EXPECT_EQ(a->layer()->superlayer(), nullptr);
    EXPECT_FALSE(plain->layer());
}

TEST(View, TheFirstResponderDoesNotStayInAWindowItLeft) {
    class Focusable final : public View {
    public:
        using View::View;
        bool acceptsFirstResponder() const override { return true; }
    };
    auto window = Window::create(Rect(0, 0, 100, 100));
    auto container = View::create(Rect());
    auto field = std::make_shared<Focusable>(Rect());
    container->addSubview(field);
    window->contentView()->addSubview(container);
    ASSERT_TRUE(window->makeFirstResponder(field));
    container->removeFromSuperview();
    EXPECT_EQ(window->firstResponder(), window);
}

// A view that can take the keyboard focus.
class FocusableView final : public View {
public:
    using View::View;
    bool acceptsFirstResponder() const override { return true; }
};

// A controller that can hold the focus itself, as the list controllers do.
class FocusableController final : public ViewController {
public:
    bool acceptsFirstResponder() const override { return true; }
};

TEST(View, FirstKeyViewSearchesDepthFirstAndSkipsSubtreesWithoutOne) {
    auto container = View::create(Rect(0, 0, 200, 100));
    auto empty = View::create(Rect(0, 0, 100, 100));
    empty->addSubview(View::create(Rect(0, 0, 10, 10)));
    auto hidden = std::make_shared<FocusableView>(Rect(0, 0, 10, 10));
    hidden->setHidden(true);
    empty->addSubview(hidden);
    auto holder = View::create(Rect(100, 0, 100, 100));
    auto field = std::make_shared<FocusableView>(Rect(0, 0, 10, 10));
    auto later = std::make_shared<FocusableView>(Rect(0, 50, 10, 10));
    holder->addSubview(View::create(Rect()));
    holder->subviews()[0]->addSubview(field);
    holder->addSubview(later);
    container->addSubview(empty);
    container->addSubview(holder);

    EXPECT_EQ(container->firstKeyView(), field);
    EXPECT_EQ(later->firstKeyView(), later);
    EXPECT_EQ(empty->firstKeyView(), nullptr);
}

TEST(View, IsEmphasizedOnlyInsideTheEmphasizedResponderOfTheKeyWindow) {
    auto window = Window::create(Rect(0, 0, 300, 200));
    auto other = Window::create(Rect(0, 0, 300, 200));
    auto controller = std::make_shared<FocusableController>();
    window->contentView()->addSubview(controller->view());
    auto row = View::create(Rect(0, 0, 50, 20));
    controller->view()->addSubview(row);
    auto field = std::make_shared<FocusableView>(Rect(0, 0, 10, 10));
    controller->view()->addSubview(field);
    auto outside = View::create(Rect(0, 0, 10, 10));
    window->contentView()->addSubview(outside);

    ASSERT_TRUE(window->makeFirstResponder(controller));
    other->makeKeyWindow();
    EXPECT_FALSE(row->isEmphasized()) << "the window is not key";

    window->makeKeyWindow();
    EXPECT_TRUE(row->isEmphasized()) << "inside the controller's view";
    EXPECT_FALSE(outside->isEmphasized());

    ASSERT_TRUE(window->makeFirstResponder(field));
    EXPECT_TRUE(field->isEmphasized());
    EXPECT_FALSE(row->isEmphasized()) << "a sibling of the focused view";

    ASSERT_TRUE(window->makeFirstResponder(nullptr)); // the window itself: neither a view nor a controller
    EXPECT_FALSE(row->isEmphasized());
    EXPECT_FALSE(View::create(Rect())->isEmphasized()) << "no window";
}

TEST(ViewExtensions, AlphaLivesInTheLayerAndTheViewAlike) {
    auto backed = View::initWith(Rect(0, 0, 10, 10));
    backed->setAlpha(0.3);
    EXPECT_FLOAT_EQ(backed->layer()->opacity(), 0.3f);
    EXPECT_FLOAT_EQ(static_cast<float>(backed->alphaValue()), backed->layer()->opacity());
    EXPECT_FLOAT_EQ(static_cast<float>(backed->alpha()), 0.3f);

    auto bare = View::create(Rect(0, 0, 10, 10));
    bare->setAlphaValue(0.4);
    EXPECT_EQ(bare->alpha(), 0.4);
    bare->setTransform3D(Transform3D::makeScale(2, 2, 1));
    bare->setSublayerTransform3D(Transform3D::makeScale(2, 2, 1));
    bare->setBackgroundColor(Color::black());
    EXPECT_EQ(bare->transform3D(), Transform3D::identity());
    EXPECT_EQ(bare->sublayerTransform3D(), Transform3D::identity());
    EXPECT_EQ(bare->backgroundColor(), std::nullopt);
    EXPECT_EQ(bare->layer(), nullptr); // none of it made a layer
}

TEST(ViewExtensions, SetBackgroundTakesAColourAndClearsForAnythingElse) {
    auto view = View::initWith(Rect(0, 0, 10, 10));
    const Color red = Color::sRGB(1, 0, 0);
    view->setBackground(red);
    EXPECT_EQ(view->backgroundColor(), red);
    view->setBackground(std::string("not a colour"));
    EXPECT_EQ(view->backgroundColor(), std::nullopt);
    view->setBackground(red);
    view->setBackground(std::any());
    EXPECT_EQ(view->backgroundColor(), std::nullopt);
}

TEST(ViewExtensions, MoveToBackReordersWithoutLeavingTheWindow) {
    auto window = Window::create(Rect(0, 0, 100, 100));
    auto back = ProbeView::make(Rect(0, 0, 10, 10));
    auto middle = ProbeView::make(Rect(0, 0, 10, 10));
    auto front = ProbeView::make(Rect(0, 0, 10, 10));
    for (auto& v : {back, middle, front})
        window->contentView()->addSubview(v);
    const auto& list = window->contentView()->subviews();
    const std::vector<std::shared_ptr<View>> original(list.begin(), list.end());

    back->moveToBack();
    EXPECT_EQ(list, original);
    front->moveToBack();
    EXPECT_EQ(list, (std::vector<std::shared_ptr<View>>{front, back, middle}));
    EXPECT_EQ(front->log, (std::vector<std::string>{"willMove(window)", "didMove"})); // only the first entry
    window->contentView()->setWantsLayer(true);
    for (auto& v : {back, middle, front})
        v->setWantsLayer(true);
    middle->moveToBack();
    const auto& layers = window->contentView()->layer()->sublayers();
    const std::vector<std::shared_ptr<Layer>> wanted{middle->layer(), front->layer(), back->layer()};
    EXPECT_EQ(std::vector<std::shared_ptr<Layer>>(layers.end() - 3, layers.end()), wanted)
        << "the layers follow the views";

    auto alone = View::create();
    alone->moveToBack(); // no superview: nothing to do
    EXPECT_EQ(alone->superview(), nullptr);
}

TEST(ViewExtensions, ContentModeIsReadBackFromTheLayer) {
    struct ModeCase {
        ContentsGravity gravity;
        bool redrawsOnResize;
        View::ContentMode mode;
    };
    const ModeCase cases[] = {
        {ContentsGravity::resize, false, View::ContentMode::scaleToFill},
        {ContentsGravity::resize, true, View::ContentMode::redraw},
        {ContentsGravity::resizeAspect, true, View::ContentMode::scaleAspectFit},
        {ContentsGravity::resizeAspectFill, false, View::ContentMode::scaleAspectFill},
        {ContentsGravity::center, false, View::ContentMode::center},
        {ContentsGravity::bottomRight, true, View::ContentMode::bottomRight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(gravityName(c.gravity));
        auto view = View::initWith(Rect(0, 0, 10, 10));
        view->layer()->setContentsGravity(c.gravity);
        view->layer()->setNeedsDisplayOnBoundsChange(c.redrawsOnResize);
        EXPECT_EQ(view->contentMode(), c.mode);
    }
    EXPECT_EQ(View::create()->contentMode(), View::ContentMode::scaleToFill);
}

TEST(ViewExtensions, ASnapshotHasTheViewsOwnResolutionWhateverScaleIsAsked) {
    auto window = Window::create(Rect(0, 0, 100, 100));
    window->setBackingScaleFactor(2);
    auto view = View::initWith(Rect(10, 10, 20, 10));
    view->layer()->setBackgroundColor(Color::sRGB(1, 0, 0));
    auto inner = View::initWith(Rect(10, 0, 10, 10));
    inner->layer()->setBackgroundColor(Color::sRGB(0, 0, 1));
    view->addSubview(inner);
    window->contentView()->addSubview(view);

    const auto once = view->snapshotImageWithScale(1);
    const auto thrice = view->snapshotImageWithScale(3);
    ASSERT_TRUE(once.has_value());
    EXPECT_EQ(once, thrice);
    EXPECT_EQ(once, view->snapshotImage());
    EXPECT_EQ(once->width, 40);
    EXPECT_EQ(once->height, 20);
    EXPECT_EQ(once->pixel(5, 5), 0xffff0000u);   // the view's red, at its own origin
    EXPECT_EQ(once->pixel(35, 15), 0xff0000ffu); // the subview's blue on the right half

    EXPECT_EQ(View::initWith(Rect(0, 0, 0, 10))->snapshotImage(), std::nullopt);

    // Contents still waiting for the host stay marked: the host would otherwise show what it cached before.
    EXPECT_FALSE(view->layer()->contentsAreValid());
    EXPECT_FALSE(inner->layer()->contentsAreValid());
}

TEST(ViewExtensions, EdgeAntialiasingStaysOffForLayersMadeAfterItWasSwitchedOff) {
    auto before = Layer::create();
    Layer::disableEdgeAntialiasing();
    Layer::disableEdgeAntialiasing(); // a second call leaves it off
    auto after = Layer::create();
    EXPECT_EQ(before->edgeAntialiasingMask(), 15u);
    EXPECT_EQ(after->edgeAntialiasingMask(), 0u);
}

// Records each face change it is told of, for the order of a propagation.
class FaceLogView : public View {
public:
    FaceLogView(std::string viewName, std::vector<std::string>& log) : name(std::move(viewName)), m_log(log) {}
    void faceDidChange() override {
        m_log.push_back(name);
        if (onFaceChange)
            onFaceChange();
    }
    std::string name;
    std::function<void()> onFaceChange;

protected:
    std::vector<std::string>& m_log;
};

// Extends the propagation: notes when its subtree has been told.
class SubtreeLogView final : public FaceLogView {
public:
    SubtreeLogView(std::string viewName, std::vector<std::string>& log) : FaceLogView(std::move(viewName), log) {
        setExtendsPostFaceDidChange();
    }
    void postFaceDidChange() override {
        View::postFaceDidChange();
        m_log.push_back(name + " done");
    }
};

class FaceLogController : public ViewController {
public:
    FaceLogController(std::string controllerName, std::vector<std::string>& log)
        : name(std::move(controllerName)), m_log(log) {}
    void faceDidChange() override { m_log.push_back(name); }
    std::string name;

private:
    std::vector<std::string>& m_log;
};

class ColumnController final : public FaceLogController, public SizeableViewController {
public:
    using FaceLogController::FaceLogController;
    std::shared_ptr<ViewController> navigationBarController() const override { return bar; }
    std::shared_ptr<ViewController> toolbarController() const override { return toolbar; }
    std::shared_ptr<FaceLogController> bar, toolbar;
};

TEST(ViewExtensions, AFaceChangeWalksControllersTheirBarsAndViewsDepthFirst) {
    std::vector<std::string> log;
    auto make = [&log](const char* name) { return std::make_shared<FaceLogView>(name, log); };
    auto root = make("root");
    auto column = std::make_shared<ColumnController>("column", log);
    column->toolbar = std::make_shared<FaceLogController>("toolbar", log); // no navigation bar
    column->setView(make("columnView"));
    auto a = make("a"), a1 = make("a1"), b = make("b"), side = make("side");
    column->view()->addSubview(a);
    a->addSubview(a1);
    column->view()->addSubview(b);
    root->addSubview(column->view());
    root->addSubview(side);
    auto other = std::make_shared<FaceLogController>("other", log); // reached through an explicit next responder
    auto stray = make("stray");
    stray->setNextResponder(other);
    side->addSubview(stray);

    root->postFaceDidChange();
    EXPECT_EQ(log,
              (std::vector<std::string>{"root", "column", "toolbar", "columnView", "column", "toolbar", "a", "column",
                                        "toolbar", "a1", "column", "toolbar", "b", "side", "other", "stray"}));

    log.clear();
    b->postFaceDidChange(); // started inside the column: its controller is found up the chain
    EXPECT_EQ(log, (std::vector<std::string>{"column", "toolbar", "b"}));
}

TEST(ViewExtensions, AFaceChangeReachesTheOverridesOfViewsThatExtendIt) {
    std::vector<std::string> log;
    auto root = std::make_shared<FaceLogView>("root", log);
    auto outer = std::make_shared<SubtreeLogView>("outer", log);
    auto inner = std::make_shared<SubtreeLogView>("inner", log);
    root->addSubview(outer);
    outer->addSubview(std::make_shared<FaceLogView>("leaf", log));
    outer->addSubview(inner);
    root->addSubview(std::make_shared<FaceLogView>("side", log));

    root->postFaceDidChange();
    EXPECT_EQ(log, (std::vector<std::string>{"root", "outer", "leaf", "inner", "inner done", "outer done", "side"}));
}

TEST(ViewExtensions, AFaceChangeGoesOnPastViewsAHandlerRemovesAndAdds) {
    std::vector<std::string> log;
    auto make = [&log](const char* name) { return std::make_shared<FaceLogView>(name, log); };
    auto root = make("root");
    auto b = make("b"), c = make("c");
    std::weak_ptr<View> a;
    {
        auto held = make("a");
        held->addSubview(make("a1"));
        root->addSubview(held);
        // Takes itself out (its last owner), a later sibling too, and adds a view behind the rest.
        held->onFaceChange = [raw = held.get(), &root, &c, &log] {
            raw->removeFromSuperview();
            c->removeFromSuperview();
            auto added = std::make_shared<FaceLogView>("d", log);
            root->addSubview(added);
        };
        a = held;
    }
    root->addSubview(b);
    root->addSubview(c);

    root->postFaceDidChange();
    EXPECT_EQ(log, (std::vector<std::string>{"root", "a", "a1", "b", "d"}));
    EXPECT_TRUE(a.expired()) << "kept only while the walk ran";
}

} // namespace
} // namespace tarvel::ui
