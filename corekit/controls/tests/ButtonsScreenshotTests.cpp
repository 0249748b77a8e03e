/*
 * Shows real controls in a GTK window, takes a picture of it and compares single points with the
 * colours the current face gives for each state. One test also drives the X pointer with xdotool,
 * so hovering and clicking pass through the window system instead of direct calls. Both tests add
 * their controls to the content before show(), then wait for frames before taking the picture.
 * Sample points are in content coordinates with y down, so moving a control means moving its
 * samples too.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreLayer.h"
#include "corekit/base/ImageContext.h"
#include "corekit/base/tests/ToolkitScreenshotTest.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/controls/CoreMultiButton.h"
#include "corekit/controls/CoreSegmentedControl.h"
#include "corekit/controls/CoreSlider.h"
#include "corekit/controls/CoreSwitch.h"
#include "corekit/controls/tests/ControlsScreenshotTest.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

// From gdk/x11/gdkx.h, whose Xlib macros (None, Bool) break GoogleTest's headers.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace tarvel::corekit {
namespace {

// Counts the actions sent to it.
class Taps final : public ui::Responder {
public:
    bool performAction(ui::Action action, ui::Responder* sender) override {
        // Other actions go to the base class, so count rises for touchUpInside alone.
        if (action != CoreButton::touchUpInsideAction)
            return ui::Responder::performAction(action, sender);
        ++count;
        return true;
    }
    int count = 0;
};

class ButtonsScreenshot : public test::ControlsScreenshotTest {
protected:
    ButtonsScreenshot() : ControlsScreenshotTest(ui::Rect(0, 0, 400, 120)) {}

    // An icon button of 60 × 60 at x, its icon a square inset by 20 in the face's colour for its state.
    std::shared_ptr<CoreButton> iconButton(double x) {
        // For x = 70 the button covers 70 to 130 across and 20 to 80 down, and its icon 90 to 110
        // and 40 to 60. The samples at x + 30 and y = 50 therefore hit the icon's centre.
        auto button = CoreButton::create();
        button->setFrame(ui::Rect(x, 20, 60, 60));
        button->setDrawingHandler([](CoreButton& b, ui::GraphicsContext& context, ui::Rect rect) {
            // The colour is asked for at drawing time, so a state set after this call still shows
            // in the picture.
            context.setFillColor(b.face()->buttonColor(b));
            context.fillRect(ui::Rect(rect.minX() + 20, rect.minY() + 20, rect.width() - 40, rect.height() - 40));
        });
        content->addSubview(button);
        return button;
    }

    // Runs xdotool at a point of the content (y down), as a user's pointer.
    void pointer(const std::string& verb, double x, double y) {
        auto& host = *ui::WindowHost::find(*m_window);
        GtkNative* native = GTK_NATIVE(host.gtkWindow());
        double sx = 0, sy = 0, nx = 0, ny = 0;
        // xdotool counts from the corner of the X surface, which can lie outside the widget's own
        // corner, for instance by the width of a shadow. The point is therefore first taken to the
        // native widget and then moved by this offset.
        gtk_native_get_surface_transform(native, &sx, &sy);
        ASSERT_TRUE(gtk_widget_translate_coordinates(host.host().widget(), GTK_WIDGET(native), x, y, &nx, &ny));
        const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(native)));
        // One command focuses the window, moves the pointer and then clicks, so the steps keep
        // their order; --sync waits for the focus before going on.
        std::string command = "xdotool windowfocus --sync " + xid + " mousemove --window " + xid + " " +
                              std::to_string(int(nx + sx)) + " " + std::to_string(int(ny + sy));
        // An empty verb only moves the pointer, which is how the test hovers without clicking.
        if (!verb.empty())
            command += " " + verb;
        int status = -1;
        // This blocks the main thread until xdotool ends, so the events it causes are handled only
        // once the caller runs the main loop again.
        ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr));
        ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << command;
    }

    test::ManualSprings springs;
};

TEST_F(ButtonsScreenshot, EachStateShowsItsColourAndTheHoverLayerFollowsThePointer) {
    const auto face = CoreFace::current();
    content->setBackgroundColor(face->background.color);
    auto normal = iconButton(0);
    auto highlighted = iconButton(70);
    highlighted->setHighlighted(true);
    auto selected = iconButton(140);
    selected->setSelected(true);
    auto disabled = iconButton(210);
    disabled->setEnabled(false);
    auto hovered = iconButton(300);
    hovered->setShowsHoverState(true);
    auto taps = std::make_shared<Taps>();
    hovered->addTarget(taps, CoreButton::touchUpInsideAction, CoreControl::Event::touchUpInside);
    // The controls are complete and the window is mapped from here on; pointer() needs its surface
    // and X id.
    auto& host = show();

    pointer("", 330, 50);
    ASSERT_TRUE(test::runMainUntil([&] { return hovered->isHovering(); })) << "the tracking area saw the pointer";
    // The hover layer fades in on a spring, so it is brought to its end value first and then given
    // frames to reach the screen. A picture taken earlier could catch it half faded.
    springs.settle();
    test::waitForFrames(host.host().widget(), 2);
    const auto shot = test::Screenshot::take(*m_window, "buttons");
    // Without a picture there is nothing to sample, so the test stops here and reports the
    // screenshot's own error.
    ASSERT_GT(shot.width(), 0) << shot.error();
    // The state colours are translucent over the face.
    EXPECT_TRUE(shot.shows("normal", 30, 50, test::over(face->button.normal, face->background.color)));
    EXPECT_TRUE(shot.shows("highlighted", 100, 50, test::over(face->button.highlighted, face->background.color)));
    EXPECT_TRUE(shot.shows("selected", 170, 50, test::over(face->button.selected, face->background.color)));
    EXPECT_TRUE(shot.shows("disabled", 240, 50, test::over(face->button.disabled, face->background.color)));
    // The hover layer of a 60 × 60 button: 34 × 28 at (13, 16), here (313, 36), half strength.
    const ui::Color hover = test::over(ui::Color::black().withAlpha(0.05), face->background.color);
    // The point is inside the layer, which starts at (313, 36), but left of the icon, which starts
    // at 320. The next sample, at 305, is still on the button, which starts at 300, but outside
    // the layer.
    EXPECT_TRUE(shot.shows("the hover layer beside the icon", 316, 40, hover, 0.02));
    EXPECT_TRUE(shot.shows("the bare face outside the hover layer", 305, 40, face->background.color, 0.02));

    pointer("click 1", 330, 50);
    ASSERT_TRUE(test::runMainUntil([&] { return taps->count > 0; })) << "the click reached the button";
    // The wait above ends at the first action. Draining the queue lets a second one arrive, so the
    // exact count also catches a click that is sent twice.
    test::drainMainQueue();
    EXPECT_EQ(taps->count, 1);
}

TEST_F(ButtonsScreenshot, TheFormControlsShowTheirStates) {
    const auto face = CoreFace::current();
    content->setBackgroundColor(face->background.color);
    auto on = CoreSwitch::create(ui::Rect(10, 10, 45, 28));
    auto off = CoreSwitch::create(ui::Rect(70, 10, 45, 28));
    content->addSubview(on);
    content->addSubview(off);
    on->setOn(true, false);
    // The glyph is opaque black, yet the picture is expected to show the face's background at its
    // place in the selected segment: there it acts as a shape cut out of the block, and its own
    // colour is lost.
    const auto glyph = makeImage({12, 12}, 1, [](ui::GraphicsContext& context) {
        context.setFillColor(ui::Color::black());
        context.fillRect(ui::Rect(0, 0, 12, 12));
    });
    auto segments = CoreSegmentedControl::create({{1, glyph, {}}, {2, glyph, {}}, {3, glyph, {}}}, false, 1);
    segments->setFrameOrigin({140, 12});
    content->addSubview(segments);
    auto slider = CoreSlider::create(ui::Rect(10, 50, 250, 28));
    slider->setMaxValue(4);
    // Two of four puts the value halfway, away from the right end that is sampled below.
    slider->setDoubleValue(2);
    slider->drawsTickMarks = true;
    slider->valueLabels = std::vector<std::string>{"0", "1", "2", "3", "4"};
    content->addSubview(slider);
    auto asButton = CoreMultiButton::create();
    asButton->setFrame(ui::Rect(0, 80, 300, 20));
    asButton->setTitle("Button style", 0);
    asButton->setTitleColor(face->title, 0);
    asButton->setSelected(true);
    content->addSubview(asButton);
    auto asCell = CoreMultiButton::create();
    asCell->setFrame(ui::Rect(0, 100, 300, 20));
    // This row takes the last 20 of the content's height of 120.
    asCell->style = CoreMultiButton::Style::cell;
    asCell->decoration = CoreMultiButton::Decoration::arrow;
    asCell->setTitle("Cell style", 0);
    content->addSubview(asCell);
    auto& host = show();
    test::waitForFrames(host.host().widget(), 2);

    const auto shot = test::Screenshot::take(*m_window, "controls");
    ASSERT_GT(shot.width(), 0) << shot.error();
    // The on switch spans 10 to 55 and is sampled 8 from its left end; the off switch spans 70 to
    // 115 and is sampled 7 from its right end. The state decides which end leaves the slot
    // visible.
    EXPECT_TRUE(shot.shows("the accent in the on slot", 18, 24, CoreButton::accentColor(), 0.03));
    EXPECT_TRUE(shot.shows("the faint off slot", 108, 24,
                           test::over(face->title.withAlpha(0.025), face->background.color), 0.03));
    // The control starts at x = 140. This sample is 22 in, on the glyph, and the next one 5 in, on
    // the block beside it at the same height.
    EXPECT_TRUE(shot.shows("the selected segment's glyph shows the backdrop", 162, 24, face->background.color, 0.03));
    EXPECT_TRUE(shot.shows("the selected segment's block", 145, 24,
                           test::over(face->cell.button.normal.normal, face->background.color), 0.03));
    EXPECT_TRUE(shot.shows("the checkbox dot in the accent", 279, 90, CoreButton::accentColor(), 0.05));
    // Only a difference from the background is asked for here, 5 in from the slider's right end at
    // 260 and at half its height, 50 + 14 = 64.
    EXPECT_FALSE(shot.shows("the slider's pill at its right end", 255, 64, face->background.color, 0.03));
}

} // namespace
} // namespace tarvel::corekit
