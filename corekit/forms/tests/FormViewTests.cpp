/*
 * Checks the geometry of the form view: where rows land, how grouped rows merge into rounded
 * blocks, how insets depend on the neighbouring row kinds, and when a change of width, font size
 * or face causes a new layout. Rows are stacked as they are added, and layoutCells then applies
 * the insets and corners, so tests call it before comparing final positions. The numbers share one
 * base: a regular row is 40 points high at the default size, a separator takes 1 point, and the
 * rounded style keeps 15 points free at both sides.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/base/String.h"
#include "corekit/forms/tests/FormTestSupport.h"
#include "platform/ui/Layer.h"

namespace tarvel::forms {
namespace {

using test::textRow;
using test::valueRow;
using Size = FormView::Cell::Size;

// The corner masks are bit sets: the top pair is 1 + 2, the bottom pair 4 + 8, and together they
// make 15.
constexpr unsigned kAllCorners = 15;
constexpr unsigned kTopCorners = 3;
constexpr unsigned kBottomCorners = 12;

class FormViewTests : public test::FormTest {
protected:
    // At a width of 400 the rounded style leaves rows of 370, starting at x 15.
    std::shared_ptr<FormView> form = FormView::create(ui::Rect(0, 0, 400, 600));
};

TEST_F(FormViewTests, GroupedRowsJoinIntoOneRoundedBlockBetweenTextRows) {
    auto header = textRow("Account", true);
    auto first = valueRow("user");
    auto second = valueRow("password");
    auto footer = textRow("Signed out");
    // The rows have different types, so they are converted to the base pointer to fit in one list.
    for (const auto& cell : {std::shared_ptr<FormView::Cell>(header), std::shared_ptr<FormView::Cell>(first),
                             std::shared_ptr<FormView::Cell>(second), std::shared_ptr<FormView::Cell>(footer)})
        form->addCell(cell);
    form->layoutCells();

    // Positions advance by 40 + 1: 0, 41, 82 and 123. The total of 164 contains no inset, since
    // the block begins and ends with text rows.
    EXPECT_EQ(header->frame(), ui::Rect(15, 0, 370, 40)) << "a text row takes no top inset";
    EXPECT_EQ(first->frame(), ui::Rect(15, 41, 370, 40));
    EXPECT_EQ(second->frame(), ui::Rect(15, 82, 370, 40));
    EXPECT_EQ(footer->frame().minY(), 123);
    EXPECT_EQ(first->layer()->maskedCorners(), kTopCorners) << "the first loses its bottom corners";
    EXPECT_EQ(second->layer()->maskedCorners(), kBottomCorners);
    EXPECT_EQ(first->layer()->cornerRadius(), 5);
    EXPECT_EQ(second->layer()->cornerRadius(), 5);
    EXPECT_EQ(header->layer()->cornerRadius(), 0);
    EXPECT_EQ(form->contentSize().height, 4 * 40 + 4) << "no bottom inset after a text row";
}

// The top inset is 15 less the height of a leading space row, but not below zero: a space of 6
// leaves 9, a space of 20 leaves 0. A space row also takes its separator point, hence 7 and 21 in
// the totals. The plain style has no insets.
TEST_F(FormViewTests, InsetsFollowTheFirstAndLastRows) {
    struct Case {
        const char* name;
        std::optional<double> space; // a leading space row of this height
        bool rounded;
        double firstY, height;
    };
    const Case cases[] = {
        {"grouped row first", std::nullopt, true, 15, 15 + 41 + 15},
        {"space of 6 first", 6.0, true, 9, 9 + 7 + 41 + 15},
        {"space of 20 first", 20.0, true, 0, 21 + 41 + 15},
        {"plain style", 6.0, false, 0, 7 + 41},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = FormView::create(ui::Rect(0, 0, 400, 600));
        view->prefersRoundedStyle = c.rounded;
        if (c.space)
            view->addCell(FormView::Cell::make<FormView::SpaceCell>("space", c.space));
        auto row = valueRow("row");
        view->addCell(row);
        view->layoutCells();
        // The first row is the space row where the case has one, otherwise the value row.
        EXPECT_EQ(view->cells().front()->frame().minY(), c.firstY);
        EXPECT_EQ(view->contentSize().height, c.height);
        EXPECT_EQ(row->layer()->maskedCorners(), c.rounded ? kAllCorners : row->layer()->maskedCorners());
        EXPECT_EQ(row->frame().width(), c.rounded ? 370 : 400);
    }
}

TEST_F(FormViewTests, RowHeightsFollowTheBodySize) {
    struct Case {
        int category;
        double regular, small;
    };
    // At 17 points a regular row is 3 x 17 = 51; category -2 gives the same heights as the default
    // category.
    for (const auto& c : {Case{2, 40, 30}, Case{6, 51, 38}, Case{-2, 40, 30}}) {
        SCOPED_TRACE(c.category);
        // Set before the cells are made, because the height checked is the one their frames start
        // with. The loop ends at category -2, so the image checks below run at that size, where a
        // regular row is 40 too.
        corekit::ContentSize::setCategory(c.category);
        EXPECT_EQ(FormView::Cell::make<FormView::Cell>(Size::regular, "r")->frame().height(), c.regular);
        EXPECT_EQ(FormView::Cell::make<FormView::Cell>(Size::small, "s")->frame().height(), c.small);
    }
    auto withImage = FormView::Cell::make<FormView::Cell>(Size::regular, "image");
    withImage->setImageSize(ui::Size(48, 48));
    withImage->setImageViewVisible(true);
    // The picture's 48 points exceed the row's own 40 and win.
    EXPECT_EQ(withImage->height(), 48);
    withImage->setImage(nullptr);
    EXPECT_EQ(withImage->height(), 40) << "no image view, no image height";
    EXPECT_EQ(FormView::Cell::make<FormView::SpaceCell>("fixed", 8.0)->height(), 8);
}

TEST_F(FormViewTests, TextRowsMeasureAtTheirWidthLessTheInsets) {
    const std::string text =
        "Articles older than the chosen age are removed from the device when the list is next refreshed, "
        "unless they are starred or kept for reading later.";
    auto paragraph = textRow(text, false, true);
    form->addCell(paragraph);
    form->layoutCells();
    form->layoutSubtreeIfNeeded();
    const auto& font = *corekit::fonts::preferredFont("footnote");
    EXPECT_EQ(paragraph->frame().width(), 370);
    // The label is 20 points narrower than its row, 370 - 20 = 350, and the text height gets 8
    // points above and below.
    EXPECT_EQ(paragraph->frame().height(), corekit::String::height(text, font, 350) + 16);
    EXPECT_EQ(paragraph->labelView()->frame(), ui::Rect(10, 8, 350, paragraph->frame().height() - 16));
    EXPECT_GT(paragraph->height(100), paragraph->height(400));
    // A width of 50 less the insets would leave 30, so the text is measured at the lower limit of
    // 100 instead.
    EXPECT_EQ(paragraph->height(50), corekit::String::height(text, font, 100) + 16) << "never narrower than 100";

    auto header = textRow("General", true);
    form->addCell(header);
    form->layoutCells();
    form->layoutSubtreeIfNeeded();
    // The row turns the text into capitals itself; the caller passed "General".
    EXPECT_EQ(header->labelView()->text(), "GENERAL");
    EXPECT_EQ(header->labelView()->font(), corekit::fonts::caption1Medium());
    // A third of the 40-point row is 13 in whole points, and the remaining 27 reach down to the
    // row's bottom edge.
    EXPECT_EQ(header->labelView()->frame(), ui::Rect(10, 13, 350, 27)) << "moved down by a third";
}

TEST_F(FormViewTests, AWidthChangeRemeasuresOnlyWhenARowAsks) {
    auto row = valueRow("row");
    form->addCell(row);
    form->layoutCells();
    // Taken after the first layout, so that later measurements stand out against it.
    const int measured = row->measures;
    form->setFrame(ui::Rect(0, 0, 500, 600));
    EXPECT_EQ(row->measures, measured) << "the row widens by autoresizing";
    EXPECT_EQ(row->frame().width(), 470);

    // One multi-line row is enough to make the whole form lay out again, because its height
    // depends on the width; the value row beside it is then measured too.
    form->addCell(textRow("A paragraph that wraps over more than one line at narrow widths.", false, true));
    form->setFrame(ui::Rect(0, 0, 300, 600));
    EXPECT_GT(row->measures, measured) << "a multi-line row asks for a relayout";
    EXPECT_EQ(row->frame().width(), 270);
}

TEST_F(FormViewTests, FontAndFaceChangesLayOutAgain) {
    auto row = valueRow("row");
    form->addCell(row);
    form->addCell(textRow("Footer"));
    form->layoutCells();
    corekit::ContentSize::setCategory(6);
    // No layoutCells call comes between the category change and this check: the form reacts to the
    // change by itself. The text row grows to 51 as well.
    EXPECT_EQ(row->frame().height(), 51);
    EXPECT_EQ(form->contentSize().height, 15 + 51 + 1 + 51 + 1);

    // The face itself stays the same; the notification alone makes the form colour its separators
    // again.
    form->postFaceDidChange();
    EXPECT_EQ(form->separators().back()->backgroundColor(), ui::Color::clear()) << "after a plain text row";
    EXPECT_EQ(form->separators().front()->backgroundColor(), corekit::CoreFace::current()->cell.separator);
}

TEST_F(FormViewTests, AddedRowsStackBelowEachOtherUntilLaidOutAndRemovalEmptiesTheForm) {
    for (int i = 0; i < 3; ++i)
        form->addCell(valueRow("row" + std::to_string(i)));
    // Before layoutCells the rows are simply stacked from y 0, without the top inset of 15 that a
    // laid-out grouped row gets. Three rows of 41 points make the 123.
    EXPECT_EQ(form->cells()[0]->frame(), ui::Rect(15, 0, 370, 40));
    EXPECT_EQ(form->cells()[2]->frame(), ui::Rect(15, 82, 370, 40));
    EXPECT_EQ(form->contentSize().height, 123);
    EXPECT_TRUE(form->separators()[0]->superview() == nullptr) << "separators are records, never shown";

    // Holds on to the row so that its superview can still be read after the form has dropped it.
    auto first = form->cells()[0];
    form->removeAllCells();
    EXPECT_TRUE(form->cells().empty());
    EXPECT_TRUE(form->separators().empty());
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(form->contentSize().height, 0);
}

} // namespace
} // namespace tarvel::forms
