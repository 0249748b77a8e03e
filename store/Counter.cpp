#include "store/Counter.h"

namespace tarvel {
namespace {

template <typename Table> std::optional<std::int64_t> entry(const Table& table, std::string_view id) {
    auto found = table.find(id);
    return found == table.end() ? std::nullopt : std::optional<std::int64_t>(found->second);
}

} // namespace

std::optional<std::int64_t> Counter::unreadCount(std::string_view forId) const {
    return synchronized(*this, [&] { return entry(m_unreadCounts, forId); });
}

std::optional<std::int64_t> Counter::starredCount(std::string_view forId) const {
    return synchronized(*this, [&] { return entry(m_starredCounts, forId); });
}

void Counter::setUnreadCount(std::int64_t count, std::string_view forId) {
    synchronized(*this, [&] { m_unreadCounts.insert_or_assign(std::string(forId), count); });
}

void Counter::setStarredCount(std::int64_t count, std::string_view forId) {
    synchronized(*this, [&] { m_starredCounts.insert_or_assign(std::string(forId), count); });
}

void Counter::registerCounts(std::int64_t unread, std::int64_t starred, std::string_view forId) {
    synchronized(*this, [&] {
        m_unreadCounts.try_emplace(std::string(forId), unread);
        m_starredCounts.try_emplace(std::string(forId), starred);
    });
}

void Counter::removeCounts(std::string_view forId) {
    synchronized(*this, [&] {
        m_unreadCounts.erase(std::string(forId));
        m_starredCounts.erase(std::string(forId));
    });
}

Counter::Counts Counter::counts(std::string_view forId, Counts stored) const {
    return synchronized(*this, [&] {
        return Counts{entry(m_unreadCounts, forId).value_or(stored.unread),
                      entry(m_starredCounts, forId).value_or(stored.starred)};
    });
}

} // namespace tarvel
