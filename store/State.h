#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvel {

// The interface's current article filter and article as far as the store reads them: the models choose list order,
// visibility and count texts by the filter, and the temporary-state reset spares the article on screen. Each value is
// read from the standard settings on first use ("app.filter", "app.state.item") and then kept in memory; the
// application state writes through the save functions on main, while the store reads them on any thread, so they are
// atomics rather than plain values.

// 1 starred, 2 unread, 3 all; a missing or 0 "app.filter" reads as 3.
inline constexpr std::int64_t kFilterStarred = 1;
inline constexpr std::int64_t kFilterUnread = 2;
inline constexpr std::int64_t kFilterAll = 3;

std::int64_t stateFilter();                // any thread
void saveStateFilter(std::int64_t filter); // stores and writes "app.filter"; announcing is the caller's part

std::optional<std::string> stateItemId();                // any thread
void saveStateItemId(std::optional<std::string> itemId); // stores and writes (or removes) "app.state.item"

// Whether article lists run oldest first: only under the unread filter, and only when "app.item-order" is 1 or more.
bool listsOldestFirst();

// Forgets the values in memory, so that the next read loads them from the settings as a new process would.
void discardStateForTesting();

} // namespace tarvel
