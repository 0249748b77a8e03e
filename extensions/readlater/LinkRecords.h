#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/cloud/Record.h"

namespace tarvel::ext {

// The two records one saved link becomes: its site's RLStream and its own RLItem, named and filled the way the
// program's read-later account reads them. The single save and the batch save both build them here, so that what
// the extensions write cannot drift apart from the program's readers.
struct LinkRecords {
    std::string streamName; // the digest of the host without a leading "www."
    cloud::Record stream;
    cloud::Record item;
};

// None for a link the writer refuses: longer than ReadLaterWriter::kMaximumURLBytes, not beginning "http://" or
// "https://" exactly as given, or without a host. The item is dated now and carries "tags" only with a tag.
std::optional<LinkRecords> makeLinkRecords(std::string_view link, const cloud::ZoneId& zone,
                                           const std::optional<std::string>& tag = std::nullopt);

} // namespace tarvel::ext
