/*
 * Runs one sync of an Instapaper account as a chain of asynchronous steps. The folders are fetched
 * and stored as tags; then the folder lists and the built-in lists are requested and stored one
 * after the other until the queue is empty, after which sites without articles are collected and
 * the text fetches are selected. The steps carry the run number taken at the start and stop once
 * that run is no longer the current one, so a late answer is dropped. m_fetchLock guards the queue
 * of list ids and the number of the run that owns it.
 */
#include <algorithm>
#include <set>
#include <type_traits>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/objectdb/Database.h"
#include "platform/objectdb/Predicate.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/text/URLString.h"
#include "services/readlater/instapaper/ServiceInstapaper.h"
#include "services/readlater/instapaper/ServiceInstapaper_Records.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/Tag.h"
#include "store/User.h"
#include "sync/ServiceConnector_Sync.h"
#include "sync/ServiceError.h"
#include "sync/StoreSubscription.h"

namespace tarvel::services::instapaper {

namespace {

using platform::Database;
using platform::Field;
using platform::MainQueue;

bool isBuiltInList(std::string_view id) {
    return id == "unread" || id == "archive" || id == "starred";
}

std::string joined(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) {
        if (!out.empty())
            out += ',';
        out += id;
    }
    return out;
}

// The tag of a folder by its Instapaper id, listed rows only.
std::shared_ptr<Tag> folderTag(const User& user, std::string_view folderId, Database& database) {
    auto row = Tag::stream(user, folderId, database);
    return row ? std::dynamic_pointer_cast<Tag>(row->representedObject()) : nullptr;
}

// What the account already holds of a list, as external ids: the bookmarks "have" names.
std::vector<std::string> storedIds(const User& user, std::string_view listId, Database& database) {
    std::vector<std::string> out;
    if (!isBuiltInList(listId)) {
        if (auto tag = folderTag(user, listId, database))
            for (const auto& item : tag->sortedItems())
                out.push_back(item->extId());
        return out;
    }
    for (const auto& item : user.sortedItems()) {
        // An article in a folder counts for neither the unread list nor the archive, but a star
        // counts either way. One that is unread, starred and tagged is therefore named for its
        // folder and for "starred", not for "unread".
        const bool untagged = item->tags().count() == 0;
        if ((listId == "unread" && item->unread() == 1 && untagged) ||
            (listId == "archive" && item->unread() != 1 && untagged) || (listId == "starred" && item->starred() == 1))
            out.push_back(item->extId());
    }
    return out;
}

// The body of an answer that is ok, decoded; else the answer's error, or the failure without one.
template <typename Decode>
auto decodedAnswer(bool ok, const std::optional<std::string>& data, const std::optional<Error>& error, Decode decode)
    -> std::invoke_result_t<Decode, std::string_view> {
    // An answer marked ok but without a body is a failure too, since there is nothing to decode.
    if (!ok || !data)
        return fail(error.value_or(silentFailure()));
    return decode(*data);
}

} // namespace

void ServiceInstapaper::failSync(std::optional<Error> error) {
    syncDidFinish(false, error ? reportedError(*error) : std::nullopt);
}

// A null result means the sync has already been finished with the cancelled error, so the caller
// just returns and must not finish it again.
std::shared_ptr<User> ServiceInstapaper::runningAccount(Database& database) {
    auto user = database.object<User>(userid());
    if (!user)
        failSync(userCancelledError());
    return user;
}

void ServiceInstapaper::syncContent() {
    fetchFolders(syncer()->generation());
}

void ServiceInstapaper::fetchFolders(std::uint64_t run) {
    if (!syncer()->isRunning(run))
        return;
    {
        // Claims the queue for this run and drops what an earlier one left. The lock is released
        // before the request goes out.
        std::lock_guard guard(m_fetchLock);
        m_fetchRun = run;
        m_folderIds.clear();
        m_itemsToFetch.clear();
    }
    auto weak = weakSelf();
    get("folders/list", {},
        [weak, run](bool ok, std::optional<std::string> data, std::optional<platform::HTTPURLResponse>,
                    std::optional<Error> error) {
            auto self = weak.lock();
            if (!self || !self->syncer()->isRunning(run))
                return;
            auto folders = decodedAnswer(
                ok, data, error, [](std::string_view body) { return decodeListBody(body, &Tagging::from_json); });
            if (!folders) {
                self->failSync(std::move(folders.error()));
                return;
            }
            Store::IO::writer()->perform(true, [weak, run, folders = std::move(*folders)](Database& database) {
                if (auto again = weak.lock())
                    again->storeFolders(run, folders, database);
            });
        });
}

void ServiceInstapaper::storeFolders(std::uint64_t run, const std::vector<Tagging>& folders, Database& database) {
    if (!syncer()->isRunning(run))
        return;
    auto user = database.object<User>(userid());
    if (!user) {
        failSync(std::nullopt);
        return;
    }
    // Starts with the ids of all the account's tags; each stored folder takes its own out, and
    // what remains is deleted. With tags A and B stored and folders B and C received, A is
    // deleted.
    std::set<std::string> gone;
    for (const auto& id :
         database.query<Tag>().filter(Field(Tag::Properties::user) == *user).values(Tag::Properties::id))
        if (const auto* text = std::get_if<std::string>(&id))
            gone.insert(*text);
    std::vector<std::string> lists;
    for (const auto& folder : folders) {
        // Folders are matched by title, not by id: one renamed at Instapaper gets a tag under the
        // new title, and the tag of the old title ends up among the deleted.
        auto row = Streamable::fetchOrCreate<Tag>(user, folder.title(), true, database);
        auto tag = row ? std::dynamic_pointer_cast<Tag>(row->representedObject()) : nullptr;
        if (!tag)
            continue;
        row->setTitle(folder.title());
        row->setListed(true);
        tag->setAltId(std::to_string(folder.folder_id));
        if (!tag->isManaged())
            (void)database.add(tag);
        if (!row->isManaged())
            (void)database.add(row);
        gone.erase(tag->id());
        lists.push_back(std::to_string(folder.folder_id));
    }
    syncer()->deleteTagIds.assign(gone.begin(), gone.end());
    syncer()->deleteTags(database);
    // The folders come before the built-in lists, so folder articles are dealt with before the
    // unread and archive lists, whose handling asks whether an article is untagged.
    lists.insert(lists.end(), std::begin(kBuiltInLists), std::end(kBuiltInLists));
    auto weak = weakSelf();
    MainQueue::async([weak, run, lists = std::move(lists)]() mutable {
        auto self = weak.lock();
        if (!self)
            return;
        {
            std::lock_guard guard(self->m_fetchLock);
            // A newer run may have claimed the queue while this block waited; its ids must not be
            // overwritten.
            if (self->m_fetchRun != run)
                return;
            self->m_folderIds = std::move(lists);
        }
        self->fetchNextList(run);
    });
}

// Takes one id off the front of the queue and has that list requested. storeList comes back here
// after handling the answer, so lists go one at a time; an empty queue leads to the closing step.
void ServiceInstapaper::fetchNextList(std::uint64_t run) {
    if (!syncer()->isRunning(run))
        return;
    std::optional<std::string> listId;
    {
        std::lock_guard guard(m_fetchLock);
        if (m_fetchRun != run)
            return;
        if (!m_folderIds.empty()) {
            listId = std::move(m_folderIds.front());
            m_folderIds.erase(m_folderIds.begin());
        }
    }
    auto weak = weakSelf();
    if (!listId) {
        Store::IO::writer()->perform(false, [weak, run](Database& database) {
            if (auto self = weak.lock())
                self->unlistEmptySites(run, database);
        });
        return;
    }
    Store::IO::writer()->perform(false, [weak, run, listId = std::move(*listId)](Database& database) {
        if (auto self = weak.lock())
            self->requestList(run, listId, database);
    });
}

void ServiceInstapaper::requestList(std::uint64_t run, std::string listId, Database& database) {
    if (!syncer()->isRunning(run))
        return;
    auto user = runningAccount(database);
    if (!user)
        return;
    platform::OAuthParameters parameters{{"limit", "500"}, {"folder_id", listId}};
    // Names the articles already held, as in "11,12,13", so the answer can leave them out and name
    // under delete_ids those that have left the list. With nothing held the parameter is omitted.
    if (auto have = storedIds(*user, listId, database); !have.empty())
        parameters.emplace_back("have", joined(have));
    // updateTagItems takes the tag's external id, while the request goes by folder id, so both
    // travel with the answer. It stays unset if the tag is not found, and storeList then updates
    // no tag.
    std::optional<std::string> tagExtId;
    if (!isBuiltInList(listId))
        if (auto tag = folderTag(*user, listId, database))
            tagExtId = tag->extId();
    auto weak = weakSelf();
    post("bookmarks/list", std::move(parameters),
         [weak, run, listId = std::move(listId),
          tagExtId = std::move(tagExtId)](bool ok, std::optional<std::string> data,
                                          std::optional<platform::HTTPURLResponse>, std::optional<Error> error) {
             auto self = weak.lock();
             if (!self || !self->syncer()->isRunning(run))
                 return;
             auto list = decodedAnswer(
                 ok, data, error, [](std::string_view body) { return decodeBody(body, &BookmarkList::from_json); });
             if (!list) {
                 self->failSync(std::move(list.error()));
                 return;
             }
             ServiceConnectorItems prepared;
             // Done before the writer is entered, so the HTML work does not hold it up.
             prepareItemsHTML(list->items(), prepared);
             Store::IO::writer()->perform(true, [weak, run, listId, tagExtId,
                                                 deleteIds = list->delete_ids.value_or(std::vector<std::int64_t>{}),
                                                 prepared = std::move(prepared)](Database& writer) {
                 if (auto again = weak.lock())
                     again->storeList(run, listId, tagExtId, deleteIds, prepared, writer);
             });
         });
}

void ServiceInstapaper::storeList(std::uint64_t run, const std::string& listId,
                                  const std::optional<std::string>& tagExtId,
                                  const std::vector<std::int64_t>& deleteIds, const ServiceConnectorItems& bookmarks,
                                  Database& database) {
    if (!syncer()->isRunning(run))
        return;
    auto user = runningAccount(database);
    if (!user)
        return;
    const bool isFolder = !isBuiltInList(listId);
    // The folder's full membership, rebuilt because the answer can leave out articles named in
    // "have". With 11, 12 and 13 stored, 12 under delete_ids and 14 received, the result is 11, 13
    // and 14.
    std::vector<std::string> tagged;
    if (isFolder) {
        if (auto tag = folderTag(*user, listId, database))
            for (const auto& item : tag->sortedItems())
                tagged.push_back(item->extId());
        for (auto id : deleteIds)
            std::erase(tagged, std::to_string(id));
    } else {
        // What leaving a list means depends on the list: gone from the archive deletes the
        // article, gone from unread marks it read, gone from starred takes the star away. A tagged
        // article stays unread, as it may have left the unread list for a folder.
        for (auto id : deleteIds) {
            auto item = database.object<Item>(Item::identifier(userid(), std::to_string(id)));
            if (!item || item->deleted())
                continue;
            if (listId == "archive")
                item->markDeleted();
            else if (listId == "unread" && item->tags().count() == 0)
                item->setUnread(0, std::nullopt, false);
            else if (listId == "starred")
                item->setStarred(0, false, 0);
        }
    }
    const double now = platform::secondsSince1970();
    for (const auto& record : bookmarks) {
        const auto* bookmark = dynamic_cast<const Bookmark*>(record.get());
        if (!bookmark || trimmedText(bookmark->url).empty())
            continue;
        // This list changes stars alone: an article not stored yet is skipped, not created.
        if (listId == "starred") {
            if (auto item = Item::object(user, nullptr, bookmark->itemExtId(), false, database))
                item->setStarred(1, false, now);
            continue;
        }
        Subscription site;
        site.host = bookmark->feedExtId();
        site.siteLink = urlSchemeAndHost(bookmark->url);
        auto feed = storeSubscription(site, true, user, database);
        if (!feed)
            continue;
        // Folder articles count as unread, like those of the unread list; the archive alone gives
        // 0.
        const std::int64_t unread = listId == "archive" ? 0 : 1;
        // Text other than "0", empty text included, counts as starred.
        const std::int64_t starred = bookmark->starred == "0" ? 0 : 1;
        // A stored article has just its two states updated and its content left alone; a new one
        // is created and, if its summary is empty, given the placeholder.
        if (auto item = Item::object(user, feed, bookmark->itemExtId(), false, database)) {
            item->setUnread(unread, std::nullopt, false);
            item->setStarred(starred, false, now);
        } else {
            upsertItem(*record, unread, starred, user, database, [](bool, Item& stored) {
                if (stored.summary().empty())
                    stored.setSummary(notDownloadedSummary());
            });
        }
        if (isFolder)
            tagged.push_back(bookmark->itemExtId());
    }
    // An empty list is passed on too, so that a folder emptied at Instapaper is not left with its
    // old articles here.
    if (isFolder && tagExtId)
        updateTagItems(*tagExtId, tagged);
    auto weak = weakSelf();
    MainQueue::async([weak, run] {
        if (auto self = weak.lock())
            self->fetchNextList(run);
    });
}

void ServiceInstapaper::unlistEmptySites(std::uint64_t run, Database& database) {
    if (!syncer()->isRunning(run))
        return;
    auto user = runningAccount(database);
    if (!user)
        return;
    // Collects the listed feeds that have no articles once the lists are through; their row ids
    // replace whatever deleteFeedIds held.
    std::vector<std::string> empty;
    for (const auto& row :
         database.query<Stream>()
             .filter(Field(Stream::Properties::user) == *user && Field(Stream::Properties::listed) == true &&
                     Field(Stream::Properties::representedObjectType) == std::string("Feed"))
             .objects()) {
        auto feed = std::dynamic_pointer_cast<Feed>(row->representedObject());
        if (feed && feed->sortedItems().count() == 0)
            empty.push_back(row->id());
    }
    syncer()->deleteFeedIds = std::move(empty);
    auto weak = weakSelf();
    Store::IO::writer()->perform(true, [weak, run](Database& inner) {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        if (auto account = inner.object<User>(self->userid()))
            account->didSync(std::nullopt);
        // Queued from inside this block, so the text fetches are selected after didSync has been
        // called.
        Store::IO::writer()->perform(false, [weak, run](Database& writer) {
            if (auto again = weak.lock())
                again->selectTextFetches(run, writer);
        });
    });
}

} // namespace tarvel::services::instapaper
