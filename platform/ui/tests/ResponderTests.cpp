#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace tarvel::ui {
namespace {

const Action kToggle{"toggle:"};

// A view that handles one action (or none) and records who was asked.
class HandlingView final : public View {
public:
    HandlingView(std::string name, std::vector<std::string>& asked, Action handles = {})
        : m_name(std::move(name)), m_asked(asked), m_handles(handles) {}

    bool performAction(Action action, Responder* sender) override {
        m_asked.push_back(m_name);
        if (!m_handles.isEmpty() && action == m_handles)
            return true;
        return View::performAction(action, sender);
    }

private:
    std::string m_name;
    std::vector<std::string>& m_asked;
    Action m_handles;
};

class CancellingController final : public ViewController {
public:
    bool cancelled = false;
    bool cancelOperation(Responder* /*sender*/) override { return cancelled = true; }
};

TEST(Responder, ActionIdsAreInternedNames) {
    EXPECT_EQ(Action("toggle:"), kToggle);
    EXPECT_NE(Action("toggle"), kToggle);
    EXPECT_EQ(kToggle.name(), "toggle:");
    EXPECT_EQ(actions::cancelOperation.name(), "cancelOperation:");
    EXPECT_TRUE(Action().isEmpty());
}

TEST(Responder, TryToPerformWalksFromViewToSuperviewAndStopsAtTheFirstHandler) {
    std::vector<std::string> asked;
    auto top = std::make_shared<HandlingView>("top", asked, kToggle);
    auto middle = std::make_shared<HandlingView>("middle", asked, kToggle);
    auto leaf = std::make_shared<HandlingView>("leaf", asked);
    top->addSubview(middle);
    middle->addSubview(leaf);

    EXPECT_TRUE(leaf->tryToPerform(kToggle, nullptr));
    EXPECT_EQ(asked, (std::vector<std::string>{"leaf", "middle"}));
    asked.clear();
    EXPECT_FALSE(leaf->tryToPerform(Action("nobody:"), nullptr));
    EXPECT_EQ(asked, (std::vector<std::string>{"leaf", "middle", "top"}));
    EXPECT_FALSE(leaf->tryToPerform(actions::moveLeft, nullptr)); // the standard members answer no by default
}

TEST(Responder, TheChainRunsFromARootViewThroughItsControllerToTheWindow) {
    auto window = Window::create(Rect(0, 0, 300, 200));
    auto controller = std::make_shared<CancellingController>();
    auto container = View::create(Rect(0, 0, 300, 200));
    window->contentView()->addSubview(container);
    container->addSubview(controller->view());
    auto leaf = View::create(Rect());
    controller->view()->addSubview(leaf);

    std::vector<Responder*> chain;
    for (auto r = leaf->nextResponder(); r; r = r->nextResponder())
        chain.push_back(r.get());
    const std::vector<Responder*> expected = {controller->view().get(),    controller.get(),          container.get(),
                                              window->contentView().get(), window->frameView().get(), window.get()};
    EXPECT_EQ(chain, expected);
    EXPECT_EQ(leaf->viewController(), nullptr);
    EXPECT_EQ(controller->view()->viewController(), controller);

    EXPECT_TRUE(leaf->tryToPerform(actions::cancelOperation, nullptr));
    EXPECT_TRUE(controller->cancelled);

    // An explicit next responder wins over the natural one.
    auto other = View::create(Rect());
    leaf->setNextResponder(other);
    EXPECT_EQ(leaf->nextResponder(), other);
}

// Goes back and takes pans for the chain below it.
class NavigatingController final : public ViewController {
public:
    void navigationBack(Responder* sender) override { backFrom.push_back(sender); }
    std::shared_ptr<Responder> navigationPanHandlerFor(GestureRecognizer& /*pan*/) override {
        return shared_from_this();
    }
    std::vector<Responder*> backFrom;
};

TEST(Responder, NavigationMessagesTravelUpToTheFirstResponderThatTakesThem) {
    auto window = Window::create(Rect(0, 0, 300, 200));
    auto controller = std::make_shared<NavigatingController>();
    window->contentView()->addSubview(controller->view());
    auto leaf = View::create(Rect());
    controller->view()->addSubview(leaf);
    auto sender = View::create(Rect());
    GestureRecognizer pan;

    leaf->navigationBack(sender.get());
    EXPECT_EQ(controller->backFrom, std::vector<Responder*>{sender.get()});
    EXPECT_EQ(leaf->navigationPanHandlerFor(pan), controller);

    // Outside the controller nothing takes them: the walk ends at the window without an answer.
    auto outside = View::create(Rect());
    window->contentView()->addSubview(outside);
    outside->navigationBack(sender.get());
    EXPECT_EQ(controller->backFrom.size(), 1u);
    EXPECT_EQ(outside->navigationPanHandlerFor(pan), nullptr);
}

} // namespace
} // namespace tarvel::ui
