#include <algorithm>
#include <charconv>
#include <thread>

#include <gtest/gtest.h>

#include "corekit/base/ContentSize.h"
#include "corekit/base/Fonts.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvel::corekit {
namespace {

using ui::Font;
using ui::FontWeight;

class Fonts : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        defaults()->removeObject(kContentSizeCategoryKey);
        defaults()->removeObject(fonts::kFontStyleKey);
        ContentSize::forgetCachedCategory();
    }
    static std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::standard(); }
    static void setStyle(int style) { defaults()->set(style, fonts::kFontStyleKey); }
};

TEST_F(Fonts, TheCategoryIsClampedAndOnlyAMissingOrTextualValueIsWrittenBack) {
    struct Case {
        std::optional<platform::PropertyValue> stored;
        int reads;
        platform::PropertyValue afterwards;
    };
    const Case cases[] = {
        {std::nullopt, 2, 2}, {platform::PropertyValue("abc"), 2, 2}, {40, 11, 40}, {-9, -2, -9}, {7, 7, 7}};
    for (const auto& c : cases) {
        reset();
        if (c.stored)
            defaults()->set(*c.stored, kContentSizeCategoryKey);
        EXPECT_EQ(ContentSize::category(), c.reads);
        EXPECT_EQ(defaults()->object(kContentSizeCategoryKey), c.afterwards) << c.reads;
    }
}

TEST_F(Fonts, SettingTheCategoryStoresItClampedAndAnnouncesOnlyAChange) {
    int posts = 0;
    auto observation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kFontDidChangeDefaults), [&](const platform::Notification&) { ++posts; });
    ContentSize::setCategory(12);
    EXPECT_EQ(defaults()->integer(kContentSizeCategoryKey), 11);
    EXPECT_EQ(ContentSize::category(), 11);
    EXPECT_EQ(posts, 1) << "the first set always posts";
    ContentSize::setCategory(11);
    EXPECT_EQ(posts, 1) << "the same category again";
    ContentSize::setCategory(-2);
    EXPECT_EQ(posts, 2);
}

TEST_F(Fonts, PreferredFontsTakeTheirStyleSizeInTheCurrentCategory) {
    EXPECT_EQ(fonts::preferredFont("headline")->pointSize(), 13);
    EXPECT_EQ(fonts::preferredFont("headline")->weight(), FontWeight::semibold);
    EXPECT_EQ(fonts::preferredFont("caption2")->pointSize(), 10);
    EXPECT_EQ(fonts::preferredFont("caption2")->weight(), FontWeight::regular);
    EXPECT_EQ(fonts::preferredFont("Headline")->pointSize(), 13) << "an unknown style gives the body size";
    EXPECT_EQ(fonts::preferredFont("Headline")->weight(), FontWeight::regular);
    ContentSize::setCategory(10);
    EXPECT_EQ(fonts::preferredFont("title1")->pointSize(), 38);
    ContentSize::setCategory(-2);
    EXPECT_EQ(fonts::preferredFont("caption1")->pointSize(), 9);
    EXPECT_EQ(fonts::preferredSemiboldFont("caption1")->pointSize(), 11) << "never below 11";
    EXPECT_EQ(fonts::caption1Semibold()->weight(), FontWeight::semibold);
}

TEST_F(Fonts, TheFontStyleChoosesTheDesign) {
    struct Case {
        int style;
        Font::Design regular, bold;
    };
    const Case cases[] = {{0, Font::Design::standard, Font::Design::standard},
                          {1, Font::Design::standard, Font::Design::serif},
                          {2, Font::Design::rounded, Font::Design::rounded},
                          {3, Font::Design::serif, Font::Design::serif},
                          {9, Font::Design::standard, Font::Design::standard}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        setStyle(c.style);
        EXPECT_EQ(fonts::preferredFont("body")->design(), c.regular);
        EXPECT_EQ(fonts::preferredBoldFont("body")->design(), c.bold);
    }
    setStyle(1);
    EXPECT_EQ(fonts::preferredBoldFont("body")->familyName(), "DejaVu Serif");
    EXPECT_EQ(fonts::preferredFont("body")->familyName(), "DejaVu Sans");
    EXPECT_EQ(fonts::barTitle()->weight(), FontWeight::semibold);
    setStyle(0);
    EXPECT_EQ(fonts::barTitle()->weight(), FontWeight::bold);
}

TEST_F(Fonts, CacheKeysNameSizeWeightAndDesignAndAHitIsTheSameFontOnEveryThread) {
    EXPECT_EQ(fonts::fontCacheKey(13, FontWeight::semibold, Font::Design::serif), "sf-13.0-0.3-serif");
    EXPECT_EQ(fonts::fontCacheKey(20.5, 0, Font::Design::standard), "sf-20.5-0.0-default");
    EXPECT_EQ(fonts::fontCacheKey(9, FontWeight::medium, Font::Design::rounded), "sf-9.0-0.23-rounded");
    // Whatever the size, the shortest text that reads back to it.
    for (double size : {0.0, 0.5, 0.05, 0.005, 12.125, 1.0 / 3, 1e-4, 123456.789, 2e9, -1.5}) {
        const auto key = fonts::fontCacheKey(size, 0, Font::Design::standard);
        const auto number = key.substr(3, key.find("-0.0-default") - 3);
        EXPECT_EQ(std::stod(number), size) << key;
        char shortest[32];
        const std::string_view text(shortest, std::to_chars(shortest, shortest + 32, size).ptr);
        EXPECT_LE(number.size(), text.size() + 2) << key;
    }

    const auto first = fonts::systemFont(17.25, FontWeight::medium, false);
    std::vector<fonts::FontRef> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = fonts::systemFont(17.25, FontWeight::medium, false); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& font : seen)
        EXPECT_EQ(font.get(), first.get());
    EXPECT_NE(fonts::systemFont(17.25, FontWeight::bold, false).get(), first.get());
}

TEST_F(Fonts, FamilySettingsResolveToFontsAndCSSValues) {
    EXPECT_EQ(fonts::font("No Such Family", 12)->familyName(), "DejaVu Sans") << "the system font instead";
    EXPECT_EQ(fonts::font("DejaVu Serif", 12, FontWeight::bold)->familyName(), "DejaVu Serif");
    setStyle(2);
    EXPECT_EQ(fonts::font("Default", 12)->design(), Font::Design::rounded);
    EXPECT_EQ(fonts::cssFontFamily("Default"), "ui-rounded, sans-serif");
    setStyle(3);
    EXPECT_EQ(fonts::font("Default", 12)->design(), Font::Design::serif);
    EXPECT_EQ(fonts::cssFontFamily("Default"), "ui-serif, serif");
    EXPECT_EQ(fonts::cssFontFamily("San Francisco"), "system-ui, sans-serif");
    EXPECT_EQ(fonts::cssFontFamily("DejaVu Serif"), "DejaVu Serif");
    EXPECT_EQ(fonts::cssFontFamily("Georgia"), "system-ui, sans-serif") << "not installed here";
    EXPECT_EQ(fonts::resolvedFamily("Iowan"), "Iowan Old Style");

    // None of the candidates is installed on the test machine, so the list is the system choices, offered by the
    // names of the fonts they show; a choice saved by its stored name still shows the same font.
    const auto families = fonts::articleFontFamilies();
    EXPECT_EQ(families.front(), "Default");
    for (std::string_view stored : {fonts::kSystemFamily, fonts::kSystemRoundedFamily, fonts::kSystemSerifFamily}) {
        SCOPED_TRACE(stored);
        const auto shown = fonts::font(stored, 12)->familyName();
        EXPECT_NE(std::find(families.begin(), families.end(), shown), families.end()) << "offered as " << shown;
        EXPECT_EQ(std::find(families.begin(), families.end(), stored), families.end()) << "never shown";
        EXPECT_EQ(fonts::font(shown, 12)->familyName(), shown);
    }
    EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Serif"), families.end());
}

} // namespace
} // namespace tarvel::corekit
