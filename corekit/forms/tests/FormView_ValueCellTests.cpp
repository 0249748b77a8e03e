/*
 * Tests what value rows have in common, using a minimal row whose control is a plain view. Layout
 * puts the title column first and gives the control the remaining width. A reported change runs
 * the row's handler, then has the form, if there is one, validate and update its submit button.
 * Enabled state and face are set on the row and checked on its title and background. Rows are
 * built through one helper with a fixed key and value, which the form's values are compared with.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/forms/FormView_ValueCell.h"
#include "corekit/forms/tests/FormTestSupport.h"
#include "platform/dispatch/ManualClock.h"

namespace tarvel::forms {
namespace {

using Size = FormView::Cell::Size;

// A value row with a control that fills its area, as the text field row's field does.
class ControlRow final : public FormView::ValueCell {
public:
    using ValueCell::ValueCell;
    // The base finishes first, then the control is added, and layoutRow comes last so that it is
    // placed from the start and not only at the next layout.
    void finishInit() override {
        ValueCell::finishInit();
        addSubview(control);
        layoutRow();
    }
    // This is how the base class learns which view to lay out beside the title; the row never sets
    // the control's frame itself.
    std::shared_ptr<ui::View> controlView() const override { return control; }
    std::shared_ptr<test::KeyView> control = std::make_shared<test::KeyView>();
};

// Key and value are the same for each row built here, so two of them in one form would share the
// key "row".
std::shared_ptr<ControlRow> row(std::optional<std::string> title, FormView::ValueCell::ChangeHandler handler = {}) {
    return FormView::Cell::make<ControlRow>(Size::regular, "row", std::move(title), std::string("value"),
                                            std::move(handler));
}

class ValueCellTests : public test::FormTest {};

TEST_F(ValueCellTests, TheTitleColumnComesFirstAndTheControlTakesTheRest) {
    struct Case {
        const char* name;
        bool inForm, rounded;
        double inset;
    };
    for (const auto& c : {Case{"rounded form", true, true, 10}, Case{"plain form", true, false, 20},
                          Case{"outside a form", false, false, 0}}) {
        SCOPED_TRACE(c.name);
        auto form = FormView::create(ui::Rect(0, 0, c.rounded ? 430 : 400, 400));
        form->prefersRoundedStyle = c.rounded;
        auto cell = row("User Name");
        if (c.inForm)
            form->addCell(cell);
        cell->setFrame(ui::Rect(0, 0, 400, 40));
        cell->layoutRow();
        const double w = cell->labelWidth();
        EXPECT_GT(w, 40);
        EXPECT_EQ(w, cell->labelView()->textWidth());
        EXPECT_EQ(cell->labelView()->frame(), ui::Rect(c.inset, 0, w, 40));
        // With a title 80 wide in a rounded form, the title starts at 10 and the control at 90,
        // with a width of 400 - 20 - 80 = 300, so it ends at 390, one inset before the row's end.
        EXPECT_EQ(cell->control->frame(), ui::Rect(c.inset + w, 0, 400 - 2 * c.inset - w, 40));

        // The image starts after the label inset and the title after the image: 24 + 24 = 48
        // points into the column. Vertically the image sits at (40 - 24) / 2 = 8.
        cell->labelInsetLeft = 24;
        cell->setImageSize(ui::Size(24, 24));
        cell->setImageViewVisible(true);
        cell->layoutRow();
        EXPECT_EQ(cell->imageView()->frame(), ui::Rect(c.inset + 24, 8, 24, 24)) << "centred, floored";
        EXPECT_EQ(cell->labelView()->frame().minX(), c.inset + 48);
        EXPECT_EQ(cell->control->frame().minX(), c.inset + w) << "the control does not move";
    }
    // Without a title the column has no width, and outside a form there is no inset, so the
    // control covers the whole row.
    auto untitled = row(std::nullopt);
    untitled->setFrame(ui::Rect(0, 0, 400, 40));
    untitled->layoutRow();
    EXPECT_EQ(untitled->labelWidth(), 0);
    EXPECT_EQ(untitled->control->frame(), ui::Rect(0, 0, 400, 40));
}

TEST_F(ValueCellTests, AChangeCallsTheRowsHandlerThenFollowsValidityOnTheSubmitButton) {
    auto form = std::make_shared<FormViewController>();
    form->submitButtonId = "submit";
    bool valid = false;
    int handled = 0, validations = 0;
    form->validationHandler = [&](FormViewController&) {
        ++validations;
        return valid;
    };
    FormView::ValueCell* seen = nullptr;
    auto cell = row("Accept", [&](FormView::ValueCell& changed) {
        ++handled;
        seen = &changed;
        // The validation result depends on this assignment: if the form validated before calling
        // the handler, it would see false and the button would stay off.
        valid = true; // the handler runs before validation
    });
    form->formView()->addCell(cell);
    auto submit = form->addButton("submit", "OK", nullptr);
    // Switched off by hand so that the enabled state checked below can come only from
    // reportChange.
    submit->button()->setEnabled(false);

    cell->reportChange();
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(seen, cell.get());
    EXPECT_TRUE(submit->button()->isEnabled());

    // The form is still valid here, since nothing resets the flag, so the busy state alone
    // accounts for the button being off.
    form->disable(std::nullopt);
    cell->reportChange();
    EXPECT_FALSE(submit->button()->isEnabled()) << "a busy form keeps its submit button off";

    auto alone = row("Alone");
    alone->reportChange(); // no form: the handler only
    form->submitButtonId = std::nullopt;
    const int before = validations;
    cell->reportChange();
    // Asks for more calls than before, not for an exact number, so the test does not depend on how
    // often one change validates.
    EXPECT_GT(validations, before) << "validity is asked without a submit button";
    EXPECT_EQ(form->values().at("row"), FormValue(std::string("value")));
}

TEST_F(ValueCellTests, DisablingFadesTheTitleAndTheSameStateAgainStartsNothing) {
    // The clock moves only when told to, so a fade cannot run out between setEnabled and the
    // check. It is declared before the override that refers to it and is therefore destroyed after
    // it.
    platform::ManualClock clock;
    platform::ClockOverride clockOverride{clock};
    auto cell = row("Server");
    // Watches the title, since that is the view that fades. It is created before the first
    // setEnabled, so both calls are checked with the same observer.
    const corekit::anim::AnimatableViewAnimator::Checker checker(cell->labelView());
    cell->setEnabled(true);
    EXPECT_FALSE(checker.isAnimating()) << "already enabled";
    cell->setEnabled(false);
    EXPECT_FALSE(cell->isEnabled());
    EXPECT_TRUE(checker.isAnimating());
}

TEST_F(ValueCellTests, TheFaceGivesTheRowBackgroundAndTitleColour) {
    auto cell = row("Name");
    // The face is set on the row directly, without a form, and must reach the title and the
    // background view within the call, with no layout in between.
    cell->setFace(corekit::CoreFace::black());
    EXPECT_EQ(cell->labelView()->textColor(), corekit::CoreFace::black()->cell.title.normal);
    EXPECT_EQ(cell->backgroundView()->backgroundColor(), corekit::CoreFace::black()->form.cell.background.color);
}

} // namespace
} // namespace tarvel::forms
