/*
 * Turns text that comes from a page into something fit to show, and decodes percent escapes in
 * addresses; both functions copy GLib's buffers into std::string and free them before returning.
 */
#include "web/PageText.h"

#include <glib.h>

namespace tarvel {

std::string pageText(std::string_view text, std::size_t maxLength) {
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out;
    out.reserve(std::min(text.size(), maxLength * 4));
    std::size_t length = 0;
    for (const gchar* p = valid; *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            continue;
        // Tested before the append, so a text of exactly `maxLength` code points gets no "…";
        // dropped control characters do not count towards the length.
        if (length == maxLength) {
            out += "…";
            break;
        }
        out.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
        ++length;
    }
    g_free(valid);
    return out;
}

std::optional<std::string> removingPercentEncoding(std::string_view address) {
    const std::string text(address);
    gchar* decoded = g_uri_unescape_string(text.c_str(), nullptr); // none for a broken escape or an escaped NUL
    if (!decoded)
        return std::nullopt;
    std::optional<std::string> result;
    if (g_utf8_validate(decoded, -1, nullptr))
        result = decoded;
    g_free(decoded);
    return result;
}

} // namespace tarvel
