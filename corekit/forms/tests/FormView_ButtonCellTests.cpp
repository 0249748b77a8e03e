/*
 * Checks the rows that are pressed or show a picture: their heights, the placement of picture and
 * button, hover overlays, title colours per state, and the path from a press to the submit button.
 * Presses are sent straight to the button and pointer events straight to the row, so no window or
 * real pointer is involved. For a multi-button row inside a form, a press runs the row's handler
 * first and then refreshes the submit button, which asks the validation handler again.
 */
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/base/ImageContext.h"
#include "corekit/forms/FormView_ImageCell.h"
#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/forms/tests/FormTestSupport.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"

namespace tarvel::forms {
namespace {

using Size = FormView::Cell::Size;

// A plain black image; the layout tests depend on its size alone.
ui::ImageRef picture(double width, double height) {
    return corekit::makeImage({width, height}, 1, [&](ui::GraphicsContext& context) {
        context.setFillColor(ui::Color::black());
        context.fillRect(ui::Rect(0, 0, width, height));
    });
}

std::shared_ptr<FormView::ButtonCell> buttonRow(Size size = Size::regular, ui::ImageRef image = nullptr,
                                                FormView::ButtonCell::Handler handler = nullptr) {
    return FormView::Cell::make<FormView::ButtonCell>(size, "button", "Reset to Defaults…", std::move(image),
                                                      std::nullopt, std::move(handler));
}

class ButtonCellTests : public test::FormTest {};

TEST_F(ButtonCellTests, HeightsAndTheTrailingPicture) {
    EXPECT_EQ(buttonRow()->frame().height(), 40);
    EXPECT_EQ(buttonRow(Size::small)->frame().height(), 30);
    auto form = std::make_shared<FormViewController>();
    // A button added through the controller is 3 x 13 = 39 points high, one less than a regular
    // row made directly.
    EXPECT_EQ(form->addButton("b", "OK", nullptr)->frame().height(), 39) << "3 x the body size";

    auto row = buttonRow(Size::regular, picture(16, 16));
    row->setFrame(ui::Rect(0, 0, 370, 40));
    row->layoutRow();
    // The trailing square is as wide as the row is high and starts at 370 - 40 = 330; a picture of
    // 16 gets (40 - 16) / 2 = 12 points on both sides, so x is 342.
    EXPECT_EQ(row->imageView()->frame(), ui::Rect(342, 12, 16, 16)) << "centred in the trailing square";
    EXPECT_EQ(row->button()->frame(), ui::Rect(0, 0, 370, 40));
    EXPECT_EQ(row->button()->contentHorizontalAlignment, corekit::CoreControl::ContentHorizontalAlignment::left);

    auto image = FormView::Cell::make<FormView::ImageCell>(Size::regular, "image", 48);
    image->setImage(picture(64, 48));
    image->setFrame(ui::Rect(0, 0, 300, 48));
    image->layoutRow();
    // An image row centres its picture across the row: (300 - 64) / 2 = 118.
    EXPECT_EQ(image->imageView()->frame(), ui::Rect(118, 0, 64, 48));
    EXPECT_EQ(image->height(), 48);
}

TEST_F(ButtonCellTests, AMultiButtonRowGrowsByTheCaptionCapHeightForItsTextLine) {
    auto make = [](std::optional<std::string> text, std::optional<double> fixed) {
        return FormView::Cell::make<FormView::MultiButtonCell>(Size::regular, "m", "Sign In…", std::move(text), fixed,
                                                               nullptr);
    };
    // Rounded up to whole points as the row does it. The check that it is above zero matters,
    // because otherwise a row with a text line and one without could not be told apart.
    const double line = std::ceil(corekit::fonts::caption1Regular()->capHeight());
    EXPECT_GT(line, 0);
    // What counts is whether a text is present, not whether it has characters; a missing text adds
    // nothing, and a fixed height of 44 replaces the sum altogether.
    EXPECT_EQ(make(std::string(""), std::nullopt)->frame().height(), 40 + line) << "an empty text counts";
    EXPECT_EQ(make(std::nullopt, std::nullopt)->frame().height(), 40);
    EXPECT_EQ(make(std::string("details"), 44.0)->frame().height(), 44);
}

TEST_F(ButtonCellTests, HoverShowsTheOverlayOnlyOnAnEnabledRowUntilTheTrackingIsRemade) {
    const auto face = corekit::CoreFace::current();
    auto row = buttonRow();
    auto& button = *row->button();
    // An empty event will do, as the handlers are called directly and the tests look just at the
    // overlay that results.
    const ui::Event none{};
    row->setRowEnabled(false);
    row->mouseEntered(none);
    EXPECT_FALSE(button.backgroundColor(0)) << "a disabled row shows nothing";
    row->setRowEnabled(true);
    EXPECT_FALSE(button.backgroundColor(0)) << "nor after enabling, until the pointer enters again";
    row->mouseEntered(none);
    EXPECT_EQ(button.backgroundColor(0), face->form.cell.overlayHover);
    EXPECT_EQ(button.backgroundColor(corekit::CoreControl::State::highlighted), face->form.cell.overlayActive);
    // Remaking the tracking areas drops the hover state, so a row that has moved away does not
    // keep an overlay without an exit event.
    row->updateTrackingAreas();
    EXPECT_FALSE(button.backgroundColor(0)) << "a row that moved under a still pointer";
    ASSERT_EQ(row->trackingAreas().size(), 1u);
    row->updateTrackingAreas();
    EXPECT_EQ(row->trackingAreas().size(), 1u) << "the rectangle is replaced";
    // Entered once more so that there is an overlay for the exit to remove.
    row->mouseEntered(none);
    row->mouseExited(none);
    EXPECT_FALSE(button.backgroundColor(0));
}

TEST_F(ButtonCellTests, PressingRunsTheHandlerAndAMultiButtonRefreshesTheSubmitButton) {
    int presses = 0;
    auto row = buttonRow(Size::regular, nullptr, [&](FormView::ButtonCell&) { ++presses; });
    row->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    EXPECT_EQ(presses, 1);

    auto form = std::make_shared<FormViewController>();
    bool accepted = false;
    form->submitButtonId = "submit";
    form->validationHandler = [&](FormViewController&) { return accepted; };
    auto check = FormView::Cell::make<FormView::MultiButtonCell>(Size::regular, "terms", "I accept", std::nullopt,
                                                                 std::nullopt, [&](FormView::MultiButtonCell& cell) {
                                                                     // The handler flips the selection and the flag that
                                                                     // validation reads. It has to finish before the
                                                                     // submit button is refreshed, or the refresh would
                                                                     // still see the old answer.
                                                                     accepted = !cell.button()->isSelected();
                                                                     cell.button()->setSelected(accepted);
                                                                 });
    // The row must belong to the form for its press to reach the form's submit button.
    form->formView()->addCell(check);
    auto submit = form->addButton("submit", "Continue", nullptr);
    // Sets the starting point at once: nothing is accepted yet, so the button is off before the
    // press.
    form->refreshSubmitButton();
    EXPECT_FALSE(submit->button()->isEnabled());
    check->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    EXPECT_TRUE(submit->button()->isEnabled());
    form->disable(std::nullopt);
    EXPECT_FALSE(check->button()->isEnabled());
    // Addresses the row itself instead of its disabled button; even then the submit button must
    // stay off while the form is busy.
    check->performAction(FormView::ButtonCell::pressAction, nullptr);
    EXPECT_FALSE(submit->button()->isEnabled()) << "busy";
}

TEST_F(ButtonCellTests, TheFaceGivesTheTitleColoursPerState) {
    auto row = buttonRow();
    const auto black = corekit::CoreFace::black();
    // Given to this one row while the light face remains current, so the colours below must come
    // from the face passed in.
    row->setFace(black);
    const auto& colours = black->cell.button.normal;
    EXPECT_EQ(row->button()->titleColor(0), colours.normal);
    EXPECT_EQ(row->button()->titleColor(corekit::CoreControl::State::highlighted), colours.highlighted);
    EXPECT_EQ(row->button()->titleColor(corekit::CoreControl::State::disabled), colours.disabled);
    EXPECT_EQ(row->backgroundView()->backgroundColor(), black->form.cell.background.color);
}

} // namespace
} // namespace tarvel::forms
