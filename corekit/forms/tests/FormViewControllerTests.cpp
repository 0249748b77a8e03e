/*
 * Checks how a form controller ties its rows together: sizing, submitting, the busy state,
 * collected values, the sheet's cancel row, the focus loop and the scroll-dependent bar separator.
 * Most tests build a controller, put value rows and buttons into its form view, change one
 * condition and read the result back from the rows. A validation handler decides whether the
 * submit button is enabled, and that state is brought up to date either by a deferred refresh on
 * the main queue or by an explicit call, so a test has to trigger one of them before it looks at
 * the button.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corekit/controls/CoreButton.h"
#include "corekit/forms/tests/FormTestSupport.h"
#include "platform/testsupport/RunMainUntil.h"

namespace tarvel::forms {
namespace {

using test::valueRow;

class FormViewControllerTests : public test::FormTest {
protected:
    // A sign-in-like form: two value rows and a submit button that counts its presses.
    std::shared_ptr<FormViewController> signInForm(bool compact = false) {
        // Each call replaces the fixture's row pointers, so they refer to the form built last; the
        // press counter carries on, and a test that builds several forms has to zero it itself.
        auto form = std::make_shared<FormViewController>(compact);
        form->submitButtonId = "submit";
        form->formView()->addCell(user = valueRow("user", std::string("ann")));
        form->formView()->addCell(server = valueRow("server", std::string("example.org")));
        submit = form->addButton("submit", "Sign In", [this](FormView::ButtonCell&) { ++submits; });
        return form;
    }

    std::shared_ptr<test::ValueRow> user, server;
    std::shared_ptr<FormView::ButtonCell> submit;
    int submits = 0;
};

TEST_F(FormViewControllerTests, EveryFormHasItsOwnId) {
    FormViewController first, second;
    // A search with rfind from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(first.id().rfind("form-", 0), 0u);
    EXPECT_NE(first.id(), second.id());
}

TEST_F(FormViewControllerTests, ACompactFormNeverShowsABarAndItsRowsTouch) {
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact);
        auto form = signInForm(compact);
        EXPECT_EQ(form->hasNavigationBar(), !compact);
        EXPECT_FALSE(form->hasToolbar());
        EXPECT_TRUE(form->formView()->pullToCloseEnabled());
        form->formView()->layoutCells();
        // The gap is the one point a separator takes between rows; the compact layout hides the
        // separator and gives that point back.
        EXPECT_EQ(server->frame().minY() - user->frame().maxY(), compact ? 0 : 1);
        EXPECT_EQ(form->formView()->separators().front()->isHidden(), compact);
        EXPECT_EQ(form->formView()->cachedCompactLayout(), compact) << "found once, then kept";
    }
}

TEST_F(FormViewControllerTests, ThePreferredSizeIsTheFormLaidOutAt24BodyWidths) {
    // The width is 24 x 13 = 312. The height adds the top inset of 15, two value rows of 40 + 1,
    // the button row of 39 + 1, the bottom inset of 15 and the form view's top spacing.
    auto form = signInForm();
    form->setHasNavigationBar(false);
    form->formView()->setFrame(ui::Rect(0, 0, 600, 400));
    const ui::Size size = form->preferredContentSize();
    EXPECT_EQ(size.width, 312);
    EXPECT_EQ(size.height, 15 + 41 + 41 + 40 + 15 + form->formView()->spacingTop()) << "the button row is 3 x 13";
    // Measuring at 312 must not leave the rows narrow: they are back at the view's 600 less 15 on
    // both sides.
    EXPECT_EQ(user->frame().width(), 570) << "laid out again for its own width";
    form->setHasNavigationBar(true);
    // The bar adds 52 points to the computed height.
    EXPECT_EQ(form->preferredContentSize().height, size.height + 52);
    form->setPreferredContentSize(ui::Size(500, 0));
    EXPECT_EQ(form->preferredContentSize().width, 500);
    // With both dimensions given, the explicit size is returned as it stands, without the bar's 52
    // points.
    form->setPreferredContentSize(ui::Size(500, 300));
    EXPECT_EQ(form->preferredContentSize(), ui::Size(500, 300));
}

// Return is handled when the form is valid, not busy, open to interaction, and the submit key
// names a button row. Each failing case breaks one of these conditions and leaves the others met.
TEST_F(FormViewControllerTests, ReturnPressesOnlyAnEnabledSubmitButton) {
    struct Case {
        const char* name;
        bool valid, busy, interaction;
        const char* submitId;
        bool handled;
    };
    const Case cases[] = {
        {"valid", true, false, true, "submit", true},
        {"invalid", false, false, true, "submit", false},
        {"busy", true, true, true, "submit", false},
        {"no interaction", true, false, false, "submit", false},
        {"the key names a value row", true, false, true, "user", false},
        {"no row has the key", true, false, true, "missing", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        submits = 0;
        auto form = signInForm();
        form->submitButtonId = c.submitId;
        form->validationHandler = [&](FormViewController&) { return c.valid; };
        form->view()->setIsUserInteractionEnabled(c.interaction);
        if (c.busy)
            form->disable("Signing In…");
        // Applies the validation result at once, so the key press does not depend on the deferred
        // refresh having run.
        form->refreshSubmitButton();
        EXPECT_EQ(form->handleReturnKey(), c.handled);
        EXPECT_EQ(submits, c.handled ? 1 : 0);
    }
}

TEST_F(FormViewControllerTests, TheSubmitButtonFollowsValidityAfterLoading) {
    bool valid = false;
    auto form = signInForm();
    form->validationHandler = [&](FormViewController&) { return valid; };
    EXPECT_TRUE(submit->button()->isEnabled()) << "until the deferred refresh runs";
    // The refresh waits on the main queue, so the handler's answer of false reaches the button
    // only once the queue is drained.
    ASSERT_TRUE(tarvel::test::drainMainQueue());
    EXPECT_FALSE(submit->button()->isEnabled());
    // Changing the variable tells the form nothing; it is the enable call that asks the handler
    // again.
    valid = true;
    form->enable(false);
    EXPECT_TRUE(submit->button()->isEnabled());
}

TEST_F(FormViewControllerTests, TheBusyCycleDisablesRowsAndShowsTheBusyTitle) {
    auto form = std::make_shared<FormViewController>();
    auto kept = valueRow("kept");
    form->submitButtonId = "submit";
    form->formView()->addCell(kept);
    auto submitRow = form->addButton("submit", "Sign In", nullptr);
    auto& button = *submitRow->button();
    // Highlighted beforehand, so that the check after disabling shows the highlight being cleared.
    button.setHighlighted(true);

    form->disable("Signing In…");
    EXPECT_TRUE(form->isDisabled());
    EXPECT_FALSE(kept->isEnabled);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_FALSE(button.isHighlighted());
    EXPECT_EQ(button.title(corekit::CoreControl::State::disabled), "Signing In…");

    // Overrides the per-row question that enable asks, holding back the row with one particular
    // key.
    struct KeepsOneDisabled final : FormViewController {
        bool isCellEnabled(const FormView::Cell& cell) override { return cell.key() != "kept"; }
    };
    form->enable(false);
    EXPECT_TRUE(kept->isEnabled);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.title(corekit::CoreControl::State::disabled), "Sign In") << "the normal title again";

    form->disable(std::nullopt);
    EXPECT_EQ(button.title(corekit::CoreControl::State::disabled), "Sign In") << "no title leaves the titles alone";

    auto picky = std::make_shared<KeepsOneDisabled>();
    auto other = valueRow("other");
    picky->formView()->addCell(kept = valueRow("kept"));
    picky->formView()->addCell(other);
    // Both rows start out enabled, so a row that is still off after the full cycle was held back
    // by the override.
    picky->disable(std::nullopt);
    picky->enable(false);
    EXPECT_FALSE(kept->isEnabled);
    EXPECT_TRUE(other->isEnabled);
}

TEST_F(FormViewControllerTests, ValuesTakeTheLaterRowOfASharedKey) {
    auto form = std::make_shared<FormViewController>();
    form->formView()->addCell(valueRow("name", std::string("first")));
    form->formView()->addCell(valueRow("age", std::int64_t{4}));
    form->formView()->addCell(valueRow("name", std::string("third")));
    form->addButton("submit", "OK", nullptr);
    // Three value rows share two keys, so the map has two entries, and "third" replaces "first"
    // because its row was added later.
    const auto values = form->values();
    ASSERT_EQ(values.size(), 2u) << "button rows hold no value";
    EXPECT_EQ(std::get<std::string>(values.at("name")), "third");
    EXPECT_EQ(std::get<std::int64_t>(values.at("age")), 4);
}

TEST_F(FormViewControllerTests, EscapePressesTheSheetsCancelRowWhileItLives) {
    auto form = std::make_shared<FormViewController>();
    int cancels = 0;
    auto cancel = form->addButton("cancel", "Cancel", [&](FormView::ButtonCell&) { ++cancels; });
    form->sheetCancelCell = cancel;
    EXPECT_TRUE(form->cancelOperation(nullptr));
    EXPECT_EQ(cancels, 1);
    // The form and the local pointer both keep the row alive, so both must let go before the
    // controller's reference finds nothing.
    form->formView()->removeAllCells();
    cancel.reset();
    EXPECT_FALSE(form->sheetCancel()) << "a released row does nothing";
    // No OK row was ever set, which gives the same answer as a released one.
    EXPECT_FALSE(form->sheetOk());
}

TEST_F(FormViewControllerTests, TheKeyViewLoopRunsThroughTheRowsControlsAndCloses) {
    auto form = std::make_shared<FormViewController>();
    auto first = valueRow("a");
    auto second = valueRow("b");
    form->formView()->addCell(first);
    // A space row between two value rows, which the loop has to pass over as it offers no control
    // to focus.
    form->addSpace("gap", 6.0);
    const auto button = form->addButton("button", "A key view too", nullptr);
    form->formView()->addCell(second);
    // The view before the form is linked to its start but stays outside the loop: the last control
    // leads back to the scroll view, not to this one.
    auto previous = corekit::CoreKitView::create();
    auto start = form->recalculateKeyViewLoop(previous);
    ASSERT_EQ(start, form->formView()) << "the scroll view takes the focus first";
    EXPECT_EQ(previous->nextKeyView(), start);
    EXPECT_EQ(start->nextKeyView(), first->control);
    EXPECT_EQ(first->control->nextKeyView(), button->button());
    EXPECT_EQ(button->button()->nextKeyView(), second->control);
    EXPECT_EQ(second->control->nextKeyView(), start) << "closing the loop";
}

TEST_F(FormViewControllerTests, TheSeparatorFadesInOverFifteenPointsOfScrolling) {
    auto form = std::make_shared<FormViewController>();
    auto view = form->formView();
    view->setFrame(ui::Rect(0, 0, 400, 100));
    // Ten rows of 41 points in a view 100 points high leave ample room to scroll by 40. The shared
    // key does no harm here, as values are not read.
    for (int i = 0; i < 10; ++i)
        view->addCell(valueRow("row"));
    EXPECT_EQ(form->navigationBarSeparatorVisiblity(), 0);
    view->setContentOffsetY(view->contentRect().minY() + 9);
    // The factor is about 1/15: 9 points give 0.6003, while 40 points would give 2.668 and are
    // capped at 1.
    EXPECT_NEAR(form->navigationBarSeparatorVisiblity(), 9 * 0.0667, 1e-9);
    view->setContentOffsetY(view->contentRect().minY() + 40);
    EXPECT_EQ(form->navigationBarSeparatorVisiblity(), 1);
    EXPECT_EQ(form->largeTitleLocation(), 25);
    view->prefersRoundedStyle = false;
    EXPECT_EQ(form->largeTitleLocation(), 20);
    EXPECT_EQ(form->navigationBarSeparatorInset(), 0);
}

} // namespace
} // namespace tarvel::forms
