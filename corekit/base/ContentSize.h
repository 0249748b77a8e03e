#pragma once

#include <string_view>

namespace tarvel::corekit {

inline constexpr std::string_view kContentSizeCategoryKey = "app.content-size-category";
inline constexpr std::string_view kFontDidChangeDefaults = "CoreFontDidChangeDefaults";

// The point sizes of the eleven text styles in one content-size category, and the category the user chose (-2 to
// 11). Thread: the category is read and set on main; the table is immutable once built.
struct ContentSize {
    double body, callout, caption1, caption2, footnote, headline, subheadline, largeTitle, title1, title2, title3;

    static constexpr int kMinCategory = -2;
    static constexpr int kMaxCategory = 11;

    static const ContentSize& forCategory(int category); // clamped to the table
    // The stored category clamped; a missing or non-integer value is stored as 2 and read as 2.
    static int category();
    // Stores and announces "CoreFontDidChangeDefaults" unless the clamped value is the one already read or set.
    static void setCategory(int category);
    static void forgetCachedCategory(); // tests: the next read goes to the settings again

    // The field a style names ("body", "title3", …); any other name gives the body size.
    double pointSize(std::string_view textStyle) const;
};

// The text style whose size stands for the article text when the article uses the default size.
inline constexpr std::string_view kArticleTextStyle = "title3";
// The standard inset of list headers, cells, footers and bar titles; never changes.
inline constexpr double kStandardSpacing = 10.0;

} // namespace tarvel::corekit
