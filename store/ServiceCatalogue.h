#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tarvel {

namespace platform {
class Database;
} // namespace platform

// The kinds of account the program offers, one Service row each. The program ships no rows: the launch writes the
// catalogue on every start, so a row changed by other code returns to these values. Thread: any (immutable table).
class ServiceCatalogue final {
public:
    struct Entry {
        std::string_view id;
        std::string_view title;
        std::string_view link; // the "Local" row's link is the writer's argument instead
        std::int64_t index;
        std::int64_t serviceType; // -1 import, 0 cloud, 1 local, 2 read-later and social, 3 hosted, 4 self-hosted
        bool listed;
    };

    ServiceCatalogue() = delete;

    static std::span<const Entry> entries(); // in the order they are written
    // Adds every row or overwrites all six fields of the row with its id; accounts stay attached to their row and
    // rows of other ids are left alone. Inside a write transaction.
    static void write(platform::Database& database, std::string_view localLink);
};

} // namespace tarvel
