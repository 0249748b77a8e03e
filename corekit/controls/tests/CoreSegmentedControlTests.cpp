/*
 * Presses a segmented control inside a window with mouse events given in the control's own
 * coordinates. A press picks a candidate segment, dragging off and back switches its highlight,
 * and a release inside commits the value and sends valueChanged to the row's Counter. The last
 * case draws the content view into a bitmap and compares single pixels.
 */
#include <memory>
#include <optional>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>

#include "corekit/base/ImageContext.h"
#include "corekit/controls/CoreSegmentedControl.h"
#include "corekit/controls/tests/ControlEvents.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit {
namespace {

using Item = CoreSegmentedControl::Item;

// A 12 × 12 glyph: a filled square.
ui::ImageRef glyph() {
    return makeImage({12, 12}, 1, [](ui::GraphicsContext& context) {
        context.setFillColor(ui::Color::black());
        context.fillRect(ui::Rect(0, 0, 12, 12));
    });
}

// Three segments in a window, pressed and released through the window as the host would.
struct Row {
    explicit Row(bool allowsEmpty = false, std::optional<std::int64_t> value = 1) {
        window = ui::Window::create(ui::Rect(0, 0, 200, 100));
        content = CoreKitView::create(ui::Rect(0, 0, 200, 100));
        window->setContentView(content);
        // The values 1 to 3 are not the indices, so a mix-up of the two would show. The third
        // segment has no image, which the control has to accept.
        control = CoreSegmentedControl::create({{1, glyph(), "one"}, {2, glyph(), "two"}, {3, nullptr, "three"}},
                                               allowsEmpty, value);
        control->setFrameOrigin({10, 10});
        content->addSubview(control);
        // This entry is for another event and does not name the counter, so the count stands for
        // valueChanged alone.
        control->addTarget(nullptr, ui::Action("unused:"), CoreControl::Event::touchDown);
        control->addTarget(counter, ui::Action("changed:"), CoreControl::Event::valueChanged);
    }
    void send(ui::EventType type, ui::Point inControl) { test::sendMouse(*control, type, inControl); }
    void click(ui::Point at) {
        send(ui::EventType::leftMouseDown, at);
        send(ui::EventType::leftMouseUp, at);
    }
    struct Counter final : ui::Responder {
        // Counts whatever action arrives without looking at its name, and returns true to report
        // it as handled.
        bool performAction(ui::Action, ui::Responder*) override {
            ++changes;
            return true;
        }
        int changes = 0;
    };
    std::shared_ptr<Counter> counter = std::make_shared<Counter>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<CoreKitView> content;
    std::shared_ptr<CoreSegmentedControl> control;
};

TEST(CoreSegmentedControl, ThreeItemsMakeARowOf136By24AndAPressInAGapSelectsNothing) {
    Row row;
    // Three segments of 44 with two gaps of 2 give 3 × 44 + 2 × 2 = 136. They start at 0, 46 and
    // 92, so x = 45 falls in the first gap.
    EXPECT_EQ(row.control->frame().size, (ui::Size{136, 24}));
    row.click({45, 12}); // the gap between the first two segments
    EXPECT_EQ(row.control->value(), 1);
    EXPECT_EQ(row.counter->changes, 0);
    row.click({92, 12}); // the third segment starts at 92
    EXPECT_EQ(row.control->value(), 3);
    EXPECT_EQ(row.counter->changes, 1);
}

TEST(CoreSegmentedControl, TheValueChangesOnlyOnTouchUpInside) {
    Row row;
    row.send(ui::EventType::leftMouseDown, {60, 12});
    EXPECT_EQ(row.control->highlightedValue(), 2);
    EXPECT_EQ(row.control->value(), 1) << "not before the release";
    // x = 100 lies in the third segment, yet that one is not highlighted: a drag never moves the
    // candidate away from the segment pressed first.
    row.send(ui::EventType::leftMouseDragged, {100, 12});
    EXPECT_EQ(row.control->highlightedValue(), std::nullopt) << "off the candidate";
    row.send(ui::EventType::leftMouseDragged, {60, 12});
    EXPECT_EQ(row.control->highlightedValue(), 2) << "back on it";
    // y = 60 is below the control, which is 24 high, so the release does not count as inside
    // although x still fits the candidate.
    row.send(ui::EventType::leftMouseDragged, {60, 60});
    row.send(ui::EventType::leftMouseUp, {60, 60});
    EXPECT_EQ(row.control->value(), 1) << "released outside";
    EXPECT_EQ(row.counter->changes, 0);

    row.control->setValue(2);
    EXPECT_EQ(row.counter->changes, 0) << "a value set in code sends nothing";
    // An unknown value clears the selection of 2 and does not leave it standing.
    row.control->setValue(7);
    EXPECT_EQ(row.control->value(), std::nullopt) << "no item carries 7";
}

TEST(CoreSegmentedControl, ClickingTheSelectedSegmentDeselectsOnlyWhenEmptySelectionIsAllowed) {
    for (const bool allowsEmpty : {false, true}) {
        Row row(allowsEmpty);
        // x = 10 lies in the first segment, which the row has selected from the start.
        row.click({10, 12});
        EXPECT_EQ(row.control->value(), allowsEmpty ? std::nullopt : std::optional<std::int64_t>(1));
        EXPECT_EQ(row.counter->changes, allowsEmpty ? 1 : 0);
    }
    Row disabled;
    disabled.control->setEnabled(false);
    disabled.click({60, 12});
    EXPECT_EQ(disabled.control->value(), 1);
}

TEST(CoreSegmentedControl, TheSelectedSegmentIsSolidWithItsImageCutOut) {
    Row row;
    const auto backdrop = ui::Color::sRGB(1, 0, 0);
    row.content->setBackgroundColor(backdrop);
    // At scale 1 a point is one pixel, so the layout's coordinates can be used to read the bitmap.
    const auto picture = row.content->snapshotImageWithScale(1);
    ASSERT_TRUE(picture);
    cairo_surface_t* surface = ui::surfaceOfBitmap(*picture);
    ASSERT_NE(surface, nullptr);
    // The picture is written to the working directory for a look by eye; the checks below read the
    // bitmap itself.
    cairo_surface_write_to_png(surface, "segments.png");
    cairo_surface_destroy(surface);
    // The control's origin is (10, 10) in the content view, so each control coordinate is shifted
    // by 10.
    const auto at = [&](double x, double y) { return picture->pixel(int(x) + 10, int(y) + 10); };
    // (22, 12) is the middle of the first segment, where the cut-out glyph lets the red backdrop
    // through.
    EXPECT_EQ(at(22, 12), 0xFFFF0000u) << "the glyph of the selected segment shows the backdrop";
    EXPECT_NE(at(3, 12), 0xFFFF0000u) << "the solid block around it";
    // The second glyph is centred at 46 + 22 = 68, while x = 49 is in the same segment but beside
    // the glyph.
    EXPECT_NE(at(68, 12), at(49, 12)) << "the unselected glyph is drawn in full colour over the faint block";
    EXPECT_EQ(at(45, 12), 0xFFFF0000u) << "the gap";
}

} // namespace
} // namespace tarvel::corekit
