#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/gtk/Pasteboard.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::ui {
namespace {

class PasteboardTest : public testing::Test {
protected:
    static void SetUpTestSuite() { test::initGtk(); }

    // What a reader of the clipboard gets now; fails the test when no answer comes.
    static std::optional<std::string> readBack() {
        bool answered = false;
        std::optional<std::string> text;
        Pasteboard::general().readString([&](std::optional<std::string> value) {
            text = std::move(value);
            answered = true;
        });
        EXPECT_TRUE(test::runMainUntil([&] { return answered; }));
        return text;
    }
};

TEST_F(PasteboardTest, TextPutOnTheClipboardReadsBackByteForByteUntilCleared) {
    auto& board = Pasteboard::general();
    const std::string text = "Log:\n---\nzone busy (23) \u2014 \u00e9t\u00e9\n---\n";
    ASSERT_TRUE(board.setString(text));
    EXPECT_EQ(readBack(), text);

    ASSERT_TRUE(board.setString("second"));
    EXPECT_EQ(readBack(), "second") << "a new text replaces the old";

    board.clearContents();
    EXPECT_EQ(readBack(), std::nullopt);
}

} // namespace
} // namespace tarvel::ui
