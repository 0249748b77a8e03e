#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corekit/base/CoreFace.h"
#include "platform/ui/Color.h"

namespace tarvel {

// The widths the article page is laid out by, from the font size and the viewer's size. Pure.
struct ArticleLayout {
    double maxContentWidth = 0;   // M: the font size times the column's width in ems, rounded down
    double minContentPadding = 0; // P: 50 on a wide viewer, the standard spacing plus 10 on a narrow one
    double maxOverflow = 0;       // O: a tenth of M, how far images may reach past the column
    double contentWidth = 0;      // M when the column and both paddings fit in the width, else what is left

    static constexpr std::int64_t kDefaultMaxWidthEms = 35;
    static constexpr double kWideViewer = 475;
    static constexpr double kStandardSpacing = 10;

    // maxWidthEms is "article.max.width" when it has a value; boundsWidth decides P, availableWidth the column.
    static ArticleLayout compute(double fontSize, std::optional<std::int64_t> maxWidthEms, double boundsWidth,
                                 double availableWidth);
};

// Everything the style variables are made of, read once so the variables themselves are a pure function.
struct ArticleStyleInputs {
    ArticleStyleInputs(ui::Color faceBackground, corekit::CoreFace::Content faceContent)
        : background(faceBackground), content(std::move(faceContent)) {}

    ui::Color background;
    corekit::CoreFace::Content content;
    std::int64_t fontStyle = 0; // 2 rounded, 3 serif
    std::int64_t titleAlignment = 0;
    bool titleUsesSystemFont = false;
    bool usesAccentColor = false;
    ui::Color accent = ui::Color::clear();
    std::string font;             // the page's family list for "article.font"
    bool fontIsSansClass = false; // sans serif, ornamental, script or symbol design: fit for titles
    double fontSize = 0;
    double lineHeight = 0;
    double uiFontSize = 0;
    double uiSmallFontSize = 0;
    double maxContentWidth = 0;
    double minContentPadding = 0;
    std::int64_t readingAidOpacity = 100; // percent
};

using StyleVariables = std::vector<std::pair<std::string, std::string>>;

// The page's custom properties, in the order they are sent. Below 0.5 brightness the face is dark.
StyleVariables articleStyleVariables(const ArticleStyleInputs& inputs);

// Whether a family's design is of the sans serif, ornamental, script or symbol classes (the font's OS/2 family
// class); unknown and serif designs answer false, as does a family that is not installed.
bool isSansClassFamily(const std::string& family);

// "tarvel.setVar(NAME,VALUE);" with both as JSON string literals, so a value holding quotes or script text
// arrives as the one value it is.
std::string setVarStatement(const std::string& name, const std::string& value);
// The same statement added to the end of a script.
void appendSetVarStatement(std::string& out, const std::string& name, const std::string& value);

// A style value made safe for a style sheet's text: every character that could end the value, the declaration
// or the style element is escaped, so it reads back as the same value.
std::string cssEscapedValue(const std::string& value);

} // namespace tarvel
