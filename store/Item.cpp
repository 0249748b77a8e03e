/*
 * Keeps stored articles and the counters that depend on them in step. A state change goes through
 * setUnread or setStarred, which compares old and new value, moves the dependent counters by one,
 * records the override in Item::State and then writes the column. Counter changes go straight to
 * the rows, or into the thread's CountBatch while one lives. The bulk markAsRead path skips that
 * upkeep: it writes the column alone and posts a recount to the writer. The search text and the
 * generation marker belong to the whole process, so one sits behind a mutex and the other in an
 * atomic.
 */
#include "store/Item.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "platform/foundation/UserDefaults.h"
#include "platform/support/SecondsSince1970.h"
#include "store/AccountConnector.h"
#include "store/DayNumber.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item_CountBatch.h"
#include "store/Item_State.h"
#include "store/SavedSearch.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"

namespace tarvel {
namespace {

struct SearchText {
    std::mutex lock;
    std::string text; // lock
};

// Built on the first call, and only once even when several threads arrive together, as the
// language guarantees for a local static.
SearchText& searchTextState() {
    static SearchText s;
    return s;
}

std::atomic<std::int64_t> s_tempGeneration = 0; // 0 until read from the settings

// One row of the item's streams: the stored count plus the delta, recorded in the counter as well. A missing row
// is skipped; the others still move.
void adjustStream(platform::Database& database, const std::string& streamId, std::int64_t delta, bool unread) {
    auto stream = database.object<Stream>(streamId);
    if (!stream)
        return;
    if (unread)
        stream->setUnreadCount(stream->unreadCount() + delta);
    else
        stream->setStarredCount(stream->starredCount() + delta);
}

// The article's own connection; an unsaved article counts into its feed's.
platform::Database& connectionOf(const Item& item) {
    if (auto* own = item.database())
        return *own;
    if (auto feed = item.feed(); feed && feed->database())
        return *feed->database();
    // Neither is stored: the calling thread's connection, which holds the rows it would count into.
    return *Store::realm();
}

void adjustCounts(Item& item, std::int64_t delta, bool unread) {
    auto* batch = Item::CountBatch::current();
    // The connection is looked up only when no batch collects; a batch writes through its own
    // connection when it ends.
    auto* database = batch ? nullptr : &connectionOf(item);
    auto adjust = [&](const std::string& streamId) {
        if (batch)
            batch->addToStream(streamId, delta, unread);
        else
            adjustStream(*database, streamId, delta, unread);
    };
    // For an article in a feed with two folders and one tag this moves four rows: the feed, both
    // folders and the tag. The account is not among them; adjustAccount moves it.
    if (auto feed = item.feed()) {
        adjust(feed->id());
        // The batch remembers the folder ids per feed, so many articles of one feed do not each
        // walk the folder list.
        if (batch) {
            for (const auto& folderId : batch->folderIds(*feed))
                adjust(folderId);
        } else {
            for (const auto& folder : feed->folders())
                adjust(folder->id());
        }
    }
    if (!item.isManaged())
        return; // an unsaved article is in no tag or saved search yet
    for (const auto& tag : item.tags())
        adjust(tag->id());
    for (const auto& search : item.savedSearches())
        adjust(search->id());
}

// The account row is a User and not a Stream, so adjustStream cannot reach it. A setter that
// changes counted state has to call this as well as adjustCounts. An article without an account
// moves nothing here.
void adjustAccount(Item& item, std::int64_t delta, bool unread) {
    auto account = item.user();
    if (!account)
        return;
    if (auto* batch = Item::CountBatch::current())
        batch->addToAccount(account->id(), delta, unread);
    else if (unread)
        account->setUnreadCount(account->unreadCount() + delta);
    else
        account->setStarredCount(account->starredCount() + delta);
}

// Shared first half of both markAsRead overloads; it leaves the unread column to them. The edits
// are recorded before the sync is started, so that the sync finds them. An account without a
// connector still gets the overrides in State, but no edit is recorded.
void markRead(std::vector<std::string> ids, const std::vector<std::shared_ptr<Item>>& items,
              const std::optional<std::string>& streamId, User& user, platform::Database& database) {
    Item::State::markRead(ids);
    if (auto connector = AccountConnector::forUser(user)) {
        connector->recordReadEdits(items, streamId, database);
        connector->startEditSync();
    }
}

// The id is copied into the block because the caller's view may be gone by the time the writer
// runs it.
void postRecount(std::string_view userId) {
    // Runs after the caller's transaction has committed, so it counts what the bulk write left.
    Store::IO::writer()->perform(true, [userId = std::string(userId)](platform::Database& database) {
        Item::updateUnreadCounts(database, userId);
    });
}

} // namespace

// The factory makes an Item, and Item's constructor calls schema() again, so the factory must not
// run until this static is initialised. In the indexes the columns compared for equality stand
// before the date, so the matching rows already lie in date order.
const platform::ObjectSchema& Item::schema() {
    using platform::Property;
    using P = Properties;
    // Never destroyed: a store thread may still make objects of it while the program exits.
    static const platform::ObjectSchema& s = *new platform::ObjectSchema(
        "Item", Properties::id,
        {Property::string(Properties::id),
         Property::string(Properties::extId),
         Property::boolean(Properties::deleted, false),
         Property::integer(Properties::unread),
         Property::integer(Properties::starred),
         Property::integer(Properties::readLater),
         Property::real(Properties::publishedDate),
         Property::real(Properties::starredDate),
         Property::real(Properties::readLaterDate),
         Property::optionalString(Properties::link),
         Property::string(Properties::title),
         Property::string(Properties::author),
         Property::string(Properties::summary),
         Property::optionalString(Properties::thumbnail),
         Property::packedString(Properties::content, Properties::htmlContent),
         Property::packedString(Properties::htmlContent),
         Property::optionalPackedString(Properties::fullContent, Properties::fullHtmlContent),
         Property::optionalString(Properties::fullTitle),
         Property::optionalPackedString(Properties::fullHtmlContent),
         Property::link(Properties::user, "User"),
         Property::link(Properties::feed, "Feed"),
         Property::backlinks(Properties::tags, "Tag", Tag::Properties::descending),
         Property::backlinks(Properties::savedSearches, "SavedSearch", SavedSearch::Properties::descending)},
        [] { return std::shared_ptr<platform::Object>(std::make_shared<Item>()); }, false,
        // An account's article lists by state, newest or oldest first; a feed's articles (without it the planner
        // takes the purge's index for every "deleted = 0" and reads all live articles); the recount's unread
        // articles by feed, read from the index alone (it lacks the date, so no feed list takes it and reads the
        // whole account); the purge.
        {{P::user, P::unread, P::deleted, P::publishedDate},
         {P::user, P::starred, P::deleted, P::publishedDate},
         {P::feed, P::deleted, P::publishedDate},
         {P::user, P::unread, P::deleted, P::feed},
         {P::deleted}});
    return s;
}

Item::Item() : Object(schema()) {
}

// The id is derived from the account's id, so the user must not be null; object() checks that
// before it comes here.
Item::Item(const std::shared_ptr<User>& user, const std::shared_ptr<Feed>& feed, std::string_view extId) : Item() {
    setUser(user);
    setFeed(feed);
    setExtId(extId);
    setId(identifier(user->id(), extId));
}

// Account "u1" and external id "a7" give "u1/a7", with 2 + 1 + 2 characters reserved up front.
std::string Item::identifier(std::string_view userId, std::string_view extId) {
    std::string id;
    id.reserve(userId.size() + 1 + extId.size());
    id.append(userId).append(1, '/').append(extId);
    return id;
}

std::shared_ptr<Item> Item::object(const std::shared_ptr<User>& user, const std::shared_ptr<Feed>& feed,
                                   std::string_view extId, bool includeDeleted, platform::Database& database) {
    if (!user)
        return nullptr;
    auto item = database.object<Item>(identifier(user->id(), extId));
    if (!item)
        return feed && includeDeleted ? std::make_shared<Item>(user, feed, extId) : nullptr;
    // The refusal comes before any write, so a lookup without includeDeleted leaves a deleted
    // article as it was.
    if (item->deleted()) {
        if (!includeDeleted)
            return nullptr;
        item->restore();
    }
    // These repairs do not depend on includeDeleted: finding a live article that lacks its account
    // or feed writes to it too.
    if (!item->user())
        item->setUser(user);
    if (!item->feed() && feed)
        item->setFeed(feed);
    return item;
}

std::string Item::searchText() {
    auto& s = searchTextState();
    std::lock_guard guard(s.lock);
    // The returned copy is made while the guard still holds the lock, so a concurrent
    // setSearchText cannot change the text halfway through.
    return s.text;
}

void Item::setSearchText(std::string text) {
    auto& s = searchTextState();
    std::lock_guard guard(s.lock);
    s.text = std::move(text);
}

std::int64_t Item::tempGeneration() {
    if (auto generation = s_tempGeneration.load())
        return generation;
    const auto stored = platform::UserDefaults::standard()->integer(kItemTempGenerationKey);
    std::int64_t unread = 0;
    // The exchange succeeds only while the value is still 0. If another thread has loaded or
    // advanced the generation since the check above, its value stays and is the one returned. A
    // setting of 0 gives 2, a setting of 7 gives 7.
    s_tempGeneration.compare_exchange_strong(unread, stored > 2 ? stored : 2);
    return s_tempGeneration.load();
}

std::int64_t Item::startNewGeneration() {
    // Reading and storing are two separate steps, so two simultaneous callers could get the same
    // number; keeping to one thread prevents that. With nothing stored the first call returns 3.
    const auto next = tempGeneration() + 1;
    s_tempGeneration.store(next);
    platform::UserDefaults::standard()->set(next, kItemTempGenerationKey);
    return next;
}

void Item::discardTempGenerationForTesting() {
    s_tempGeneration.store(0);
}

int Item::publishedDay() const {
    return dayNumber(publishedDate());
}
int Item::starredDay() const {
    return dayNumber(starredDate());
}
int Item::readLaterDay() const {
    return dayNumber(readLaterDate());
}

// The guard matters: on a live article, zeroing the bare columns would leave its old state counted
// in the feed, folder, tag and account rows.
void Item::restore() {
    if (!deleted())
        return;
    setUnreadColumn(0);
    setStarredColumn(0);
    State::clear(id());
    setDeleted(false);
}

// Read and starred state, the user and feed links and the full-text fields of the target stay
// untouched.
void Item::copyContent(Item& to, std::optional<double> publishedDate) const {
    to.setPublishedDate(publishedDate.value_or(this->publishedDate()));
    to.setLink(link());
    to.setTitle(title());
    to.setAuthor(author());
    to.setSummary(summary());
    to.setThumbnail(thumbnail());
    to.setContent(content());
    to.setHtmlContent(htmlContent());
}

void Item::setUnread(std::int64_t value, std::optional<double> publishedDate, bool force) {
    const auto itemId = id();
    // A pending local change stops the whole call, so the publication date passed along is not
    // stored either.
    if (!force && State::pendingUnread(itemId))
        return;
    // Only 1 counts as unread, so markers compare equal to 0. Going from 1 to marker 3 is a change
    // with delta -1; going from 0 to 3 is none, and is written only with force.
    const bool changes = (value == 1) != (unread() == 1);
    if (!force && !changes) {
        if (publishedDate)
            setPublishedDate(*publishedDate);
        return;
    }
    if (changes) {
        const std::int64_t delta = value == 1 ? 1 : -1;
        adjustUnreadCounts(*this, delta);
        adjustAccount(*this, delta, true);
    }
    // Reached with force even when the counted meaning is the same, so a forced 0 to 3 stores the
    // marker while the counters stay put.
    State::setUnread(itemId, value);
    setUnreadColumn(value);
    if (publishedDate)
        setPublishedDate(*publishedDate);
}

void Item::setStarred(std::int64_t value, bool force, double time) {
    const auto itemId = id();
    if (!force && State::pendingStarred(itemId))
        return;
    // Taken before the column is written: updateDate runs after setStarredColumn on the main path,
    // where starred() would already give the new value.
    const bool wasStarred = starred() == 1;
    const bool changes = (value == 1) != wasStarred;
    // The date says when the article became starred: storing a starred article again keeps it.
    auto updateDate = [&] {
        // A starred article whose date is 0 or less gets one now. A marker above 1 meets neither
        // branch, so the article keeps its date while it stays in the list.
        if (value == 1 && (!wasStarred || starredDate() <= 0))
            setStarredDate(time);
        else if (value == 0)
            setStarredDate(0);
    };
    if (!force && !changes) {
        updateDate();
        return;
    }
    if (changes) {
        const std::int64_t delta = value == 1 ? 1 : -1;
        adjustStarredCounts(*this, delta);
        adjustAccount(*this, delta, false);
    }
    State::setStarred(itemId, value);
    setStarredColumn(value);
    updateDate();
}

void Item::adjustUnreadCounts(Item& item, std::int64_t delta) {
    adjustCounts(item, delta, true);
}

void Item::adjustStarredCounts(Item& item, std::int64_t delta) {
    adjustCounts(item, delta, false);
}

// The forced zeros take the article out of the counters if it was counted. Both setters record an
// override in State, so the clear has to come last or those overrides would outlive the deletion.
void Item::markDeleted() {
    setDeleted(true);
    setUnread(0, std::nullopt, true);
    setStarred(0, true, platform::secondsSince1970());
    State::clear(id());
}

// A deleted article counts nowhere, so a late toggle from a row still on screen must not count it again.
void Item::setUnreadFromInterface(platform::Database& database, std::string_view itemId, std::int64_t unread,
                                  bool recordEdit) {
    auto item = database.object<Item>(itemId);
    if (!item || item->deleted())
        return;
    item->setUnread(unread, std::nullopt, true);
    auto account = item->user();
    if (!recordEdit || !account)
        return;
    if (auto connector = AccountConnector::forUser(*account))
        connector->recordUnreadEdit(*item, unread, database);
}

void Item::setStarredFromInterface(platform::Database& database, std::string_view itemId, std::int64_t starred) {
    auto item = database.object<Item>(itemId);
    if (!item || item->deleted())
        return;
    item->setStarred(starred, true, platform::secondsSince1970());
    auto account = item->user();
    if (!account)
        return;
    if (auto connector = AccountConnector::forUser(*account))
        connector->recordStarredEdit(*item, starred, database);
}

// Without the account nothing is marked, recorded or written. The bare column write moves no
// counter, so the recount posted at the end is what brings the counts back in line.
void Item::markAsRead(const std::vector<std::shared_ptr<Item>>& items, const std::optional<std::string>& streamId,
                      std::string_view userId, platform::Database& database) {
    auto account = database.object<User>(userId);
    if (!account)
        return;
    std::vector<std::string> ids;
    ids.reserve(items.size());
    for (const auto& item : items)
        ids.push_back(item->id());
    markRead(std::move(ids), items, streamId, *account, database);
    for (const auto& item : items)
        item->setUnreadColumn(0);
    postRecount(userId);
}

void Item::markAsRead(const platform::Results<Item>& results, const std::optional<std::string>& streamId,
                      std::string_view userId, platform::Database& database) {
    auto account = database.object<User>(userId);
    if (!account)
        return;
    // Objects and ids are gathered before the column is written, since results that select on
    // unread may no longer hold these articles afterwards.
    auto items = results.objects();
    std::vector<std::string> ids;
    ids.reserve(items.size());
    for (const auto& item : items)
        ids.push_back(item->id());
    markRead(std::move(ids), items, streamId, *account, database);
    results.setValue(Item::Properties::unread, 0);
    postRecount(userId);
}

// Loads the account again through the connection it is given, because the posted recount runs as a
// later block of the writer. An account without a connector keeps its counts.
void Item::updateUnreadCounts(platform::Database& database, std::string_view userId) {
    auto account = database.object<User>(userId);
    if (!account)
        return;
    if (auto connector = AccountConnector::forUser(*account))
        connector->updateUnreadCounts(database);
}

std::shared_ptr<User> Item::user() const {
    return Object::link<User>(Properties::user);
}
void Item::setUser(const std::shared_ptr<User>& value) {
    Object::setLink(Properties::user, value);
}
std::shared_ptr<Feed> Item::feed() const {
    return Object::link<Feed>(Properties::feed);
}
void Item::setFeed(const std::shared_ptr<Feed>& value) {
    Object::setLink(Properties::feed, value);
}
platform::Backlinks<Tag> Item::tags() const {
    return backlinks<Tag>(Properties::tags);
}
platform::Backlinks<SavedSearch> Item::savedSearches() const {
    return backlinks<SavedSearch>(Properties::savedSearches);
}

Item::InsertPosition Item::insertSorted(const std::shared_ptr<Item>& item, platform::List<Item> into) {
    constexpr std::size_t kWalkedUpTo = 9;
    constexpr std::size_t kFirstProbeAtMost = 200; // new articles are mostly among the newest
    const double date = item->publishedDate();
    const std::size_t count = into.count();
    if (count <= kWalkedUpTo) {
        const auto itemId = item->id();
        for (std::size_t index = 0; index < count; ++index) {
            auto element = into.at(index);
            if (element->id() == itemId)
                return {0, true};
            // Strictly older, so equal dates keep their order of arrival: an item dated 7 going
            // into 9, 7, 7, 4 lands at index 3.
            if (element->publishedDate() < date) {
                into.insert(index, item);
                return {index, false};
            }
        }
        into.append(item);
        return {count, false};
    }
    // Probes read the date alone: a search over a long list makes no object for the rows it passes.
    auto olderThanItem = [&](std::size_t index) {
        // A date that cannot be read counts as 0 and so sorts as older than an item with a
        // positive date.
        return platform::realValue(into.valueAt(index, Item::Properties::publishedDate)).value_or(0) < date;
    };
    if (olderThanItem(0)) {
        into.insert(0, item);
        return {0, false};
    }
    // Articles arriving newest first, as a first sync stores a newest-first list, each go to the end.
    if (!olderThanItem(count - 1)) {
        into.append(item);
        return {count, false};
    }
    // The element at lo is never older than the item; the one at hi is, once hi has moved.
    std::size_t lo = 0, hi = count - 1;
    // With 1000 elements the first probe is 200 instead of 499. If that element is older, the
    // search goes on in 0 to 200 with probe 100; otherwise in 200 to 999 with probe 599.
    std::size_t mid = std::min(hi / 2, kFirstProbeAtMost);
    do {
        if (olderThanItem(mid))
            hi = mid;
        else
            lo = mid;
        mid = lo + (hi - lo) / 2;
    } while (lo + 1 < hi);
    // lo and hi are neighbours now, and the item goes in front of the first of them that is older
    // than it.
    std::size_t index = olderThanItem(lo) ? lo : olderThanItem(hi) ? hi : hi + 1;
    into.insert(index, item);
    return {index, false};
}

} // namespace tarvel
