#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/controls/CoreControl.h"
#include "corekit/forms/CoreAlert_ConfirmationForm.h"
#include "corekit/forms/tests/FormTestSupport.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Image.h"

namespace tarvel::forms {
namespace {

using Form = CoreAlert::ConfirmationForm;

// The rows by key, a space row as its height ("12.5").
std::vector<std::string> rows(Form& form) {
    std::vector<std::string> all;
    for (const auto& cell : form.formView()->cells())
        if (auto* space = dynamic_cast<FormView::SpaceCell*>(cell.get())) {
            char text[16];
            std::snprintf(text, sizeof text, "%g", space->height());
            all.push_back(text);
        } else {
            all.push_back(cell->key());
        }
    return all;
}

class ConfirmationFormTests : public test::FormTest {};

TEST_F(ConfirmationFormTests, HalfABodyOnWholeDevicePixels) {
    EXPECT_EQ(Form::halfSpacing(13, 2), 6.5);
    EXPECT_EQ(Form::halfSpacing(13, 1), 7) << "6.5 away from zero";
    EXPECT_EQ(Form::halfSpacing(17, 1), 9);
}

TEST_F(ConfirmationFormTests, TheRowsFollowWhatTheQuestionHolds) {
    // Body 13 on a screen of scale 1: half is 7.
    struct Case {
        const char* name;
        bool image;
        std::optional<std::string> message, info, cancel;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"message and info",
         false,
         "Delete?",
         "It cannot be undone.",
         "Cancel",
         {"20", "title", "text", "13", "ok", "7", "cancel"}},
        {"message only", false, "Delete?", std::nullopt, "Cancel", {"20", "title", "13", "ok", "7", "cancel"}},
        {"no cancel", false, "Delete?", std::nullopt, std::nullopt, {"20", "title", "13", "ok"}},
        {"picture and info",
         true,
         std::nullopt,
         "It cannot be undone.",
         "Keep",
         {"26", "image", "13", "20", "text", "13", "ok", "7", "cancel"}},
        {"picture alone", true, std::nullopt, std::nullopt, std::nullopt, {"26", "image", "26", "ok"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = std::make_shared<Form>();
        form->message = c.message;
        form->info = c.info;
        form->cancel = c.cancel;
        if (c.image)
            form->image = ui::Image::fromBitmap(ui::Bitmap{40, 30, std::vector<std::uint32_t>(40 * 30, 0xFF3366CC)});
        EXPECT_EQ(rows(*form), c.expected);
        EXPECT_FALSE(form->formView()->isScrollEnabled());
        EXPECT_FALSE(form->hasNavigationBar() || form->hasToolbar());
        const auto ok = form->sheetOkCell.lock();
        ASSERT_TRUE(ok);
        EXPECT_TRUE(ok->button()->isDefaultButton && ok->button()->isDestructive);
        EXPECT_EQ(form->sheetCancelCell.lock() != nullptr, c.cancel.has_value());
    }
}

TEST_F(ConfirmationFormTests, TheFirstPressClosesTheFormAndAnswersOnce) {
    for (bool confirming : {true, false}) {
        SCOPED_TRACE(confirming);
        auto presenter = ui::ViewController::create();
        auto form = std::make_shared<Form>();
        form->message = "Delete?";
        std::vector<bool> answers;
        form->handler = [&](bool confirmed) {
            EXPECT_TRUE(presenter->presentedViewControllers().empty()) << "closed first";
            answers.push_back(confirmed);
        };
        presenter->presentViewController(form, nullptr);
        form->view(); // a presentation in a window loads it
        const auto cell = confirming ? form->sheetOkCell.lock() : form->sheetCancelCell.lock();
        ASSERT_TRUE(cell);
        cell->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
        cell->button()->sendActions(corekit::CoreControl::Event::touchUpInside);
        EXPECT_EQ(answers, std::vector<bool>{confirming});
    }
}

// Escape is the Cancel button, or the only button where there is no Cancel; Return is the confirming button.
TEST_F(ConfirmationFormTests, EscapeAndReturnAnswerAsItsButtons) {
    const struct {
        const char* name;
        bool hasCancel;
        bool escape; // else Return
        bool answer;
    } cases[] = {
        {"Escape with Cancel", true, true, false},
        {"Escape, its only button", false, true, true},
        {"Return", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto presenter = ui::ViewController::create();
        auto form = std::make_shared<Form>();
        form->message = "Mark all as read?";
        if (!c.hasCancel)
            form->cancel = std::nullopt;
        std::vector<bool> answers;
        form->handler = [&](bool confirmed) { answers.push_back(confirmed); };
        presenter->presentViewController(form, nullptr);
        form->view();
        EXPECT_TRUE(c.escape ? form->cancelOperation(nullptr) : form->pressDefaultButton());
        EXPECT_TRUE(presenter->presentedViewControllers().empty());
        EXPECT_EQ(answers, std::vector<bool>{c.answer});
    }
}

TEST_F(ConfirmationFormTests, ItIsNarrowAndAsTallAsItsRows) {
    auto form = std::make_shared<Form>();
    form->message = "Delete?";
    const ui::Size size = form->preferredContentSize();
    EXPECT_EQ(size.width, 20 * corekit::fonts::bodyMedium()->pointSize());
    const auto& cells = form->formView()->cells();
    EXPECT_GE(size.height, cells.back()->frame().maxY());
}

} // namespace
} // namespace tarvel::forms
