/*
 * Checks how a row of three segmented controls, for weight, transform and alignment, turns a
 * Traits value into selected segments and back. A trait that no segment offers leaves its control
 * without a value, and reading the row then gives the default for it. The layout test fixes the
 * controls' places for both form styles. Clicks run the change handler when they alter the
 * selection, while setTraits changes it silently.
 */
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/controls/tests/ControlEvents.h"
#include "corekit/forms/FormView_TextTraitsCell.h"
#include "corekit/forms/tests/FormTestSupport.h"
#include "platform/ui/Window.h"

namespace tarvel::forms {
namespace {

using Size = FormView::Cell::Size;
using Traits = FormView::TextTraitsCell::Traits;
using corekit::TextAlignment;
using corekit::TextTransform;

// Adds nothing of its own; the tests build their rows themselves and take only the common form
// setup from the base.
class TextTraitsCellTests : public test::FormTest {};

TEST_F(TextTraitsCellTests, TraitsOutsideTheSegmentsReadBackAsTheDefaults) {
    struct Case {
        const char* name;
        // What the row is built with, and what it must give back. The two are the same as long as
        // the segments offer each trait.
        Traits given, read;
        bool weightSelected, alignmentSelected, transformSelected;
    };
    const Case cases[] = {
        {"offered",
         {ui::FontWeight::bold, TextAlignment::left, TextTransform::uppercase},
         {ui::FontWeight::bold, TextAlignment::left, TextTransform::uppercase},
         true,
         true,
         true},
        {"outside",
         {ui::FontWeight::semibold, TextAlignment::right, TextTransform::lowercase},
         {ui::FontWeight::medium, TextAlignment::center, TextTransform::none},
         false,
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = FormView::Cell::make<FormView::TextTraitsCell>(Size::regular, "title-traits", std::nullopt, c.given);
        EXPECT_EQ(row->traits(), c.read);
        EXPECT_EQ(row->value(), FormValue(c.read));
        // The missing selection is checked as well as the value read back, because a default that
        // is read does not mean a segment is selected: semibold reads as medium with nothing
        // selected.
        EXPECT_EQ(row->weightControl()->value().has_value(), c.weightSelected);
        EXPECT_EQ(row->alignmentControl()->value().has_value(), c.alignmentSelected);
        EXPECT_EQ(row->transformControl()->value().has_value(), c.transformSelected);
    }
}

TEST_F(TextTraitsCellTests, TheControlsSitRightOfTheCentreInTheirOrder) {
    struct Case {
        const char* name;
        bool rounded;
        double weightX, transformX, alignmentX;
    };
    // Neighbours are 10 points apart: in the rounded form 95 + 44 + 10 = 149 and 149 + 90 + 10 =
    // 249. The plain style shifts all three left by 10. Vertically, (44 - 24) / 2 gives 10.
    const Case cases[] = {{"rounded", true, 95, 149, 249}, {"plain", false, 85, 139, 239}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = FormView::create(ui::Rect(0, 0, 430, 400));
        form->prefersRoundedStyle = c.rounded;
        auto row =
            FormView::Cell::make<FormView::TextTraitsCell>(Size::regular, "title-traits", std::nullopt, Traits{});
        form->addCell(row);
        // Set after addCell so that both styles are measured in a row of the same 400 by 44; what
        // differs in the result then comes from the style alone.
        row->setFrame(ui::Rect(0, 0, 400, 44));
        row->layoutRow();
        EXPECT_EQ(row->weightControl()->frame(), ui::Rect(c.weightX, 10, 44, 24));
        EXPECT_EQ(row->transformControl()->frame(), ui::Rect(c.transformX, 10, 90, 24));
        EXPECT_EQ(row->alignmentControl()->frame(), ui::Rect(c.alignmentX, 10, 90, 24));
    }
}

TEST_F(TextTraitsCellTests, AClickReportsOnceAndSettingFromCodeNever) {
    auto window = ui::Window::create(ui::Rect(0, 0, 430, 100));
    auto form = FormView::create(ui::Rect(0, 0, 430, 100));
    window->setContentView(form);
    std::vector<Traits> reports;
    auto row = FormView::Cell::make<FormView::TextTraitsCell>(
        Size::regular, "title-traits", std::nullopt,
        Traits{ui::FontWeight::bold, TextAlignment::left, TextTransform::none},
        [&](FormView::TextTraitsCell& changed) { reports.push_back(changed.traits()); });
    form->addCell(row);
    // Press and release at the same point make up one click. The y of 12 used below is the middle
    // of the controls' height of 24.
    auto click = [](corekit::CoreSegmentedControl& control, ui::Point at) {
        tarvel::test::sendMouse(control, ui::EventType::leftMouseDown, at);
        tarvel::test::sendMouse(control, ui::EventType::leftMouseUp, at);
    };
    click(*row->weightControl(), {20, 12}); // the selected bold segment clears
    ASSERT_EQ(reports.size(), 1u);
    // With no weight segment selected the row falls back to medium, so clearing a segment is
    // reported as a change to the default.
    EXPECT_EQ(reports[0].weight, ui::FontWeight::medium);
    click(*row->alignmentControl(), {20, 12}); // left again: nothing changes
    EXPECT_EQ(reports.size(), 1u);
    click(*row->alignmentControl(), {66, 12});
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].alignment, TextAlignment::center);

    // The row now stands at medium, centre and no transform, so all three traits change here. The
    // count staying at 2 therefore shows that the setter is silent, not that there was nothing to
    // report.
    row->setTraits(Traits{ui::FontWeight::bold, TextAlignment::left, TextTransform::uppercase});
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(row->traits(), (Traits{ui::FontWeight::bold, TextAlignment::left, TextTransform::uppercase}));
}

} // namespace
} // namespace tarvel::forms
