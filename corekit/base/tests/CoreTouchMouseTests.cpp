#include <gtest/gtest.h>

#include "corekit/base/CoreTouchMouse.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {
namespace {

TEST(CoreTouchMouse, LocationIsInWindowCoordinatesOrFlippedIntoAView) {
    auto window = ui::Window::create(ui::Rect(0, 0, 300, 200));
    auto view = ui::View::create(ui::Rect(10, 20, 100, 50)); // top left in the flipped content
    window->contentView()->addSubview(view);
    const CoreTouchMouse touch(ui::Event{.type = ui::EventType::leftMouseDown, .locationInWindow = {15, 170}});

    EXPECT_EQ(touch.locationInView(nullptr), ui::Point(15, 170));
    EXPECT_EQ(touch.locationInView(view.get()), ui::Point(5, 10)) << "y from the view's top";
    EXPECT_EQ(touch.event().type, ui::EventType::leftMouseDown);
}

} // namespace
} // namespace tarvel::corekit
