#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/FaceLookup.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {
namespace {

// A controller with a face of its own, as the toolkit's base controller holds one.
class FacedController final : public ui::ViewController, public roles::FaceHolder {
public:
    std::shared_ptr<CoreFace> face() const override { return held; }
    std::shared_ptr<CoreFace> held;
};

// Counts the propagations that reach it.
class CountingView final : public CoreKitView {
public:
    using CoreKitView::CoreKitView;
    void faceDidChange() override { ++changes; }
    int changes = 0;
};

class FaceLookup : public testing::Test {
protected:
    void SetUp() override { CoreFace::setCurrent(m_current); }
    void TearDown() override { CoreFace::setCurrent(nullptr); }
    std::shared_ptr<CoreFace> m_current = CoreFace::light();
};

TEST_F(FaceLookup, AViewWithoutAFaceAnywhereAnswersTheCurrentFace) {
    auto outer = CoreKitView::create();
    auto plain = ui::View::create();
    auto inner = CoreKitView::create();
    outer->addSubview(plain);
    plain->addSubview(inner);
    EXPECT_EQ(inner->face(), m_current);
    EXPECT_EQ(face(*plain), m_current);

    const auto dark = CoreFace::dark();
    outer->setFace(dark);
    EXPECT_EQ(inner->face(), dark) << "through a plain view's chain";
    EXPECT_EQ(face(*plain), dark);
}

TEST_F(FaceLookup, AControllersFaceWinsOverItsViewsSuperview) {
    auto window = ui::Window::create(ui::Rect(0, 0, 100, 100));
    auto container = CoreKitView::create();
    container->setFace(CoreFace::dark());
    window->contentView()->addSubview(container);
    auto controller = std::make_shared<FacedController>();
    controller->held = CoreFace::black();
    controller->setView(CoreKitView::create());
    auto leaf = CoreKitView::create();
    controller->view()->addSubview(leaf);
    container->addSubview(controller->view());

    EXPECT_EQ(std::static_pointer_cast<CoreKitView>(controller->view())->face(), controller->held);
    EXPECT_EQ(leaf->face(), controller->held);
}

TEST_F(FaceLookup, ALayersFaceIsItsViewsElseItsSuperlayersElseTheCurrent) {
    auto view = CoreKitView::create();
    const auto dark = CoreFace::dark();
    view->setFace(dark);
    auto sublayer = ui::Layer::create();
    auto deeper = ui::Layer::create();
    view->layer()->addSublayer(sublayer);
    sublayer->addSublayer(deeper);
    EXPECT_EQ(face(*view->layer()), dark);
    EXPECT_EQ(face(*deeper), dark);
    EXPECT_EQ(face(*ui::Layer::create()), m_current);
}

TEST_F(FaceLookup, OnlyADifferentFaceObjectPropagates) {
    auto view = std::make_shared<CountingView>();
    int handled = 0;
    view->setOnFaceChange([&handled](CoreKitView&) { ++handled; });

    view->setFace(m_current); // the face it inherited, but a first assignment
    EXPECT_EQ(view->changes, 1);
    view->setFace(m_current);
    EXPECT_EQ(view->changes, 1) << "the very same face again";
    view->setFace(CoreFace::light()); // the same colours, a new face
    EXPECT_EQ(view->changes, 2);
    EXPECT_EQ(handled, 2);
}

TEST_F(FaceLookup, ANewFaceReachesEveryViewOnceAndHandlersRunAfterTheSubtree) {
    std::vector<std::string> order;
    auto container = std::make_shared<CountingView>();
    auto first = std::make_shared<CountingView>();
    auto nested = std::make_shared<CountingView>();
    auto second = std::make_shared<CountingView>();
    container->addSubview(first);
    first->addSubview(nested);
    container->addSubview(second);
    auto note = [&order](const char* name) { return [&order, name](CoreKitView&) { order.push_back(name); }; };
    container->setOnFaceChange(note("container"));
    first->setOnFaceChange(note("first"));
    nested->setOnFaceChange(note("nested"));
    second->setOnFaceChange(note("second"));

    const auto dark = CoreFace::dark();
    container->setFace(dark);
    for (auto* view : {container.get(), first.get(), nested.get(), second.get()})
        EXPECT_EQ(view->changes, 1);
    EXPECT_EQ(order, (std::vector<std::string>{"nested", "first", "second", "container"}));
    EXPECT_EQ(nested->face(), dark);
}

TEST_F(FaceLookup, AViewEnteringAWindowIsToldToReadItsFace) {
    auto window = ui::Window::create(ui::Rect(0, 0, 100, 100));
    auto view = std::make_shared<CountingView>();
    window->contentView()->addSubview(view);
    EXPECT_EQ(view->changes, 1);
    view->removeFromSuperview();
    EXPECT_EQ(view->changes, 1) << "leaving tells nothing";
}

TEST_F(FaceLookup, AFaceBackgroundPaintsItsColourAndAnythingElseClearsIt) {
    auto view = CoreKitView::create();
    const auto face = CoreFace::dark();
    view->setBackground(face->background);
    EXPECT_EQ(view->backgroundColor(), face->background.color);
    view->setBackground(face->title);
    EXPECT_EQ(view->backgroundColor(), face->title);
    view->setBackground(42);
    EXPECT_EQ(view->backgroundColor(), std::nullopt);
}

} // namespace
} // namespace tarvel::corekit
