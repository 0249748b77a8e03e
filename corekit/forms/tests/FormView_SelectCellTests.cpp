/*
 * Checks the select row, which pairs a title and a value text with a pop-up button covering the
 * row. Options come as a map or a list and become tagged menu entries; choosing an entry updates
 * the value, its text and its font, may change the row's height, and calls the handler, whereas a
 * choice made from code updates the row silently. Tests choose through the menu entries, or
 * install a presenter that counts openings in place of showing a menu. That presenter is shared by
 * all pop-up buttons, so a test that sets one has to clear it again.
 */
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/ContentSize.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/String.h"
#include "corekit/forms/FormViewController.h"
#include "corekit/forms/FormView_SelectCell.h"
#include "corekit/forms/tests/FormTestSupport.h"

namespace tarvel::forms {
namespace {

using Size = FormView::Cell::Size;
using Option = FormView::SelectCell::Option;

class SelectCellTests : public test::FormTest {};

// Titles of the menu's entries in order, "-" for a separator, a trailing "*" on the checked one.
std::vector<std::string> entries(const ui::Menu& menu) {
    std::vector<std::string> titles;
    // The separator test comes first, so whatever title a separator may carry never reaches the
    // list.
    for (const auto& item : menu.items())
        titles.push_back(item->isSeparatorItem() ? "-" : item->title() + (item->isChecked() ? "*" : ""));
    return titles;
}

// Finds an entry by its option's value, which the menu keeps as the tag. Separators are passed
// over even if their tag matches. The result is null when nothing fits, and the tests use it
// without a check, so they must ask for a value that exists.
std::shared_ptr<ui::MenuItem> entryTagged(const ui::Menu& menu, int tag) {
    for (const auto& item : menu.items())
        if (!item->isSeparatorItem() && item->tag() == tag)
            return item;
    return nullptr;
}

TEST_F(SelectCellTests, TheMenuListsTheOptionsInOrderWithTheCurrentOneChecked) {
    struct Case {
        const char* name;
        FormView::SelectCell::Options options;
        std::int64_t value;
        std::vector<std::string> menu;
        std::optional<std::string> text;
    };
    // A map is listed by ascending key, whatever order it was written in: 2, 0, 1 becomes Zero,
    // One, Two, and the dash under key 3 lands between 1 and 5. A list keeps its own order, so 9
    // stays ahead of 4.
    const Case cases[] = {
        {"dictionary by key",
         std::map<std::int64_t, std::string>{{2, "Two"}, {0, "Zero"}, {1, "One"}},
         1,
         {"Zero", "One*", "Two"},
         "One"},
        {"a dash title is a separator",
         std::map<std::int64_t, std::string>{{5, "Five"}, {3, "-"}, {1, "One"}},
         5,
         {"One", "-", "Five*"},
         "Five"},
        {"list order and separators",
         std::vector<Option>{
             {9, "Nine", nullptr, std::nullopt}, Option::separator(), {4, "Four", nullptr, std::nullopt}},
         4,
         {"Nine", "-", "Four*"},
         "Four"},
        {"an unknown value checks nothing",
         std::map<std::int64_t, std::string>{{0, "Zero"}},
         7,
         {"Zero"},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = FormView::Cell::make<FormView::SelectCell>(Size::regular, "k", "Title", c.options, c.value);
        EXPECT_EQ(entries(*row->popup()->menu()), c.menu);
        EXPECT_EQ(row->valueView()->text(), c.text);
        // The value is kept as given even if no option has it: 7 remains 7, with no entry checked
        // and no text.
        EXPECT_EQ(row->value(), FormValue(c.value));
    }
}

TEST_F(SelectCellTests, AUsersChoiceReportsEvenWhenUnchangedAndACodeChoiceNever) {
    auto controller = std::make_shared<FormViewController>();
    std::vector<std::int64_t> reports;
    auto row =
        controller->addSelect("layout", "Layout", std::map<std::int64_t, std::string>{{0, "List"}, {1, "Grid"}}, 0,
                              [&](FormView::SelectCell& changed) { reports.push_back(changed.selectedValue()); });
    const auto& menu = row->popup()->menu();
    // Choosing the entry that is already current still counts as a user's choice, so the handler
    // reports 0 although nothing changed.
    entryTagged(*menu, 0)->performAction(); // the current entry again
    EXPECT_EQ(reports, (std::vector<std::int64_t>{0}));
    entryTagged(*menu, 1)->performAction();
    EXPECT_EQ(reports, (std::vector<std::int64_t>{0, 1}));
    EXPECT_EQ(row->valueView()->text(), std::optional<std::string>("Grid"));
    EXPECT_EQ(controller->values().at("layout"), FormValue(std::int64_t{1})) << "values follows the last choice";
    // Brings the check mark in the menu into line with the last choice before the entries are
    // read.
    row->popup()->menuNeedsUpdate(*menu);
    EXPECT_EQ(entries(*menu), (std::vector<std::string>{"List", "Grid*"}));

    // Updates text, check mark and collected value like a user's choice, but the list of reports
    // must stay at two.
    row->setSelectedValue(0);
    EXPECT_EQ(reports.size(), 2u) << "a choice from code does not report";
    EXPECT_EQ(row->valueView()->text(), std::optional<std::string>("List"));
    EXPECT_EQ(entries(*row->popup()->menu()), (std::vector<std::string>{"List*", "Grid"}));
    EXPECT_EQ(controller->values().at("layout"), FormValue(std::int64_t{0}));
}

TEST_F(SelectCellTests, EntriesAreTheRowHeightLessFiveAndADisabledRowOpensNothing) {
    int shown = 0;
    // Takes the place of showing a menu: it counts the request and answers that it was handled.
    // The lambda refers to a local counter, so it must be removed before the test returns.
    FormView::PopUpButton::setPresenter([&](FormView::PopUpButton&, const std::shared_ptr<ui::Menu>&) {
        ++shown;
        return true;
    });
    auto row = FormView::Cell::make<FormView::SelectCell>(Size::regular, "k", "Title",
                                                          std::map<std::int64_t, std::string>{{0, "A"}}, 0);
    row->setFrame(ui::Rect(0, 0, 400, 44));
    row->layoutRow();
    // The row's 44 points less 5.
    EXPECT_EQ(row->popup()->entryHeight(), 39.0);
    EXPECT_EQ(row->popup()->frame(), row->bounds()) << "the button covers the whole row";
    EXPECT_EQ(row->decorationView()->frame().width(), 10);
    // The chevron is 10 points wide and ends 15 after the value text, which leaves a gap of 5
    // between them.
    EXPECT_EQ(row->decorationView()->frame().maxX(), row->valueView()->frame().maxX() + 15)
        << "the chevron ends where the value area did";
    row->popup()->sendActions(corekit::CoreControl::Event::touchDown);
    EXPECT_EQ(shown, 1);
    // The event is sent to the pop-up directly, so it is the pop-up's own enabled state that has
    // to stop the menu.
    row->setEnabled(false);
    row->popup()->sendActions(corekit::CoreControl::Event::touchDown);
    EXPECT_EQ(shown, 1) << "a disabled row opens no menu";
    FormView::PopUpButton::setPresenter(nullptr);
}

// A screen reader's press, Space and Return open the menu as the pointer's touch-down does (a button's press is its
// touch-up); the pop-up reads as a combo box named by the row's title with its choice as its description, and the
// value drawn beside it is not read a second time.
TEST_F(SelectCellTests, ThePressSpaceAndReturnOpenTheMenuAndTheChoiceIsRead) {
    int shown = 0;
    FormView::PopUpButton::setPresenter([&](FormView::PopUpButton&, const std::shared_ptr<ui::Menu>&) {
        ++shown;
        return true;
    });
    auto row = FormView::Cell::make<FormView::SelectCell>(
        Size::regular, "k", "Theme", std::map<std::int64_t, std::string>{{0, "Automatic"}, {1, "Dark"}}, 0);
    row->setFrame(ui::Rect(0, 0, 400, 44));
    row->layoutRow();
    const auto popUp = row->popup();
    EXPECT_EQ(popUp->accessibilityRole(), ui::AccessibilityRole::comboBox);
    EXPECT_EQ(popUp->accessibilityName(), "Theme");
    EXPECT_EQ(popUp->accessibilityDescription(), "Automatic");
    EXPECT_EQ(row->valueView()->accessibilityRole(), ui::AccessibilityRole::none);
    // The return value says whether the press opened the menu; once the row is disabled the same
    // call answers false.
    EXPECT_TRUE(popUp->accessibilityPerformPress());
    EXPECT_EQ(shown, 1);
    for (const std::uint16_t key : {ui::keyCode::space, ui::keyCode::returnKey}) {
        // Compared with the count just before, so a failure points to the key that did not open
        // the menu. With the press above, the two keys bring the total to 3.
        const int before = shown;
        popUp->keyDown(ui::Event{.type = ui::EventType::keyDown, .keyCode = key});
        EXPECT_EQ(shown, before + 1) << "key " << key;
    }
    // A choice from code also has to renew the description, or the old choice would still be read
    // out.
    row->setSelectedValue(1);
    EXPECT_EQ(popUp->accessibilityDescription(), "Dark");
    row->setEnabled(false);
    EXPECT_FALSE(popUp->accessibilityPerformPress());
    EXPECT_EQ(shown, 3) << "a disabled pop-up opens nothing";
    FormView::PopUpButton::setPresenter(nullptr);
}

// However long the value, it starts right of the title with a gap, leaving the rest of the row to its text.
TEST_F(SelectCellTests, ALongValueKeepsClearOfTheTitle) {
    // Sixty wide letters cannot fit in a row of 320 points, while "A" fits easily; the same limits
    // must hold for both.
    const std::string longValue(60, 'w');
    for (const auto& value : {std::string("A"), longValue}) {
        SCOPED_TRACE(value);
        auto row = FormView::Cell::make<FormView::SelectCell>(Size::regular, "k", "Default browser",
                                                              std::map<std::int64_t, std::string>{{0, value}}, 0);
        row->setFrame(ui::Rect(0, 0, 320, 44));
        row->layoutRow();
        const auto title = row->labelView()->frame();
        const auto shown = row->valueView()->frame();
        // At least 8 points stay free between the title and the value, and the chevron after the
        // value must not leave the row.
        EXPECT_GE(shown.minX(), title.maxX() + 8);
        EXPECT_EQ(row->decorationView()->frame().maxX(), shown.maxX() + 15);
        EXPECT_LE(row->decorationView()->frame().maxX(), row->bounds().maxX());
    }
}

// A value longer than the room between the title and the chevron wraps, at the default and the largest text size,
// and its row grows to hold the lines, centred in it; choosing a short one takes the row back to one line and the
// standard height, and the rows under it follow.
TEST_F(SelectCellTests, AValueTooLongForItsRowWrapsAndTheRowFitsEachChoice) {
    for (const int category : {2, 6}) {
        SCOPED_TRACE(category);
        // Set before the rows are built, so that they are measured at this text size from the
        // start.
        corekit::ContentSize::setCategory(category);
        auto form = FormView::create(ui::Rect(0, 0, 370, 400));
        form->prefersRoundedStyle = true;
        auto row = FormView::Cell::make<FormView::SelectCell>(
            Size::regular, "k", "Standard-Browser",
            std::map<std::int64_t, std::string>{{0, "Systemstandard (Chromium-Webbrowser)"}, {1, "Firefox"}}, 0);
        auto under = FormView::Cell::make<FormView::SelectCell>(Size::regular, "u", "Gruppieren nach",
                                                                std::map<std::int64_t, std::string>{{0, "Datum"}}, 0);
        form->addCell(row);
        form->addCell(under);
        form->layoutCells();
        // Calls the base class's version by name, which gives the standard one-line height and
        // leaves out the growth that the select row adds for a wrapped value.
        const double standard = row->ValueCell::height();
        const ui::Rect title = row->labelView()->frame(), shown = row->valueView()->frame();
        EXPECT_TRUE(row->valueView()->isMultiLine());
        EXPECT_GT(row->frame().height(), standard);
        EXPECT_GE(shown.minX(), title.maxX() + 8);
        EXPECT_EQ(row->decorationView()->frame().maxX(), shown.maxX() + 15);
        const auto font = row->valueView()->effectiveFont();
        // Measures the text again on its own, with the font in use and the width the row gave it,
        // to have a height that does not come from the layout under test.
        const double lines = corekit::String::height(*row->valueView()->text(), *font, shown.width());
        EXPECT_GT(lines, font->lineHeight()) << "more than one line";
        EXPECT_GE(shown.height(), lines) << "every line in its frame";
        EXPECT_LE(shown.maxY(), row->frame().height());
        // The value's frame may be taller than its text, so the middle is worked out from the top
        // of the frame plus half the measured lines. One point of difference is allowed for
        // rounding.
        EXPECT_NEAR(shown.minY() + lines / 2, row->frame().height() / 2, 1) << "the lines in the middle";
        EXPECT_GE(under->frame().minY(), row->frame().maxY());

        // The short choice alone has to shrink the row and move the one below; the test makes no
        // further layout call.
        entryTagged(*row->popup()->menu(), 1)->performAction();
        EXPECT_FALSE(row->valueView()->isMultiLine());
        EXPECT_EQ(row->frame().height(), standard);
        // The limit of 5 leaves room for the separator between the rows but not for a leftover
        // text line.
        EXPECT_LT(under->frame().minY(), row->frame().maxY() + 5) << "the row under it moved up";
    }
    corekit::ContentSize::setCategory(2);
}

TEST_F(SelectCellTests, AnOptionsFontFollowsTheChoice) {
    auto row = FormView::Cell::make<FormView::SelectCell>(
        Size::regular, "font", "Font",
        std::vector<Option>{{0, "System", nullptr, std::nullopt}, {1, "Serif", nullptr, std::string("Serif")}}, 1);
    // Stops here if no font was set, as the next check reads through the pointer.
    ASSERT_NE(row->valueView()->font(), nullptr);
    // Compared with what the font lookup returns for the same name, since the family actually
    // found may be called something else than "Serif".
    EXPECT_EQ(row->valueView()->font()->familyName(), corekit::fonts::font("Serif", 13)->familyName());
    entryTagged(*row->popup()->menu(), 0)->performAction();
    // Null here means that the row sets no font of its own, so the font from the previous choice
    // must not linger.
    EXPECT_EQ(row->valueView()->font(), nullptr) << "an option without a font returns to the default";
}

// A plain test without the fixture, because listFrame works on rectangles alone and needs neither
// a face nor a text size.
TEST(SelectCellList, TheListOpensUnderItsRowAndStaysInsideTheWindow) {
    const ui::Rect area(0, 0, 600, 400);
    const struct {
        const char* what;
        ui::Rect row;
        double height;
        double y;
        // Zero means that the list is shown at its full height.
        double shown = 0; // the height shown, when not all of it
    } cases[] = {
        {"room under the row", {20, 100, 300, 40}, 120, 140},
        {"a low row: moved up to the bottom edge", {20, 330, 300, 40}, 120, 280},
        {"exactly fitting", {20, 240, 300, 40}, 120, 280},
        {"taller than the window: from its top, cut to the window", {20, 330, 300, 40}, 500, 0, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ui::Rect frame = FormView::PopUpButton::listFrame(c.row, c.height, area);
        // The left edge and the width come from the row; only the vertical position and the height
        // are adjusted.
        EXPECT_EQ(frame, ui::Rect(c.row.minX(), c.y, c.row.width(), c.shown ? c.shown : c.height));
    }
}

} // namespace
} // namespace tarvel::forms
