/*
 * Drives a shortcut row as a user would, with mouse and key events, and checks what ends up in the
 * CoreShortcut it edits. A click or an accessibility press puts the recorder into editing; after a
 * click it is the first responder, so keys sent to the window reach it. An accepted key is stored
 * in the shortcut, runs the change handler and returns the title to its normal colour. Fixture and
 * row share one shortcut object, so a test can read results from it or change it from outside. The
 * stored defaults and the text size category outlive a test and are put back.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/controls/CoreShortcut.h"
#include "corekit/controls/tests/ControlEvents.h"
#include "corekit/forms/FormView_ShortcutCell.h"
#include "corekit/forms/tests/FormTestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::forms {
namespace {

using corekit::CoreShortcut;

// Fills both character fields with the same text. The first assignment copies and the second
// moves, so their order matters: moved first, the other field would be copied from a moved-from
// string.
ui::Event shortcutKey(std::uint16_t code, std::u32string characters, std::uint64_t flags = 0) {
    ui::Event event;
    event.type = ui::EventType::keyDown;
    event.keyCode = code;
    event.modifierFlags = flags;
    event.characters = characters;
    event.charactersIgnoringModifiers = std::move(characters);
    return event;
}

// One shortcut row of a form in a window, its shortcut a private one, and the changes the row reported.
class ShortcutCellTests : public test::FormTest {
protected:
    // The fixture's member initialisers already create a window, and they run before SetUp, so GTK
    // has to be initialised at suite level.
    static void SetUpTestSuite() { tarvel::test::initGtk(); }
    void SetUp() override {
        FormTest::SetUp();
        window->contentView()->addSubview(form);
        form->addCell(row);
        form->layoutCells();
    }
    void TearDown() override {
        // Each test creates its shortcut under the same identifier and expects it to start as "O",
        // so a combination recorded by one test must not stay in the defaults for the next.
        platform::UserDefaults::standard()->removeObject(CoreShortcut::kDefaultsKey);
        FormTest::TearDown();
    }
    // Draining the queue lets work the key has posted finish before the caller checks anything. A
    // failed ASSERT here leaves only this helper; the test itself goes on.
    void press(const ui::Event& event) {
        window->sendEvent(event);
        ASSERT_TRUE(tarvel::test::drainMainQueue());
    }
    // A click at the title, far from the recorder: the whole row starts recording.
    void clickTitle() {
        const ui::Point at(row->contentInset() + 4, row->bounds().midY());
        tarvel::test::sendMouse(*row->button(), ui::EventType::leftMouseDown, at);
        tarvel::test::sendMouse(*row->button(), ui::EventType::leftMouseUp, at);
    }
    ui::Color titleColor() const { return *row->labelView()->textColor(); }
    ui::Color normalTitle() const { return row->face()->cell.title.normal; }

    std::shared_ptr<ui::Window> window = ui::Window::create(ui::Rect(0, 0, 430, 200));
    std::shared_ptr<FormView> form = FormView::create(ui::Rect(0, 0, 430, 200));
    std::shared_ptr<CoreShortcut> shortcut = CoreShortcut::create("test.shortcut-row", "Open Thing", 0, "O");
    int changes = 0;
    // Declared after shortcut because its initialiser passes that pointer on; members are
    // initialised in declaration order, so moving this line up would hand the row a null shortcut.
    std::shared_ptr<FormView::ShortcutCell> row = FormView::Cell::make<FormView::ShortcutCell>(
        "test.shortcut-row", shortcut, std::nullopt, [this](FormView::ShortcutCell& changed) {
            ++changes;
            EXPECT_EQ(changed.value(), FormValue(shortcut)) << "the shared shortcut itself";
        });
};

// The recorder's column at the trailing edge grows with the text size, so its texts fit at a large size as at the
// default one.
TEST_F(ShortcutCellTests, TheRecordersColumnGrowsWithTheTextSize) {
    // The width stays 140 for categories 0 and 2 and reaches 183 at 6. The trailing edge is
    // checked with it, so the extra 43 points have to extend the column to the left.
    const struct {
        int category;
        double width;
    } cases[] = {{2, 140}, {0, 140}, {6, 183}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        corekit::ContentSize::setCategory(c.category);
        form->fontsDidChange();
        const auto recorder = row->shortcutControl()->frame();
        EXPECT_EQ(recorder.width(), c.width);
        EXPECT_EQ(recorder.maxX(), row->bounds().maxX() - row->contentInset());
    }
    // The category is set through a static call and outlasts the form, so it goes back to 2 for
    // later tests. The checks above are EXPECTs, which do not return early, so a failure still
    // reaches this line.
    corekit::ContentSize::setCategory(2);
}

TEST_F(ShortcutCellTests, AClickAnywhereRecordsAndEscapeEndsWithoutAChange) {
    EXPECT_EQ(row->labelView()->text(), "Open Thing") << "untitled, the shortcut's own title";
    clickTitle();
    EXPECT_TRUE(row->shortcutControl()->isEditing());
    EXPECT_EQ(window->firstResponder(), row->shortcutControl());
    EXPECT_EQ(titleColor(), corekit::CoreButton::accentColor());

    row->faceDidChange();
    EXPECT_EQ(titleColor(), normalTitle()) << "a face change shows the normal title, even while recording";

    // Escape goes through the window like any other key. The shortcut keeps its "O" and the
    // handler is not called, so cancelling differs from Delete, which stores an empty key and
    // reports it.
    press(shortcutKey(53, U"\x1b"));
    EXPECT_FALSE(row->shortcutControl()->isEditing());
    EXPECT_EQ(titleColor(), normalTitle());
    EXPECT_EQ(shortcut->keyEquivalent(), "O");
    EXPECT_EQ(changes, 0);
}

TEST_F(ShortcutCellTests, RecordingStoresTheKeyWithItsModifiersAndDeleteClears) {
    using namespace ui::modifierFlags;
    clickTitle();
    press(shortcutKey(16, U"Y", shift | capsLock)); // Caps Lock is dropped, Shift kept
    EXPECT_EQ(shortcut->keyEquivalent(), "Y");
    EXPECT_EQ(shortcut->modifierFlags(), 0x20000u);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(titleColor(), normalTitle());

    // The second recording starts from a stored Shift+Y, so the checks after Delete show that the
    // key and its modifiers are both cleared. The refused 5 adds no report: changes goes from 1
    // straight to 2.
    clickTitle();
    press(shortcutKey(23, U"5")); // digits beep and recording goes on
    EXPECT_TRUE(row->shortcutControl()->isEditing());
    press(shortcutKey(51, U"\x7f"));
    EXPECT_EQ(shortcut->keyEquivalent(), "");
    EXPECT_EQ(shortcut->modifierFlags(), 0u);
    EXPECT_EQ(row->shortcutControl()->displayText(), "No shortcut");
    EXPECT_EQ(changes, 2) << "one report per change";
    EXPECT_EQ(titleColor(), normalTitle());
}

// The invisible button is what a screen reader finds over the row: it reads as the row with its combination, kept
// current, and its press records as a click does.
TEST_F(ShortcutCellTests, TheButtonOverTheRowReadsItsTitleAndCombinationAndItsPressRecords) {
    const auto& button = *row->button();
    EXPECT_EQ(button.accessibilityName(), "Open Thing, O");
    ASSERT_TRUE(row->button()->accessibilityPerformPress());
    EXPECT_TRUE(row->shortcutControl()->isEditing());
    press(shortcutKey(16, U"Y", ui::modifierFlags::command));
    EXPECT_EQ(button.accessibilityName(), "Open Thing, Ctrl+Y");
    // No event passes through the row here, so the button's name can follow only if the row or its
    // button reacts to changes of the shared shortcut itself.
    shortcut->setKeyEquivalent(""); // as a reset outside the row changes it
    EXPECT_EQ(button.accessibilityName(), "Open Thing, No shortcut");
}

TEST_F(ShortcutCellTests, TheHoverOverlayShowsEvenOnADisabledRow) {
    row->setEnabled(false);
    row->updateTrackingAreas();
    ui::Event pointer;
    // The hover is delivered by a direct call, with no pointer over a real window. The overlay is
    // the button's background: the hover colour in state 0, the active colour when highlighted,
    // and no colour once the pointer has left.
    row->mouseEntered(pointer);
    EXPECT_EQ(row->button()->backgroundColor(0), row->face()->form.cell.overlayHover);
    EXPECT_EQ(row->button()->backgroundColor(corekit::CoreControl::State::highlighted),
              row->face()->form.cell.overlayActive)
        << "pressed";
    row->mouseExited(pointer);
    EXPECT_FALSE(row->button()->backgroundColor(0));
}

} // namespace
} // namespace tarvel::forms
