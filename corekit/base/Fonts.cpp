#include "corekit/base/Fonts.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "corekit/base/ContentSize.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvel::corekit::fonts {
namespace {

using Design = ui::Font::Design;

// Looked up by string_view, so a hit builds its key on the stack and allocates nothing.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
};
using FontCache = std::unordered_map<std::string, FontRef, KeyHash, std::equal_to<>>;

FontCache& fontCache() {
    static auto* cache = new FontCache(); // fontCacheLock(); never destroyed
    return *cache;
}

// Room for two shortest doubles and the longest design name.
using KeyBuffer = std::array<char, 80>;

// The shortest text that reads back to the same double, always with a fraction: 13 is "13.0".
char* appendNumber(char* out, char* end, double value) {
    // Sizes and weights are whole points or have at most three decimals; those are written by hand, since a font
    // request builds its key on every layout. Two such decimals never read back to the same double.
    const double thousandths = value * 1000;
    if (value >= 0 && value < 1e9 && thousandths == std::floor(thousandths) &&
        static_cast<double>(static_cast<std::int64_t>(thousandths)) / 1000 == value) {
        const auto n = static_cast<std::int64_t>(thousandths);
        out = std::to_chars(out, end, n / 1000).ptr;
        *out++ = '.';
        int fraction = static_cast<int>(n % 1000);
        if (fraction == 0) {
            *out++ = '0';
            return out;
        }
        int digits = 3;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        for (int place = digits - 1, divisor = digits == 3   ? 100
                                               : digits == 2 ? 10
                                                             : 1;
             place >= 0; --place, divisor /= 10)
            *out++ = static_cast<char>('0' + (fraction / divisor) % 10);
        return out;
    }
    char* last = std::to_chars(out, end, value).ptr;
    if (std::string_view(out, static_cast<std::size_t>(last - out)).find_first_of(".en") == std::string_view::npos) {
        *last++ = '.';
        *last++ = '0';
    }
    return last;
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
    // Fonts are asked for on every layout from any thread: each thread keeps the style it read until the settings
    // change, rather than taking the settings' lock on every request. The standard domain lives as long as the
    // process.
    static platform::UserDefaults& defaults = *platform::UserDefaults::standard();
    thread_local std::uint64_t seenChanges = ~std::uint64_t{0};
    thread_local int style = 0;
    const auto changes = defaults.changeCount();
    if (changes != seenChanges) {
        const auto stored = defaults.integer(kFontStyleKey);
        style = stored >= 0 && stored <= 3 ? static_cast<int>(stored) : 0;
        seenChanges = changes;
    }
    return style;
}

namespace {

std::string_view buildKey(KeyBuffer& buffer, double size, double weight, Design design) {
    char* out = buffer.data();
    char* const end = buffer.data() + buffer.size();
    out = std::copy_n("sf-", 3, out);
    out = appendNumber(out, end, size);
    *out++ = '-';
    out = appendNumber(out, end, weight);
    *out++ = '-';
    const auto name = designName(design);
    out = std::copy(name.begin(), name.end(), out);
    return std::string_view(buffer.data(), static_cast<std::size_t>(out - buffer.data()));
}

} // namespace

std::string fontCacheKey(double size, double weight, Design design) {
    KeyBuffer buffer;
    return std::string(buildKey(buffer, size, weight, design));
}

namespace {

FontRef cachedFont(std::string_view key, double size, double weight, Design design) {
    auto& cache = fontCache();
    if (const auto found = cache.find(key); found != cache.end())
        return found->second;
    auto font = ui::Font::system(size, weight, design);
    cache.emplace(std::string(key), font);
    return font;
}

} // namespace

FontRef cachedSystemFont(double size, double weight, bool content) {
    const Design design = designFor(content);
    KeyBuffer buffer;
    return cachedFont(buildKey(buffer, size, weight, design), size, weight, design);
}

namespace {

// The last few fonts each thread asked for. The cache never replaces or drops an entry, so a remembered answer stays
// the very font the cache holds for its key; a layout asks for the same handful of fonts again and again, and a hit
// here takes neither the key nor the lock.
class RecentFonts final {
public:
    const FontRef* find(double size, double weight, Design design) const {
        for (const auto& entry : m_entries)
            if (entry.font && entry.size == size && entry.weight == weight && entry.design == design)
                return &entry.font;
        return nullptr;
    }
    void remember(double size, double weight, Design design, FontRef font) {
        m_entries[m_next] = {size, weight, design, std::move(font)};
        m_next = (m_next + 1) % m_entries.size();
    }

private:
    struct Entry {
        double size = 0;
        double weight = 0;
        Design design = Design::standard;
        FontRef font;
    };
    std::array<Entry, 8> m_entries;
    std::size_t m_next = 0;
};

} // namespace

FontRef systemFont(double size, double weight, bool content) {
    const Design design = designFor(content);
    thread_local RecentFonts recent;
    if (const auto* known = recent.find(size, weight, design))
        return *known;
    // The key is made before the lock, which then covers the lookup alone.
    KeyBuffer buffer;
    const auto key = buildKey(buffer, size, weight, design);
    FontRef font;
    {
        std::lock_guard lock(fontCacheLock());
        font = cachedFont(key, size, weight, design);
    }
    recent.remember(size, weight, design, font);
    return font;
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
        return std::string(style == 1 || style == 3 ? kSystemSerifFamily
                           : style == 2             ? kSystemRoundedFamily
                                                    : kSystemFamily);
    }
    return std::string(family);
}

FontRef font(std::string_view family, double size, double weight) {
    const auto resolved = resolvedFamily(family);
    // The three system names are the designs, built directly rather than through the cache.
    if (resolved == kSystemFamily)
        return ui::Font::system(size, weight);
    if (resolved == kSystemSerifFamily)
        return ui::Font::system(size, weight, Design::serif);
    if (resolved == kSystemRoundedFamily)
        return ui::Font::system(size, weight, Design::rounded);
    if (auto named = ui::Font::named(resolved, size, weight))
        return named;
    return ui::Font::system(size, weight);
}

std::vector<std::string> articleFontFamilies() {
    std::vector<std::string> families = {"Default"};
    const auto add = [&](std::string family) {
        if (!family.empty() && std::find(families.begin(), families.end(), family) == families.end())
            families.push_back(std::move(family));
    };
    // Picked by these names, the designs resolve to the same fonts as their stored names do.
    for (auto design : {Design::standard, Design::rounded, Design::serif})
        add(ui::Font::system(13, ui::FontWeight::regular, design)->familyName());
    for (std::string_view candidate :
         {"Athelas", "Charter", "Georgia", "Helvetica Neue", "Iowan", "Palatino", "Seravek", "Times New Roman"})
        if (ui::Font::familyExists(resolvedFamily(candidate)))
            add(std::string(candidate));
    return families;
}

std::string cssFontFamily(std::string_view family) {
    const auto resolved = resolvedFamily(family);
    if (resolved == kSystemSerifFamily)
        return "ui-serif, serif";
    if (resolved == kSystemRoundedFamily)
        return "ui-rounded, sans-serif";
    if (resolved == kSystemFamily || !ui::Font::familyExists(resolved))
        return "system-ui, sans-serif";
    return resolved;
}

} // namespace tarvel::corekit::fonts
