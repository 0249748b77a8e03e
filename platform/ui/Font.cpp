#include "platform/ui/Font.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <utility>

#include <hb-ot.h>
#include <pango/pangocairo.h>

#include "platform/support/Handle.h"

namespace tarvel::ui {
namespace {

using PangoFontRef = platform::Handle<PangoFont, g_object_unref>;
using PangoContextRef = platform::Handle<PangoContext, g_object_unref>;
using PangoMetricsRef = platform::Handle<PangoFontMetrics, pango_font_metrics_unref>;
using PangoDescriptionRef = platform::Handle<PangoFontDescription, pango_font_description_free>;
using HbFontRef = platform::Handle<hb_font_t, hb_font_destroy>;

// Families drawn with rounded terminals, tried in order for the rounded design.
constexpr std::array<std::string_view, 4> kRoundedFamilies = {"Nunito", "Varela Round", "M PLUS Rounded 1c",
                                                              "Comfortaa"};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return g_ascii_tolower(x) == g_ascii_tolower(y); });
}

std::string familyFor(Font::Design design) {
    switch (design) {
    case Font::Design::serif:
        return "serif";
    case Font::Design::rounded:
        for (auto family : kRoundedFamilies)
            if (Font::familyExists(family))
                return std::string(family);
        return "sans-serif";
    case Font::Design::standard:
        break;
    }
    return "sans-serif";
}

// The cap height in the font's own units over its em, so it scales to any size; a font without the OS/2 value
// gives the height of its "H".
double capHeightPerEm(PangoFont* font) {
    hb_font_t* sized = pango_font_get_hb_font(font);
    if (!sized)
        return 0;
    HbFontRef unscaled(hb_font_create(hb_font_get_face(sized)));
    const double upem = hb_face_get_upem(hb_font_get_face(sized));
    if (upem <= 0)
        return 0;
    hb_position_t position = 0;
    if (hb_ot_metrics_get_position(unscaled.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &position) && position > 0)
        return position / upem;
    hb_codepoint_t glyph = 0;
    hb_glyph_extents_t extents{};
    if (hb_font_get_nominal_glyph(unscaled.get(), 'H', &glyph) &&
        hb_font_get_glyph_extents(unscaled.get(), glyph, &extents))
        return extents.y_bearing / upem;
    return 0;
}

} // namespace

int Font::pangoWeight(double weight) {
    static constexpr std::pair<double, int> kSteps[] = {
        {FontWeight::ultraLight, 100}, {FontWeight::thin, 200},   {FontWeight::light, 300},
        {FontWeight::regular, 400},    {FontWeight::medium, 500}, {FontWeight::semibold, 600},
        {FontWeight::bold, 700},       {FontWeight::heavy, 800},  {FontWeight::black, 900}};
    if (!(weight > kSteps[0].first))
        return kSteps[0].second;
    for (std::size_t i = 1; i < std::size(kSteps); ++i) {
        const auto [upper, upperWeight] = kSteps[i];
        if (weight <= upper) {
            const auto [lower, lowerWeight] = kSteps[i - 1];
            return static_cast<int>(
                std::lround(lowerWeight + (weight - lower) / (upper - lower) * (upperWeight - lowerWeight)));
        }
    }
    return 900;
}

Font::Font(std::string family, double size, double weight, Design design)
    : m_description(pango_font_description_new()), m_pointSize(size), m_weight(weight), m_design(design) {
    pango_font_description_set_family(m_description, family.c_str());
    pango_font_description_set_weight(m_description, static_cast<PangoWeight>(pangoWeight(weight)));
    pango_font_description_set_absolute_size(m_description, size * PANGO_SCALE);

    PangoFontMap* map = pango_cairo_font_map_get_default(); // this thread's
    PangoContextRef context(pango_font_map_create_context(map));
    PangoFontRef font(pango_font_map_load_font(map, context.get(), m_description));
    m_familyName = family;
    if (!font)
        return;
    PangoDescriptionRef loaded(pango_font_describe(font.get()));
    if (const char* name = pango_font_description_get_family(loaded.get()))
        m_familyName = name;
    PangoMetricsRef metrics(pango_font_get_metrics(font.get(), nullptr));
    m_ascender = static_cast<double>(pango_font_metrics_get_ascent(metrics.get())) / PANGO_SCALE;
    m_descender = std::abs(static_cast<double>(pango_font_metrics_get_descent(metrics.get())) / PANGO_SCALE);
    m_capHeight = capHeightPerEm(font.get()) * size;
}

Font::~Font() {
    pango_font_description_free(m_description);
}

double Font::lineHeight() const {
    return std::ceil(m_ascender + m_descender);
}

std::shared_ptr<const Font> Font::system(double size, double weight, Design design) {
    return std::shared_ptr<const Font>(new Font(familyFor(design), size, weight, design));
}

std::shared_ptr<const Font> Font::named(std::string_view family, double size, double weight) {
    const auto& families = installedFamilies();
    const auto found = std::find_if(families.begin(), families.end(), [&](const std::string& installed) {
        return equalsIgnoringCase(installed, family);
    });
    if (found == families.end())
        return nullptr;
    return std::shared_ptr<const Font>(new Font(*found, size, weight, Design::standard));
}

bool Font::familyExists(std::string_view family) {
    const auto& families = installedFamilies();
    return std::any_of(families.begin(), families.end(),
                       [&](const std::string& installed) { return equalsIgnoringCase(installed, family); });
}

const std::vector<std::string>& Font::installedFamilies() {
    static const std::vector<std::string> families = [] {
        std::vector<std::string> names;
        PangoFontFamily** list = nullptr;
        int count = 0;
        pango_font_map_list_families(pango_cairo_font_map_get_default(), &list, &count);
        for (int i = 0; i < count; ++i)
            names.emplace_back(pango_font_family_get_name(list[i]));
        g_free(list);
        std::sort(names.begin(), names.end());
        return names;
    }();
    return families;
}

} // namespace tarvel::ui
