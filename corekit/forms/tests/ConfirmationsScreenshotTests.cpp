/*
 * Shows confirmations in a real GTK window and checks them by geometry, by the colours in a
 * screenshot and by the answers they give. The fixture puts a column with a bottom toolbar into an
 * 800 x 500 window and waits until it is on screen. The first two tests open forms inside that
 * window, let the springs settle, wait for painted frames and only then take the picture. The last
 * two use the modal GTK dialog, which answers through the main loop.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/CoreKitView.h"
#include "corekit/base/ImageContext.h"
#include "corekit/base/Roles.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/forms/CoreAlert_ConfirmationForm.h"
#include "corekit/forms/FormView_ImageCell.h"
#include "corekit/windows/CoreWindow.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::forms {
namespace {

using corekit::CoreFace;

// A flat, known colour, so the pixels expected under the overlays can be computed from it.
const ui::Color kContent = ui::Color::sRGB(0.2, 0.6, 0.9);
const ui::Color kToolbar = ui::Color::sRGB(0.85, 0.85, 0.8);
constexpr double kWidth = 800, kHeight = 500;

// The role comes from the second base class; the compact form is expected to sit right above a
// view marked this way.
class Toolbar final : public corekit::CoreKitView, public corekit::roles::Toolbar {
public:
    using CoreKitView::CoreKitView;
};

// A column with a toolbar along its bottom and a Delete button at its right end.
class Column final : public ui::ViewController {
public:
    void loadView() override {
        auto view = corekit::CoreKitView::create(ui::Rect(0, 0, kWidth, kHeight));
        view->setBackgroundColor(kContent);
        // Views count y downwards here, so 500 - 52 = 448 puts the bar along the bottom edge.
        auto bar = std::make_shared<Toolbar>(ui::Rect(0, kHeight - 52, kWidth, 52));
        bar->setBackgroundColor(kToolbar);
        view->addSubview(bar);
        // 9 + 34 + 9 fills the bar's height of 52, and the button's centre lies at x 710 + 35 =
        // 745.
        button->setFrame(ui::Rect(kWidth - 90, 9, 70, 34));
        button->setTitle(std::string("Delete"), 0);
        bar->addSubview(button);
        setView(view);
    }
    std::shared_ptr<corekit::CoreButton> button = corekit::CoreButton::create();
};

// A view's rectangle from the window's top left, as the probes take it.
ui::Rect fromTopLeft(const ui::View& view) {
    const ui::Rect r = view.convertRectToView(view.bounds(), nullptr);
    // Window coordinates count from the bottom, so the top edge is the height less maxY. The
    // Delete button spans 9 to 43 from the bottom, which gives y 500 - 43 = 457.
    return ui::Rect(r.minX(), kHeight - r.maxY(), r.width(), r.height());
}

class ConfirmationsScreenshot : public testing::Test {
protected:
    // GTK must be initialised before the first widget is made, and the window is a member of the
    // fixture, so this runs ahead of every fixture object.
    static void SetUpTestSuite() { tarvel::test::initGtk(); }
    void SetUp() override {
        CoreFace::setCurrent(CoreFace::light());
        corekit::ContentSize::setCategory(2);
        window->setContentViewController(column);
        auto& host = ui::WindowHost::of(window);
        host.show();
        // Being mapped is not enough: until the widget has its full width, positions and
        // screenshots would not match the constants above.
        ASSERT_TRUE(tarvel::test::runMainUntil([&] {
            return gtk_widget_get_mapped(host.host().widget()) && gtk_widget_get_width(host.host().widget()) == kWidth;
        }));
        // runModal is passed no window, and the dialog test expects its dialog to belong to this
        // one.
        window->makeKeyWindow();
    }
    void TearDown() override {
        // Running animations end first, then the window closes, and the queue is drained last so
        // that work posted by the closing does not leak into the next test.
        springs.settle();
        if (auto* host = ui::WindowHost::find(*window))
            host->close();
        tarvel::test::drainMainQueue();
        CoreFace::setCurrent(nullptr);
    }

    // Declared first, so it is in place before the window and the column are made and is destroyed
    // after them.
    tarvel::test::ManualSprings springs;
    std::shared_ptr<corekit::CoreWindow> window = corekit::CoreWindow::create(ui::Rect(0, 0, kWidth, kHeight));
    std::shared_ptr<Column> column = std::make_shared<Column>();
};

TEST_F(ConfirmationsScreenshot, TheFullFormPopsOverTheColumnsAndTheCompactOneLeavesTheToolbar) {
    std::vector<std::string> heard;
    // Neither title nor text, but a sender button: this call gives the compact form, while the
    // next one has both texts and no sender and gives the full form.
    CoreAlert::confirm(std::nullopt, std::nullopt, nullptr, *column, column->button, "Delete", std::nullopt,
                       [&](bool confirmed) { heard.push_back(confirmed ? "compact ok" : "compact cancel"); });
    CoreAlert::confirm("Delete all articles?", "The articles of every account are removed from this computer.", nullptr,
                       *column, nullptr, "Delete", "Cancel",
                       [&](bool confirmed) { heard.push_back(confirmed ? "full ok" : "full cancel"); });
    springs.settle();
    const auto& presented = column->presentedViewControllers();
    // The list keeps the order of presentation, so the compact form is at 0 and the full one, in
    // front, at 1.
    ASSERT_EQ(presented.size(), 2u);
    auto compact = std::dynamic_pointer_cast<CoreAlert::CompactConfirmationForm>(presented[0]);
    auto full = std::dynamic_pointer_cast<CoreAlert::ConfirmationForm>(presented[1]);
    ASSERT_TRUE(compact && full);
    auto fullOk = full->sheetOkCell.lock();
    ASSERT_TRUE(fullOk);
    // Settled springs only fix the final positions; the window still has to paint them before the
    // picture is taken.
    tarvel::test::waitForFrames(ui::WindowHost::find(*window)->host().widget());

    const auto shot = tarvel::test::Screenshot::take(*window, "confirmations");
    ASSERT_GT(shot.width(), 0) << shot.error();
    const auto plain = CoreFace::light();
    // Each overlay is black at 0.2 and leaves 0.8 of what lies below. Two of them turn the
    // content's 0.2, 0.6, 0.9 into 0.128, 0.384, 0.576.
    const ui::Color tint = ui::Color::grey(0, 0.2);
    const ui::Color red = plain->errorColor().withAlpha(0.85);
    // The compact row lies under the full form's overlay; the full form is in front.
    EXPECT_TRUE(shot.shows("the content under both tints", 200, 60,
                           tarvel::test::over(tint, tarvel::test::over(tint, kContent))));

    // The probe goes 12 points inside the button's left edge, to meet its fill and not the middle
    // of its title.
    const ui::Rect fullButton = fromTopLeft(*fullOk->button());
    EXPECT_TRUE(shot.shows("the full form's red confirm button", fullButton.minX() + 12, fullButton.midY(),
                           tarvel::test::over(red, plain->form.cell.background.color), 0.06));

    // The toolbar starts at 500 - 52 = 448 from the top, so the row has to end exactly there.
    const ui::Rect row = fromTopLeft(*compact->view());
    const ui::Rect bar(0, kHeight - 52, kWidth, 52);
    EXPECT_EQ(row.maxY(), bar.minY()) << "right above the toolbar";
    const ui::Rect sender = fromTopLeft(*column->button);
    EXPECT_LE(row.minX(), sender.midX());
    EXPECT_GE(row.maxX(), sender.midX()) << "beside the button that asked";
    // One tint is expected here, not two: the compact form lies above its own overlay and below
    // the full form's.
    const ui::Rect compactButton = fromTopLeft(*compact->compactView()->buttonConfirm());
    EXPECT_TRUE(shot.shows("the compact row's red confirm button, dimmed by the full form's overlay",
                           compactButton.maxX() - 12, compactButton.midY(),
                           tarvel::test::over(tint, tarvel::test::over(red, plain->form.cell.background.color)), 0.06));

    // The front form is answered first, and the list of answers further down must keep that order,
    // which also shows that each handler belongs to its own form.
    fullOk->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
    compact->compactView()->buttonCancel()->sendActions(corekit::CoreControl::Event::touchUpInside);
    springs.settle();
    EXPECT_EQ(heard, (std::vector<std::string>{"full ok", "compact cancel"}));
    EXPECT_TRUE(column->presentedViewControllers().empty());
    EXPECT_TRUE(window->childWindows().empty()) << "both overlays gone";
}

// The callers draw their glyph black: on the dark form it is drawn in the form's title colour, on the light one as
// it came.
TEST_F(ConfirmationsScreenshot, TheGlyphShowsOnTheDarkForm) {
    const double side = 60;
    // The square fills the whole picture, so the pixel in its middle has one plain colour. The
    // side is captured by value, so drawing does not depend on this scope.
    const auto glyph = [side](bool) {
        return corekit::makeImage({side, side}, 1, [side](ui::GraphicsContext& context) {
            context.setFillColor(ui::Color::black());
            context.fillRect(ui::Rect(0, 0, side, side));
        });
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Set before confirm, so that the form is built under the face of this round.
        CoreFace::setCurrent(dark ? CoreFace::dark() : CoreFace::light());
        CoreAlert::confirm("Unsubscribe from", "Daily", glyph, *column, nullptr, "Unsubscribe", "Cancel", [](bool) {});
        springs.settle();
        // The newest form is the last one presented.
        auto form = std::dynamic_pointer_cast<CoreAlert::ConfirmationForm>(column->presentedViewControllers().back());
        ASSERT_TRUE(form);
        std::shared_ptr<FormView::ImageCell> row;
        for (const auto& cell : form->formView()->cells())
            if (auto image = std::dynamic_pointer_cast<FormView::ImageCell>(cell))
                row = image;
        ASSERT_TRUE(row && row->imageView());
        tarvel::test::waitForFrames(ui::WindowHost::find(*window)->host().widget());
        const auto shot = tarvel::test::Screenshot::take(*window, dark ? "confirmation-dark" : "confirmation-light");
        ASSERT_GT(shot.width(), 0) << shot.error();
        const ui::Rect at = fromTopLeft(*row->imageView());
        // Over the form's own background, as shown beside the glyph.
        const ui::Color beside = tarvel::test::colourAt(shot, at.minX() - 6, at.midY());
        const ui::Color expected =
            dark ? tarvel::test::over(form->face()->cell.title.normal, beside) : ui::Color::black();
        EXPECT_TRUE(shot.shows("the glyph's middle", at.midX(), at.midY(), expected, 0.05));
        // Closed before the next round, so that forms and their overlays do not pile up and darken
        // the next picture.
        form->sheetCancelCell.lock()->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
        springs.settle();
    }
}

TEST_F(ConfirmationsScreenshot, TheModalAlertIsADialogTransientForTheWindow) {
    // Stays empty until the handler runs, which tells no answer yet from an answer of false.
    std::optional<bool> answer;
    CoreAlert::runModal("<b>Delete?</b>", std::string("It cannot be undone."), "Delete", std::string("Cancel"),
                        [&](bool confirmed) { answer = confirmed; });
    GtkWidget* dialog = tarvel::test::messageDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), ui::WindowHost::find(*window)->gtkWindow());
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    // Both start as TRUE, so the check below passes only if the dialog really reports FALSE.
    gboolean markup = TRUE, secondaryMarkup = TRUE;
    char* text = nullptr;
    // With markup off, the tags in the title must come back as literal characters. g_object_get
    // hands out a copy of the string, which is why it is freed below.
    g_object_get(dialog, "use-markup", &markup, "secondary-use-markup", &secondaryMarkup, "text", &text, nullptr);
    EXPECT_FALSE(markup || secondaryMarkup);
    EXPECT_STREQ(text, "<b>Delete?</b>");
    g_free(text);
    EXPECT_FALSE(answer) << "no nested main loop: the call has returned unanswered";

    GtkWidget* first = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 1000);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(first)), "Delete");
    gtk_widget_activate(first);
    // The answer arrives through the main loop, so it has to run until the handler has been
    // called.
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, true);
    EXPECT_EQ(tarvel::test::messageDialog(), nullptr) << "gone once answered";
}

TEST_F(ConfirmationsScreenshot, ADialogWithOneButtonAnswersTrueHoweverItCloses) {
    std::vector<bool> answers;
    // Without a cancel title there is nothing to decline, so closing the dialog counts as
    // confirming.
    CoreAlert::runModal("Sync finished", std::nullopt, "OK", std::nullopt,
                        [&](bool confirmed) { answers.push_back(confirmed); });
    GtkWidget* dialog = tarvel::test::messageDialog();
    ASSERT_NE(dialog, nullptr);
    // Sends the response GTK gives for a closed dialog, not that of the OK button.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT); // Escape or the window's close button
    ASSERT_TRUE(tarvel::test::runMainUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<bool>{true});
}

} // namespace
} // namespace tarvel::forms
