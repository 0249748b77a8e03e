/*
 * Draws account-setup pages in a real GTK window, takes a picture and compares points of it with
 * colours taken from the face in force. The base fixture's show() builds the list in a window,
 * showAtWindowSize() puts it on screen, frames() ticks the manual display link, and
 * waitForFrames() lets GTK draw before the picture is taken; a picture taken earlier could catch a
 * page halfway. Expected colours go through over(), because a face colour may be translucent while
 * the picture holds the blended result. View rectangles go through onScreen() before they are
 * probed.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/FaceLookup.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "services/feedbin/ServiceFeedbin.h"
#include "setup/PasswordSignInForm.h"
#include "setup/tests/AccountSetupTestSupport.h"

namespace tarvel::setup::test {
namespace {

using tarvel::test::over;
using tarvel::test::Screenshot;

class AccountSetupScreenshotTest : public AccountSetupTest {
protected:
    // The host is looked up through the window, so it is closed before the base class lets the
    // window go. Both checks are needed: a test may end before show() made a window, or before the
    // window got a host.
    void TearDown() override {
        if (window)
            if (auto* host = ui::WindowHost::find(*window))
                host->close();
        AccountSetupTest::TearDown();
    }
    // A view's rectangle in the picture (from the window's top left).
    ui::Rect onScreen(const ui::View& view, ui::Rect rect) const {
        // A null target view converts to the window's own coordinates, whose y grows upwards from
        // the bottom edge.
        const ui::Rect inWindow = view.convertRectToView(rect, nullptr);
        const double height = window->contentView()->bounds().height();
        // Turns y around for the picture: in a content view 720 high, a rectangle from y 600 to
        // 640 starts 720 - 640 = 80 from the top.
        return ui::Rect(inWindow.minX(), height - inWindow.maxY(), inWindow.width(), inWindow.height());
    }
    // Text is ink of its colour at some points only.
    static ::testing::AssertionResult inked(const Screenshot& shot, std::string_view what, ui::Rect area,
                                            const ui::Color& colour) {
        // One matching point is enough, since the edges of smoothed glyphs blend into the
        // background and just the core of a stroke reaches the full colour.
        if (shot.pointsShowing(area, colour, 0.05) > 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << what << ": no point of the colour in the area";
    }
};

TEST_F(AccountSetupScreenshotTest, TheSelfHostedSectionWithTheFeverRowDrawnInFullAndASelectedRow) {
    show(480, 720);
    auto& hosted = ui::WindowHost::of(window);
    tarvel::test::showAtWindowSize(hosted);
    auto table = list->tableView();
    const auto fever = rowOf("Fever").value();
    const auto freshRSS = rowOf("FreshRSS").value();
    // Both rows need a live cell for the look-ups below and a place inside the window for the
    // picture.
    table->scrollRowToVisible(fever, 40);
    table->selectRow(freshRSS, false);
    window->makeFirstResponder(table);
    frames(60);
    tarvel::test::waitForFrames(hosted.host().widget(), 3);

    const auto shot = Screenshot::take(*window, "account-setup");
    // A failed picture has no width and carries its reason in error(), so this comes before any
    // probing.
    ASSERT_GT(shot.width(), 0) << shot.error();
    const auto& cells = table->tableLayout().cellForIndexPath();
    ASSERT_TRUE(cells.contains(fever) && cells.contains(freshRSS));
    const auto& feverCell = dynamic_cast<const List::Cell&>(*cells.at(fever));
    const auto& selected = *cells.at(freshRSS);
    const auto face = corekit::face(selected);
    ASSERT_TRUE(face);
    ASSERT_FALSE(face->background.material) << "the probes expect a flat page colour";
    const ui::Color background = face->background.color;

    const auto& selection = face->cell.selectedBackground;
    // The desktop decides whether the test window gets the focus, so the expected fill follows the
    // state the window is really in.
    const auto& shown = window->isKeyWindow() ? selection.emphasized : selection.unemphasized;
    const ui::Rect row = onScreen(selected, selected.bounds());
    EXPECT_TRUE(
        shot.shows("the selected row's fill", row.maxX() - 30, row.midY(), over(shown.color, background), 0.03));

    const ui::Rect icon = onScreen(feverCell, feverCell.contentRect(feverCell.bounds()));
    // Fever works: its flame is drawn like every working service's, not at a third of the colour.
    const ui::Color fullImage = face->cell.image.normal;
    // This probe and the next read the same point, so together they tell the full colour from the
    // dimmed one.
    EXPECT_TRUE(shot.shows("the Fever flame at the full image colour", icon.minX() + 22, icon.midY() + 2,
                           over(fullImage, background), 0.05));
    EXPECT_FALSE(shot.shows("not at a third of it", icon.minX() + 22, icon.midY() + 2,
                            over(fullImage.withAlpha(fullImage.alpha() * 0.33), background), 0.05));

    bool pinned = false;
    const auto section = static_cast<std::int64_t>(indexPathSection(fever));
    const ui::Rect header = onScreen(*table, table->tableLayout().rectForHeader(section, false, pinned));
    ASSERT_GT(header.height(), 0);
    const ui::Color headerInk = face->header.title;
    // Black ink at alpha 1 over a white page would come out here as mid grey, 0.5.
    const ui::Color dimmedInk = over(headerInk.withAlpha(headerInk.alpha() * 0.5), background);
    EXPECT_TRUE(inked(shot, "the section title at half its colour", header, dimmedInk));
    // Finding the half shade proves little alone, because the smoothed edges of full-strength text
    // pass through it too. The full colour has to be absent as well.
    EXPECT_EQ(shot.pointsShowing(header, over(headerInk, background), 0.02), 0) << "no ink at the full colour";
}

} // namespace
} // namespace tarvel::setup::test

namespace tarvel::setup::test {
namespace {

TEST_F(AccountSetupScreenshotTest, TheFreshRSSFormWithItsNoteUnderTheFields) {
    show(480, 720);
    auto& hosted = ui::WindowHost::of(window);
    tarvel::test::showAtWindowSize(hosted);
    pick("FreshRSS");
    auto form = pushedPage<PasswordSignInForm>();
    ASSERT_TRUE(form);
    // These ticks come on top of those in pushedPage(), so that the push is over when the picture
    // is taken.
    frames(120);
    tarvel::test::waitForFrames(hosted.host().widget(), 3);
    const auto shot = Screenshot::take(*window, "password-sign-in");
    ASSERT_GT(shot.width(), 0) << shot.error();

    std::shared_ptr<forms::FormView::TextCell> note;
    for (const auto& cell : form->formView()->cells())
        if (cell->key() == PasswordSignInForm::kNoteKey)
            note = std::dynamic_pointer_cast<forms::FormView::TextCell>(cell);
    ASSERT_TRUE(note);
    const auto& label = *note->labelView();
    ASSERT_TRUE(label.textColor());
    const auto face = corekit::face(label);
    ASSERT_TRUE(face);
    const ui::Rect area = onScreen(label, label.bounds());
    EXPECT_GT(area.height(), 80) << "the note's lines are laid out, not cut to one";
    EXPECT_TRUE(inked(shot, "the note's text", area, over(*label.textColor(), face->background.color)));
}

// "Sign in" takes the face's button colour only once both fields hold text; with one empty its title is dimmed.
TEST_F(AccountSetupScreenshotTest, TheFeedbinFormsSignInButtonLightsUpOnlyWithBothFieldsFilled) {
    // The base SetUp() does not register Feedbin. It has to be known before show() builds the
    // list, or pick() would find no row for it.
    ServiceFeedbin::registerClass();
    show(480, 720);
    auto& hosted = ui::WindowHost::of(window);
    tarvel::test::showAtWindowSize(hosted);
    pick("Feedbin");
    auto form = pushedPage<PasswordSignInForm>();
    ASSERT_TRUE(form);
    // Inserts into the GTK widget itself, so the form learns of the text through the widget's
    // signals as it would from the keyboard. Gives false when no text field has the key.
    const auto fill = [&](std::string_view key, const char* text) {
        for (const auto& cell : form->formView()->cells())
            if (auto row = std::dynamic_pointer_cast<forms::FormView::TextFieldCell>(cell); row && row->key() == key) {
                int position = 0;
                // A length of -1 takes the text up to its terminating null; position is where to
                // insert and afterwards holds the place behind the new text.
                gtk_editable_insert_text(GTK_EDITABLE(row->textField()->nsTextField()->widget()), text, -1, &position);
                return true;
            }
        return false;
    };
    const auto shoot = [&](const char* name) {
        frames(120);
        tarvel::test::waitForFrames(hosted.host().widget(), 3);
        return Screenshot::take(*window, name);
    };
    ASSERT_TRUE(fill(ServiceConnectorBaseAuthController::kUsernameKey, "reader@example.com"));
    const auto oneEmpty = shoot("signin-password-form-one-empty");
    ASSERT_TRUE(fill(ServiceConnectorBaseAuthController::kPasswordKey, "s3cret"));
    const auto filled = shoot("signin-password-form");
    ASSERT_GT(oneEmpty.width(), 0) << oneEmpty.error();
    ASSERT_GT(filled.width(), 0) << filled.error();

    const auto& button = *form->submitButton();
    const auto face = corekit::face(button);
    ASSERT_TRUE(face);
    const auto& colours = face->cell.button.normal;
    ASSERT_FALSE(colours.normal == colours.disabled) << "the probe needs the two states apart";
    ASSERT_FALSE(face->form.cell.background.material) << "the probes expect a flat row colour";
    const ui::Color background = face->form.cell.background.color;
    // One rectangle serves both pictures, so the probes rely on the button staying in place while
    // the fields are filled.
    const ui::Rect area = onScreen(button, button.bounds());
    EXPECT_TRUE(inked(filled, "the lit title", area, over(colours.normal, background)));
    EXPECT_EQ(oneEmpty.pointsShowing(area, over(colours.normal, background), 0.02), 0)
        << "no ink of the lit colour while a field is empty";
}

} // namespace
} // namespace tarvel::setup::test
