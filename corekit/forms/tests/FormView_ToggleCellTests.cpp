/*
 * Covers the switch row and the slider row: where their controls sit, which values they hold and
 * when they report. A switch holds a Boolean and passes changes on when its control sends
 * valueChanged, so setting it from code stays silent. A slider works on positions 0 to n - 1 in a
 * list of values, and its row translates the position into the value at that index. Dragging is
 * reported on release, and only if the position is a new one. Rows are added to a form and laid
 * out before frames are read, since the form's style decides the insets.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/String.h"
#include "corekit/controls/tests/ControlEvents.h"
#include "corekit/forms/FormViewController.h"
#include "corekit/forms/FormView_SliderCell.h"
#include "corekit/forms/FormView_ToggleCell.h"
#include "corekit/forms/tests/FormTestSupport.h"
#include "platform/ui/Window.h"

namespace tarvel::forms {
namespace {

using Size = FormView::Cell::Size;

// One fixture serves both kinds of row; they share the common form setup and no state of their
// own.
class ToggleAndSliderTests : public test::FormTest {};

TEST_F(ToggleAndSliderTests, TheSwitchSitsAtTheTrailingEdgeInItsSize) {
    struct Case {
        const char* name;
        Size size;
        bool compact, rounded;
        ui::Rect frame;
    };
    // The right edge is the row's 400 less an inset of 10 when rounded or 20 when plain: 345 + 45
    // = 390 and 335 + 45 = 380. The small switch, used for a compact or a small row, ends at the
    // same 390. Heights are centred in 44: (44 - 28) / 2 = 8 and (44 - 20) / 2 = 12.
    const Case cases[] = {
        {"rounded", Size::regular, false, true, ui::Rect(345, 8, 45, 28)},
        {"plain", Size::regular, false, false, ui::Rect(335, 8, 45, 28)},
        {"compact", Size::regular, true, true, ui::Rect(358, 12, 32, 20)},
        {"small", Size::small, false, true, ui::Rect(358, 12, 32, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = FormView::create(ui::Rect(0, 0, 430, 400));
        form->prefersRoundedStyle = c.rounded;
        auto row = FormView::Cell::make<FormView::ToggleCell>(c.size, c.compact, "badge", "Badge", FormValue(true));
        form->addCell(row);
        row->setFrame(ui::Rect(0, 0, 400, 44));
        row->layoutRow();
        EXPECT_EQ(row->toggle()->frame(), c.frame);
        EXPECT_EQ(row->value(), FormValue(true));
    }
    // The number 1.0 is not converted to true: a value of another type than Boolean leaves the
    // switch off.
    auto notBool = FormView::Cell::make<FormView::ToggleCell>(Size::regular, false, "k", "K", FormValue(1.0));
    EXPECT_EQ(notBool->value(), FormValue(false)) << "anything but a Boolean is off";
}

// A title longer than the room before the switch wraps, its row grows to hold the lines, and the switch stays in
// the middle of the row, clear of the title; a title that fits keeps the one line and the standard height.
TEST_F(ToggleAndSliderTests, ATitleTooLongForItsRowWrapsBeforeTheSwitch) {
    struct Case {
        const char* title;
        bool wraps;
    };
    const Case cases[] = {
        {"Badge", false},
        {"Feststelltaste+Klick öffnet den eingebauten Browser in einem eigenen Fenster", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto form = FormView::create(ui::Rect(0, 0, 330, 400));
        form->prefersRoundedStyle = true;
        auto row = FormView::Cell::make<FormView::ToggleCell>(Size::regular, false, "k", c.title, FormValue(true));
        form->addCell(row);
        // The form gives the row its height first, then layoutRow places title and switch inside
        // it. The frames compared below are valid only after both steps.
        form->layoutCells();
        row->layoutRow();
        const double standard = FormView::Cell::standardHeight(Size::regular);
        const ui::Rect label = row->labelView()->frame(), toggle = row->toggle()->frame();
        EXPECT_EQ(row->labelView()->isMultiLine(), c.wraps);
        // Tied to the same flag as the line mode, so a title that fits must not make the row
        // taller, and one that wraps must.
        EXPECT_EQ(row->frame().height() > standard, c.wraps) << row->frame().height();
        if (c.wraps) {
            EXPECT_LE(label.maxX(), toggle.minX()) << "the title ends before the switch";
            EXPECT_GE(label.minY(), 0);
            EXPECT_LE(label.maxY(), row->bounds().maxY());
            // Measures the text anew at the width the label really got, so the row's height is
            // compared with the lines as they wrap there and not with a fixed number.
            const double lines =
                corekit::String::height(*row->labelView()->text(), *row->labelView()->font(), label.width());
            EXPECT_GE(row->frame().height(), lines) << "every line in the row";
            // One point of tolerance leaves room for a frame rounded to whole points.
            EXPECT_NEAR(toggle.midY(), row->bounds().midY(), 1) << "the switch in the middle";
        }
    }
}

TEST_F(ToggleAndSliderTests, OnlyTheUsersFlipReports) {
    int reports = 0;
    auto row = FormView::Cell::make<FormView::ToggleCell>(Size::regular, false, "sync", "Sync", FormValue(false),
                                                          [&](FormView::ToggleCell& changed) {
                                                              ++reports;
                                                              EXPECT_EQ(changed.value(), FormValue(true));
                                                          });
    // The state changes without valueChanged being sent. The switch is already on when the event
    // is sent by hand below, which is why the handler must read true.
    row->toggle()->setOn(true, false);
    EXPECT_EQ(reports, 0) << "set from code";
    row->toggle()->sendActions(corekit::CoreControl::Event::valueChanged); // what a flip sends
    EXPECT_EQ(reports, 1);
}

TEST_F(ToggleAndSliderTests, ASliderReportsOncePerReleaseOnANewPosition) {
    auto window = ui::Window::create(ui::Rect(0, 0, 400, 100));
    auto form = FormView::create(ui::Rect(0, 0, 430, 100));
    window->setContentView(form);
    std::vector<FormValue> seen;
    // The initial value 16 is at index 2 of the four entries, so the slider starts at position 2
    // and its maximum is 3, the last index.
    auto row = FormView::SliderCell::make(Size::regular, "size", "Text Size",
                                          {FormValue(std::int64_t{12}), FormValue(std::int64_t{14}),
                                           FormValue(std::int64_t{16}), FormValue(std::int64_t{18})},
                                          std::nullopt, FormValue(std::int64_t{16}),
                                          [&](FormView::SliderCell& changed) { seen.push_back(*changed.value()); });
    ASSERT_TRUE(row);
    form->addCell(row);
    row->setFrame(ui::Rect(15, 0, 400, 40));
    row->refresh();
    EXPECT_EQ(row->slider()->doubleValue(), 2);
    EXPECT_EQ(row->slider()->maxValue(), 3);
    EXPECT_EQ(row->labelWidth(), 100) << "a quarter of the row";
    // The slider begins 10 points after the title column: 100 + 10 = 110.
    EXPECT_EQ(row->slider()->frame().minX(), 110);

    auto& slider = *row->slider();
    // Finds the x of a position by moving the knob there, measuring it and putting the old value
    // back, so the test needs no knowledge of the track's geometry. It relies on setDoubleValue
    // not reporting, as the empty list after the drag confirms.
    auto xOf = [&](double value) {
        const double old = slider.doubleValue();
        slider.setDoubleValue(value);
        const double x = slider.knobRect().midX();
        slider.setDoubleValue(old);
        return x;
    };
    const double y = slider.bounds().height() / 2;
    // Drags from position 2 over 1 to 0. The value 14 at position 1 is passed on the way and must
    // not appear in the list; the release reports 12 once.
    tarvel::test::sendMouse(slider, ui::EventType::leftMouseDown, {xOf(2), y});
    tarvel::test::sendMouse(slider, ui::EventType::leftMouseDragged, {xOf(1), y});
    tarvel::test::sendMouse(slider, ui::EventType::leftMouseDragged, {xOf(0), y});
    EXPECT_TRUE(seen.empty()) << "nothing while dragging";
    tarvel::test::sendMouse(slider, ui::EventType::leftMouseUp, {xOf(0), y});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], FormValue(std::int64_t{12}));
    // Position 0 is now the last one reported, so a press and release there changes nothing and
    // the count stays at 1.
    tarvel::test::sendMouse(slider, ui::EventType::leftMouseDown, {xOf(0), y});
    tarvel::test::sendMouse(slider, ui::EventType::leftMouseUp, {xOf(0), y});
    EXPECT_EQ(seen.size(), 1u) << "the same position again";

    row->setFrame(ui::Rect(15, 0, 302, 40));
    row->refresh();
    // A quarter of 302 is 75.5, and the title column takes the whole points of it.
    EXPECT_EQ(row->labelWidth(), 75);
}

// A screen reader reads the slider by its row's title, related to the title it is drawn beside, and a step it
// sets is the user's change.
TEST_F(ToggleAndSliderTests, AScreenReaderReadsTheSliderByItsTitleAndSetsAStep) {
    auto window = ui::Window::create(ui::Rect(0, 0, 400, 100));
    auto form = FormView::create(ui::Rect(0, 0, 430, 100));
    window->setContentView(form);
    std::vector<FormValue> seen;
    auto row = FormView::SliderCell::make(
        Size::regular, "size", "Text Size", {FormValue(std::int64_t{12}), FormValue(std::int64_t{14})}, std::nullopt,
        FormValue(std::int64_t{12}), [&](FormView::SliderCell& changed) { seen.push_back(*changed.value()); });
    ASSERT_TRUE(row);
    form->addCell(row);
    row->setFrame(ui::Rect(15, 0, 400, 40));
    row->refresh();
    EXPECT_EQ(row->slider()->accessibilityName(), "Text Size");
    EXPECT_EQ(row->slider()->accessibilityLabelView(), row->labelView());
    // Two entries give the positions 0 and 1. The 0.6 set from outside snaps to the nearer
    // position 1, whose value 14 is reported once through the same handler as a drag.
    EXPECT_TRUE(row->slider()->accessibilitySetValue(0.6));
    EXPECT_EQ(seen, std::vector<FormValue>{FormValue(std::int64_t{14})});
}

TEST_F(ToggleAndSliderTests, ASliderWithoutValuesIsRefused) {
    // Kept in a lambda because the two builds expect different things of the same call: with
    // NDEBUG it returns null, otherwise an assertion ends the process, which EXPECT_DEATH observes
    // in a child process.
    auto build = [] {
        return FormView::SliderCell::make(Size::regular, "empty", "Empty", {}, std::nullopt, FormValue(0.0));
    };
#ifdef NDEBUG
    EXPECT_EQ(build(), nullptr);
#else
    EXPECT_DEATH(build(), "values.empty");
#endif
    auto form = std::make_shared<FormViewController>();
    // Unlike an empty list, an initial value that matches no entry is accepted. 5.0 is neither 1.0
    // nor 2.0, so the slider starts at index 0, and both the row and the form give 1.0 instead of
    // the 5.0 passed in.
    auto missing = form->addSlider("k", "K", {FormValue(1.0), FormValue(2.0)}, std::nullopt, FormValue(5.0), nullptr);
    ASSERT_TRUE(missing);
    EXPECT_EQ(form->values().at("k"), FormValue(1.0));
    EXPECT_EQ(missing->slider()->doubleValue(), 0) << "a value in no entry starts at position 0";
    EXPECT_EQ(missing->value(), FormValue(1.0));
}

} // namespace
} // namespace tarvel::forms
