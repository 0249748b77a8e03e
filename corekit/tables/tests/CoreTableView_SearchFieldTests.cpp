// The list's filter field on screen: the GtkText inside is real, typed into and clicked with xdotool.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/CoreFace.h"
#include "corekit/tables/CoreTableViewController.h"
#include "corekit/tables/CoreTableView_SearchField.h"
#include "corekit/windows/CoreWindow.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::corekit::tables {
namespace {

// Twenty rows of 44 points; writes down every filter text it hears.
class FilteredList final : public TableViewController, public CoreTableViewSearchFieldDelegate {
public:
    // One section of equal rows is enough here, since the tests are about the field above them.
    std::optional<std::int64_t> numberOfSectionsIn(CoreTableView&) override { return 1; }
    std::int64_t numberOfRowsInSection(CoreTableView&, std::int64_t) override { return 20; }
    std::optional<double> heightForRowAt(CoreTableView&, IndexPath) override { return 44; }
    std::shared_ptr<CoreTableViewCell> cellForRowAt(CoreTableView& table, IndexPath indexPath) override {
        // The base class makes the cell and only its background is changed, and only when a test
        // asks for a colour. A colour set later reaches the rows through a reload.
        auto cell = TableViewController::cellForRowAt(table, indexPath);
        if (rowColour)
            cell->contentView()->setBackgroundColor(*rowColour);
        return cell;
    }
    void searchFieldDidChange(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
    std::optional<ui::Color> rowColour;
};

// Animation frames come from a source the tests tick by hand, while input and focus pass through
// the real GTK main loop. Steps that need both therefore draw frames and run the loop in turn
// until a condition holds.
class SearchFieldTest : public testing::Test {
protected:
    static void SetUpTestSuite() { test::initGtk(); }
    void SetUp() override {
        // The frame source and the face are in place before the list's view enters the window and
        // is told that it will appear.
        anim::DisplayLinkManager::shared().setSource(&source);
        CoreFace::setCurrent(CoreFace::light());
        window->contentView()->addSubview(list->view());
        list->viewWillAppear();
    }
    void TearDown() override {
        if (auto* host = ui::WindowHost::find(*window))
            host->close();
        test::drainMainQueue();
        // The preference, the frame source and the current face are shared by the whole process,
        // so each is put back for the next test. The source is a member of this fixture, and the
        // shared manager has to let go of it before it is destroyed.
        platform::UserDefaults::standard()->removeObject("appearance.classic");
        anim::DisplayLinkManager::shared().setSource(nullptr);
        CoreFace::setCurrent(nullptr);
    }

    ui::WindowHost& show() {
        auto& host = ui::WindowHost::of(window);
        host.show();
        // Being mapped is not enough, as the widget may not have its size yet. Clicks and probes
        // need the full 320 points of width.
        EXPECT_TRUE(test::runMainUntil([&] {
            return gtk_widget_get_mapped(host.host().widget()) && gtk_widget_get_width(host.host().widget()) == 320;
        }));
        return host;
    }
    // Shows the window with the field slid in and focused, as a list does when the user starts filtering.
    void openField() {
        show();
        list->showHeaderView(field, true);
        frames(120);
        // A failed assertion leaves only this helper, so the tests call it inside
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(test::runMainUntil([&] { return field->isEditing(); })) << "focused on entering the window";
    }
    // Another list with its own field in the window, for the next case.
    void fresh() {
        list->view()->removeFromSuperview();
        // The list is replaced before the field, because the field is created for the list that
        // list points to. The old view has left the window by then, so only one list receives the
        // clicks.
        list = std::make_shared<FilteredList>();
        field = CoreTableView::SearchField::create(list);
        window->contentView()->addSubview(list->view());
        list->viewWillAppear();
    }
    void frames(int count) {
        // Each tick advances the animations by one frame, and the flush at the end hands the
        // resulting layer changes on once for all of them.
        for (int i = 0; i < count; ++i)
            source.tick();
        ui::Transaction::flush();
    }
    void xdotool(const std::string& args) { ASSERT_TRUE(test::xdotool(*window, args)) << args; }
    // Typed keys reach the GtkText one drawn frame at a time, so the test draws until all of them are in.
    void type(const std::string& text) {
        // The text already there is remembered, so the wait also works when typing after earlier
        // text. The new text stands between single quotes in the command and so must not contain
        // one.
        const std::string before = field->textField()->stringValue();
        xdotool("type '" + text + "'");
        EXPECT_TRUE(test::runMainUntil([&] {
            frames(1);
            return field->textField()->stringValue() == before + text;
        })) << field->textField()->stringValue();
    }
    // Draws frames until the condition holds, as GTK hands on input only after a drawn frame.
    bool settle(const std::function<bool()>& condition) {
        return test::runMainUntil([&] {
            frames(1);
            return condition();
        });
    }
    // The field in the window's y-down points: the list fills the window and scrolls under its title bar.
    ui::Rect fieldInWindow() const {
        ui::Rect f = field->frame();
        // Taking off the top of the bounds turns a position in the scrolled content into one in
        // the window. With the bounds starting at -52, for example, content at 0 shows at 52.
        f.origin.y -= list->tableView()->bounds().minY();
        return f;
    }
    void click(double x, double y) { xdotool(test::xdotoolMouseAt(*window, x, y) + " click 1"); }
    // The list lets go of its header as soon as closing begins, while the field itself stays in
    // the view until it has slid away. The tests check the two separately.
    bool closed() const { return !list->headerView(); }

    // The clock has to come before the override that refers to it, and the list before the field
    // made for it. Members are destroyed in reverse order, so the clock also outlives its
    // override.
    platform::ManualClock clock;
    platform::ClockOverride clockOverride{clock};
    ui::ManualDisplayLinkSource source{60};
    std::shared_ptr<CoreWindow> window = CoreWindow::create(ui::Rect(0, 0, 320, 480));
    std::shared_ptr<FilteredList> list = std::make_shared<FilteredList>();
    std::shared_ptr<CoreTableView::SearchField> field = CoreTableView::SearchField::create(list);
};

TEST_F(SearchFieldTest, TheControllerHearsTheTrimmedTextAndTheEmptyTextOnClearing) {
    ASSERT_NO_FATAL_FAILURE(openField());
    type("  word  ");
    ASSERT_FALSE(list->texts.empty());
    // Only the last text is compared, as the controller also hears the steps in between while the
    // keys arrive one by one.
    EXPECT_EQ(list->texts.back(), "word");
    EXPECT_EQ(field->textField()->stringValue(), "  word  ") << "the field keeps what was typed";
    // Selects everything and deletes it with one key, so the blanks around the word go too.
    xdotool("key ctrl+a BackSpace");
    EXPECT_TRUE(settle([&] { return field->textField()->stringValue().empty(); }));
    EXPECT_EQ(list->texts.back(), "");
    EXPECT_FALSE(closed()) << "emptying the text alone does not close";
}

TEST_F(SearchFieldTest, ReturnClosesOnBlanksAndHandsTheFocusToTheListOnText) {
    struct Case {
        std::string typed;
        bool closes;
    };
    // Three blanks count as no text, since the field judges the trimmed text. They close it, while
    // a word keeps it open and leaves the filter in place.
    for (const Case& c : {Case{"   ", true}, Case{"word", false}}) {
        SCOPED_TRACE(c.typed);
        fresh();
        ASSERT_NO_FATAL_FAILURE(openField());
        type(c.typed);
        xdotool("key Return");
        EXPECT_TRUE(settle([&] { return !field->isEditing(); }));
        // The end of editing comes before the end of the slide, so these frames are needed before
        // the field can be expected to have left its superview.
        frames(120);
        EXPECT_EQ(closed(), c.closes);
        EXPECT_EQ(field->superview() == nullptr, c.closes) << "removed after sliding away";
        EXPECT_FALSE(field->isEditing());
        if (!c.closes) {
            // The table view gets the keyboard while the field stays visible. The cast only brings
            // both sides of the comparison to the same pointer type.
            EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<ui::Responder>(list->tableView()));
        }
    }
}

TEST_F(SearchFieldTest, EscapeAndTheClearButtonCloseAndLeaveTheTextForTheController) {
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "clear button");
        fresh();
        ASSERT_NO_FATAL_FAILURE(openField());
        type("abc");
        if (escape) {
            xdotool("key Escape");
        } else {
            const ui::Rect box = field->textBackground()->frame(), button = field->cancelButton()->frame();
            const ui::Rect f = fieldInWindow();
            // The button's frame is relative to the box and the box's to the field, so the origins
            // of both are added to the field's place in the window.
            click(f.minX() + box.minX() + button.midX(), f.minY() + box.minY() + button.midY());
        }
        EXPECT_TRUE(settle([&] { return closed(); }));
        EXPECT_TRUE(closed());
        // A closing field must take no more input during its slide, although it is still on
        // screen.
        EXPECT_FALSE(field->textField()->isEnabled());
        // The text is left as it was, so it is up to the controller whether the filter goes on.
        EXPECT_EQ(field->textField()->stringValue(), "abc");
        EXPECT_EQ(window->firstResponder(), std::static_pointer_cast<ui::Responder>(list->tableView()));
        frames(120);
        EXPECT_FALSE(field->superview());
    }
}

TEST_F(SearchFieldTest, LeavingTheFieldClosesItOnlyWhenItIsEmpty) {
    // Both cases leave the field by the same click, so whether it closes depends on the text
    // alone.
    for (const std::string typed : {"", "abc"}) {
        SCOPED_TRACE(typed);
        fresh();
        ASSERT_NO_FATAL_FAILURE(openField());
        if (!typed.empty())
            type(typed);
        click(160, 300); // a row of the list
        // Focus leaves first and closing is decided afterwards, so the test waits for the end of
        // editing and not for closed(), which never comes true when there is text.
        ASSERT_TRUE(settle([&] { return !field->isEditing(); }));
        test::drainMainQueue(); // the window reports the resignation on its next turn
        EXPECT_EQ(closed(), typed.empty());
    }
}

TEST_F(SearchFieldTest, TheHairlineFadesWithTheSlideAndIsAbsentInTheClassicLook) {
    show();
    list->showHeaderView(field, true);
    // No frame has been drawn since the slide began, so this is its very first position.
    EXPECT_DOUBLE_EQ(field->lineView()->alphaValue(), 0) << "starts a whole height up";
    field->setSublayerTransform3D(ui::Transform3D::makeTranslation(0, -20, 0));
    // The line's opacity follows the share of the height already slid in: 20 of 41 points are
    // missing, and 1 - 20 / 41 is about 0.512.
    EXPECT_NEAR(field->lineView()->alphaValue(), 0.51, 0.005);
    frames(120);
    EXPECT_DOUBLE_EQ(field->lineView()->alphaValue(), 1);
    // The line is inset by 10 points on each side of the 320 and is one device pixel thick, so its
    // height in points depends on the window's scale.
    EXPECT_EQ(field->lineView()->frame(), ui::Rect(10, 41, 300, 1 / window->backingScaleFactor()));

    platform::UserDefaults::standard()->set(platform::PropertyValue(true), "appearance.classic");
    // Setting the same frame again makes the field lay out its parts anew, which is when the
    // changed preference takes effect.
    field->setFrame(field->frame());
    EXPECT_TRUE(field->lineView()->frame().isEmpty());
}

TEST_F(SearchFieldTest, TheShownFieldHasItsRoundedBoxHairlineAndTheRowsBelow) {
    const ui::Color bar = ui::Color::sRGB(0.9, 0.95, 1.0), line = ui::Color::sRGB(0.8, 0.2, 0.2);
    const ui::Color ground = ui::Color::sRGB(1.0, 0.95, 0.85), title = ui::Color::sRGB(0, 0, 0.5);
    const ui::Color row = ui::Color::sRGB(0.85, 1.0, 0.85);
    // Each part gets a colour of its own, so a probe that hits the wrong part cannot match by
    // chance.
    auto face = CoreFace::light();
    face->navigationBar.background = {bar, std::nullopt, std::nullopt};
    face->navigationBar.title = title;
    face->header.separator = line;
    face->background = {ground, std::nullopt, std::nullopt};
    CoreFace::setCurrent(face);
    window->setBackgroundColor(ground);
    list->rowColour = row;
    // The rows and the field existed before the new face and row colour were set. The reload
    // brings the colour to the rows and updateAppearance() brings the face to the field, both
    // before the window is shown.
    list->tableView()->reloadData(false, 0);
    field->updateAppearance();
    ASSERT_NO_FATAL_FAILURE(openField());
    type("abc");
    test::drainMainQueue();
    frames(10);

    // The list keeps its top for its navigation bar, where the window's buttons are; the field comes right below.
    const double top = 52;
    ASSERT_EQ(list->tableView()->adjustedContentInset().top, top);
    auto& host = ui::WindowHost::of(window);
    const auto shot = test::Screenshot::take(*window, "search_field");
    ASSERT_GT(shot.width(), 0) << shot.error();
    // The box is the title colour at a tenth of its alpha over the bar's background.
    const ui::Color box = ui::Color::sRGB(0.9 * 0.9, 0.95 * 0.9, 1.0 * 0.9 + 0.5 * 0.1);
    // Two probes at the same height, 12 points apart, find the box's left edge between them.
    EXPECT_TRUE(shot.shows("the rounded box at its centre-left", 22, top + 14, box));
    EXPECT_TRUE(shot.shows("the bar background beside the box", 10, top + 14, bar));
    // At a scale of 1 the line fills 41 to 42 below the field's top, and the probe takes its
    // middle. The first row begins right after the field, so 10 points further down is well inside
    // it.
    EXPECT_TRUE(shot.shows("the hairline", 160, top + 41.5, line));
    EXPECT_TRUE(shot.shows("the first row below the field", 160, top + 41 + 10, row));
    // "abc" is some 20 points wide at the start of the text field, in the title colour.
    const ui::Rect f = fieldInWindow(), background = field->textBackground()->frame();
    // Brings the text field's frame into window points by adding the origins of the field and of
    // the rounded box around it.
    const ui::Rect text =
        field->textField()->frame().offsetBy(f.minX() + background.minX(), f.minY() + background.minY());
    // Letters have soft edges, so points close to the title colour are counted within a tolerance
    // and no single point is relied on. The first 40 points must hold more than ten of them and
    // the rest of the text field none.
    EXPECT_GT(shot.pointsShowing(ui::Rect(text.minX(), text.minY(), 40, text.height()), title, 0.12), 10)
        << "the typed text";
    EXPECT_EQ(
        shot.pointsShowing(ui::Rect(text.minX() + 40, text.minY(), text.width() - 40, text.height()), title, 0.12), 0)
        << "nothing after it";
    host.close();
}

} // namespace
} // namespace tarvel::corekit::tables
