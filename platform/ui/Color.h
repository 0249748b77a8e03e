#pragma once

namespace tarvel::ui {

// A fixed colour value that keeps its colour space, as the platform's colour objects do: a grey (white and alpha)
// never equals the sRGB colour of the same look. HSB colours are made into sRGB. Components run from 0 to 1.
class Color final {
public:
    enum class Space { grey, sRGB };
    struct RGBA {
        double red = 0, green = 0, blue = 0, alpha = 1;
        bool operator==(const RGBA&) const = default;
    };

    static Color grey(double white, double alpha = 1);
    static Color sRGB(double red, double green, double blue, double alpha = 1);
    // Hue, saturation and brightness from 0 to 1 (a hue of 1 is red again).
    static Color hsb(double hue, double saturation, double brightness, double alpha = 1);
    static Color clear() { return grey(0, 0); }
    static Color black() { return grey(0, 1); }
    static Color white() { return grey(1, 1); }

    Space space() const { return m_space; }
    double whiteComponent() const { return m_c0; } // the grey's white; for sRGB, the red
    double alpha() const { return m_alpha; }
    RGBA rgba() const; // a grey gives its white three times
    Color withAlpha(double alpha) const;

    bool operator==(const Color&) const = default;

private:
    Color(Space space, double c0, double c1, double c2, double alpha)
        : m_space(space), m_c0(c0), m_c1(c1), m_c2(c2), m_alpha(alpha) {}

    Space m_space;
    double m_c0, m_c1, m_c2; // white, 0, 0 for grey; red, green, blue for sRGB
    double m_alpha;
};

} // namespace tarvel::ui
