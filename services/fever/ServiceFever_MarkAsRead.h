#pragma once

#include <cstdint>
#include <string>

#include "services/common/JSONDecoding.h"
#include "services/fever/ServiceFever.h"

namespace tarvel::services::fever {

// What a pending edit of action 7 keeps to mark a feed or a group read: its JSON, {"mark", "id", "before"}, is the
// edit's data, read back by the edit push. Never sent to a server as JSON. A value; any thread.
struct ServiceFever::MarkAsRead {
    std::string mark;        // "feed" or "group"
    std::string id;          // the feed's or group's Fever id
    std::int64_t before = 0; // seconds since 1970

    static Result<MarkAsRead> from_json(const services::JSON& value);
    services::JSON to_json() const;

    bool operator==(const MarkAsRead&) const = default;
};

} // namespace tarvel::services::fever
