/*
 * Turns stored numbers into case transforms and applies them to UTF-8 text with GLib's Unicode
 * case mapping.
 */
#include "corekit/base/TextTransform.h"

#include <glib.h>

namespace tarvel::corekit {

std::optional<TextTransform> textTransformFromRawValue(std::int64_t raw) {
    switch (raw) {
    case 0:
        return TextTransform::none;
    case 1:
        return TextTransform::uppercase;
    case 2:
        return TextTransform::lowercase;
    default:
        return std::nullopt;
    }
}

std::string transformed(std::string_view text, TextTransform transform) {
    // Invalid UTF-8 comes back unchanged. Validation with a length also rejects embedded NUL
    // bytes, so the C string built below is not cut short.
    if (transform == TextTransform::none || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::string(text);
    gchar* mapped = transform == TextTransform::uppercase
                        ? g_utf8_strup(text.data(), static_cast<gssize>(text.size()))
                        : g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string result(mapped);
    g_free(mapped);
    return result;
}

} // namespace tarvel::corekit
