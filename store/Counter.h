#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/support/Monitor.h"

namespace tarvel {

// The newest unread and starred counts per record id, in memory for the life of the process: `Stream::counter()`
// for sidebar rows and `User::counter()` for accounts. Readers prefer an entry here to the stored count, so a count
// written on the writer is seen everywhere before its transaction commits. Nothing is persisted and nothing is posted.
// Thread: any; every operation holds this monitor for one table read or write and takes no other lock meanwhile.
class Counter final : public Monitor {
public:
    struct Counts {
        std::int64_t unread = 0;
        std::int64_t starred = 0;
        bool operator==(const Counts&) const = default;
    };

    std::optional<std::int64_t> unreadCount(std::string_view forId) const;
    std::optional<std::int64_t> starredCount(std::string_view forId) const;
    void setUnreadCount(std::int64_t count, std::string_view forId);
    void setStarredCount(std::int64_t count, std::string_view forId);
    // Fills each table only where it has no entry for the id, so a newer value recorded by a setter wins.
    void registerCounts(std::int64_t unread, std::int64_t starred, std::string_view forId);
    void setCountsIfAbsent(std::int64_t unread, std::int64_t starred, std::string_view forId) {
        registerCounts(unread, starred, forId);
    }
    void removeCounts(std::string_view forId);
    void remove(std::string_view forId) { removeCounts(forId); }

    // The entries of the id where there are any, else the stored counts; each looked up on its own.
    Counts counts(std::string_view forId, Counts stored) const;

private:
    // Looked up by the caller's text without copying it: a sidebar build asks for every row's counts.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    using Table = std::unordered_map<std::string, std::int64_t, TextHash, std::equal_to<>>;

    Table m_unreadCounts;  // this monitor
    Table m_starredCounts; // this monitor
};

} // namespace tarvel
