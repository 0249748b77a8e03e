/*
 * Runs a text field in a GTK window and checks what its delegate, its superview and the screen get
 * of it. The field sits in a focusable superview, and both that view's exit action and the
 * delegate's notes go into one log, so a test can compare their order. Keys and clicks from
 * xdotool arrive later through the main loop: tests wait with runMainUntil for a visible effect,
 * then usually drain the main queue before comparing the log. Tests of keys without a click call
 * show() first and then focusField(), which leaves the log empty.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "corekit/base/CoreFace.h"
#include "corekit/base/ImageDrawing.h"
#include "corekit/controls/CoreTextField.h"
#include "corekit/windows/CoreWindow.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/gtk/HostInput.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::corekit {
namespace {

// Writes down every message in order; may refuse changes, Return, or the end of editing.
class Recorder final : public CoreTextFieldDelegate {
public:
    // The comma runs note, which returns nothing, and then yields true: the question is logged and
    // granted.
    bool textFieldShouldBeginEditing(CoreTextField&) override { return note("shouldBegin"), true; }
    void textFieldDidBeginEditing(CoreTextField&) override { note("didBegin"); }
    bool textFieldShouldEndEditing(CoreTextField&) override { return note("shouldEnd"), true; }
    void textFieldDidEndEditing(CoreTextField&) override { note("didEnd"); }
    bool textFieldShouldChangeCharactersIn(CoreTextField&, CoreTextFieldRange range,
                                           const std::string& replacement) override {
        // Noted before the answer is worked out, so refused edits are listed too. Edits and
        // changes have lists of their own, which leaves the log to editing, focus and Return.
        asked.push_back({range, replacement});
        // An empty function refuses nothing.
        return !refuses || !refuses(range, replacement);
    }
    // Keeps the whole text after the change, not the piece that was typed.
    void textFieldDidChange(CoreTextField& field) override { changes.push_back(field.stringValue()); }
    bool textFieldShouldReturn(CoreTextField&) override { return note("shouldReturn"), returns; }
    void textFieldDidBecomeFirstResponder(CoreTextField&) override { note("becameFirst"); }
    void textFieldDidResignFirstResponder(CoreTextField&) override { note("resignedFirst"); }

    void note(const std::string& message) { log.push_back(message); }
    struct Ask {
        CoreTextFieldRange range;
        std::string replacement;
        // Lets whole lists of asks be compared with EXPECT_EQ.
        bool operator==(const Ask&) const = default;
    };
    std::vector<std::string> log;
    std::vector<Ask> asked;
    std::vector<std::string> changes;
    // True means refuse, the reverse of what the delegate method answers.
    std::function<bool(CoreTextFieldRange, const std::string&)> refuses;
    bool returns = true;
};

// The field's superview: takes the focus on a click and writes down the keys the chain brings it.
class Chain final : public CoreKitView {
public:
    using CoreKitView::CoreKitView;
    bool acceptsFirstResponder() const override { return true; }
    // The key is not passed on to the base class, so it ends here and moves no focus.
    void keyDown(const ui::Event& event) override { keys.push_back(event.characters); }
    bool performAction(ui::Action action, ui::Responder* sender) override {
        // Claims just the exit action; the base class decides about the others.
        if (action != exitAction)
            return CoreKitView::performAction(action, sender);
        log->push_back("exit");
        return true;
    }
    static inline const ui::Action exitAction = ui::Action("textFieldDidExit:");
    std::vector<std::u32string> keys;
    // Points into the Recorder's log and must be set before an exit action arrives, because
    // performAction writes through it.
    std::vector<std::string>* log = nullptr;
};

class CoreTextFieldTest : public testing::Test {
protected:
    // Runs before the first fixture object is built, whose member initialisers already create the
    // window and the views.
    static void SetUpTestSuite() { test::initGtk(); }
    void SetUp() override {
        CoreFace::setCurrent(CoreFace::light());
        // The chain keeps writing here even after a test takes the delegate off the field, since
        // the fixture still owns the Recorder.
        chain->log = &delegate->log;
        window->contentView()->addSubview(chain);
        field->setDelegate(delegate);
        field->addTarget(chain, Chain::exitAction, CoreControl::Event::editingDidEndOnExit);
        chain->addSubview(field);
    }
    void TearDown() override {
        // A test's handler may hold references to its local variables, which are gone by now, so
        // it goes before closing and draining can deliver another event.
        ui::setApplicationEventHandler(nullptr);
        // Tests that never call show() may have no host to close.
        if (auto* host = ui::WindowHost::find(*window))
            host->close();
        // Runs what is still queued while the fixture's members are alive.
        test::drainMainQueue();
        CoreFace::setCurrent(nullptr);
    }

    // Returns once the window is mapped and laid out at its full width, so that pointer positions
    // and screenshots match the content. The check is an EXPECT because an ASSERT cannot be used
    // in a function that returns a value.
    ui::WindowHost& show() {
        auto& host = ui::WindowHost::of(window);
        host.show();
        EXPECT_TRUE(test::runMainUntil([&] {
            return gtk_widget_get_mapped(host.host().widget()) && gtk_widget_get_width(host.host().widget()) == 400;
        }));
        return host;
    }
    // xdotool on the shown window, as a user's keyboard and pointer; then GTK takes the events.
    void xdotool(const std::string& args) { ASSERT_TRUE(test::xdotool(*window, args)) << args; }
    // A click at a point of the content, y down.
    void click(double x, double y) { xdotool(test::xdotoolMouseAt(*window, x, y) + " click 1"); }
    // Gives the inner field the focus without a click. The queue is drained before the log is
    // cleared, so late notes about gaining focus don't turn up in the test's own comparison.
    void focusField() {
        ASSERT_TRUE(window->makeFirstResponder(field->nsTextField()));
        test::drainMainQueue();
        delegate->log.clear();
    }
    std::string typed() const { return field->stringValue(); }

    std::shared_ptr<CoreWindow> window = CoreWindow::create(ui::Rect(0, 0, 400, 200));
    std::shared_ptr<Chain> chain = std::make_shared<Chain>(ui::Rect(0, 0, 400, 200));
    // Covers x 20 to 220 and y 20 to 50: a click at (60, 35) hits the field, one at (300, 150)
    // hits the chain around it.
    std::shared_ptr<CoreTextField> field = CoreTextField::create(ui::Rect(20, 20, 200, 30));
    std::shared_ptr<Recorder> delegate = std::make_shared<Recorder>();
};

TEST_F(CoreTextFieldTest, AClickBeginsEditingTypingReportsTheTextAndAClickElsewhereEndsIt) {
    show();
    click(60, 35);
    ASSERT_TRUE(test::runMainUntil([&] { return window->firstResponder() == field->nsTextField(); }));
    // The first responder can change before the last note is written; draining lets the log fill
    // up before it is compared.
    test::drainMainQueue();
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"shouldBegin", "didBegin", "becameFirst"}));

    xdotool("type 'hello world'");
    ASSERT_TRUE(test::runMainUntil([&] { return typed() == "hello world"; }));
    // Stops here on an empty list, on which back() would be undefined.
    ASSERT_FALSE(delegate->changes.empty());
    // The text arrives key by key, so just the last report has to hold the full string.
    EXPECT_EQ(delegate->changes.back(), "hello world");
    EXPECT_TRUE(chain->keys.empty()) << "typed text stays in the field";

    delegate->log.clear();
    click(300, 150);
    ASSERT_TRUE(test::runMainUntil([&] { return window->firstResponder() == chain; }));
    test::drainMainQueue();
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"shouldEnd", "didEnd", "resignedFirst"}));
    EXPECT_TRUE(gtk_widget_has_focus(ui::WindowHost::find(*window)->host().widget())) << "the host has the keys again";
}

// A click into the field being edited only places the caret: editing goes on, nothing ends or begins again.
TEST_F(CoreTextFieldTest, ASecondClickIntoTheEditedFieldKeepsItEdited) {
    show();
    click(60, 35);
    ASSERT_TRUE(test::runMainUntil([&] { return window->firstResponder() == field->nsTextField(); }));
    // Text typed first makes the caret's place visible: the later c gives "abc" at the end, but
    // would give "cab" at the start.
    xdotool("type ab");
    ASSERT_TRUE(test::runMainUntil([&] { return typed() == "ab"; }));
    test::drainMainQueue();
    delegate->log.clear();
    click(180, 35); // past the text's end
    xdotool("type c");
    ASSERT_TRUE(test::runMainUntil([&] { return typed() == "abc"; })) << "typed: " << typed();
    test::drainMainQueue();
    EXPECT_EQ(window->firstResponder(), field->nsTextField());
    // The window's first responder and GTK's focus widget are separate states, and typing needs
    // both to name this field.
    EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(field->nsTextField()->text())));
    EXPECT_EQ(delegate->log, std::vector<std::string>{}) << "editing neither ended nor began again";
}

TEST_F(CoreTextFieldTest, OnlyReturnEscapeAndTabReachTheChainAndShortcutsAreSeenFirst) {
    std::vector<ui::Event> offered;
    ui::setApplicationEventHandler([&](const ui::Event& event, const std::shared_ptr<ui::Window>&) {
        offered.push_back(event);
        // xdotool's ctrl+k is expected here as k with the command modifier. Other events are noted
        // and answered false.
        return event.hasModifiers(ui::modifierFlags::command) && event.charactersIgnoringModifiers == U"k";
    });
    show();
    focusField();
    xdotool("type a");
    // Of these five, Escape and Tab should reach the chain, in that order. The chain merely
    // records Tab, so the focus stays put and the later Return still lands in the field.
    xdotool("key Down F5 ctrl+k Escape Tab");
    ASSERT_TRUE(test::runMainUntil([&] { return chain->keys.size() == 2; }));
    EXPECT_EQ(chain->keys, (std::vector<std::u32string>{U"\x1b", U"\t"}));
    EXPECT_EQ(typed(), "a");
    EXPECT_TRUE(std::any_of(offered.begin(), offered.end(), [](const ui::Event& e) {
        return e.hasModifiers(ui::modifierFlags::command) && e.keyCode == 40; // K by position
    })) << "the application's capture-phase handler sees chords typed into the field";

    xdotool("key Return");
    ASSERT_TRUE(test::runMainUntil([&] { return chain->keys.size() == 3; }));
    EXPECT_EQ(chain->keys.back(), U"\r");
    // The first entry comes from the delegate and the second from the chain; the shared log is
    // what proves their order.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"shouldReturn", "exit"})) << "asked, then sent once";
}

TEST_F(CoreTextFieldTest, ADelegateThatDeclinesReturnKeepsTheFieldQuiet) {
    show();
    focusField();
    delegate->returns = false;
    xdotool("key Return");
    ASSERT_TRUE(test::runMainUntil([&] { return !delegate->log.empty(); }));
    // Gives an exit sent by mistake the time to show up before the log is compared.
    test::drainMainQueue();
    EXPECT_EQ(delegate->log, std::vector<std::string>{"shouldReturn"});
    EXPECT_TRUE(chain->keys.empty()) << "a declined Return goes no further";

    field->setDelegate(nullptr);
    xdotool("key KP_Enter");
    // The log already holds "shouldReturn". The second entry comes from the chain, since the
    // Recorder is no longer asked.
    ASSERT_TRUE(test::runMainUntil([&] { return delegate->log.size() == 2; }));
    EXPECT_EQ(delegate->log.back(), "exit") << "without a delegate Return is reported";
}

TEST_F(CoreTextFieldTest, TheDelegateSeesEachEditFirstAndARefusalKeepsTheText) {
    show();
    focusField();
    // An empty replacement is a deletion, so this refuses deletions and the digit 1.
    delegate->refuses = [](CoreTextFieldRange, const std::string& replacement) {
        return replacement.empty() || replacement == "1";
    };
    xdotool("type a1b");
    ASSERT_TRUE(test::runMainUntil([&] { return typed() == "ab"; }));
    xdotool("key BackSpace");
    test::drainMainQueue();
    EXPECT_EQ(typed(), "ab") << "the deletion was refused";
    // A range is a position and a length. "a" goes in at 0, "1" is refused at 1, so "b" is asked
    // for at 1 as well, and BackSpace asks to replace the one unit at 1 with nothing.
    EXPECT_EQ(delegate->asked, (std::vector<Recorder::Ask>{{{0, 0}, "a"}, {{1, 0}, "1"}, {{1, 0}, "b"}, {{1, 1}, ""}}));

    delegate->asked.clear();
    delegate->changes.clear();
    // The emoji is four UTF-8 bytes and one code point, so a position of 2 after it can't be
    // mistaken for a count of either.
    field->setStringValue("\xF0\x9F\x98\x80"); // an emoji: two UTF-16 units
    EXPECT_TRUE(delegate->asked.empty()) << "the control's own changes are not offered";
    EXPECT_TRUE(delegate->changes.empty());
    // End puts the caret behind the emoji, wherever setting the text left it.
    xdotool("key End type x");
    ASSERT_TRUE(test::runMainUntil([&] { return !delegate->asked.empty(); }));
    EXPECT_EQ(delegate->asked[0], (Recorder::Ask{{2, 0}, "x"})) << "ranges count UTF-16 units";
}

TEST_F(CoreTextFieldTest, TheInsetNarrowsTheInnerFieldAroundTheCentredLine) {
    field->setFrame(ui::Rect(0, 0, 200, 40));
    field->setInset({8, 20});
    const ui::Rect line = stackedTextRect({field->font()}, std::nullopt, field->bounds());
    const ui::Rect inner = field->nsTextField()->frame();
    // 200 wide less 8 on the left and 20 on the right leaves 172; at a width of 300 the same inset
    // leaves 272.
    EXPECT_EQ(inner.width(), 172);
    EXPECT_EQ(inner.minX(), line.minX() + 8);
    // The top is rounded to a whole point, while the left edge is compared as it is.
    EXPECT_EQ(inner.minY(), std::round(line.minY()));
    EXPECT_EQ(inner.height(), line.height() + 5);
    field->setFrameSize({300, 40});
    EXPECT_EQ(field->nsTextField()->frame().width(), 272) << "a new size lays out again";
}

// To a screen reader the inner field is a text box named by its control, else by its placeholder, and disabled
// with its control; its value is its text (the bus reads it from the entry), never its description.
TEST_F(CoreTextFieldTest, TheInnerFieldIsANamedTextBoxDisabledWithItsControl) {
    const auto inner = field->nsTextField();
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(inner->widget())), GTK_ACCESSIBLE_ROLE_TEXT_BOX);
    EXPECT_EQ(inner->accessibilityRole(), ui::AccessibilityRole::textField);
    field->setPlaceholderString("Feed or Site URL");
    EXPECT_EQ(inner->accessibilityName(), "Feed or Site URL");
    field->setAccessibilityName("Address");
    EXPECT_EQ(inner->accessibilityName(), "Address");
    // The description must stay empty although the field now has text.
    field->setStringValue("https://example.org/feed");
    EXPECT_EQ(inner->accessibilityDescription(), "");
    field->setEnabled(false);
    EXPECT_EQ(inner->accessibilityStates(), ui::AccessibilityState::disabled);
    field->setEnabled(true);
    field->setSecureTextEntry(true);
    // Asked for anew, because switching to secure entry replaces the inner field and the one held
    // above is the old one.
    EXPECT_EQ(field->nsTextField()->accessibilityDescription(), "");
    EXPECT_EQ(field->nsTextField()->accessibilityName(), "Address");
}

TEST_F(CoreTextFieldTest, SwitchingToSecureKeepsTextPlaceholderAndFocusAndShowsNothing) {
    show();
    focusField();
    field->setStringValue("secret");
    field->setPlaceholderString("Password");
    // Holding the old inner field keeps it alive, so its address can't be reused and its superview
    // can still be asked for.
    const auto plain = field->nsTextField();

    field->setSecureTextEntry(true);
    const auto secure = field->nsTextField();
    ASSERT_NE(secure, plain);
    EXPECT_EQ(plain->superview(), nullptr) << "the old inner field left";
    EXPECT_TRUE(secure->isSecure());
    EXPECT_FALSE(gtk_text_get_visibility(secure->text()));
    // A tooltip holding the text would reveal what the field hides, so both the widget and the
    // control must have none.
    EXPECT_EQ(gtk_widget_get_tooltip_text(secure->widget()), nullptr);
    EXPECT_TRUE(field->toolTip().empty());
    EXPECT_EQ(field->stringValue(), "secret");
    EXPECT_EQ(field->placeholderString(), "Password");
    EXPECT_EQ(window->firstResponder(), secure) << "the focus moved with the text";
    EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(secure->text())));
    field->setSecureTextEntry(true);
    EXPECT_EQ(field->nsTextField(), secure) << "the same value changes nothing";

    field->setSecureTextEntry(false);
    EXPECT_FALSE(field->nsTextField()->isSecure());
    EXPECT_EQ(field->stringValue(), "secret");
    EXPECT_EQ(field->placeholderString(), "Password");
    test::drainMainQueue();
    EXPECT_TRUE(delegate->changes.empty()) << "the copies are the control's own";
    // Counts just the notes of editing beginning or ending. "becameFirst" and "resignedFirst"
    // contain neither word, so a focus change between the two inner fields is allowed.
    EXPECT_EQ(std::count_if(delegate->log.begin(), delegate->log.end(),
                            [](const std::string& m) { return m.find("Begin") != m.npos || m.find("End") != m.npos; }),
              0)
        << "editing goes on through the switch: " << testing::PrintToString(delegate->log);
}

TEST_F(CoreTextFieldTest, DisablingTheEditedFieldEndsEditingAndMakesItUnselectable) {
    show();
    focusField();
    field->setEnabled(false);
    // The window itself stands for having no other first responder.
    EXPECT_EQ(window->firstResponder(), window) << "nobody is first responder";
    // Compared without draining: both notes must be there by the time setEnabled returns.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"shouldEnd", "didEnd"}));
    GtkWidget* text = field->nsTextField()->widget();
    EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(text)));
    EXPECT_FALSE(gtk_widget_get_can_focus(text));
    EXPECT_FALSE(window->makeFirstResponder(field->nsTextField()));
    field->setEnabled(true);
    EXPECT_TRUE(window->makeFirstResponder(field->nsTextField()));
}

// Ink of the text in a colour: points within 0.12 a channel of it.
int inkIn(const test::Screenshot& shot, ui::Rect rect, const ui::Color& color) {
    return shot.pointsShowing(rect, color, 0.12);
}

TEST_F(CoreTextFieldTest, TheTextShowsInTheFacesColourInLightAndDark) {
    // Starts at y 110, which leaves a bare strip below the first field's end at 50. That strip is
    // searched for stray ink later.
    auto dark = CoreTextField::create(ui::Rect(20, 110, 200, 30));
    chain->addSubview(dark);
    const auto light = CoreFace::light();
    const auto darkFace = CoreFace::dark();
    // Grey behind both fields, so that a field's own background can be told from its surroundings.
    chain->setBackgroundColor(ui::Color::grey(0.5));
    field->setFace(light);
    dark->setFace(darkFace);
    field->setBackgroundColor(light->background.color);
    dark->setBackgroundColor(darkFace->background.color);
    field->setStringValue("Hello Tarvel");
    dark->setStringValue("Hello Tarvel");
    auto& host = show();
    test::waitForFrames(host.host().widget(), 3);

    const auto shot = test::Screenshot::take(*window, "textfield");
    // A width of 0 means the screenshot failed, and the searches for ink would then say nothing
    // about the field.
    ASSERT_GT(shot.width(), 0) << shot.error();
    // The faces' title colours are translucent: the ink is each over its field's background.
    const ui::Color lightInk = test::over(light->title, light->background.color);
    const ui::Color darkInk = test::over(darkFace->title, darkFace->background.color);
    EXPECT_GT(inkIn(shot, ui::Rect(20, 20, 200, 30), lightInk), 10) << "dark ink in the light field";
    EXPECT_GT(inkIn(shot, ui::Rect(20, 110, 200, 30), darkInk), 10) << "light ink in the dark field";
    // Inside the field but near its right end, clear of the text that starts at the left.
    EXPECT_TRUE(shot.shows("the light field's own background", 210, 24, light->background.color));
    EXPECT_TRUE(shot.shows("the dark field's own background", 210, 114, darkFace->background.color));
    EXPECT_EQ(inkIn(shot, ui::Rect(230, 0, 170, 200), lightInk), 0) << "no ink beside the fields";
    EXPECT_EQ(inkIn(shot, ui::Rect(230, 0, 170, 200), darkInk), 0);
    EXPECT_EQ(inkIn(shot, ui::Rect(0, 60, 230, 40), lightInk), 0) << "none between them";
}

// Typing into a right-aligned field, plain or secure, shows its caret after the last character: the caret sits at the
// text's end, which must lie inside the field's own drawing and not on its edge, where GTK cuts it off.
TEST_F(CoreTextFieldTest, TheCaretShowsAfterTheLastCharacterOfARightAlignedField) {
    // This setting is shared by the whole process, so it is switched back on at the end.
    g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr); // drawn in every frame
    const auto light = CoreFace::light();
    field->setFace(light);
    field->setBackgroundColor(light->background.color);
    field->setTextAlignment(TextAlignment::right);
    auto& host = show();
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "secure" : "plain");
        field->setSecureTextEntry(secure);
        field->setStringValue("secret");
        // Takes the focus off the field for a picture without a caret. In the second round the
        // field still has it from the first.
        window->makeFirstResponder(window);
        test::waitForFrames(host.host().widget(), 3);
        const auto unfocused = test::Screenshot::take(*window, secure ? "caret-secure-unfocused" : "caret-unfocused");
        focusField();
        // In GTK a position of -1 means after the last character.
        gtk_editable_set_position(GTK_EDITABLE(field->nsTextField()->widget()), -1);
        test::waitForFrames(host.host().widget(), 3);
        const auto focused = test::Screenshot::take(*window, secure ? "caret-secure" : "caret");
        ASSERT_GT(focused.width(), 0) << focused.error();
        const ui::Color ink = test::over(light->title, light->background.color);
        const ui::Rect box(20, 20, 200, 30);
        // Both pictures show the same text in the same colour, so the extra ink is the caret. One
        // cut off at the edge would add next to nothing.
        EXPECT_GE(inkIn(focused, box, ink) - inkIn(unfocused, box, ink), 8) << "no caret drawn";
    }
    g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", TRUE, nullptr);
}

} // namespace
} // namespace tarvel::corekit
