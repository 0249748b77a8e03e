#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/CorePanGestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {
namespace {

using State = CorePanGestureRecognizer::State;

TEST(CorePanGestureRecognizer, RunsItsActionAsThePanBeginsChangesAndEnds) {
    std::vector<State> seen;
    auto pan = CorePanGestureRecognizer::create([&seen](CorePanGestureRecognizer& p) { seen.push_back(p.state()); });
    EXPECT_FALSE(pan->forwarding);
    for (State s : {State::began, State::changed, State::changed, State::ended, State::possible})
        pan->setState(s);
    EXPECT_EQ(seen, (std::vector<State>{State::began, State::changed, State::changed, State::ended}));
}

TEST(CorePanGestureRecognizer, TranslationAndLocationAreGivenInTheAskingView) {
    auto window = ui::Window::create(ui::Rect(0, 0, 200, 100));
    auto view = ui::View::create(ui::Rect(50, 10, 100, 80));
    window->contentView()->addSubview(view);
    auto pan = CorePanGestureRecognizer::create();

    pan->setTranslation({30, 20}, nullptr); // window coordinates: y up
    EXPECT_EQ(pan->translationInView(view.get()), (ui::Point{30, -20})) << "views are flipped";
    pan->setTranslation({5, 5}, view.get());
    EXPECT_EQ(pan->translationInView(nullptr), (ui::Point{5, -5}));

    ui::Event moved;
    moved.type = ui::EventType::mouseMoved;
    moved.locationInWindow = {60, 80}; // 20 below the window's top
    window->sendEvent(moved);
    pan->setLocationInWindow({0, 0}); // stale: the window's pointer wins for a view in a window
    EXPECT_EQ(pan->locationInView(view.get()), (ui::Point{10, 10}));
    EXPECT_EQ(pan->locationInView(nullptr), (ui::Point{0, 0}));
}

} // namespace
} // namespace tarvel::corekit
