/*
 * Brings the account's items in step with Pocket, either from the last known point or by a full
 * listing that also deletes what Pocket no longer returns. Pages are requested one after another,
 * while their entries are stored in blocks on the store's writer; the step after the last page
 * saves the new point and goes on to collect empty feeds and tags and the items whose text is to
 * be fetched. The run number taken at the start goes along, and steps that find their run over
 * stop without a word. m_lock guards the change flag, the ids not yet seen and the text queue,
 * which are shared between these steps.
 */
#include <array>
#include <set>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/text/TextScanner.h"
#include "platform/text/URLString.h"
#include "services/readlater/pocket/ServicePocket.h"
#include "services/readlater/pocket/ServicePocket_Entry.h"
#include "services/readlater/pocket/ServicePocket_ItemList.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/ObjectDataViews.h"
#include "store/SavedSearch.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/Tag.h"
#include "store/User.h"
#include "sync/ServiceConnectorStream.h"
#include "sync/ServiceConnector_Sync.h"
#include "sync/ServiceError.h"
#include "sync/StoreSubscription.h"

namespace tarvel::services::pocket {

namespace {

using platform::Database;
using platform::MainQueue;

// The three content-type filters, as saved searches of the account.
struct ContentType {
    const char* extId;
    const char* title;
};
// The order matters: storeEntries addresses the searches by index, 0 for articles, 1 for images
// and 2 for videos. The titles are keys here and are translated when the searches are made.
constexpr std::array<ContentType, 3> kContentTypes{{{"articles", platform::localizable("Articles")},
                                                    {"images", platform::localizable("Images")},
                                                    {"videos", platform::localizable("Videos")}}};

// One site under which items are filed: its host is the feed's external id and title, its scheme and host the link;
// it is fetched from nowhere.
class Subscription final : public ServiceConnectorFeed {
public:
    Subscription(std::string host, std::string link) : m_host(std::move(host)), m_link(std::move(link)) {}
    std::string extId() const override { return m_host; }
    std::string title() const override { return m_host; }
    std::optional<std::string> link() const override { return m_link; }
    std::optional<std::string> url() const override { return std::string(); }

private:
    std::string m_host;
    std::string m_link;
};

// The account's stream of this type and external id, made when missing, titled and listed.
template <typename T>
std::shared_ptr<T> listedStream(const std::shared_ptr<User>& user, const std::string& extId, const std::string& title,
                                Database& database) {
    auto row = Streamable::fetchOrCreate<T>(user, extId, true, database);
    auto object = row ? std::dynamic_pointer_cast<T>(row->representedObject()) : nullptr;
    if (!object)
        return nullptr;
    // Title and listing are written only when they differ, so a sync that changes nothing leaves
    // the row untouched.
    if (row->title() != title)
        row->setTitle(title);
    if (!row->listed())
        row->setListed(true);
    // Only a row just made is unmanaged; it is added after its title and listing are set, together
    // with its object.
    if (!row->isManaged()) {
        (void)database.add(object);
        (void)database.add(row);
    }
    return object;
}

std::shared_ptr<SavedSearch> contentTypeSearch(const std::shared_ptr<User>& user, std::string_view extId,
                                               Database& database) {
    // Unlike listedStream, this neither titles, lists nor adds the search: ensureContentTypes did
    // so earlier in the sync. The result may be null.
    auto row = Streamable::fetchOrCreate<SavedSearch>(user, extId, false, database);
    return row ? std::dynamic_pointer_cast<SavedSearch>(row->representedObject()) : nullptr;
}

// The placeholder that marks a new item for the text download.
std::string notYetDownloadedSummary() {
    return "\u2193 " + platform::localizedString("Not yet downloaded");
}

// Read, unstarred and deleted, its counts kept in step and its pending overrides forgotten.
void deleteLocally(Item& item, const std::shared_ptr<User>& user, bool clearStarredDate) {
    // The owner is set before the star and unread changes, so that they run on an item that has
    // one.
    if (!item.user())
        item.setUser(user);
    item.setStarred(0, true, platform::secondsSince1970());
    item.setUnread(0, std::nullopt, true);
    item.setDeleted(true);
    // Comes after setStarred, which was given the present time, so that zero is the last value
    // written. Asked for when an item vanished from a full listing, not when Pocket reported its
    // deletion.
    if (clearStarredDate)
        item.setStarredDate(0);
    Item::State::clear(item.id());
}

// Applies only the difference: with "a" and "b" in the store and "b" and "c" in the entry, "a" is
// removed, "b" is left alone and "c" is added. An entry without tags removes them all.
void syncTags(const std::shared_ptr<Item>& item, const ServicePocket::Entry& entry, const std::shared_ptr<User>& user,
              Database& database) {
    std::set<std::string> wanted;
    for (const auto& tagging : entry.taggings())
        if (auto tag = listedStream<Tag>(user, tagging.tag, tagging.tag, database))
            wanted.insert(tag->id());
    std::set<std::string> had;
    for (const auto& tag : item->tags()) {
        had.insert(tag->id());
        if (!wanted.contains(tag->id()))
            tag->remove(item, true);
    }
    for (const auto& id : wanted)
        if (!had.contains(id))
            if (auto tag = database.object<Tag>(id))
                tag->add(item, true);
}

} // namespace

void ServicePocket::failSync(const std::optional<Error>& error) {
    syncDidFinish(false, error);
}

void ServicePocket::syncDidFinish(bool success, std::optional<Error> error) {
    // The queue is emptied before the base hears of the end, whether the sync succeeded or failed.
    endTextQueue();
    ServiceConnectorBaseAuth::syncDidFinish(success, std::move(error));
}

void ServicePocket::endTextQueue() {
    // The items left keep their mark in the store and wait for the next sync.
    std::lock_guard guard(m_lock);
    m_itemsToFetch.clear();
    m_textRun = 0;
}

void ServicePocket::syncContent() {
    auto weak = weakPocket();
    // Callbacks compare this number with the syncer's, so an answer that arrives after this sync
    // has ended, or during a later one, changes nothing.
    const auto run = syncer()->generation();
    syncItems(run, [weak, run] {
        if (auto self = weak.lock())
            self->afterListing(run);
    });
}

// Runs at the start of each listing, so a search that is missing comes back, and one whose
// translated title has changed is retitled.
void ServicePocket::ensureContentTypes(Database& database) {
    auto user = database.object<User>(userid());
    if (!user)
        return;
    for (const auto& type : kContentTypes)
        (void)listedStream<SavedSearch>(user, type.extId, platform::localizedString(type.title), database);
}

void ServicePocket::syncItems(std::uint64_t run, std::function<void()> completion) {
    auto weak = weakPocket();
    Store::IO::writer()->perform(true, [weak](Database& database) {
        if (auto self = weak.lock())
            self->ensureContentTypes(database);
    });
    // Without a point to start from, or when a resync is forced, everything is listed.
    std::optional<std::string> since = forceResync.load() ? std::nullopt : syncer()->since;
    {
        // Both are cleared before the first page is asked for; what an earlier run left would
        // otherwise count as this run's changes or vanished items.
        std::lock_guard guard(m_lock);
        m_hasItemChanges = false;
        m_existingItemExtIds.clear();
    }
    // A listing from a point returns only what changed, so absence from it proves nothing and the
    // removal step is left out. Deletions come as entries with status "2".
    if (since) {
        requestPage(run, std::move(since), 0, std::move(completion));
        return;
    }
    // A full listing: what it does not return is gone at Pocket.
    Store::IO::writer()->perform(false, [weak, run, completion = std::move(completion)](Database& database) mutable {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        // All ids the store knows start as suspects; storeEntries strikes out those that Pocket
        // returns, and removeVanishedItems deletes the rest. With 1, 2 and 3 stored and 1 and 3
        // returned, 2 goes.
        std::set<std::string> existing;
        if (auto user = database.object<User>(self->userid()))
            for (const auto& item : user->sortedItems())
                existing.insert(item->extId());
        {
            std::lock_guard guard(self->m_lock);
            self->m_existingItemExtIds = std::move(existing);
        }
        // The first page waits until the ids are in place; a page stored earlier would have
        // nothing to strike out.
        MainQueue::async([weak, run, completion = std::move(completion)]() mutable {
            auto pocket = weak.lock();
            if (!pocket)
                return;
            pocket->requestPage(run, std::nullopt, 0, [weak, run, completion = std::move(completion)] {
                auto last = weak.lock();
                if (!last)
                    return;
                // Queued only once the last page's block has committed, and that block was itself
                // queued after those storing the entries.
                Store::IO::writer()->perform(true, [weak, run, completion](Database& writerDatabase) {
                    // What vanished is judged against this run's own listing, which a later run's replaces.
                    auto again = weak.lock();
                    if (!again || !again->syncer()->isRunning(run))
                        return;
                    again->removeVanishedItems(writerDatabase);
                    Store::IO::writer()->performOnMainAfterCommit(completion);
                });
            });
        });
    });
}

void ServicePocket::fetchPage(std::optional<std::string> since, std::int64_t offset, PageCompletion completion) {
    // Numbers travel as text. Oldest first puts an item added during the listing at its end, where
    // it does not shift the pages still to come. The state "all" includes archived items.
    nlohmann::json parameters = {{"sort", "oldest"},
                                 {"count", std::to_string(kPageSize)},
                                 {"offset", std::to_string(offset)},
                                 {"detailType", "complete"},
                                 {"state", "all"}};
    if (since)
        parameters["since"] = *since;
    post("get", std::move(parameters), [completion = std::move(completion)](Result<std::string> body, int) {
        if (!body) {
            completion(fail(std::move(body.error())));
            return;
        }
        // A successful call with an empty body is still a failure, since decoding needs an answer
        // to read.
        if (body->empty()) {
            completion(fail(silentFailure()));
            return;
        }
        completion(decodeBody(*body, &ItemList::from_json));
    });
}

// Calls itself for page after page, at offsets 0, kPageSize, twice kPageSize and so on, until a
// page has no valid entries. The completion runs only after that last page; a failure ends the
// sync through failSync instead.
void ServicePocket::requestPage(std::uint64_t run, std::optional<std::string> since, std::int64_t offset,
                                std::function<void()> completion) {
    if (!syncer()->isRunning(run))
        return;
    auto weak = weakPocket();
    fetchPage(since, offset, [weak, run, since, offset, completion = std::move(completion)](Result<ItemList> page) {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        if (!page) {
            self->failSync(reportedError(page.error()));
            return;
        }
        // A list that failed to decode is no end of the listing: taken for one, it would delete every item.
        if (page->listError) {
            logLine("Pocket: a page of the item list could not be read: " + page->listError->detail);
            self->failSync(page->listError);
            return;
        }
        auto entries = page->validEntries();
        if (!entries.empty()) {
            {
                // Set before the store block is queued; the last page's block reads it to decide
                // whether the point moves on.
                std::lock_guard guard(self->m_lock);
                self->m_hasItemChanges = true;
            }
            Store::IO::writer()->perform(true, [weak, entries = std::move(entries)](Database& database) mutable {
                if (auto pocket = weak.lock())
                    pocket->storeEntries(std::move(entries), database);
            });
            // The next page is requested without waiting for the writer. The step is the full page
            // size, not the number of valid entries, because the server counts the invalid ones
            // too.
            self->requestPage(run, since, offset + kPageSize, completion);
            return;
        }
        // The point saved is the server's time from the last answer, not the local clock, so a
        // wrong clock here cannot skip changes.
        Store::IO::writer()->perform(
            true, [weak, run, serverSince = std::to_string(page->since), completion](Database& database) {
                auto pocket = weak.lock();
                if (!pocket || !pocket->syncer()->isRunning(run))
                    return;
                bool changed = false;
                {
                    std::lock_guard guard(pocket->m_lock);
                    changed = pocket->m_hasItemChanges;
                }
                // A listing that brought nothing keeps the previous point.
                if (changed) {
                    // Written to the user's data for later launches and, below, to the syncer for
                    // the next sync of this one.
                    if (auto user = database.object<User>(pocket->userid()))
                        ObjectDataViews::setDataValue(serverSince, kSinceKey, user->data());
                    pocket->syncer()->since = serverSince;
                }
                Store::IO::writer()->performOnMainAfterCommit([completion] {
                    // Cleared only after a listing has reached its end, so one that failed on the
                    // way is followed by another full one.
                    forceResync.store(false);
                    completion();
                });
            });
    });
}

void ServicePocket::storeEntries(std::vector<Entry> entries, Database& database) {
    auto user = database.object<User>(userid());
    if (!user)
        return;
    ServiceConnectorItems records;
    records.reserve(entries.size());
    for (auto& entry : entries)
        records.push_back(std::make_shared<Entry>(std::move(entry)));
    // Preparation fills in the entries' HTML for the whole page at once, before the first item is
    // stored.
    ServiceConnectorItems prepared;
    prepareItemsHTML(records, prepared);

    std::array<std::shared_ptr<SavedSearch>, kContentTypes.size()> searches;
    // Fetched once for the page rather than for each entry; a search that is missing stays null
    // and is tested before use.
    for (std::size_t index = 0; index < kContentTypes.size(); ++index)
        searches[index] = contentTypeSearch(user, kContentTypes[index].extId, database);

    for (const auto& record : prepared) {
        // The cast relies on prepared holding the records made above, which are all of type Entry.
        auto& entry = static_cast<Entry&>(*record);
        const auto url = entry.entryURL();
        // Tested before the address, because a deletion may come without one and would be dropped
        // by the blank test below. Its id is not struck out, which does no harm:
        // removeVanishedItems passes over items already deleted.
        if (entry.isDeleted()) {
            auto item = database.object<Item>(Item::identifier(userid(), entry.item_id));
            if (item && !item->deleted())
                deleteLocally(*item, user, false);
            continue;
        }
        if (platform::TextScanner::trimmingWhitespace(url).empty())
            continue;
        {
            // Struck out as soon as Pocket is known to have the item, so that a failure in the
            // steps below does not get it deleted as vanished.
            std::lock_guard guard(m_lock);
            m_existingItemExtIds.erase(entry.item_id);
        }
        const auto siteLink = urlSchemeAndHost(url);
        // The feed has to exist before the item that is filed under it; without it the entry is
        // skipped.
        if (!storeSubscription(Subscription(entry.feedExtId(), siteLink), true, user, database))
            continue;
        auto item = upsertItem(entry, entry.isUnread() ? 1 : 0, entry.isStarred() ? 1 : 0, user, database,
                               [](bool isNew, Item& stored) {
                                   // An item already stored keeps its summary, which may be
                                   // downloaded text, and so does a new one that came with a
                                   // summary.
                                   if (isNew && stored.summary().empty())
                                       stored.setSummary(notYetDownloadedSummary());
                               });
        if (!item)
            continue;
        // One item may join several searches, such as an article that has a video in it.
        if (entry.isArticle() && searches[0])
            searches[0]->add(item, true);
        if (entry.isImage() && searches[1])
            searches[1]->add(item, true);
        if (entry.isVideo() && searches[2])
            searches[2]->add(item, true);
        syncTags(item, entry, user, database);
    }
}

void ServicePocket::removeVanishedItems(Database& database) {
    auto user = database.object<User>(userid());
    if (!user)
        return;
    std::set<std::string> vanished;
    {
        std::lock_guard guard(m_lock);
        // Takes the ids and leaves the set empty in one step, so the lock is not held during the
        // deletions.
        vanished = std::exchange(m_existingItemExtIds, {});
    }
    for (const auto& extId : vanished) {
        auto item = database.object<Item>(Item::identifier(userid(), extId));
        if (item && !item->deleted())
            deleteLocally(*item, user, true);
    }
}

void ServicePocket::afterListing(std::uint64_t run) {
    if (!syncer()->isRunning(run))
        return;
    auto weak = weakPocket();
    Store::IO::writer()->perform(false, [weak, run](Database& database) {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        auto user = database.object<User>(self->userid());
        // The account's row is gone, so there is nothing left to sync; the run ends as cancelled.
        if (!user) {
            self->failSync(userCancelledError());
            return;
        }
        // Sites and tags left without items go in the clean step.
        std::vector<std::string> emptyFeeds;
        // Judged only now, after the listing's additions and deletions, so a feed that lost its
        // last item in this sync is found as well.
        for (const auto& row : Store::listedStreamsOfType(*user, "Feed", database))
            if (auto feed = database.object<Feed>(row->id()); feed && feed->sortedItems().isEmpty())
                emptyFeeds.push_back(feed->id());
        std::vector<std::string> emptyTags;
        for (const auto& row : Store::listedStreamsOfType(*user, "Tag", database))
            if (auto tag = database.object<Tag>(row->id()); tag && tag->sortedItems().isEmpty())
                emptyTags.push_back(tag->id());
        // Only ids are handed over, as the rows belong to this block's database.
        self->syncer()->deleteFeedIds = std::move(emptyFeeds);
        self->syncer()->deleteTagIds = std::move(emptyTags);
        // Checks the run once more on main before the search for items without text is queued.
        MainQueue::async([weak, run] {
            auto pocket = weak.lock();
            if (!pocket || !pocket->syncer()->isRunning(run))
                return;
            Store::IO::writer()->perform(false, [weak, run](Database& writerDatabase) {
                if (auto again = weak.lock())
                    again->collectItemsToFetch(run, writerDatabase);
            });
        });
    });
}

} // namespace tarvel::services::pocket
