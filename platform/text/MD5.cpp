#include "platform/text/MD5.h"

#include <glib.h>

namespace tarvel {

std::string md5(std::string_view text) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_MD5);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
    std::string digest = g_checksum_get_string(checksum); // lower-case hexadecimal
    g_checksum_free(checksum);
    return digest;
}

} // namespace tarvel
