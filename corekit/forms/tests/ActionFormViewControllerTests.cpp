/*
 * Checks the face and the layout of the two action forms. The first test sets a current face,
 * makes both controllers under it and compares the faces that the controller, its form view and
 * the compact view report. The second resizes a form view and reads the width its row ends up
 * with.
 */
#include <memory>

#include <gtest/gtest.h>

#include "corekit/base/ColorUtilities.h"
#include "corekit/forms/ActionFormViewController.h"
#include "corekit/forms/CompactActionFormController.h"
#include "corekit/forms/tests/FormTestSupport.h"

namespace tarvel::forms {
namespace {

using corekit::CoreFace;

class ActionFormViewControllerTests : public test::FormTest {};

TEST_F(ActionFormViewControllerTests, BothFormsDrawInThePlainFaceOfTheCurrentOnesBrightness) {
    struct Case {
        const char* name;
        std::shared_ptr<CoreFace> current;
        CoreFace::Name expected;
        ui::SystemAppearance appearance;
    };
    const Case cases[] = {
        {"vibrant dark", CoreFace::vibrantDark(), CoreFace::Name::dark, ui::SystemAppearance::dark},
        {"dark", CoreFace::dark(), CoreFace::Name::dark, ui::SystemAppearance::dark},
        {"vibrant light", CoreFace::vibrantLight(), CoreFace::Name::light, ui::SystemAppearance::light},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreFace::setCurrent(c.current);
        auto form = std::make_shared<ActionFormViewController>();
        // In the dark rounds a light face that took hold here would fail the comparisons below.
        form->setFace(CoreFace::sharedLight()); // ignored
        auto compact = std::make_shared<CompactActionFormController>();
        for (const auto& face : {form->face(), form->formView()->face(), compact->compactView()->face()}) {
            EXPECT_EQ(face->name, c.expected);
            EXPECT_EQ(face->systemAppearance, c.appearance);
        }
        // This compares pointers, not contents: two calls must give two objects.
        EXPECT_NE(form->face(), form->face()) << "made afresh on every call";
    }
}

TEST_F(ActionFormViewControllerTests, TheFormUsesRoundedRowsLaidOutAgainOnSizeChanges) {
    auto form = std::make_shared<ActionFormViewController>();
    auto view = form->formView();
    EXPECT_NE(std::dynamic_pointer_cast<ActionFormViewController::View>(view), nullptr);
    EXPECT_EQ(view->contentView()->superview(), view) << "made whole, its rows inside it";
    EXPECT_TRUE(view->forceRoundedStyle);
    EXPECT_TRUE(view->layoutOnBoundsChange);
    auto row = test::valueRow("row");
    view->addCell(row);
    view->setFrame(ui::Rect(0, 0, 300, 200));
    // The second width is the one that counts: a row laid out only once would keep 300 - 2 *
    // kRoundedInset.
    view->setFrame(ui::Rect(0, 0, 400, 200));
    EXPECT_EQ(row->frame().width(), 400 - 2 * FormView::kRoundedInset);
}

} // namespace
} // namespace tarvel::forms
