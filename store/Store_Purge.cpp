#include <algorithm>
#include <atomic>

#include "platform/dispatch/MainQueue.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"

namespace tarvel {
namespace {

using platform::Field;

constexpr std::size_t kPurgeBatch = 100;
constexpr double kPurgeRetryDelay = 0.5;
constexpr std::int64_t kBusyBlocks = 2; // the purge itself and one more

std::atomic<bool> s_isPurging = false;
std::atomic<bool> s_purgePosted = false;
// From a call until the purge it asked for begins: a call meanwhile joins that one. Every stored feed asks for a
// purge, and at 5,000 feeds each of them waiting out a busy store on looks of its own had thousands of looks every
// half second, then as many purges once the store had calmed down, seconds into the program's idle.
std::atomic<bool> s_purgeAsked = false;

void removeItems(platform::Database& database, const std::vector<std::shared_ptr<Item>>& items) {
    for (const auto& item : items)
        Item::State::clear(item->id());
    if (!items.empty())
        database.remove(items);
}

void purgeWhenCalm();

void scheduleRetry() {
    platform::MainQueue::asyncAfter(kPurgeRetryDelay, [] { purgeWhenCalm(); });
}

void purgeWhenCalm() {
    if (Store::IO::queuedBlocks() >= kBusyBlocks) {
        scheduleRetry();
        return;
    }
    s_isPurging.store(true);
    s_purgePosted.store(true);
    Store::IO::writer()->perform(true, [](platform::Database& database) {
        // What is marked deleted from here on is left for the next call's purge.
        s_purgeAsked.store(false);
        if (Store::purge(database, [] { return Store::IO::queuedBlocks(); }).yielded && !s_purgeAsked.exchange(true))
            scheduleRetry();
        s_isPurging.store(false);
    });
}

} // namespace

bool Store::isPurging() {
    return s_isPurging.load();
}

bool Store::purgePosted() {
    return s_purgePosted.load();
}

void Store::resetPurgePostedForTesting() {
    s_purgePosted.store(false);
}

void Store::purgeDeleted() {
    if (!s_purgeAsked.exchange(true))
        purgeWhenCalm();
}

Store::PurgeRun Store::purge(platform::Database& database, const std::function<std::int64_t()>& queuedBlocks) {
    PurgeRun run;
    const auto deleted = database.query<Item>().filter(Field(Item::Properties::deleted) == true);
    while (true) {
        const auto count = deleted.count();
        const bool last = count <= kPurgeBatch;
        std::vector<std::shared_ptr<Item>> batch;
        batch.reserve(std::min(count, kPurgeBatch));
        for (std::size_t index = 0; index < count && index < kPurgeBatch; ++index)
            batch.push_back(deleted.at(index));
        if (queuedBlocks() >= kBusyBlocks) {
            run.yielded = true;
            if (!last)
                return run;
            break;
        }
        if (!batch.empty()) {
            removeItems(database, batch);
            run.batches.push_back(batch.size());
        }
        if (last)
            break;
        if (queuedBlocks() >= kBusyBlocks) {
            run.yielded = true;
            return run;
        }
    }
    for (const auto& user : database.query<User>().filter(Field(User::Properties::deleted) == true).objects()) {
        // Whatever the account still holds goes with it, so no article is left behind pointing nowhere.
        removeItems(database, database.query<Item>().filter(Field(Item::Properties::user) == *user).objects());
        user->purge(database);
        ++run.accounts;
    }
    return run;
}

} // namespace tarvel
