#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "article/ArticleLayout.h"
#include "corekit/base/ColorUtilities.h"
#include "corekit/base/CoreFace.h"

namespace tarvel {
namespace {

TEST(ArticleLayoutTest, WidthsFollowTheFontSizeTheColumnSettingAndTheViewer) {
    struct Case {
        double fontSize;
        std::optional<std::int64_t> ems;
        double bounds, available;
        double m, p, o, content;
    } cases[] = {
        {15, std::nullopt, 800, 800, 525, 50, 52.5, 525},
        {17.5, 33, 800, 800, 577, 50, 57.7, 577},
        {15, std::nullopt, 474, 474, 525, 20, 52.5, 434},
        {15, std::nullopt, 475, 475, 525, 50, 52.5, 375},
        {15, std::nullopt, 600, 600, 525, 50, 52.5, 500}, // 525 + 100 is not less than 600
        {15, std::nullopt, 700, 700, 525, 50, 52.5, 525},
        {15, std::nullopt, 800, 610, 525, 50, 52.5, 510}, // P from the bounds, the column from the width
        {15, std::nullopt, 400, 626, 525, 20, 52.5, 525}, // a narrow viewer's padding with a wider width
    };
    for (const auto& c : cases) {
        const auto layout = ArticleLayout::compute(c.fontSize, c.ems, c.bounds, c.available);
        SCOPED_TRACE(testing::Message() << c.fontSize << " pt, " << c.bounds << " / " << c.available);
        EXPECT_EQ(layout.maxContentWidth, c.m);
        EXPECT_EQ(layout.minContentPadding, c.p);
        EXPECT_DOUBLE_EQ(layout.maxOverflow, c.o);
        EXPECT_EQ(layout.contentWidth, c.content);
    }
}

ArticleStyleInputs inputs(const corekit::CoreFace& face, double grey) {
    ArticleStyleInputs in(ui::Color::grey(grey), face.content);
    in.font = "Georgia";
    in.fontSize = 15;
    in.lineHeight = 1.5;
    in.uiFontSize = 20;
    in.uiSmallFontSize = 11;
    in.maxContentWidth = 525.9;
    in.minContentPadding = 50;
    in.readingAidOpacity = 85;
    in.accent = ui::Color::sRGB(0, 0.5, 1);
    return in;
}

std::string value(const StyleVariables& variables, const std::string& name) {
    for (const auto& [key, text] : variables)
        if (key == name)
            return text;
    ADD_FAILURE() << "no " << name;
    return {};
}

TEST(ArticleStyleVariablesTest, AllThirtyThreeInOrderWithTheirFormats) {
    const auto face = corekit::CoreFace::light();
    const auto variables = articleStyleVariables(inputs(*face, 1));
    ASSERT_EQ(variables.size(), 33U);
    EXPECT_EQ(variables.front().first, "--placeholder-color");
    EXPECT_EQ(variables[13].first, "--font");
    EXPECT_EQ(variables.back().first, "--bionic-opacity");
    EXPECT_EQ(value(variables, "--max-width"), "525px");
    EXPECT_EQ(value(variables, "--min-content-padding"), "50px");
    EXPECT_EQ(value(variables, "--font-size"), "15.0px");
    EXPECT_EQ(value(variables, "--line-height"), "1.5");
    EXPECT_EQ(value(variables, "--ui-small-font-size"), "11.0px");
    EXPECT_EQ(value(variables, "--bionic-opacity"), "0.85");
    EXPECT_EQ(value(variables, "--background-color"), "rgba(255,255,255,1.0)");
    EXPECT_EQ(value(variables, "--text-color"), corekit::cssRGBA(face->content.text));
    EXPECT_EQ(value(variables, "--head-active-bg-color"), corekit::cssRGBA(face->content.head.background.active));
}

TEST(ArticleStyleVariablesTest, BrightnessBelowHalfIsDarkAndHalfIsLight) {
    const auto face = corekit::CoreFace::light();
    struct Case {
        double grey;
        const char *background, *placeholder, *blend;
    } cases[] = {
        {0.4, "rgba(0,0,0,0.0)", "rgba(255,255,255,1)", "lighten"},
        {0.5, "rgba(127,127,127,1.0)", "rgba(0,0,0,1)", "darken"},
    };
    for (const auto& c : cases) {
        const auto variables = articleStyleVariables(inputs(*face, c.grey));
        EXPECT_EQ(value(variables, "--background-color"), c.background) << c.grey;
        EXPECT_EQ(value(variables, "--placeholder-color"), c.placeholder) << c.grey;
        EXPECT_EQ(value(variables, "--blend-mode"), c.blend) << c.grey;
    }
}

TEST(ArticleStyleVariablesTest, TheAccentColourTakesFourLinkColoursOnly) {
    const auto face = corekit::CoreFace::light();
    auto in = inputs(*face, 1);
    in.usesAccentColor = true;
    const auto variables = articleStyleVariables(in);
    const auto accent = corekit::cssRGBA(in.accent);
    EXPECT_EQ(value(variables, "--link-color"), accent);
    EXPECT_EQ(value(variables, "--link-hover-color"), accent);
    EXPECT_EQ(value(variables, "--link-active-bg-color"), accent);
    EXPECT_EQ(value(variables, "--link-hover-bg-color"), corekit::cssRGBA(in.accent.withAlpha(0.1)));
    EXPECT_EQ(value(variables, "--link-bg-color"), corekit::cssRGBA(face->content.link.background.normal));
    EXPECT_EQ(value(variables, "--link-active-color"), corekit::cssRGBA(face->content.link.text.active));
}

TEST(ArticleStyleVariablesTest, TitleFontIsTheArticleFamilyOnlyForASansClassDesignNotUsingTheSystemFont) {
    const auto face = corekit::CoreFace::light();
    struct Case {
        bool systemFont, sansClass;
        std::int64_t fontStyle;
        const char *systemValue, *title;
    } cases[] = {
        {false, true, 0, "system-ui", "Georgia"},    {false, false, 0, "system-ui", "system-ui"},
        {true, true, 2, "ui-rounded", "ui-rounded"}, {false, false, 3, "ui-serif", "ui-serif"},
        {false, false, 1, "system-ui", "system-ui"},
    };
    for (const auto& c : cases) {
        auto in = inputs(*face, 1);
        in.titleUsesSystemFont = c.systemFont;
        in.fontIsSansClass = c.sansClass;
        in.fontStyle = c.fontStyle;
        const auto variables = articleStyleVariables(in);
        EXPECT_EQ(value(variables, "--system-font"), c.systemValue);
        EXPECT_EQ(value(variables, "--title-font"), c.title);
    }
}

TEST(ArticleStyleVariablesTest, TheFontClassComesFromTheInstalledFace) {
    // DejaVu ships with the test image in both designs, unclassified but with PANOSE serif styles.
    EXPECT_TRUE(isSansClassFamily("DejaVu Sans"));
    EXPECT_FALSE(isSansClassFamily("DejaVu Serif"));
    EXPECT_FALSE(isSansClassFamily("No Such Family 12345"));
}

TEST(ArticleStyleTextTest, ValuesWithQuotesAndMarkupStayOneValue) {
    for (const std::string hostile :
         {"Foo'Bar", "A\";alert(1);//", "x');tarvel.ping('", "</script><b>", "\n\\\t\x7f", "Noto \"Café\"\\"}) {
        const auto statement = setVarStatement("--font", hostile);
        ASSERT_EQ(statement.rfind("tarvel.setVar(", 0), 0U);
        ASSERT_EQ(statement.substr(statement.size() - 2), ");");
        const auto args = nlohmann::json::parse("[" + statement.substr(14, statement.size() - 16) + "]");
        ASSERT_EQ(args.size(), 2U) << statement;
        EXPECT_EQ(args[1].get<std::string>(), hostile);
    }
}

TEST(ArticleStyleTextTest, StyleSheetTextEscapesWhatCouldEndTheValue) {
    struct Case {
        const char *value, *escaped;
    } cases[] = {
        {"rgba(0,0,0,1.0)", "rgba(0,0,0,1.0)"},
        {"system-ui, sans-serif", "system-ui, sans-serif"},
        {"Foo'Bar", "Foo\\'Bar"},
        {"a;b}c", "a\\;b\\}c"},
        {"</style>", "\\<\\/style\\>"},
        {"x\ny", "x\\a y"},
        {"Noto Sans Café", "Noto Sans Café"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cssEscapedValue(c.value), c.escaped);
}

} // namespace
} // namespace tarvel
