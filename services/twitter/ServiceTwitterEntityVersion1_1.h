#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/common/JSONDecoding.h"

namespace tarvel {

// A positioned part of a tweet's text that markup stands in for: a hashtag, link, medium, mention, cashtag or poll.
// The records that implement it are plain values. Thread: any.
class ServiceTwitterEntityVersion1_1 {
public:
    // The range covered, [start, end) in Unicode scalar values of the text, 0-based, as the service sends it. Any
    // length but two means no position: the entity is never put into the text. Polls never have one.
    std::optional<std::vector<std::int64_t>> indices;

    virtual ~ServiceTwitterEntityVersion1_1() = default;

    virtual std::string html() const = 0;
    virtual services::JSON to_json() const = 0; // absent fields left out

    // `in` with the character at start replaced by html() and those strictly between start and end dropped,
    // stepping by user-perceived characters whose positions count scalars; unchanged without a position.
    std::string replace(std::string_view in) const;
    bool hasPosition() const { return indices && indices->size() == 2; }

protected:
    ServiceTwitterEntityVersion1_1() = default;
    ServiceTwitterEntityVersion1_1(const ServiceTwitterEntityVersion1_1&) = default;
    ServiceTwitterEntityVersion1_1(ServiceTwitterEntityVersion1_1&&) = default;
    ServiceTwitterEntityVersion1_1& operator=(const ServiceTwitterEntityVersion1_1&) = default;
    ServiceTwitterEntityVersion1_1& operator=(ServiceTwitterEntityVersion1_1&&) = default;
};

} // namespace tarvel
