#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/base/FaceLookup.h"
#include "corekit/tables/CoreKitViewController.h"
#include "corekit/tables/CoreScrollViewController.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Event.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit::tables {
namespace {

// Counts posted face changes (the walk tells a controller once per view of its tree) and Return; submits when told.
class Form final : public CoreKitViewController {
public:
    void postFaceDidChange() override {
        ++faceChanges;
        CoreKitViewController::postFaceDidChange();
    }
    bool handleReturnKey() override {
        ++returns;
        return submits;
    }
    int faceChanges = 0;
    int returns = 0;
    bool submits = true;
};

// A bar controller that counts the face changes it hears.
class CountingBar final : public ui::ViewController, public roles::BarController {
public:
    void faceDidChange() override { ++faceChanges; }
    int faceChanges = 0;
};

// A navigation controller as the navigation code answers the Escape rule's query.
class FakeNavigation final : public CoreKitViewController {
public:
    explicit FakeNavigation(bool cancellable) : m_cancellable(cancellable) {}
    bool isNavigationViewController() const override { return true; }
    bool isModalCancellablePushPop() const override { return m_cancellable; }

private:
    bool m_cancellable;
};

// Takes the keys its subviews pass on.
class KeyRecorder final : public CoreKitView {
public:
    using CoreKitView::CoreKitView;
    void keyDown(const ui::Event& event) override { keys.push_back(event.characters); }
    std::vector<std::u32string> keys;
};

class KeyView final : public CoreKitView {
public:
    using CoreKitView::CoreKitView;
    bool acceptsFirstResponder() const override { return true; }
};

ui::Event key(std::u32string characters) {
    ui::Event event;
    event.type = ui::EventType::keyDown;
    event.characters = std::move(characters);
    return event;
}

class CoreKitViewControllerTests : public testing::Test {
protected:
    void SetUp() override { CoreFace::setCurrent(CoreFace::light()); }
    void TearDown() override {
        test::drainMainQueue();
        CoreFace::setCurrent(nullptr);
    }
};

TEST_F(CoreKitViewControllerTests, WithoutAFaceOfItsOwnItTakesTheSuperviewsElseTheCurrentFace) {
    auto form = std::make_shared<Form>();
    auto container = CoreKitView::create(ui::Rect(0, 0, 400, 400));
    const auto dark = CoreFace::dark();
    container->setFace(dark);
    container->addSubview(form->view());
    EXPECT_EQ(form->face(), dark);
    EXPECT_EQ(corekit::face(static_cast<const ui::Responder&>(*form->view())), dark) << "the view asks its controller";

    auto window = ui::Window::create(ui::Rect(0, 0, 400, 400));
    window->contentView()->addSubview(form->view());
    EXPECT_EQ(form->face(), CoreFace::current());

    const auto black = CoreFace::black();
    form->setFace(black);
    EXPECT_EQ(corekit::face(static_cast<const ui::Responder&>(*form->view())), black);
}

TEST_F(CoreKitViewControllerTests, SettingTheFaceItHoldsAgainPostsNothing) {
    auto form = std::make_shared<Form>();
    form->view();
    const auto dark = CoreFace::dark();
    form->setFace(nullptr);
    EXPECT_EQ(form->faceChanges, 1) << "none over none posts";
    form->setFace(dark);
    form->setFace(dark);
    EXPECT_EQ(form->faceChanges, 2);
    form->setFace(CoreFace::dark()); // an equal face, but another object
    EXPECT_EQ(form->faceChanges, 3);
}

// Every layout links a column's bars again: a bar shown in a window hears the face when it is linked or when the
// column enters the window, not again on every link.
TEST_F(CoreKitViewControllerTests, ABarHearsTheFaceWhenLinkedInAWindowOrWhenTheColumnEntersOne) {
    auto form = std::make_shared<Form>();
    auto early = std::make_shared<CountingBar>();
    form->setNavigationBarController(early);
    EXPECT_EQ(early->faceChanges, 0) << "no window yet";
    auto window = ui::Window::create(ui::Rect(0, 0, 400, 400));
    window->contentView()->addSubview(form->view());
    const int onEntering = early->faceChanges;
    EXPECT_GT(onEntering, 0) << "entering the window";
    form->setNavigationBarController(early);
    EXPECT_EQ(early->faceChanges, onEntering) << "linked again";

    auto late = std::make_shared<CountingBar>();
    form->setToolbarController(late);
    EXPECT_EQ(late->faceChanges, 1) << "linked in a window";
    form->setToolbarController(late);
    EXPECT_EQ(late->faceChanges, 1);
    EXPECT_EQ(form->toolbarController(), late);
    form->setToolbarController(nullptr);
    EXPECT_EQ(form->toolbarController(), nullptr);
}

TEST_F(CoreKitViewControllerTests, ReturnGoesToTheFormOnlyWhileItsViewTakesInput) {
    struct Case {
        const char* name;
        std::u32string characters;
        bool interaction;
        bool submits;
        bool passedOn;
    };
    const Case cases[] = {
        {"Return submits", U"\r", true, true, false},  {"keypad Enter submits", U"\u0003", true, true, false},
        {"interaction off", U"\r", false, true, true}, {"nothing to submit", U"\r", true, false, true},
        {"another key", U"a", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = std::make_shared<Form>();
        form->submits = c.submits;
        auto recorder = std::make_shared<KeyRecorder>(ui::Rect(0, 0, 400, 400));
        recorder->addSubview(form->view());
        form->view()->setIsUserInteractionEnabled(c.interaction);
        form->keyDown(key(c.characters));
        EXPECT_EQ(recorder->keys.size(), c.passedOn ? 1u : 0u);
    }
}

TEST_F(CoreKitViewControllerTests, EscapeDismissesOnlyInsideACancellableModalNavigation) {
    for (bool cancellable : {true, false}) {
        SCOPED_TRACE(cancellable ? "cancellable" : "plain navigation");
        auto presenter = std::make_shared<Form>();
        auto navigation = std::make_shared<FakeNavigation>(cancellable);
        auto form = std::make_shared<Form>();
        navigation->addChild(form);
        navigation->view()->addSubview(form->view());
        presenter->presentViewController(navigation, nullptr);

        // Taken where it dismisses; passed on to the window (an overlay's card, a panel) where it does not.
        EXPECT_EQ(form->cancelOperation(nullptr), cancellable);
        EXPECT_EQ(presenter->presentedViewControllers().empty(), cancellable);
    }
    auto alone = std::make_shared<Form>();
    EXPECT_FALSE(alone->cancelOperation(nullptr));
}

TEST_F(CoreKitViewControllerTests, TheKeyViewLoopSkipsAControllerWithoutKeyViews) {
    auto previous = std::make_shared<KeyView>(ui::Rect(0, 0, 10, 10));
    auto plain = std::make_shared<Form>();
    plain->view()->addSubview(CoreKitView::create(ui::Rect(0, 0, 10, 10)));
    EXPECT_EQ(plain->recalculateKeyViewLoopWithPreviousView(previous), previous);
    EXPECT_EQ(previous->nextKeyView(), nullptr);

    auto withField = std::make_shared<Form>();
    auto field = std::make_shared<KeyView>(ui::Rect(0, 0, 10, 10));
    auto box = CoreKitView::create(ui::Rect(0, 0, 100, 100));
    box->addSubview(field);
    withField->view()->addSubview(box);
    EXPECT_EQ(withField->recalculateKeyViewLoopWithPreviousView(previous), field);
    EXPECT_EQ(previous->nextKeyView(), field);
}

TEST_F(CoreKitViewControllerTests, TheScrollControllersSpacingIsItsScrollViewsLoadedOnFirstAsk) {
    auto controller = std::make_shared<CoreScrollViewController>();
    EXPECT_EQ(controller->loadedScrollView(), nullptr);
    EXPECT_EQ(controller->spacingTop(), 0);
    ASSERT_NE(controller->loadedScrollView(), nullptr) << "the getter loads the view";
    const auto& scrollView = controller->loadedScrollView();
    EXPECT_EQ(scrollView->superview(), controller->view());
    scrollView->setSpacingTop(60);
    EXPECT_EQ(controller->spacingTop(), 60);
    EXPECT_EQ(controller->visibleSpacingTop(), scrollView->visibleSpacingTop());
}

} // namespace
} // namespace tarvel::corekit::tables
