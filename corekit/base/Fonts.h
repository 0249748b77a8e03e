#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Font.h"

namespace tarvel::corekit::fonts {

using FontRef = std::shared_ptr<const ui::Font>;

inline constexpr std::string_view kFontStyleKey = "app.appearance.font.style";

// Every interface font is the system font in the design the user's font style chooses, built once per key in one
// process-wide cache. Thread: any; the cache is guarded by fontCacheLock(). The sizes of the text styles follow
// ContentSize::category(), which is read on main, so the preferred and named fonts are asked for on main.

std::recursive_mutex& fontCacheLock();
// "app.appearance.font.style": 0 default design, 1 serif for article-type (content) text, 2 rounded, 3 serif;
// anything else reads 0.
int fontStyle();

// The key of a cached font: "sf-13.0-0.3-serif".
std::string fontCacheKey(double size, double weight, ui::Font::Design design);
// The caller holds fontCacheLock(); a key seen before answers the very font built first.
FontRef cachedSystemFont(double size, double weight, bool content);
FontRef systemFont(double size, double weight, bool content);

FontRef preferredFont(std::string_view textStyle); // semibold for "headline"
FontRef preferredFont(std::string_view textStyle, double weight);
FontRef preferredBoldFont(std::string_view textStyle);     // article-type text
FontRef preferredSemiboldFont(std::string_view textStyle); // at least 11 points

FontRef caption1Regular();
FontRef caption1Medium();
FontRef caption1Semibold();
FontRef bodyRegular();
FontRef bodyMedium();
FontRef buttonTitle();
FontRef cellTitle();
FontRef textField();
FontRef subheadlineSemibold();
FontRef title2Bold();
FontRef largeTitleBold();
FontRef semibold15();
FontRef barTitle();
FontRef regular11();
FontRef medium9();

// The stored names of the three system designs. Saved settings hold them, so they keep their spelling; they stand
// for the desktop's own families (its interface font, the rounded and the serif ones) and are never shown.
inline constexpr std::string_view kSystemFamily = "San Francisco";
inline constexpr std::string_view kSystemRoundedFamily = "San Francisco Rounded";
inline constexpr std::string_view kSystemSerifFamily = "New York";

// Article text families. The three stored system names stand for the designs; "Default" follows the font style.
std::string resolvedFamily(std::string_view family);
FontRef font(std::string_view family, double size, double weight = ui::FontWeight::regular);
// The families to choose from, by the names of the fonts they show: "Default", the desktop's interface, rounded and
// serif families, then the installed ones of a short list.
std::vector<std::string> articleFontFamilies();
// The value for the article page's font-family; WebKit knows the "ui-" names only with a generic fallback.
std::string cssFontFamily(std::string_view family);

} // namespace tarvel::corekit::fonts
