#include "corekit/base/Fonts.h"

#include <charconv>
#include <unordered_map>

#include "corekit/base/ContentSize.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvel::corekit::fonts {
namespace {

using Design = ui::Font::Design;

std::unordered_map<std::string, FontRef>& fontCache() {
    static auto* cache = new std::unordered_map<std::string, FontRef>(); // fontCacheLock(); never destroyed
    return *cache;
}

// The shortest text that reads back to the same double, always with a fraction: 13 is "13.0".
void appendNumber(std::string& out, double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    out += text;
    if (text.find_first_of(".en") == std::string_view::npos)
        out += ".0";
}

std::string_view designName(Design design) {
    switch (design) {
    case Design::serif:
        return "serif";
    case Design::rounded:
        return "rounded";
    case Design::standard:
        break;
    }
    return "default";
}

Design designFor(bool content) {
    const int style = fontStyle();
    if (style == 2)
        return Design::rounded;
    if (style == 3 || (style == 1 && content))
        return Design::serif;
    return Design::standard;
}

double preferredSize(std::string_view textStyle) {
    return ContentSize::forCategory(ContentSize::category()).pointSize(textStyle);
}

} // namespace

std::recursive_mutex& fontCacheLock() {
    static auto* lock = new std::recursive_mutex(); // never destroyed: fonts are asked for until exit
    return *lock;
}

int fontStyle() {
    const auto stored = platform::UserDefaults::standard()->integer(kFontStyleKey);
    return stored >= 0 && stored <= 3 ? static_cast<int>(stored) : 0;
}

std::string fontCacheKey(double size, double weight, Design design) {
    std::string key = "sf-";
    appendNumber(key, size);
    key += '-';
    appendNumber(key, weight);
    key += '-';
    key += designName(design);
    return key;
}

FontRef cachedSystemFont(double size, double weight, bool content) {
    const Design design = designFor(content);
    auto key = fontCacheKey(size, weight, design);
    auto& cache = fontCache();
    if (const auto found = cache.find(key); found != cache.end())
        return found->second;
    auto font = ui::Font::system(size, weight, design);
    cache.emplace(std::move(key), font);
    return font;
}

FontRef systemFont(double size, double weight, bool content) {
    std::lock_guard lock(fontCacheLock());
    return cachedSystemFont(size, weight, content);
}

FontRef preferredFont(std::string_view textStyle) {
    return systemFont(preferredSize(textStyle),
                      textStyle == "headline" ? ui::FontWeight::semibold : ui::FontWeight::regular, false);
}

FontRef preferredFont(std::string_view textStyle, double weight) {
    return systemFont(preferredFont(textStyle)->pointSize(), weight, false);
}

FontRef preferredBoldFont(std::string_view textStyle) {
    return systemFont(preferredFont(textStyle)->pointSize(), ui::FontWeight::bold, true);
}

FontRef preferredSemiboldFont(std::string_view textStyle) {
    return systemFont(std::max(preferredFont(textStyle)->pointSize(), 11.0), ui::FontWeight::semibold, false);
}

FontRef caption1Regular() {
    return preferredFont("caption1", ui::FontWeight::regular);
}
FontRef caption1Medium() {
    return preferredFont("caption1", ui::FontWeight::medium);
}
FontRef caption1Semibold() {
    return preferredSemiboldFont("caption1");
}
FontRef bodyRegular() {
    return preferredFont("body", ui::FontWeight::regular);
}
FontRef bodyMedium() {
    return preferredFont("body", ui::FontWeight::medium);
}
FontRef buttonTitle() {
    return bodyMedium();
}
FontRef cellTitle() {
    return bodyMedium();
}
FontRef textField() {
    return bodyRegular();
}
FontRef subheadlineSemibold() {
    return preferredSemiboldFont("subheadline");
}
FontRef title2Bold() {
    return preferredBoldFont("title2");
}
FontRef largeTitleBold() {
    return preferredBoldFont("largeTitle");
}
FontRef semibold15() {
    return systemFont(15, ui::FontWeight::semibold, true);
}
FontRef barTitle() {
    const int style = fontStyle();
    return systemFont(13, style == 1 || style == 3 ? ui::FontWeight::semibold : ui::FontWeight::bold, true);
}
FontRef regular11() {
    return systemFont(11, ui::FontWeight::regular, false);
}
FontRef medium9() {
    return systemFont(9, ui::FontWeight::medium, false);
}

std::string resolvedFamily(std::string_view family) {
    if (family == "Iowan")
        return "Iowan Old Style";
    if (family == "Default") {
        const int style = fontStyle();
        return style == 1 || style == 3 ? "New York" : style == 2 ? "San Francisco Rounded" : "San Francisco";
    }
    return std::string(family);
}

FontRef font(std::string_view family, double size, double weight) {
    const auto resolved = resolvedFamily(family);
    // The three system names are the designs, built directly rather than through the cache.
    if (resolved == "San Francisco")
        return ui::Font::system(size, weight);
    if (resolved == "New York")
        return ui::Font::system(size, weight, Design::serif);
    if (resolved == "San Francisco Rounded")
        return ui::Font::system(size, weight, Design::rounded);
    if (auto named = ui::Font::named(resolved, size, weight))
        return named;
    return ui::Font::system(size, weight);
}

std::vector<std::string> articleFontFamilies() {
    std::vector<std::string> families = {"Default", "San Francisco", "San Francisco Rounded", "New York"};
    for (std::string_view candidate :
         {"Athelas", "Charter", "Georgia", "Helvetica Neue", "Iowan", "Palatino", "Seravek", "Times New Roman"})
        if (ui::Font::familyExists(resolvedFamily(candidate)))
            families.emplace_back(candidate);
    return families;
}

std::string cssFontFamily(std::string_view family) {
    const auto resolved = resolvedFamily(family);
    if (resolved == "New York")
        return "ui-serif, serif";
    if (resolved == "San Francisco Rounded")
        return "ui-rounded, sans-serif";
    if (resolved == "San Francisco" || !ui::Font::familyExists(resolved))
        return "system-ui, sans-serif";
    return resolved;
}

} // namespace tarvel::corekit::fonts
