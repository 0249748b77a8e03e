#include <cstdint>
#include <string>

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/gtk/KeyTranslation.h"
#include "platform/ui/gtk/KeyboardLayout.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

namespace tarvel::ui {
namespace {

constexpr std::uint16_t kJ = 38, kZ = 6; // by position: the US layout's J and Z keys

// Each test leaves the X server on the US layout it found.
class KeyboardLayoutTest : public testing::Test {
protected:
    static void SetUpTestSuite() { test::initGtk(); }
    void TearDown() override { EXPECT_TRUE(test::setKeyboardLayouts("us")); }

    // What GDK itself now gives for the key in the first group, once it has read the new mapping.
    static unsigned firstGroupKeyval(std::uint16_t keyCode) {
        unsigned keyval = 0;
        int group = 0, level = 0;
        GdkModifierType consumed{};
        gdk_display_translate_key(gdk_display_get_default(), *hardwareKeycode(keyCode), GdkModifierType(0), 0, &keyval,
                                  &group, &level, &consumed);
        return keyval;
    }
};

TEST_F(KeyboardLayoutTest, SpecialKeysHaveTheirNamesAndOthersTheirCharacter) {
    const struct {
        std::uint16_t keyCode;
        const char* name;
    } cases[] = {{49, "Space"},   {96, "F5"},      {111, "F12"},    {51, "\u232B"}, {117, "\u2326"},
                 {53, "\u238B"},  {48, "\u21E5"},  {36, "\u21A9"},  {76, "\u2305"}, {123, "\u2190"},
                 {126, "\u2191"}, {115, "\u2196"}, {121, "\u21DF"}, {0, "a"},       {kJ, "j"},
                 {82, "0"},       {83, "1"},       {29, "0"},       {27, "-"}};
    for (const auto& c : cases)
        EXPECT_EQ(KeyboardLayout::keyNameForKeyCode(c.keyCode), c.name) << "key code " << c.keyCode;
    EXPECT_EQ(KeyboardLayout::keyNameForKeyCode(71), "") << "a code no key has";
    EXPECT_EQ(KeyboardLayout::specialKeyName(GDK_KEY_Clear), "\u2327");
    EXPECT_EQ(KeyboardLayout::specialKeyName(GDK_KEY_KP_0), "") << "the keypad's 0 is no Clear key";
}

TEST_F(KeyboardLayoutTest, AKeyIsNamedByTheFirstLatinGroupOfTheLayout) {
    EXPECT_EQ(KeyboardLayout::keyNameForKeyCode(kZ), "z");
    ASSERT_TRUE(test::setKeyboardLayouts("ru,us"));
    ASSERT_TRUE(test::runMainUntil([] { return firstGroupKeyval(kJ) == GDK_KEY_Cyrillic_o; }));
    EXPECT_EQ(KeyboardLayout::keyNameForKeyCode(kJ), "j") << "the Latin group beside the Cyrillic one";

    ASSERT_TRUE(test::setKeyboardLayouts("de"));
    EXPECT_TRUE(test::runMainUntil([] { return KeyboardLayout::keyNameForKeyCode(kZ) == "y"; }))
        << "the kept name gave way to the new mapping: " << KeyboardLayout::keyNameForKeyCode(kZ);
}

} // namespace
} // namespace tarvel::ui
