#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace tarvel::ui {
namespace {

class RecordingController final : public ViewController {
public:
    explicit RecordingController(std::vector<std::string>& log) : m_log(log) {}

    void loadView() override {
        m_log.push_back("loadView");
        setView(View::create(Rect(0, 0, 320, 480)));
    }
    void viewDidLoad() override { m_log.push_back("viewDidLoad"); }
    void viewWillAppear() override { m_log.push_back("willAppear"); }
    void viewDidAppear() override { m_log.push_back("didAppear"); }
    void viewWillDisappear() override { m_log.push_back("willDisappear"); }
    void viewDidDisappear() override { m_log.push_back("didDisappear"); }
    void willMoveToParent(ViewController* parent) override { m_log.push_back(parent ? "willMove" : "willLeave"); }
    void didMoveToParent(ViewController* parent) override { m_log.push_back(parent ? "didMove" : "didLeave"); }

private:
    std::vector<std::string>& m_log;
};

class RecordingAnimator final : public PresentationAnimator {
public:
    std::vector<std::pair<ViewController*, ViewController*>> presented, dismissed;
    void animatePresentation(ViewController& shown, ViewController& by) override { presented.push_back({&shown, &by}); }
    void animateDismissal(ViewController& shown, ViewController& by) override { dismissed.push_back({&shown, &by}); }
};

TEST(ViewController, LoadsItsViewOnceOnFirstUseAndAppearsWithIt) {
    std::vector<std::string> log;
    auto controller = std::make_shared<RecordingController>(log);
    EXPECT_FALSE(controller->isViewLoaded());
    const auto view = controller->view();
    EXPECT_EQ(controller->view(), view);
    EXPECT_EQ(log, (std::vector<std::string>{"loadView", "viewDidLoad"}));

    log.clear();
    auto window = Window::create(Rect(0, 0, 400, 400));
    window->setContentViewController(controller);
    EXPECT_EQ(window->contentView(), view);
    EXPECT_EQ(view->frame(), Rect(0, 0, 400, 400)); // fills the window
    view->removeFromSuperview();
    EXPECT_EQ(log, (std::vector<std::string>{"willAppear", "didAppear", "willDisappear", "didDisappear"}));
}

TEST(ViewController, ChildrenMoveBetweenParents) {
    std::vector<std::string> log;
    auto first = ViewController::create();
    auto second = ViewController::create();
    auto child = std::make_shared<RecordingController>(log);
    first->addChild(child);
    second->insertChild(child, 5); // past the end: appended
    EXPECT_TRUE(first->children().empty());
    EXPECT_EQ(second->children(), (std::vector<std::shared_ptr<ViewController>>{child}));
    EXPECT_EQ(child->parent(), second);
    child->removeFromParent();
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"willMove", "didMove", "willLeave", "didLeave", "willMove", "didMove",
                                             "willLeave", "didLeave"}));
}

TEST(ViewController, PresentsThroughItsAnimatorAndDismissesWithTheSameOne) {
    auto presenter = ViewController::create();
    auto sheet = ViewController::create();
    auto animator = std::make_shared<RecordingAnimator>();
    presenter->presentViewController(sheet, animator);
    EXPECT_EQ(sheet->presentingViewController(), presenter);
    EXPECT_EQ(presenter->presentedViewControllers(), (std::vector<std::shared_ptr<ViewController>>{sheet}));
    ASSERT_EQ(animator->presented.size(), 1u);
    EXPECT_EQ(animator->presented[0], std::make_pair(static_cast<ViewController*>(sheet.get()), presenter.get()));

    presenter->dismissViewController(ViewController::create()); // not presented here: nothing happens
    EXPECT_TRUE(animator->dismissed.empty());
    std::weak_ptr<ViewController> weakSheet = sheet;
    presenter->dismissViewController(sheet);
    EXPECT_EQ(animator->dismissed.size(), 1u);
    EXPECT_TRUE(presenter->presentedViewControllers().empty());
    EXPECT_EQ(sheet->presentingViewController(), nullptr);
    sheet.reset();
    EXPECT_TRUE(weakSheet.expired()); // nothing kept it: no cycle through the presenter
}

} // namespace
} // namespace tarvel::ui
