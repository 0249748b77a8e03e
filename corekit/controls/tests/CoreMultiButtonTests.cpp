/*
 * Checks a form row button: its side inset, its title, its accessible name and the decoration
 * drawn at its right edge. Small form and row views stand around the button, which finds them
 * through its superviews. The drawing test takes a snapshot at scale 1, so a pixel column equals a
 * point, and looks for ink in chosen columns.
 */
#include <memory>
#include <optional>
#include <string>

#include <cairo.h>
#include <gtest/gtest.h>

#include "corekit/controls/CoreMultiButton.h"
#include "platform/ui/Bitmap.h"

namespace tarvel::corekit {
namespace {

// A form and its row, as the forms build them.
class TestForm final : public CoreKitView, public roles::FormView {
public:
    using CoreKitView::CoreKitView;
    // Read from a plain flag, so a test can change the style after the row is in place.
    bool usesRoundedStyle() const override { return rounded; }
    bool rounded = false;
};
class TestFormRow final : public CoreKitView, public roles::FormCell {
public:
    using CoreKitView::CoreKitView;
};

// The frame of 300 × 44 fixes the columns that the drawing test samples.
std::shared_ptr<CoreMultiButton> row(CoreMultiButton::Decoration decoration) {
    auto button = CoreMultiButton::create();
    button->setFrame(ui::Rect(0, 0, 300, 44));
    button->decoration = decoration;
    button->setTitle("Unread count", 0);
    return button;
}

// The inset is worked out anew at each call: attaching the row to a form or switching its style
// shows at once, with no layout in between. It goes from 20 to 0, back to 20, and then to 10 for
// the rounded style.
TEST(CoreMultiButton, TheSideInsetFollowsTheFormAroundTheRow) {
    auto button = row(CoreMultiButton::Decoration::none);
    EXPECT_EQ(button->horizontalInset(), 20) << "outside any form row";
    auto form = std::make_shared<TestForm>(ui::Rect(0, 0, 320, 200));
    auto formRow = std::make_shared<TestFormRow>(ui::Rect(0, 0, 300, 44));
    formRow->addSubview(button);
    EXPECT_EQ(button->horizontalInset(), 0) << "a row without a form";
    form->addSubview(formRow);
    EXPECT_EQ(button->horizontalInset(), 20);
    form->rounded = true;
    EXPECT_EQ(button->horizontalInset(), 10);
}

TEST(CoreMultiButton, OneTitleServesEveryState) {
    auto button = row(CoreMultiButton::Decoration::none);
    // Setting the title for one state replaces the title given for state 0, and the selected state
    // shows it too.
    button->setTitle("Shown", CoreControl::State::highlighted);
    button->setSelected(true);
    EXPECT_EQ(button->shownTitle(), "Shown");
}

// A screen reader reads the row as it is drawn; a row without words keeps the name it was given.
TEST(CoreMultiButton, ItsNameIsItsTitleAndSecondLine) {
    // Title and second line are joined by a comma and a space. With both missing, the name given
    // by hand remains.
    const struct {
        std::optional<std::string> title, text, given;
        std::string name;
    } cases[] = {
        {"Sign In…", std::nullopt, std::nullopt, "Sign In…"},
        {"What is it?", "tarvelapp.com", std::nullopt, "What is it?, tarvelapp.com"},
        {std::nullopt, std::nullopt, "Reload", "Reload"},
        {"", "", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto button = CoreMultiButton::create();
        button->setTitle(c.title, 0);
        button->text = c.text;
        // Set after title and text, and just where the case has a name.
        if (c.given)
            button->setAccessibilityName(*c.given);
        EXPECT_EQ(button->accessibilityName(), c.name) << c.name;
    }
}

// Whether anything is drawn in the column of x, over the button's height.
bool inks(const ui::Bitmap& picture, int x) {
    // Stops at the first pixel with any alpha, however faint.
    for (int y = 0; y < picture.height; ++y)
        if (picture.pixel(x, y) >> 24)
            return true;
    return false;
}

TEST(CoreMultiButton, DrawsTheDotOrTheChevronAtTheRightEdge) {
    auto checkbox = row(CoreMultiButton::Decoration::checkbox);
    checkbox->setSelected(true);
    auto picture = checkbox->snapshotImageWithScale(1);
    ASSERT_TRUE(picture);
    cairo_surface_t* surface = ui::surfaceOfBitmap(*picture);
    ASSERT_NE(surface, nullptr);
    // Leaves a picture in the working directory for looking at; no check reads it.
    cairo_surface_write_to_png(surface, "multibutton.png");
    cairo_surface_destroy(surface);
    // The dot's centre lies 20.8 from the right edge; the accent fills it while selected and enabled.
    const auto accent = CoreButton::accentColor().rgba();
    // The centre is at 300 - 20.8 = 279.2, hence column 279, and row 22 is half of the height 44.
    const std::uint32_t centre = picture->pixel(279, 22);
    // Red lies in bits 16 to 23 and blue in the lowest 8. The tolerance of 0.02 allows about 5
    // steps of 255.
    EXPECT_NEAR(((centre >> 16) & 0xff) / 255.0, accent.red, 0.02);
    EXPECT_NEAR((centre & 0xff) / 255.0, accent.blue, 0.02);
    EXPECT_FALSE(inks(*picture, 290)) << "nothing right of the dot";
    EXPECT_TRUE(inks(*picture, 25)) << "the title starts 20 in";
    EXPECT_FALSE(inks(*picture, 15));

    checkbox->setSelected(false);
    picture = checkbox->snapshotImageWithScale(1);
    // 0x30 is 48 of 255, so the unselected dot must stay below about 19% alpha.
    EXPECT_LT(picture->pixel(279, 22) >> 24, 0x30u) << "faint while not selected";

    auto arrow = row(CoreMultiButton::Decoration::arrow);
    // Without a title, the ink found below can come from the chevron alone.
    arrow->setTitle(std::nullopt, 0);
    picture = arrow->snapshotImageWithScale(1);
    ASSERT_TRUE(picture);
    bool chevron = false;
    // One inked column among the ten is enough, as the chevron need not fill its box.
    for (int x = 270; x < 280; ++x)
        chevron = chevron || inks(*picture, x);
    EXPECT_TRUE(chevron) << "the chevron in its 10-point box 6 right of the content";
    EXPECT_FALSE(inks(*picture, 100)) << "no title";
}

} // namespace
} // namespace tarvel::corekit
