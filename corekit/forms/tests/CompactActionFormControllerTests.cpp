/*
 * Checks the one-row confirmation form: how its two buttons share the width, what size it prefers
 * and how it answers. The split is tested first as plain arithmetic and then on a real view with
 * measured texts. The last test presents the form, presses one button per round and looks at the
 * order of closing and answering.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/controls/CoreControl.h"
#include "corekit/forms/CompactActionFormController.h"
#include "corekit/forms/tests/FormTestSupport.h"

namespace tarvel::forms {
namespace {

using View = CompactActionFormController::View;

class CompactActionFormControllerTests : public test::FormTest {};

TEST_F(CompactActionFormControllerTests, EachButtonGetsItsTextWidthAndHalfTheRoomLeft) {
    // The room left is 320 - 46 - 54 = 220; half of it plus the cancel text gives 110 + 46 = 156.
    EXPECT_EQ(View::split(320, 46, 54, 0), 156) << "a gap of 55 on each side of the cancel text";
    // The picture comes off first: 320 - 46 - 54 - 20 = 200, and 100 + 46 = 146.
    EXPECT_EQ(View::split(320, 46, 54, 20), 146) << "the picture takes its share from the confirm side";
    // Here 110.5 + 46 = 156.5 goes down to 156.
    EXPECT_EQ(View::split(321, 46, 54, 0), 156) << "whole points";

    auto form = std::make_shared<CompactActionFormController>();
    form->ok = "Delete All Articles";
    auto view = form->compactView();
    view->setFrame(ui::Rect(0, 0, 320, 52));
    const auto& cancel = view->buttonCancel();
    const auto& confirm = view->buttonConfirm();
    // Text widths depend on the font, so the expected edge is worked out from measured ones.
    const double at = View::split(320, View::textWidth(*cancel), View::textWidth(*confirm), 0);
    EXPECT_GT(View::textWidth(*confirm), View::textWidth(*cancel));
    EXPECT_EQ(cancel->frame(), ui::Rect(0, 0, at, 52));
    EXPECT_EQ(confirm->frame(), ui::Rect(at, 0, 320 - at, 52));
}

TEST_F(CompactActionFormControllerTests, PrefersFortyFiveBodyWidthsAndAtLeast52Points) {
    // The widths are 45 * 13 = 585 and 45 * 20 = 900; the smaller body stays at the least height,
    // the larger one rises above it.
    EXPECT_EQ(CompactActionFormController::preferredSize(13), ui::Size(585, 52));
    EXPECT_EQ(CompactActionFormController::preferredSize(20), ui::Size(900, 60));
    CompactActionFormController form;
    form.setPreferredContentSize(ui::Size(100, 100));
    EXPECT_EQ(form.preferredContentSize(), ui::Size(585, 52)) << "body 13; a size set from outside is ignored";
}

TEST_F(CompactActionFormControllerTests, EachButtonClosesTheRowAndThenAnswers) {
    for (bool confirming : {true, false}) {
        SCOPED_TRACE(confirming);
        auto presenter = ui::ViewController::create();
        auto form = std::make_shared<CompactActionFormController>();
        std::vector<bool> answers;
        form->handler = [&](bool confirmed) {
            // Checked inside the handler, because after the press the order can no longer be told.
            EXPECT_TRUE(presenter->presentedViewControllers().empty()) << "closed first";
            answers.push_back(confirmed);
        };
        presenter->presentViewController(form, nullptr);
        const auto view = form->compactView();
        EXPECT_TRUE(view->buttonConfirm()->isDefaultButton && view->buttonConfirm()->isDestructive);
        EXPECT_TRUE(view->buttonCancel()->isCancelButton);
        EXPECT_EQ(view->buttonCancel()->title(0), "Cancel");
        EXPECT_EQ(view->buttonConfirm()->title(0), "OK");
        (confirming ? view->buttonConfirm() : view->buttonCancel())
            ->sendActions(corekit::CoreControl::Event::touchUpInside);
        EXPECT_EQ(answers, std::vector<bool>{confirming});
    }
}

} // namespace
} // namespace tarvel::forms
