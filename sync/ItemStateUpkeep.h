#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

class Feed;
class Item;
class User;

// TODO(store-model): the article operations of the store model (find-or-revive, the state setters with their count
// deltas, the pending and shown overrides, soft deletion). Until the store has them, the connector's steps use these
// with the same rules; each then becomes a call of the store's own.
//
// Thread: the setters, the lookup and markDeleted on the writer inside a write transaction; the override table any
// (one mutex, held for one access).
namespace itemstate {

// The account's item of this external id: a deleted one is revived read and unstarred with its overrides dropped
// (when includeDeleted), a missing user or feed filled in; a missing one is made unsaved, only with a feed.
std::shared_ptr<Item> object(const std::shared_ptr<User>& user, const std::shared_ptr<Feed>& feed,
                             std::string_view extId, bool includeDeleted);

// Unless forced, a pending local value wins and a value of the same counted meaning (only 1 counts) leaves the
// stored one. A change moves the counts of the feed, its folders, the item's tags and saved searches and the account.
void setUnread(Item& item, std::int64_t value, std::optional<double> published, bool force);
// As setUnread; the star date follows the value: the time for 1, 0 for 0, kept for a marker.
void setStarred(Item& item, std::int64_t value, bool force, double time);
void adjustUnreadCounts(Item& item, std::int64_t delta);  // the rows, not the account
void adjustStarredCounts(Item& item, std::int64_t delta); // the rows, not the account
void markDeleted(Item& item);

// The overrides: a value recorded here is pending until clearPending() and shown for the life of the process.
std::optional<std::int64_t> pendingUnread(std::string_view itemId);
std::optional<std::int64_t> pendingStarred(std::string_view itemId);
void recordUnread(std::string_view itemId, std::int64_t value);
void recordStarred(std::string_view itemId, std::int64_t value);
void clearPending(std::string_view itemIdPrefix); // the account's id followed by "/"
void clear(std::string_view itemId);              // all four tables forget the item
std::int64_t tempGeneration();                    // at least 2

} // namespace itemstate
} // namespace tarvel
