#include "article/ArticleLayout.h"

#include <cmath>
#include <cstdio>

#include <hb-ot.h>
#include <hb.h>
#include <nlohmann/json.hpp>
#include <pango/pango.h>
#include <pango/pangocairo.h>

#include "corekit/base/ColorUtilities.h"
#include "platform/ui/Font.h"

namespace tarvel {

ArticleLayout ArticleLayout::compute(double fontSize, std::optional<std::int64_t> maxWidthEms, double boundsWidth,
                                     double availableWidth) {
    ArticleLayout layout;
    layout.maxContentWidth = std::floor(fontSize * static_cast<double>(maxWidthEms.value_or(kDefaultMaxWidthEms)));
    layout.minContentPadding = boundsWidth >= kWideViewer ? 50 : kStandardSpacing + 10;
    layout.maxOverflow = layout.maxContentWidth * 0.1;
    const double padded = layout.maxContentWidth + 2 * layout.minContentPadding;
    layout.contentWidth =
        padded < availableWidth ? layout.maxContentWidth : availableWidth - 2 * layout.minContentPadding;
    return layout;
}

namespace {

std::string integerPixels(double value) {
    return std::to_string(static_cast<std::int64_t>(value)) + "px";
}

std::string decimalPixels(double value) {
    return corekit::shortestWithFraction(value) + "px";
}

} // namespace

StyleVariables articleStyleVariables(const ArticleStyleInputs& in) {
    using corekit::cssRGBA;
    const bool dark = corekit::brightness(in.background) < 0.5;
    const auto& c = in.content;
    const std::string systemFont = in.fontStyle == 2 ? "ui-rounded" : in.fontStyle == 3 ? "ui-serif" : "system-ui";
    const std::string titleFont = !in.titleUsesSystemFont && in.fontIsSansClass ? in.font : systemFont;
    const auto accentOr = [&](const ui::Color& face) { return cssRGBA(in.usesAccentColor ? in.accent : face); };
    return {
        {"--placeholder-color", dark ? "rgba(255,255,255,1)" : "rgba(0,0,0,1)"},
        {"--max-width", integerPixels(in.maxContentWidth)},
        {"--min-content-padding", integerPixels(in.minContentPadding)},
        // A dark page lets the face's own translucent background show through.
        {"--background-color", dark ? "rgba(0,0,0,0.0)" : cssRGBA(in.background)},
        {"--system-font", systemFont},
        {"--title-text-align", in.titleAlignment == 1 ? "center" : "left"},
        {"--title-font", titleFont},
        {"--title-color", cssRGBA(c.head.title.normal)},
        {"--title-hover-color", cssRGBA(c.head.title.hover)},
        {"--title-active-color", cssRGBA(c.head.title.active)},
        {"--subtitle-color", cssRGBA(c.head.text.normal)},
        {"--subtitle-hover-color", cssRGBA(c.head.text.hover)},
        {"--subtitle-active-color", cssRGBA(c.head.text.active)},
        {"--font", in.font},
        {"--font-size", decimalPixels(in.fontSize)},
        {"--line-height", corekit::shortestWithFraction(in.lineHeight)},
        {"--ui-font-size", decimalPixels(in.uiFontSize)},
        {"--ui-small-font-size", decimalPixels(in.uiSmallFontSize)},
        {"--text-color", cssRGBA(c.text)},
        {"--bold-text-color", cssRGBA(c.bold)},
        {"--pre-color", cssRGBA(c.pre.text)},
        {"--pre-background-color", cssRGBA(c.pre.background)},
        {"--head-hover-bg-color", cssRGBA(c.head.background.hover)},
        {"--head-active-bg-color", cssRGBA(c.head.background.active)},
        {"--link-color", accentOr(c.link.text.normal)},
        {"--link-bg-color", cssRGBA(c.link.background.normal)},
        {"--link-hover-color", accentOr(c.link.text.hover)},
        {"--link-hover-bg-color",
         in.usesAccentColor ? cssRGBA(in.accent.withAlpha(0.1)) : cssRGBA(c.link.background.hover)},
        {"--link-active-color", cssRGBA(c.link.text.active)},
        {"--link-active-bg-color", accentOr(c.link.background.active)},
        {"--caption-color", cssRGBA(c.caption)},
        {"--blend-mode", dark ? "lighten" : "darken"},
        {"--bionic-opacity", corekit::shortestWithFraction(static_cast<double>(in.readingAidOpacity) / 100.0)},
    };
}

bool isSansClassFamily(const std::string& family) {
    const auto font = ui::Font::named(family, 10, ui::FontWeight::regular);
    if (!font)
        return false;
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFont* loaded = pango_font_map_load_font(map, context, font->description());
    g_object_unref(context);
    if (!loaded)
        return false;
    bool sans = false;
    if (hb_font_t* hb = pango_font_get_hb_font(loaded)) {
        hb_blob_t* table = hb_face_reference_table(hb_font_get_face(hb), HB_TAG('O', 'S', '/', '2'));
        unsigned length = 0;
        const char* data = hb_blob_get_data(table, &length);
        // sFamilyClass is the big-endian int16 at offset 30; its high byte is the class, and classes 8 and up
        // (sans serif, ornamentals, scripts, symbolic) are the ones a title may be set in. Many free fonts leave
        // it unclassified, so then the PANOSE family kind and serif style at offsets 32 and 33 decide: script,
        // decorative and pictorial kinds, or a text face with one of the three sans serif styles.
        if (data && length >= 34) {
            const auto familyClass = static_cast<unsigned char>(data[30]);
            const auto kind = static_cast<unsigned char>(data[32]);
            const auto serifStyle = static_cast<unsigned char>(data[33]);
            if (familyClass != 0)
                sans = familyClass >= 8 && familyClass <= 12;
            else
                sans = (kind >= 3 && kind <= 5) || (kind == 2 && serifStyle >= 11 && serifStyle <= 13);
        }
        hb_blob_destroy(table);
    }
    g_object_unref(loaded);
    return sans;
}

namespace {

// A JSON string literal, which is a script string literal as well. Plain ASCII, all the variables but a font name,
// is quoted here directly since every slider move sends 33 of them; other text goes through the JSON writer, which
// also mends invalid UTF-8.
void appendLiteral(std::string& out, const std::string& text) {
    const std::size_t start = out.size();
    out += '"';
    std::size_t run = 0; // the start of the characters not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if (ch >= 0x80) {
            out.resize(start);
            out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            return;
        }
        const bool quote = ch == '"' || ch == '\\';
        if (!quote && ch >= 0x20 && ch != 0x7f)
            continue;
        out.append(text, run, i - run);
        run = i + 1;
        if (quote) {
            out += '\\';
            out += static_cast<char>(ch);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(ch));
            out += hex;
        }
    }
    out.append(text, run, std::string::npos);
    out += '"';
}

} // namespace

void appendSetVarStatement(std::string& out, const std::string& name, const std::string& value) {
    out += "tarvel.setVar(";
    appendLiteral(out, name);
    out += ',';
    appendLiteral(out, value);
    out += ");";
}

std::string setVarStatement(const std::string& name, const std::string& value) {
    std::string out;
    out.reserve(name.size() + value.size() + 24);
    appendSetVarStatement(out, name, value);
    return out;
}

std::string cssEscapedValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (const char ch : value) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool plain = byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= 'A' && byte <= 'Z') || ch == ' ' || ch == '-' || ch == '_' || ch == ',' ||
                           ch == '.' || ch == '(' || ch == ')' || ch == '#' || ch == '%' || ch == '+';
        if (plain) {
            out += ch;
        } else if (byte < 0x20 || byte == 0x7f) {
            // Control characters cannot be escaped by a backslash alone; a hex escape ends with a space.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\%x ", byte);
            out += hex;
        } else {
            out += '\\';
            out += ch;
        }
    }
    return out;
}

} // namespace tarvel
