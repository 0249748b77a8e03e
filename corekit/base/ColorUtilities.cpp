#include "corekit/base/ColorUtilities.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvel::corekit {
namespace {

// Out-of-range products cannot come from the palettes; they are kept within a 64-bit integer rather than being
// undefined behaviour, and a non-finite one is written as 0.
std::int64_t channel(double component) {
    const double product = std::trunc(component * 255);
    if (!std::isfinite(product))
        return 0;
    constexpr double kLimit = 9.2e18; // below the largest int64, as doubles go
    return static_cast<std::int64_t>(std::clamp(product, -kLimit, kLimit));
}

} // namespace

std::string shortestWithFraction(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (text.find_first_of(".en") == std::string::npos) // "1" becomes "1.0"; "1e-05", "inf" and "nan" stay
        text += ".0";
    return text;
}

double brightness(const ui::Color& color) {
    if (color.space() == ui::Color::Space::grey)
        return color.whiteComponent();
    const auto c = color.rgba();
    return std::max({c.red, c.green, c.blue});
}

std::string cssRGBA(const ui::Color& color) {
    const auto c = color.rgba();
    return "rgba(" + std::to_string(channel(c.red)) + "," + std::to_string(channel(c.green)) + "," +
           std::to_string(channel(c.blue)) + "," + shortestWithFraction(c.alpha) + ")";
}

const ui::Color& darkControlBackground() {
    // The desktop's dark view background (#1e1e1e), which is what dark controls sit on here.
    static const ui::Color color = ui::Color::sRGB(30.0 / 255, 30.0 / 255, 30.0 / 255);
    return color;
}

} // namespace tarvel::corekit
