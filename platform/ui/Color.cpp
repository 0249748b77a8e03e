#include "platform/ui/Color.h"

#include <cmath>

namespace tarvel::ui {

Color Color::grey(double white, double alpha) {
    return Color(Space::grey, white, 0, 0, alpha);
}

Color Color::sRGB(double red, double green, double blue, double alpha) {
    return Color(Space::sRGB, red, green, blue, alpha);
}

Color Color::hsb(double hue, double saturation, double brightness, double alpha) {
    if (saturation <= 0)
        return sRGB(brightness, brightness, brightness, alpha);
    double h = std::fmod(hue, 1.0) * 6;
    if (h < 0)
        h += 6;
    const int sector = static_cast<int>(std::floor(h)) % 6;
    const double f = h - std::floor(h);
    const double v = brightness;
    const double p = v * (1 - saturation);
    const double q = v * (1 - saturation * f);
    const double t = v * (1 - saturation * (1 - f));
    switch (sector) {
    case 0:
        return sRGB(v, t, p, alpha);
    case 1:
        return sRGB(q, v, p, alpha);
    case 2:
        return sRGB(p, v, t, alpha);
    case 3:
        return sRGB(p, q, v, alpha);
    case 4:
        return sRGB(t, p, v, alpha);
    default:
        return sRGB(v, p, q, alpha);
    }
}

Color::RGBA Color::rgba() const {
    if (m_space == Space::grey)
        return {m_c0, m_c0, m_c0, m_alpha};
    return {m_c0, m_c1, m_c2, m_alpha};
}

Color Color::withAlpha(double alpha) const {
    return Color(m_space, m_c0, m_c1, m_c2, alpha);
}

} // namespace tarvel::ui
