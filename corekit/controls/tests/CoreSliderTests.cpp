/*
 * Checks how a slider turns raw values, mouse positions and screen reader input into whole steps,
 * and when it reports a step to its target. Stage nests a slider in a row that is also its target
 * and records what it is sent. Tests send input through Stage, then compare the slider's value
 * with the row's list. Snapping and drawing are tested on a lone slider.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/controls/CoreSlider.h"
#include "corekit/controls/tests/ControlEvents.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {
namespace {

const ui::Action kChanged{"changed:"};

// The form row the slider sits in: it owns the slider and is its target.
class SliderRow final : public CoreKitView {
public:
    using CoreKitView::CoreKitView;
    // The cast is unchecked, so kChanged must come from a CoreSlider; here only the stage's slider
    // is given that action.
    bool performAction(ui::Action action, ui::Responder* sender) override {
        if (action != kChanged)
            return CoreKitView::performAction(action, sender);
        values.push_back(static_cast<CoreSlider*>(sender)->doubleValue());
        return true;
    }
    std::vector<double> values;
};

// Sets just the maximum, so the range is 0 to 4 from the slider's default minimum. The screen
// reader test relies on that when -1 ends up as 0.
struct Stage {
    Stage() {
        window = ui::Window::create(ui::Rect(0, 0, 300, 100));
        content = CoreKitView::create(ui::Rect(0, 0, 300, 100));
        window->setContentView(content);
        row = std::make_shared<SliderRow>(ui::Rect(0, 0, 300, 40));
        content->addSubview(row);
        slider = CoreSlider::create(ui::Rect(0, 0, 200, 28));
        row->addSubview(slider);
        slider->setMaxValue(4);
        slider->target = row;
        slider->action = kChanged;
    }
    // The x of a value along the slider's bar.
    double xOf(double value) const {
        // The knob is moved, measured and put back, so the slider's own layout supplies the
        // position. This works during a drag because setDoubleValue sends no action.
        const double old = slider->doubleValue();
        slider->setDoubleValue(value);
        const double x = slider->knobRect().midX();
        slider->setDoubleValue(old);
        return x;
    }
    void send(ui::EventType type, double x) { test::sendMouse(*slider, type, {x, 14}); }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<CoreKitView> content;
    std::shared_ptr<SliderRow> row;
    std::shared_ptr<CoreSlider> slider;
};

TEST(CoreSlider, SnapsToWholeNumbersWithHalvesAwayFromZero) {
    auto slider = CoreSlider::create(ui::Rect(0, 0, 200, 28));
    slider->setMinValue(-3);
    slider->setMaxValue(4);
    // The halves tell rounding rules apart: half to even would give 2 for 2.5, and floor(x + 0.5)
    // would give 0 for -0.5.
    const std::pair<double, double> cases[] = {{2.5, 3}, {-0.5, -1}, {2.4, 2}, {-2.6, -3}};
    for (const auto& [given, snapped] : cases) {
        slider->setDoubleValue(given);
        slider->changed(slider.get());
        EXPECT_EQ(slider->doubleValue(), snapped) << given;
    }
}

TEST(CoreSlider, ANonContinuousSliderSendsOnceAtTheReleaseAndNotForTheLastValueAgain) {
    Stage stage;
    stage.slider->isContinuous = false;
    stage.send(ui::EventType::leftMouseDown, stage.xOf(0));
    stage.send(ui::EventType::leftMouseDragged, stage.xOf(1));
    stage.send(ui::EventType::leftMouseDragged, stage.xOf(2.2));
    EXPECT_EQ(stage.slider->doubleValue(), 2) << "the knob snaps while dragging";
    stage.send(ui::EventType::leftMouseDragged, stage.xOf(3));
    EXPECT_TRUE(stage.row->values.empty());
    stage.send(ui::EventType::leftMouseUp, stage.xOf(3));
    EXPECT_EQ(stage.row->values, (std::vector<double>{3}));

    // The press moves the value to 1 and the release brings it back to 3. What counts is the value
    // last sent, not the value at the press, so nothing is added.
    stage.send(ui::EventType::leftMouseDown, stage.xOf(1));
    stage.send(ui::EventType::leftMouseUp, stage.xOf(3));
    EXPECT_EQ(stage.row->values.size(), 1u) << "released on the step last sent";

    stage.slider->isContinuous = true;
    stage.send(ui::EventType::leftMouseDown, stage.xOf(2));
    stage.send(ui::EventType::leftMouseDragged, stage.xOf(1));
    stage.send(ui::EventType::leftMouseUp, stage.xOf(1));
    EXPECT_EQ(stage.row->values, (std::vector<double>{3, 2, 1})) << "continuous: each change once";
}

// A value a screen reader sets is the user's change: snapped, clamped and sent at once though the slider reports
// only at a release, never twice for one step, and refused by a disabled slider.
TEST(CoreSlider, AValueSetByAScreenReaderIsSnappedAndSentOnce) {
    Stage stage;
    stage.slider->isContinuous = false;
    struct Case {
        double given;
        bool taken;
        double value;
        std::vector<double> sent;
    };
    // The cases share one slider, so their order matters: sent is the whole list so far. 3.4 snaps
    // to the 3 already sent and is accepted without a new entry; NaN is refused and leaves the 0
    // from the case before.
    const Case cases[] = {
        {2.6, true, 3, {3}},  {3.4, true, 3, {3}}, // the step last sent
        {9, true, 4, {3, 4}}, {-1, true, 0, {3, 4, 0}}, {std::nan(""), false, 0, {3, 4, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stage.slider->accessibilitySetValue(c.given), c.taken) << c.given;
        EXPECT_EQ(stage.slider->doubleValue(), c.value) << c.given;
        EXPECT_EQ(stage.row->values, c.sent) << c.given;
        EXPECT_EQ(stage.slider->accessibilityValue()->now, c.value) << c.given;
    }
    stage.slider->setEnabled(false);
    EXPECT_FALSE(stage.slider->accessibilitySetValue(2));
    EXPECT_EQ(stage.slider->doubleValue(), 0);
    EXPECT_EQ(stage.row->values.size(), 3u);
}

TEST(CoreSlider, AReleasedRowFreesItsSlider) {
    std::weak_ptr<CoreSlider> slider;
    {
        Stage stage;
        slider = stage.slider;
        // The content view, then the stage, must let go of the row before it can die and release
        // its subview. A strong target would close a cycle between row and slider and keep both
        // alive.
        stage.row->removeFromSuperview();
        stage.slider.reset();
        stage.row.reset();
        EXPECT_TRUE(slider.expired()) << "the slider holds its row weakly";
    }
}

TEST(CoreSlider, TheLabelReservesRoomAndTicksMarkEveryStep) {
    auto slider = CoreSlider::create(ui::Rect(0, 0, 200, 28));
    slider->setMaxValue(4);
    EXPECT_EQ(slider->valueLabelWidth(), 0);
    EXPECT_EQ(slider->trackRect().width(), 200);
    slider->valueLabels = std::vector<std::string>{"0", "1", "2", "3", "4"};
    EXPECT_GT(slider->valueLabelWidth(), 4);
    EXPECT_EQ(slider->trackRect().width(), 200 - slider->valueLabelWidth());

    slider->drawsTickMarks = true;
    const auto picture = slider->snapshotImageWithScale(1);
    ASSERT_TRUE(picture);
    const auto alphaAt = [&](double x, double y) { return picture->pixel(int(x), int(y)) >> 24; };
    // Ticks rise 3 above the 2-point bar (y 13): at the ends and in between, nothing between the ticks.
    slider->setDoubleValue(4);
    const double start = 12;
    // Follows the track width, which the labels have reduced. With labels 30 wide, for example,
    // the track is 170, end is 12 + 146 - 2 = 156, and the point checked between the first two of
    // five ticks is x 30.
    const double end = 12 + (slider->trackRect().width() - 16 - 8) - 2;
    EXPECT_GT(alphaAt(start, 11), 0u) << "the first tick at the bar's start";
    EXPECT_GT(alphaAt(end + 1, 11), 0u) << "the last at its end";
    EXPECT_EQ(alphaAt((start + (start + (end - start) / 4)) / 2, 11), 0u) << "between two ticks";
    EXPECT_GT(alphaAt(198, 14), 0u) << "the pill at the right end";
}

} // namespace
} // namespace tarvel::corekit
