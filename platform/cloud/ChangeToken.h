#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cloud/Record.h"

namespace tarvel::cloud {

// Where a reader of a zone's changes stands: the zone, the zone's epoch (new each time the zone is made, so a token
// of a deleted zone never reads a recreated one) and the last sequence number seen. Stored by callers as opaque
// bytes, which carry a checksum so that a damaged or foreign value is refused rather than misread. Thread: a value.
struct ChangeToken {
    ZoneId zone;
    std::uint64_t epoch = 0;
    std::uint64_t sequence = 0;
    // A remote server's own spelling of the sequence, which may be more than a number; empty for the embedded store.
    std::string serverSequence;

    std::string bytes() const;
    static std::optional<ChangeToken> fromBytes(std::string_view bytes);

    bool operator==(const ChangeToken&) const = default;
};

// What the platform reports of the signed-in user, by its numbers.
enum class AccountStatus : int {
    couldNotDetermine = 0,
    available = 1,
    restricted = 2,
    noAccount = 3,
    temporarilyUnavailable = 4,
};

} // namespace tarvel::cloud
