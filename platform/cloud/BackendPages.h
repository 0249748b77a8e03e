#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cloud/ChangeToken.h"
#include "platform/cloud/CloudError.h"
#include "platform/cloud/Record.h"

namespace tarvel::cloud {

// What both back ends read and write alike when they hand out pages. Thread: any.

// Where a query page ended, as its cursor carries it: the zone's epoch, the change sequence the query reads up to
// (later changes are not read, so nothing is returned twice) and the last record delivered with its sort key.
struct QueryPosition {
    std::uint64_t epoch = 0;
    std::uint64_t snapshot = 0;
    std::string name;
    std::optional<double> key;
    std::string sorted;     // the kept order of a sorted query's matches, when the store keeps one
    std::size_t offset = 0; // where this page starts in it

    std::string encode() const;
    // None for any text encode did not write.
    static std::optional<QueryPosition> decode(std::string_view text);
};

// The fields a caller asked for; all of them when it named none.
std::map<std::string, FieldValue, std::less<>> onlyKeys(std::map<std::string, FieldValue, std::less<>> fields,
                                                        const std::optional<std::vector<std::string>>& keys);

// Why a change token cannot be read on from in the zone of this epoch: another zone's token has expired, and one of
// an earlier build of the zone sees the zone recreated. None when it names this build of the zone, or there is none.
std::optional<CloudError> changeTokenRefusal(const ZoneId& zone, const std::optional<ChangeToken>& since,
                                             std::uint64_t epoch);

} // namespace tarvel::cloud
