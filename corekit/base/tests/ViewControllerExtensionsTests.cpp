/*
 * Tests the view controller helpers: sliding a column's content and bars down under an overlay,
 * finding the root controller above another, looking up bar items, and reading and passing on
 * trait collections. Small controllers, views and a window return or record what a test gave them.
 * The TranslateContent fixture runs animations by hand: a test calls translateContent, checks the
 * state before any tick, then calls settle and checks where everything came to rest. The display
 * link manager and the bar item lookup outlive a single test, so whatever is installed in them is
 * taken out again at the end.
 */
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/Transform3D.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {
namespace {

// A bar segment with its separator line.
class ExtensionsBarView final : public CoreKitView, public roles::BarView {
public:
    ExtensionsBarView() : CoreKitView(ui::Rect(0, 0, 300, 52)) {}
    std::shared_ptr<ui::View> line() const override { return separator; }
    // One point high at y 51, so it fills the bottom row of the 52 high segment. line() hands out
    // this same object, which lets a test compare its transform directly.
    std::shared_ptr<CoreKitView> separator = CoreKitView::create(ui::Rect(0, 51, 300, 1));
};

class ExtensionsBarController final : public ui::ViewController {
public:
    void loadView() override {
        auto segment = std::make_shared<ExtensionsBarView>();
        segment->addSubview(segment->separator);
        setView(segment);
    }
    // The unchecked cast holds because loadView sets an ExtensionsBarView and nothing here
    // replaces it.
    ExtensionsBarView& segment() { return static_cast<ExtensionsBarView&>(*view()); }
};

// A column controller with any of its two bars.
class ExtensionsColumn final : public ui::ViewController, public ui::SizeableViewController {
public:
    void loadView() override { setView(CoreKitView::create(ui::Rect(0, 0, 300, 400))); }
    std::shared_ptr<ui::ViewController> navigationBarController() const override { return navigationBar; }
    std::shared_ptr<ui::ViewController> toolbarController() const override { return toolbar; }
    // Records only this controller's own call and passes nothing on to the children, so the order
    // in the log is the order in which the helper under test walked the tree.
    void traitCollectionDidChange(const std::shared_ptr<ui::CoreTraitCollection>& previous) override {
        if (told)
            told->emplace_back(name, previous);
    }

    std::shared_ptr<ExtensionsBarController> navigationBar;
    std::shared_ptr<ExtensionsBarController> toolbar;
    std::string name;
    // Not owned, and null unless a test wants a log. The vector it points to must outlive every
    // trait change sent to this controller.
    std::vector<std::pair<std::string, std::shared_ptr<ui::CoreTraitCollection>>>* told = nullptr;
};

// Adds nothing to its role: the tests only need an object of that role whose identity they can
// compare. The same goes for the item below.
class ExtensionsRoot final : public ui::ViewController, public roles::RootViewController {};
class ExtensionsItem final : public roles::BarItem {};

// Frames by hand on the shared manager, and a clock that stands still.
class TranslateContent : public testing::Test {
protected:
    void SetUp() override {
        anim::DisplayLinkManager::shared().setSource(&m_source);
        column->navigationBar = std::make_shared<ExtensionsBarController>();
        column->toolbar = std::make_shared<ExtensionsBarController>();
        // The bars are only reachable through the column's two getters. Their views are not added
        // to the column's view, so each bar must get a transform of its own.
        window->contentView()->addSubview(column->view());
    }
    void TearDown() override {
        // Animations must end while the source is still installed, since they need its ticks. The
        // source is a member of the fixture, so the shared manager has to let go of it before the
        // fixture is destroyed.
        settle();
        anim::DisplayLinkManager::shared().setSource(nullptr);
    }
    void settle() {
        // A paused manager means that no animation is left. The limit of 5000 ticks turns an
        // animation that never ends into a failed expectation instead of a hung test.
        for (int i = 0; i < 5000 && !anim::DisplayLinkManager::shared().isPaused(); ++i)
            m_source.tick();
    }
    std::vector<std::shared_ptr<TranslateBackgroundView>> strips() const {
        std::vector<std::shared_ptr<TranslateBackgroundView>> found;
        // Looks at direct subviews only and tells strips by their type, so other content of the
        // column does not count.
        for (const auto& subview : column->view()->subviews())
            if (auto strip = std::dynamic_pointer_cast<TranslateBackgroundView>(subview))
                found.push_back(strip);
        return found;
    }
    // Where the content, both bar segments and both separators stand.
    void expectTranslatedBy(double offset) {
        // The column moves its content through the sublayer transform and keeps its own place,
        // while the bars and separators are moved by their own transforms. Comparison is exact, so
        // the springs must have landed on their target and not just near it.
        const auto moved = ui::Transform3D::makeTranslation(0, offset, 0);
        EXPECT_EQ(column->view()->sublayerTransform3D(), moved);
        EXPECT_EQ(column->navigationBar->view()->transform3D(), moved);
        EXPECT_EQ(column->navigationBar->segment().separator->transform3D(), moved);
        EXPECT_EQ(column->toolbar->view()->transform3D(), moved);
        EXPECT_EQ(column->toolbar->segment().separator->transform3D(), moved);
    }

    ui::ManualDisplayLinkSource m_source{60};
    platform::ManualClock m_clock;
    // Must be declared after the clock it refers to: members are destroyed in reverse order, so
    // the override ends while the clock still exists.
    platform::ClockOverride m_clockOverride{m_clock};
    std::shared_ptr<ui::Window> window = ui::Window::create(ui::Rect(0, 0, 300, 400));
    std::shared_ptr<ExtensionsColumn> column = std::make_shared<ExtensionsColumn>();
};

TEST_F(TranslateContent, BelowAnOverlayTheContentAndBarsMoveDownWithAStripInTheGap) {
    translateContent(*column, 152, kSheetPresentationStiffness, 1.0);
    const auto shown = strips();
    ASSERT_EQ(shown.size(), 1u);
    // The bars are 52 high, so an offset of 152 moves things by 152 - 52 = 100. The strip is 100
    // high and starts at 52 - 100 = -48; once the content has moved down by 100 it covers 52 to
    // 152, the gap that opened.
    EXPECT_EQ(shown[0]->frame(), ui::Rect(0, -48, 300, 100));
    EXPECT_EQ(shown[0]->alpha(), 0) << "it fades in";
    EXPECT_EQ(shown[0]->backgroundColor(), CoreFace::current()->background.color) << "it takes its face's background";
    EXPECT_TRUE(anim::AnimatableViewAnimator::Checker(column->view()).isAnimating());

    settle();
    EXPECT_EQ(shown[0]->alpha(), 1);
    expectTranslatedBy(100);
}

TEST_F(TranslateContent, AtTheBarsHeightOrLessEverythingSpringsBackAndTheStripGoes) {
    // At the bar's height, below it and at zero. Less the 52 of the bar these give 0, -22 and -52,
    // and all three must end at a translation of 0, not at a negative one.
    for (const double y : {52.0, 30.0, 0.0}) {
        SCOPED_TRACE(y);
        // Each round opens the gap anew, because the round before ended with the strip gone.
        translateContent(*column, 152, kSheetPresentationStiffness, 1.0);
        settle();
        ASSERT_EQ(strips().size(), 1u);

        translateContent(*column, y, 1000, 1.0);
        ASSERT_EQ(strips().size(), 1u) << "no new strip; the old one fades first";
        settle();
        EXPECT_TRUE(strips().empty());
        expectTranslatedBy(0);
    }
}

TEST_F(TranslateContent, ANegativeOffsetChangesNothing) {
    translateContent(*column, 152, kSheetPresentationStiffness, 1.0);
    // Everything must be at rest first, so that a running animation afterwards could only come
    // from the negative call. Unlike an offset of 0, which closes the gap, -10 leaves the strip
    // and the translation of 100 as they were.
    settle();
    translateContent(*column, -10, 1000, 1.0);
    EXPECT_FALSE(anim::AnimatableViewAnimator::Checker(column->view()).isAnimating());
    EXPECT_EQ(strips().size(), 1u);
    expectTranslatedBy(100);
}

TEST(ViewControllerExtensions, TheRootControllerIsFoundAboveAControllerButNotAsItself) {
    auto root = std::make_shared<ExtensionsRoot>();
    auto column = std::make_shared<ExtensionsColumn>();
    auto inner = std::make_shared<ExtensionsColumn>();
    root->addChild(column);
    column->addChild(inner);
    // The search starts at the parent, so the root does not find itself. The inner column finds it
    // two levels up, past a column that lacks the role.
    EXPECT_EQ(ancestorRootViewController(*root), nullptr);
    EXPECT_EQ(ancestorRootViewController(*column), root);
    EXPECT_EQ(ancestorRootViewController(*inner), root);
    inner->removeFromParent();
    EXPECT_EQ(ancestorRootViewController(*inner), nullptr);
}

TEST(ViewControllerExtensions, BarItemsComeFromTheNavigationBarFirstThenTheToolbarAndAreNeverMade) {
    auto column = std::make_shared<ExtensionsColumn>();
    column->toolbar = std::make_shared<ExtensionsBarController>();
    // Has to come before setBarItemLookup below, and relies on other tests leaving no lookup
    // behind.
    EXPECT_EQ(barItem(*column, "share"), nullptr) << "no lookup installed yet";

    const auto inNavigationBar = std::make_shared<ExtensionsItem>();
    const auto inToolbar = std::make_shared<ExtensionsItem>();
    // Keyed by identifier and bar together, so the same "share" can stand for a different item in
    // each bar.
    std::map<std::pair<std::string, const ui::ViewController*>, std::shared_ptr<roles::BarItem>> shown;
    std::vector<const ui::ViewController*> asked;
    setBarItemLookup([&](std::string_view identifier, const std::shared_ptr<ui::ViewController>& bar) {
        asked.push_back(bar.get());
        auto found = shown.find({std::string(identifier), bar.get()});
        return found == shown.end() ? nullptr : found->second;
    });
    shown[{"share", column->toolbar.get()}] = inToolbar;
    EXPECT_EQ(barItem(*column, "share"), inToolbar) << "a missing navigation bar is skipped";
    // Exactly one question was asked, so the absent navigation bar was not passed to the lookup as
    // a null controller.
    EXPECT_EQ(asked, std::vector<const ui::ViewController*>{column->toolbar.get()});

    column->navigationBar = std::make_shared<ExtensionsBarController>();
    shown[{"share", column->navigationBar.get()}] = inNavigationBar;
    // Both bars now have a "share" item, which makes the result show the order of preference.
    EXPECT_EQ(barItem(*column, "share"), inNavigationBar);
    EXPECT_EQ(barItem(*column, "never-shown"), nullptr);
    EXPECT_EQ(barItem(*ui::ViewController::create(), "share"), nullptr) << "a controller without bars";
    // The lookup captures this test's locals by reference and would be left with dangling
    // references once the test returns.
    setBarItemLookup(nullptr);
}

// A window that hands out the collection it was given, as the toolkit's windows do.
class ExtensionsWindow final : public ui::Window {
public:
    ExtensionsWindow() : ui::Window(ui::Rect(0, 0, 100, 100), StyleMask::titled) {}
    std::shared_ptr<ui::CoreTraitCollection> traitCollection() const override { return traits; }
    // Compact in width, where the default collection is regular, so the two cannot be mistaken for
    // each other.
    std::shared_ptr<ui::CoreTraitCollection> traits = std::make_shared<ui::CoreTraitCollection>(
        ui::CoreTraitCollection{ui::CoreUserInterfaceSizeClass::compact, ui::CoreUserInterfaceSizeClass::regular});
};

TEST(ViewControllerExtensions, TheCurrentTraitCollectionIsTheWindowsElseADefaultOne) {
    auto column = std::make_shared<ExtensionsColumn>();
    const auto unplaced = currentTraitCollection(*column);
    ASSERT_NE(unplaced, nullptr);
    EXPECT_EQ(unplaced->horizontalSizeClass, ui::CoreUserInterfaceSizeClass::regular);
    // Must be checked before column->view() is used below, as that loads the view.
    EXPECT_FALSE(column->isViewLoaded()) << "asking loads no view";

    auto window = std::make_shared<ExtensionsWindow>();
    window->contentView()->addSubview(column->view());
    // Compares pointers: the window's own collection comes back, not an equal copy.
    EXPECT_EQ(currentTraitCollection(*column), window->traits);
}

TEST(ViewControllerExtensions, ATraitChangeReachesTheControllerThenItsChildrenDepthFirst) {
    // Declared before the controllers that point to it, so it is destroyed after them.
    std::vector<std::pair<std::string, std::shared_ptr<ui::CoreTraitCollection>>> told;
    auto make = [&](std::string name) {
        auto made = std::make_shared<ExtensionsColumn>();
        made->name = std::move(name);
        made->told = &told;
        return made;
    };
    auto top = make("top"), left = make("left"), leftInner = make("left.inner"), right = make("right");
    top->addChild(left);
    left->addChild(leftInner);
    top->addChild(right);
    const auto previous = std::make_shared<ui::CoreTraitCollection>();
    propagateTraitCollectionChange(*top, previous);
    // Stops the test here on a wrong count, as the loop below indexes the four names by position.
    ASSERT_EQ(told.size(), 4u);
    // Visiting level by level would put "right" before "left.inner"; this order requires a whole
    // branch to be finished before its sibling starts.
    const char* order[] = {"top", "left", "left.inner", "right"};
    for (std::size_t i = 0; i < told.size(); ++i) {
        EXPECT_EQ(told[i].first, order[i]);
        EXPECT_EQ(told[i].second, previous);
    }
}

} // namespace
} // namespace tarvel::corekit
