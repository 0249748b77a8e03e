/*
 * Builds forms in an 800 by 300 window, takes a screenshot of them and compares pixels with the
 * colours their face gives. A test puts its form's view under a content view, makes that the
 * window's content, posts the face change, shows the window and waits for frames; only then does
 * the picture hold what is probed. Text and check marks are searched for in a rectangle, while
 * flat fills are probed at computed points. The select list tests go on to drive the open list
 * with presses, mouse, wheel and keys, and read the choices from a vector that the row's callback
 * fills.
 */
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/CoreFace.h"
#include "corekit/base/tests/ToolkitScreenshotTest.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/controls/tests/ControlEvents.h"
#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/forms/FormView_TextTraitsCell.h"
#include "corekit/forms/tests/FormTestSupport.h"
#include "platform/ui/Event.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::forms {
namespace {

using corekit::CoreFace;

// A row painted in the form rows' background, as the value rows paint theirs.
class FilledRow final : public FormView::Cell {
public:
    explicit FilledRow(std::string key) : Cell(Size::regular, std::move(key)) {}
    // The fill is read from the current face on each call, so the row follows a change of palette.
    void faceDidChange() override {
        Cell::faceDidChange();
        setBackground(face()->form.cell.background);
    }
};

// Whether some pixel of the rectangle shows the colour: a probe for text, whose strokes fall where the font puts
// them.
bool somewhereShows(const tarvel::test::Screenshot& shot, ui::Rect rect, const ui::Color& colour, double tolerance) {
    // The three channels must match on the same pixel; a red match here and a blue one there do
    // not add up.
    const auto want = colour.rgba();
    // Probes go in steps of one from the minimum edges, with the maximum edges left out: a
    // rectangle of 350 by 30 gives up to 10500 probes. A point for which the shot has no pixel is
    // passed over.
    for (double y = rect.minY(); y < rect.maxY(); ++y)
        for (double x = rect.minX(); x < rect.maxX(); ++x)
            if (auto got = shot.at(x, y); got && std::abs(got->red - want.red) <= tolerance &&
                                          std::abs(got->green - want.green) <= tolerance &&
                                          std::abs(got->blue - want.blue) <= tolerance)
                return true;
    // An empty rectangle, or one with no readable pixel, also ends here. A test that expects false
    // therefore needs a rectangle known to lie inside the shot.
    return false;
}

// Supplies the window size, the content size and a content view. Googletest makes a new fixture
// for each test, so forms added to the content view do not pile up from one test to the next.
class FormsScreenshot : public tarvel::test::ToolkitScreenshotTest {
protected:
    // Wide enough for two forms of 400 side by side.
    FormsScreenshot() : tarvel::test::ToolkitScreenshotTest(ui::Rect(0, 0, 800, 300)) {}
    void SetUp() override {
        tarvel::test::ToolkitScreenshotTest::SetUp();
        // The tests probe fixed coordinates, such as rows at y 41, 82 and 123, so the content size
        // is pinned before a form is built.
        corekit::ContentSize::setCategory(2);
    }

    // A header, a grouped block of three rows and a paragraph, in the given face, at x.
    std::shared_ptr<FormViewController> form(std::shared_ptr<CoreFace> face, double x) {
        // The caller keeps the returned controller for as long as the form is on show; here only
        // its view is handed to the content view.
        auto controller = std::make_shared<FormViewController>();
        controller->setFace(std::move(face));
        // Without a bar, the y positions the tests probe depend on the rows alone.
        controller->setHasNavigationBar(false);
        controller->view()->setFrame(ui::Rect(x, 0, 400, 300));
        auto view = controller->formView();
        view->addCell(test::textRow("Account", true));
        // Three rows give the block a first, a middle and a last one: the test looks for a rounded
        // corner on the first and a square one on the middle.
        for (const char* key : {"user", "password", "server"})
            view->addCell(FormView::Cell::make<FilledRow>(key));
        view->addCell(
            test::textRow("Your password is kept in the keyring and sent only to the server you name.", false, true));
        m_content->addSubview(controller->view());
        return controller;
    }

    // As large as the window, with its origin at 0, 0, so a point in this view is the same point
    // in the shot.
    std::shared_ptr<corekit::CoreKitView> m_content = corekit::CoreKitView::create(ui::Rect(0, 0, 800, 300));
};

// Two forms in different palettes share one shot, and the same probes run over both, moved by the
// x at which each form stands.
TEST_F(FormsScreenshot, RoundedGroupsShowTheFormThroughTheirCornersAndGaps) {
    const auto light = CoreFace::light();
    const auto dark = CoreFace::black(); // the dark family with plain colours, no material
    auto lightForm = form(light, 0);
    auto darkForm = form(dark, 400);
    m_window->setContentView(m_content);
    // Posted once both forms are in the content view, so that one call serves the two of them.
    m_content->postFaceDidChange();
    auto& host = ui::WindowHost::of(m_window);
    tarvel::test::showAtWindowSize(host);
    // The shot is taken of drawn frames, so the window gets time to draw after it is shown.
    tarvel::test::waitForFrames(host.host().widget(), 2);

    const auto shot = tarvel::test::Screenshot::take(*m_window, "forms-foundation");
    // A failed shot has no width and carries its reason in error(). The test stops here, since
    // pixel checks on it would say nothing.
    ASSERT_GT(shot.width(), 0) << shot.error();
    // For the dark form each probe moves by 400: the rounded corner at x + 15 is read at 415.
    for (const auto& [face, x] : {std::pair{light, 0.0}, std::pair{dark, 400.0}}) {
        SCOPED_TRACE(x);
        const ui::Color ground = face->form.background.color;
        const ui::Color cell = face->form.cell.background.color;
        // The block: rows at y 41, 82 and 123, 40 tall, from x 15 to 385.
        EXPECT_TRUE(shot.shows("the form just outside the rounded corner", x + 15, 41, ground));
        // Three points in from both edges, 15 + 3 and 41 + 3, is already past the rounding.
        EXPECT_TRUE(shot.shows("the row just inside the corner", x + 18, 44, cell));
        // The second row starts at 41 + 40 + 1 = 82. Its outermost corner pixel has the row's
        // colour, so only the block's outer corners are cut.
        EXPECT_TRUE(shot.shows("a square corner inside the block", x + 15, 82, cell));
        // The first row covers y 41 to 80 and the second starts at 82, which leaves y 81 to the
        // form.
        EXPECT_TRUE(shot.shows("the form in the 1-point gap", x + 200, 81, ground));
        EXPECT_TRUE(shot.shows("the second row below the gap", x + 200, 83, cell));
        // The block ends at 385 and the form at 400, so 392 is in the margin between them.
        EXPECT_TRUE(shot.shows("the form right of the block", x + 392, 60, ground));
        // The block ends at 123 + 40 = 163, so the band from y 172 to 202 holds only the
        // paragraph. The text colour is first laid over the ground, because a translucent one
        // reaches the screen mixed with it.
        EXPECT_TRUE(somewhereShows(shot, ui::Rect(x + 25, 172, 350, 30),
                                   tarvel::test::over(face->cell.text.normal, ground), 0.06))
            << "the paragraph in the cell text colour";
    }
}

// Whether the pixel differs clearly from the ground: ink of text or bullets.
bool inks(const tarvel::test::Screenshot& shot, double x, double y, const ui::Color& ground) {
    // One channel that is far enough off is enough, the reverse of somewhereShows, which wants all
    // three close. On a ground of 1.0, a grey of 0.8 does not count as ink and one of 0.7 does. A
    // point outside the shot is not ink.
    const auto got = shot.at(x, y);
    const auto want = ground.rgba();
    return got && (std::abs(got->red - want.red) > 0.25 || std::abs(got->green - want.green) > 0.25 ||
                   std::abs(got->blue - want.blue) > 0.25);
}

// The leftmost and rightmost inked columns of a band, or (-1, -1).
std::pair<double, double> inkedColumns(const tarvel::test::Screenshot& shot, ui::Rect band, const ui::Color& ground) {
    // Goes through the band column by column from the left. With ink in columns 27, 30 and 41 the
    // result is {27, 41}; with none, both stay at -1.
    double first = -1, last = -1;
    for (double x = band.minX(); x < band.maxX(); ++x)
        for (double y = band.minY(); y < band.maxY(); ++y)
            if (inks(shot, x, y, ground)) {
                // A negative value means that no column has been found yet, which holds as long as
                // the band starts at x 0 or more.
                if (first < 0)
                    first = x;
                // Overwritten by each later inked column, so the rightmost one is left at the end.
                last = x;
                // One inked pixel settles the column; the rest of it need not be read.
                break;
            }
    return {first, last};
}

// Checks the rows of a sign-in form in one shot: where titles and field texts begin, the hover
// colour on the button row alone, and the accent on the selected checkbox.
TEST_F(FormsScreenshot, SignInRowsShowTheTitleColumnFieldsHoverAndTheSelectedCheckbox) {
    // A hover overlay strong enough to tell from the row.
    auto face = CoreFace::light(); // a new face each time
    // This changes the face object itself, so it must be one that no other form uses, and it is
    // done before the controller receives it.
    face->form.cell.overlayHover = ui::Color::sRGB(0.2, 0.4, 0.9, 0.5);
    auto controller = std::make_shared<FormViewController>();
    controller->setFace(face);
    controller->setHasNavigationBar(false);
    controller->view()->setFrame(ui::Rect(0, 0, 400, 300));
    auto user = controller->addTextField("user", false, "User Name", std::nullopt, "ann@reader.example.org", nullptr);
    auto password = controller->addTextField("password", true, "Password", std::nullopt, "secret", nullptr);
    auto submit = controller->addButton("submit", "Sign In", nullptr);
    auto remember = FormView::Cell::make<FormView::MultiButtonCell>(FormView::Cell::Size::regular, "remember",
                                                                    "Remember Me", std::nullopt, std::nullopt, nullptr);
    remember->button()->decoration = corekit::CoreMultiButton::Decoration::checkbox;
    // Set before the window is drawn, since the check below looks for the accent that a selected
    // box shows.
    remember->button()->setSelected(true);
    controller->formView()->addCell(remember);
    m_content->addSubview(controller->view());
    m_window->setContentView(m_content);
    m_content->postFaceDidChange();
    auto& host = ui::WindowHost::of(m_window);
    tarvel::test::showAtWindowSize(host);
    // The hover is given to the row directly, with no pointer moved. It comes before the wait for
    // frames so that the shot includes the overlay.
    submit->mouseEntered(ui::Event{});
    tarvel::test::waitForFrames(host.host().widget(), 2);

    const auto shot = tarvel::test::Screenshot::take(*m_window, "forms-rows");
    ASSERT_GT(shot.width(), 0) << shot.error();
    const ui::Color cell = face->form.cell.background.color;
    // Rows: user 15-55, password 56-96, the button 97-136, the checkbox row 137-177; all from x 15 to 385.
    EXPECT_TRUE(shot.shows("the hover overlay in the button row", 30, 116,
                           tarvel::test::over(face->form.cell.overlayHover, cell), 0.05));
    // y 60 is in the password row, above the band from y 68 in which its text is looked for, so
    // the probe stays clear of the title.
    EXPECT_TRUE(shot.shows("no overlay on the field rows", 30, 60, cell));
    // x is 364, 21 points in from the row's right edge at 385, and y 157 is the middle of a row
    // that runs from 137 to 177.
    EXPECT_TRUE(shot.shows("the selected checkbox in the accent", 15 + 370 - 21, 157,
                           corekit::CoreButton::accentColor(), 0.08));
    for (const auto& row : {user, password}) {
        SCOPED_TRACE(row->key());
        // The row starts at 15 and its content 10 further in. A label width of 90, for example,
        // would put the edge at 115.
        const double edge = 15 + 10 + row->labelWidth(); // the title column's trailing edge
        // In a row 40 high, 12 points above and a band of 16 leave 12 below, so the band lies
        // across the middle, where the text is.
        const double top = row->frame().minY() + 12;
        const auto title = inkedColumns(shot, ui::Rect(15, top, edge - 15, 16), cell);
        const auto field = inkedColumns(shot, ui::Rect(edge, top, 385 - edge, 16), cell);
        // The inset is 15 + 10 = 25. A missing title gives -1 and fails here as well.
        EXPECT_GE(title.first, 25) << "the title starts at the content inset";
        EXPECT_LT(title.second, edge) << "the title ends inside its column";
        // A title that ran over its column would ink the field's band from its very first column,
        // x equal to the edge, hence strictly greater. An empty field gives -1 and fails too.
        EXPECT_GT(field.first, edge) << "the field's text starts right of the title column";
    }
}

// First compares one shot of the value rows with the open list over them, then goes through the
// ways to choose from or leave that list. The later steps depend on the earlier ones: each choice
// becomes the current entry for the next opening.
TEST_F(FormsScreenshot, ValueRowsShowTheOpenSelectListTheSwitchesTheSliderAndTheTraits) {
    auto face = CoreFace::light();
    auto controller = std::make_shared<FormViewController>();
    controller->setFace(face);
    controller->setHasNavigationBar(false);
    controller->view()->setFrame(ui::Rect(0, 0, 400, 300));
    auto on = FormView::Cell::make<FormView::ToggleCell>(FormView::Cell::Size::regular, false, "on", "Badge",
                                                         FormValue(true));
    auto off = FormView::Cell::make<FormView::ToggleCell>(FormView::Cell::Size::regular, false, "off", "Sound",
                                                          FormValue(false));
    controller->formView()->addCell(on);
    controller->formView()->addCell(off);
    controller->addSlider("size", "Size", {FormValue(1.0), FormValue(2.0), FormValue(3.0)}, std::nullopt,
                          FormValue(2.0), nullptr);
    // Bold is the selected segment that the shot is checked for, and no transform leaves the last
    // segment of the transform control unselected.
    auto traits = FormView::Cell::make<FormView::TextTraitsCell>(
        FormView::Cell::Size::regular, "title-traits", std::nullopt,
        corekit::String::Traits{ui::FontWeight::bold, corekit::TextAlignment::left, corekit::TextTransform::none});
    controller->formView()->addCell(traits);
    // The callback below holds this by reference and appends each choice, so the vector records
    // their order and must outlive the row's use.
    std::vector<std::int64_t> choices;
    // The map is ordered by key, so Light is the upper entry and Dark, the current one, the lower.
    auto theme = controller->addSelect("theme", "Theme", std::map<std::int64_t, std::string>{{0, "Light"}, {1, "Dark"}},
                                       1, [&](FormView::SelectCell& row) { choices.push_back(row.selectedValue()); });
    m_content->addSubview(controller->view());
    m_window->setContentView(m_content);
    m_content->postFaceDidChange();
    auto& host = ui::WindowHost::of(m_window);
    tarvel::test::showAtWindowSize(host);
    theme->popup()->sendActions(corekit::CoreControl::Event::touchDown); // what a press sends
    const auto list = theme->popup()->openList();
    ASSERT_NE(list, nullptr);
    tarvel::test::waitForFrames(host.host().widget(), 4);

    const auto shot = tarvel::test::Screenshot::take(*m_window, "forms-values");
    ASSERT_GT(shot.width(), 0) << shot.error();
    const ui::Color cell = face->form.cell.background.color;
    // The toggle's frame is relative to its row. Adding the row's origin gives a point in the
    // shot, since the form itself stands at 0, 0.
    const ui::Rect onSwitch = on->toggle()->frame().offsetBy(on->frame().minX(), on->frame().minY());
    const ui::Rect offSwitch = off->toggle()->frame().offsetBy(off->frame().minX(), off->frame().minY());
    // Both switches are probed at the same place, 10 points from the left at mid height, so only
    // their state can make the difference.
    EXPECT_TRUE(shot.shows("the switch that is on in the accent", onSwitch.minX() + 10, onSwitch.midY(),
                           corekit::CoreButton::accentColor(), 0.08));
    EXPECT_FALSE(shot.shows("the switch that is off without it", offSwitch.minX() + 10, offSwitch.midY(),
                            corekit::CoreButton::accentColor(), 0.08));
    // The bold segment is at the left end of its control. Three points in from the corner lands on
    // its fill and not on its label.
    const ui::Rect bold = traits->weightControl()->frame().offsetBy(traits->frame().minX(), traits->frame().minY());
    EXPECT_TRUE(shot.shows("the selected bold segment's solid fill", bold.minX() + 3, bold.minY() + 3,
                           tarvel::test::over(face->cell.button.normal.normal, cell), 0.06));
    const ui::Rect plain = traits->transformControl()->frame().offsetBy(traits->frame().minX(), traits->frame().minY());
    EXPECT_FALSE(shot.shows("an unselected segment only faint", plain.maxX() - 3, plain.minY() + 3,
                            tarvel::test::over(face->cell.button.normal.normal, cell), 0.06));
    const ui::Rect value = theme->valueView()->frame().offsetBy(theme->frame().minX(), theme->frame().minY());
    EXPECT_TRUE(somewhereShows(shot, value, tarvel::test::over(face->cell.text.normal, cell), 0.1))
        << "the chosen option's title in the row";
    // The list hangs over the content view, not inside the row, so its place is converted rather
    // than added up from row frames.
    const ui::Rect listFrame = list->convertRectToView(list->bounds(), m_content.get());
    // A row 40 high gives entries of 35, and a list of two is then 70 high.
    const double entry = theme->frame().height() - 5;
    EXPECT_EQ(listFrame.height(), 2 * entry) << "two entries, each the row's height less 5";
    // The strip for the mark is 20 wide and starts 4 points in. Moving it down by one entry puts
    // it on Dark, the current choice.
    EXPECT_TRUE(somewhereShows(shot, ui::Rect(listFrame.minX() + 4, listFrame.minY() + entry, 20, entry),
                               tarvel::test::over(face->cell.text.normal, cell), 0.1))
        << "the check mark on the current entry";
    EXPECT_FALSE(somewhereShows(shot, ui::Rect(listFrame.minX() + 4, listFrame.minY(), 20, entry),
                                tarvel::test::over(face->cell.text.normal, cell), 0.1))
        << "no check mark on the other";

    // A click on the current entry chooses it again and closes the list; a click beside it only closes.
    tarvel::test::sendMouse(*list, ui::EventType::leftMouseDown, ui::Point(100, entry + 5));
    // The click at entry + 5, y 40 for a row 40 high, falls in the second entry, whose value is 1.
    // Choosing the value already set is still reported.
    EXPECT_EQ(choices, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(theme->popup()->openList(), nullptr);
    theme->popup()->sendActions(corekit::CoreControl::Event::touchDown);
    ASSERT_NE(theme->popup()->openList(), nullptr);
    // Kept in a variable because the click closes the list, after which it can no longer be
    // reached through the popup.
    const auto beside = theme->popup()->openList()->superview(); // the catcher over the content view
    // The form is 400 wide and the content 800, so x 700 is far from the list but still on the
    // catcher.
    tarvel::test::sendMouse(*beside, ui::EventType::leftMouseDown, ui::Point(700, 20));
    EXPECT_EQ(choices.size(), 1u);
    EXPECT_EQ(theme->popup()->openList(), nullptr);

    // The keys: the open list has them, Up from the current entry then Return chooses the one above; Escape closes.
    const auto press = [&](std::uint16_t code) {
        // Sent through the window and not to the list, so the test also covers that the key
        // reaches whatever has the focus.
        ui::Event key;
        key.type = ui::EventType::keyDown;
        key.keyCode = code;
        m_window->sendEvent(key);
    };
    theme->popup()->sendActions(corekit::CoreControl::Event::touchDown);
    ASSERT_NE(theme->popup()->openList(), nullptr);
    // While the list is open the focus is on the catcher that contains it, and the keys arrive
    // there.
    EXPECT_EQ(m_window->firstResponder(), theme->popup()->openList()->superview());
    // From Dark, value 1, to Light, value 0.
    press(ui::keyCode::upArrow);
    press(ui::keyCode::upArrow); // stays on the first
    press(ui::keyCode::returnKey);
    EXPECT_EQ(choices, (std::vector<std::int64_t>{1, 0}));
    EXPECT_EQ(theme->popup()->openList(), nullptr);
    theme->popup()->sendActions(corekit::CoreControl::Event::touchDown);
    // Moves the highlight to Dark, so that Escape has a pending move to drop.
    press(ui::keyCode::downArrow);
    press(ui::keyCode::escape);
    EXPECT_EQ(theme->popup()->openList(), nullptr);
    EXPECT_EQ(choices.size(), 2u) << "Escape chooses nothing";

    // To a screen reader the open list is a menu of its choices over their rows, the current one checked, the
    // focus on the one the keys reach; pressed, a choice is made as a click makes it.
    ASSERT_TRUE(theme->popup()->accessibilityPerformPress());
    const auto menu = theme->popup()->openList();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->accessibilityRole(), ui::AccessibilityRole::menu);
    // Each choice is read as its name, with a star added when the checked bit is among its states.
    // Light carries it, having been chosen last with Return.
    std::vector<std::string> read;
    for (const auto& choice : menu->subviews())
        read.push_back(choice->accessibilityName() +
                       ((choice->accessibilityStates() & ui::AccessibilityState::checked) ? "*" : ""));
    EXPECT_EQ(read, (std::vector<std::string>{"Light*", "Dark"}));
    // Stops the test if the second choice is missing, as it is indexed below.
    ASSERT_EQ(menu->subviews().size(), 2u);
    EXPECT_EQ(menu->subviews()[1]->frame().minY(), entry);
    // Moves only the highlight, from Light to Dark; nothing is added to choices until the press
    // further down.
    press(ui::keyCode::downArrow);
    const auto responder = std::dynamic_pointer_cast<ui::View>(m_window->firstResponder());
    ASSERT_TRUE(responder);
    // The responder stays the same view while the keys move, and names the highlighted choice as
    // the one a screen reader should follow.
    EXPECT_EQ(responder->accessibilityFocusedView(), menu->subviews()[1]);
    EXPECT_TRUE(menu->subviews()[1]->accessibilityPerformPress());
    EXPECT_EQ(choices, (std::vector<std::int64_t>{1, 0, 1}));
    EXPECT_EQ(theme->popup()->openList(), nullptr);
}

// The open list covers the rows under its own: in every palette, the dark ones' clear row colour among them, no
// part of them shows through it.
TEST_F(FormsScreenshot, AnOpenSelectListHidesTheRowsItCoversInEveryPalette) {
    // Each pass builds its own controller and content view, and the new content takes the place of
    // the previous one in the window.
    for (const auto& [name, face] : std::vector<std::pair<std::string, std::shared_ptr<CoreFace>>>{
             {"light", CoreFace::light()}, {"dark", CoreFace::dark()}, {"black", CoreFace::black()}}) {
        SCOPED_TRACE(name);
        auto controller = std::make_shared<FormViewController>();
        controller->setFace(face);
        controller->setHasNavigationBar(false);
        controller->view()->setFrame(ui::Rect(0, 0, 400, 300));
        // Added before the toggle row, so the list opens down over the switch.
        auto theme = controller->addSelect("theme", "Theme",
                                           std::map<std::int64_t, std::string>{{0, "Light"}, {1, "Dark"}}, 0, nullptr);
        auto on = FormView::Cell::make<FormView::ToggleCell>(FormView::Cell::Size::regular, false, "on", "Badge",
                                                             FormValue(true));
        controller->formView()->addCell(on);
        auto content = corekit::CoreKitView::create(ui::Rect(0, 0, 800, 300));
        content->setFace(face); // the list is drawn in its window's face, over the whole content
        content->addSubview(controller->view());
        m_window->setContentView(content);
        content->postFaceDidChange();
        auto& host = ui::WindowHost::of(m_window);
        tarvel::test::showAtWindowSize(host);
        theme->popup()->sendActions(corekit::CoreControl::Event::touchDown);
        const auto list = theme->popup()->openList();
        ASSERT_NE(list, nullptr);
        const ui::Rect listFrame = list->convertRectToView(list->bounds(), content.get());
        const ui::Rect onSwitch = on->toggle()->frame().offsetBy(on->frame().minX(), on->frame().minY());
        // Without this the last check could pass merely because the list was somewhere else.
        ASSERT_TRUE(listFrame.contains(ui::Point(onSwitch.midX(), onSwitch.midY())))
            << "the list must lie over the switch of the row below";
        tarvel::test::waitForFrames(host.host().widget(), 4);

        // The palette's name goes into the shot's name, so the three passes stay apart.
        const auto shot = tarvel::test::Screenshot::take(*m_window, "forms-list-over-rows-" + name);
        ASSERT_GT(shot.width(), 0) << shot.error();
        // A switch that is on is filled with the accent, which makes that colour the one to look
        // for under the list.
        EXPECT_FALSE(somewhereShows(shot, onSwitch, corekit::CoreButton::accentColor(), 0.1))
            << "the switch under the list shows through it";
    }
}

// A list of twenty entries from a row near the bottom of a window 300 high: cut to the window, it scrolls with the
// keys and the wheel, and a click chooses the entry shown under it, not the one at that place before scrolling.
TEST_F(FormsScreenshot, ALongSelectListStaysInsideTheWindowAndScrollsToItsLastEntry) {
    auto face = CoreFace::light();
    auto controller = std::make_shared<FormViewController>();
    controller->setFace(face);
    controller->setHasNavigationBar(false);
    controller->view()->setFrame(ui::Rect(0, 0, 400, 300));
    // Four rows above the select row push it towards the bottom of the window.
    for (const char* key : {"one", "two", "three", "four"})
        controller->formView()->addCell(FormView::Cell::make<FilledRow>(key));
    // Keys run from 0 to 19 and titles from 1 to 20, so the value 19 stands for "Action 20".
    std::map<std::int64_t, std::string> actions;
    for (std::int64_t i = 0; i < 20; ++i)
        actions[i] = "Action " + std::to_string(i + 1);
    std::vector<std::int64_t> choices;
    auto gesture = controller->addSelect("gesture", "Gesture", actions, 0,
                                         [&](FormView::SelectCell& row) { choices.push_back(row.selectedValue()); });
    m_content->addSubview(controller->view());
    m_window->setContentView(m_content);
    m_content->postFaceDidChange();
    auto& host = ui::WindowHost::of(m_window);
    tarvel::test::showAtWindowSize(host);
    const auto press = [&](std::uint16_t code, int times = 1) {
        for (int i = 0; i < times; ++i) {
            ui::Event key;
            key.type = ui::EventType::keyDown;
            key.keyCode = code;
            m_window->sendEvent(key);
        }
    };
    const double entry = gesture->frame().height() - 5;
    // With rows 40 high the entries are 35 and the whole list 700, more than twice the window.
    ASSERT_GT(20 * entry, 300) << "the list must be taller than the window";

    gesture->popup()->sendActions(corekit::CoreControl::Event::touchDown);
    auto list = gesture->popup()->openList();
    ASSERT_NE(list, nullptr);
    const ui::Rect frame = list->convertRectToView(list->bounds(), m_content.get());
    // The x and width come from the row, while the height is the window's: the list moves up past
    // its own row to fit.
    EXPECT_EQ(frame, ui::Rect(gesture->frame().minX(), 0, gesture->frame().width(), 300))
        << "cut to the window, from its top";
    tarvel::test::waitForFrames(host.host().widget(), 4); // drawn once: what the keys change must be drawn again
    // 19 steps reach the last entry from the first; the other 11 check that the highlight neither
    // wraps nor leaves the list.
    press(ui::keyCode::downArrow, 30);                    // stops at the last entry
    tarvel::test::waitForFrames(host.host().widget(), 4);
    const auto shot = tarvel::test::Screenshot::take(*m_window, "forms-long-list");
    ASSERT_GT(shot.width(), 0) << shot.error();
    const ui::Color cell = face->form.cell.background.color;
    // With entries of 35 the last one covers y 265 to 300 and the probe is at 283.5. The highlight
    // is the accent at a quarter of its strength over the row colour.
    EXPECT_TRUE(shot.shows("the last entry highlighted at the list's bottom", frame.midX(), 300 - entry / 2 + 1,
                           tarvel::test::over(corekit::CoreButton::accentColor().withAlpha(0.25), cell), 0.06));
    // At y 255 for entries of 35, just above the highlighted entry, so its colour does not mix
    // with the thumb's.
    EXPECT_TRUE(shot.shows("the scroll thumb at the bottom of the list's edge", frame.maxX() - 4, 300 - entry - 10,
                           tarvel::test::over(face->cell.button.normal.disabled, cell), 0.08));
    press(ui::keyCode::returnKey);
    EXPECT_EQ(choices, (std::vector<std::int64_t>{19}));
    EXPECT_EQ(gesture->popup()->openList(), nullptr);

    // Reopened on the last choice, it shows it; the wheel goes back to the top, where a click takes the first.
    gesture->popup()->sendActions(corekit::CoreControl::Event::touchDown);
    // Each opening is asked for its list again, as the one held before was closed by the choice.
    list = gesture->popup()->openList();
    ASSERT_NE(list, nullptr);
    // Entries of 35 scrolled to the end are moved by 400, so y 282.5 is 682.5 in the list, entry
    // 19. Not scrolled, the same click would choose entry 8.
    tarvel::test::sendMouse(*list, ui::EventType::leftMouseDown, ui::Point(100, 300 - entry / 2));
    EXPECT_EQ(choices, (std::vector<std::int64_t>{19, 19})) << "the bottom shows the current, last entry";
    gesture->popup()->sendActions(corekit::CoreControl::Event::touchDown);
    list = gesture->popup()->openList();
    ASSERT_NE(list, nullptr);
    // Made once at a point on the list, then sent to the window several times.
    ui::Event wheel = tarvel::test::mouseAt(*list, ui::EventType::scrollWheel, ui::Point(100, 100));
    wheel.scrollingDeltaY = wheel.deltaY = 5; // five clicks up
    // Twenty clicks in all bring the list back to its top, as the next choice shows.
    for (int i = 0; i < 4; ++i)
        m_window->sendEvent(wheel);
    // Half an entry down is the middle of the first one, but only with the list at its top.
    tarvel::test::sendMouse(*list, ui::EventType::leftMouseDown, ui::Point(100, entry / 2));
    EXPECT_EQ(choices, (std::vector<std::int64_t>{19, 19, 0}));
}

} // namespace
} // namespace tarvel::forms
