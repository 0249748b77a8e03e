#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef struct _PangoFontDescription PangoFontDescription;

namespace tarvel::ui {

// Weights on the design's scale of doubles; Pango's 100...900 are derived from them.
struct FontWeight {
    static constexpr double ultraLight = -0.8;
    static constexpr double thin = -0.6;
    static constexpr double light = -0.4;
    static constexpr double regular = 0;
    static constexpr double medium = 0.23;
    static constexpr double semibold = 0.3;
    static constexpr double bold = 0.4;
    static constexpr double heavy = 0.56;
    static constexpr double black = 0.62;
};

// One font: a Pango description at an absolute size in points (one point one user unit, as the design counts), its
// metrics read once when it is made. Immutable, shared as `shared_ptr<const Font>`. Thread: any (Pango's default
// font map is per thread, and fontconfig locks itself).
class Font final {
public:
    enum class Design { standard, serif, rounded };

    // The system font: fontconfig's "sans-serif" or "serif", and for the rounded design an installed rounded family
    // when there is one, else "sans-serif".
    static std::shared_ptr<const Font> system(double size, double weight, Design design = Design::standard);
    // A font of an installed family; null when the family is not installed (Pango would substitute silently).
    static std::shared_ptr<const Font> named(std::string_view family, double size, double weight);
    static bool familyExists(std::string_view family);          // case-insensitive, as fontconfig matches
    static const std::vector<std::string>& installedFamilies(); // read once, sorted

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    double pointSize() const { return m_pointSize; }
    double weight() const { return m_weight; }
    Design design() const { return m_design; }
    // The family fontconfig chose ("DejaVu Serif" for "serif").
    const std::string& familyName() const { return m_familyName; }
    double ascender() const { return m_ascender; }
    double descender() const { return m_descender; } // its absolute value
    double capHeight() const { return m_capHeight; }
    double lineHeight() const; // ceil(ascender + |descender|)
    const PangoFontDescription* description() const { return m_description; }

    static int pangoWeight(double weight); // piecewise linear between the named weights, clamped to 100...900

private:
    Font(std::string family, double size, double weight, Design design);

    PangoFontDescription* m_description;
    double m_pointSize;
    double m_weight;
    Design m_design;
    std::string m_familyName;
    double m_ascender = 0;
    double m_descender = 0;
    double m_capHeight = 0;
};

} // namespace tarvel::ui
