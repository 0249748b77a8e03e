// The account's side of a change fetch: fetched records into feeds, folders, articles, tags and settings, the
// running state of one fetch, and the merge of the remote read and starred values after its last delivery.
#include <algorithm>
#include <unordered_set>
#include <utility>
#include <variant>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/html/HTMLContent.h"
#include "platform/objectdb/Database.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/text/TextScanner.h"
#include "services/cloudrecords/CloudFeedRecords.h"
#include "services/cloudrecords/ServiceCloud.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/Items.h"
#include "store/ObjectDataViews.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "sync/ServiceError.h"
#include "sync/SyncEnvironment.h"

namespace tarvel::services {

using platform::Database;
using platform::MainQueue;

namespace {

// Upper limit for the summary cut from an article's plain text; the HTML itself is stored uncut
// beside it.
constexpr std::size_t kSummaryCharacters = 280;

// The feed row of this account with the external id, when it is one.
std::shared_ptr<Feed> storedFeed(const User& user, std::string_view extId, Database& database) {
    auto stream = database.object<Stream>(Streamable::identifier(user.id(), Feed::schema().name(), extId));
    return stream ? std::dynamic_pointer_cast<Feed>(stream->representedObject()) : nullptr;
}

std::vector<std::shared_ptr<Feed>> feedsOf(const Folder& folder) {
    return folder.feeds().objects();
}

} // namespace

// One key passes, and only with an integer value. applySetting drops a record with another key, or
// with this key and, say, a string value, before it reaches the stored defaults.
bool ServiceCloud::isAcceptedSetting(std::string_view key, const platform::PropertyValue& value) {
    if (key == User::Defaults::rawValue(User::Defaults::Key::syncingMaxArchive))
        return value.isInteger();
    return false;
}

// The text changes with the last digit of the idle count: 0 to 4 shows the number of items, 5 to 9
// a text without a number. So 4 idle deliveries show the number, 5 shows "Fetching…", 12 the
// number again and 17 "Still fetching…".
std::string ServiceCloud::fetchingStatusText(std::int64_t itemCount, std::int64_t idleDeliveries) {
    if (idleDeliveries >= 1 && idleDeliveries % 10 >= 5)
        return idleDeliveries < 10 ? platform::localizedString("Fetching\u2026")
                                   : platform::localizedString("Still fetching\u2026");
    // The plural form is picked from an unsigned number, so a negative count is raised to 0 first;
    // the cast alone would turn -1 into a huge value.
    return platform::fillingPlaceholder(
        platform::localizedPlural("Fetched %@ item\u2026", "Fetched %@ items\u2026",
                                  static_cast<std::uint64_t>(std::max<std::int64_t>(itemCount, 0))),
        platform::localizedDecimal(itemCount));
}

// Looks the account up in the database of the current writer block. If its row is gone, the sync
// is ended here as cancelled, so a caller that gets null just returns and must not finish the sync
// again.
std::shared_ptr<User> ServiceCloud::writerUser(Database& database) {
    auto account = database.object<User>(userid());
    if (!account)
        syncDidFinish(false, userCancelledError());
    return account;
}

// Runs the applier over one delivery of records, in order. The completion is posted to the main
// queue after the last delivery only; it may be empty, and it doesn't run when the account is
// gone, since writerUser has then ended the sync.
void ServiceCloud::applyRecords(const std::vector<cloud::Record>& records, bool isLast, RecordApplier applier,
                                std::function<void()> completion, Database& database) {
    auto account = writerUser(database);
    if (!account)
        return;
    for (const auto& record : records)
        applier(record, account, database);
    if (isLast && completion)
        MainQueue::async(std::move(completion));
}

// Applies one delivery of a change fetch. `state` carries over from delivery to delivery: read and
// starred values and the ids of articles to ask for pile up in it and are used once `finished` is
// true. `countBefore` is the item count to compare with when judging whether this delivery brought
// new articles.
void ServiceCloud::applyChanges(const std::vector<CoreCloud::Change>& changes, ChangeFetch& state,
                                std::int64_t countBefore, const std::optional<cloud::ChangeToken>& token, bool finished,
                                std::function<void()> completion, Database& database) {
    auto account = writerUser(database);
    if (!account)
        return;
    // Order matters: a deletion cancels what an earlier change of the same article left in
    // `state`, and a change after a deletion can queue the article again.
    for (const auto& change : changes) {
        if (const auto* deleted = std::get_if<cloud::RecordId>(&change)) {
            applyDeletion(*deleted, state, *account, database);
            continue;
        }
        const auto& record = std::get<cloud::Record>(change);
        const auto& type = record.type();
        if (type == CloudFeedRecords::kSettingType) {
            applySetting(record, *account);
        } else if (type == CloudFeedRecords::kStreamType) {
            applyStreamRecord(record, account, database);
        } else {
            // Reached by each record that is neither a setting nor a stream, on later fetches as
            // well as the first; just the article type is applied further.
            noteInitialFetchPoint(record);
            if (type == CloudFeedRecords::kItemType)
                applyArticleChange(record, state, account, database);
        }
    }
    if (state.isInitial)
        updateFetchingStatus(state, countBefore, token);
    if (!finished)
        return;
    // Merged before the hop to the main queue, so the completion, or the fetch of the remaining
    // articles, starts after the read and starred values have been handled.
    mergeItemStates(state, database);
    // The ids are copied, as `state` is the caller's and this block runs later. The weak reference
    // lets the connector go meanwhile, in which case the completion is dropped with the block.
    MainQueue::async([weak = weakCloud(), ids = state.recordsToFetch, completion = std::move(completion)]() mutable {
        auto self = weak.lock();
        if (!self)
            return;
        if (ids.empty()) {
            if (completion)
                completion();
            return;
        }
        // The completion travels on with the second fetch, so the sync isn't reported as complete
        // while articles are still to be loaded.
        self->fetchItemRecords(std::move(ids), std::move(completion));
    });
}

// The record's name is the setting's key. A value that can't be read or isn't accepted leaves the
// stored one as it was.
void ServiceCloud::applySetting(const cloud::Record& record, const User& user) {
    const auto& key = record.id().name;
    auto value = CloudFeedRecords::readSetting(record);
    if (!value || !isAcceptedSetting(key, *value))
        return;
    // Another device's choice: stored without the change notifications a local change posts.
    auto defaults = User::Defaults::forUser(user);
    // The lock covers just the change to the shared map; saving happens after it is released.
    synchronized(*defaults, [&] { defaults->data().insert_or_assign(key, std::move(*value)); });
    defaults->save();
}

// Keeps one "published" value per record type, that of the record seen last. A record without the
// field removes the entry, so an older value can't pass for the current one. Reading, changing and
// storing the data happen under one lock, or a concurrent update could be lost between them.
void ServiceCloud::noteInitialFetchPoint(const cloud::Record& record) {
    synchronized(m_cloud->initialFetchDataLock(), [&] {
        auto data = m_cloud->initialFetchData();
        if (auto published = record.number("published"))
            data.timestamps[record.type()] = *published;
        else
            data.timestamps.erase(record.type());
        m_cloud->setInitialFetchData(std::move(data));
    });
}

// Three ways for a changed article. One already stored, whose record has both values, gets its
// tags now and its read and starred values at the merge. Otherwise a first fetch applies the
// record at once, and a later fetch queues its id so the whole record is asked for after the last
// delivery.
void ServiceCloud::applyArticleChange(const cloud::Record& record, ChangeFetch& state,
                                      const std::shared_ptr<User>& user, Database& database) {
    const auto& name = record.id().name;
    auto item = Item::object(user, nullptr, name, false, database);
    const auto unread = record.integer("unread");
    const auto starred = record.integer("starred");
    if (item && unread && starred) {
        // A later change of the same article replaces the earlier one, so the merge sees a single,
        // final pair of values.
        state.itemStates.insert_or_assign(item->id(), RemoteState{*unread, *starred});
        // A record without "tags" counts as one with an empty list, so the article loses the tags
        // it has here.
        applyTags(record.strings("tags").value_or(std::vector<std::string>{}), item, user, database);
        return;
    }
    if (state.isInitial) {
        // Counts records handed on, including those applyItemRecord then drops; the status text
        // shows this number.
        state.itemCount = state.itemCount.value_or(0) + 1;
        applyItemRecord(record, user, database);
        return;
    }
    // `queuedNames` mirrors `recordsToFetch` to keep duplicates out: an article changed in three
    // deliveries is asked for once. Whatever changes one must change the other, as applyDeletion
    // does.
    if (state.queuedNames.insert(name).second)
        state.recordsToFetch.push_back(record.id());
}

void ServiceCloud::applyDeletion(const cloud::RecordId& id, ChangeFetch& state, const User& user, Database& database) {
    const auto itemId = Item::identifier(user.id(), id.name);
    // A deletion later in the fetch cancels an earlier change, also of an article not stored yet, which would
    // otherwise be asked for again after the last delivery.
    state.itemStates.erase(itemId);
    if (state.queuedNames.erase(id.name) != 0)
        std::erase_if(state.recordsToFetch, [&](const cloud::RecordId& queued) { return queued.name == id.name; });
    auto item = database.object<Item>(itemId);
    if (!item || item->deleted())
        return;
    // The row is given its account again before it is marked as deleted, if it has lost it.
    if (!item->user())
        item->setUser(database.object<User>(user.id()));
    item->markDeleted();
}

// Used during a first fetch alone. With `countBefore` 40 and a count still at 40, the idle count
// goes up by one; at 41 it falls back to 0 and the text shows the number again.
void ServiceCloud::updateFetchingStatus(ChangeFetch& state, std::int64_t countBefore,
                                        const std::optional<cloud::ChangeToken>& token) {
    const auto count = state.itemCount.value_or(0);
    state.idleDeliveries = count > countBefore ? 0 : state.idleDeliveries + 1;
    setSyncStatusMessage(fetchingStatusText(count, state.idleDeliveries));
    refreshSyncingCaption();
    // Where an interrupted first fetch goes on from.
    m_cloud->setInitialSyncToken(token);
    m_cloud->saveInitialFetchData();
}

// Brings the collected remote values into the stored articles. "unread" is 1 for unread, while
// other values count as read: 0, or a temporary generation.
void ServiceCloud::mergeItemStates(const ChangeFetch& state, Database& database) {
    if (state.itemStates.empty())
        return;
    const auto openItemId = SyncEnvironment::current().currentItemId();
    const double now = platform::secondsSince1970();
    for (const auto& [itemId, remote] : state.itemStates) {
        auto item = database.object<Item>(itemId);
        if (!item || item->deleted())
            continue;
        if (item->unread() != remote.unread) {
            // This branch compares exact values, so an open article with an older generation is
            // moved to the current one as well.
            if (remote.unread == 0 && openItemId == itemId) {
                // The article being read stays in its place: read, but in the current temporary generation.
                const auto generation = Item::tempGeneration();
                // The in-memory state changes and is announced first; the database write follows
                // in a writer block of its own.
                Item::State::setUnread(itemId, generation);
                Item::State::postDidChange({itemId});
                performOnWriter(true, [itemId, generation](Database& writing) {
                    Item::setUnreadFromInterface(writing, itemId, generation, false);
                });
            } else if (!Item::State::pendingUnread(itemId) && (remote.unread == 1) != (item->unread() == 1)) {
                item->setUnread(remote.unread, std::nullopt, true);
            }
        }
        if (item->starred() != remote.starred)
            item->setStarred(remote.starred, false, now);
    }
}

// Brings a feed, its stream and its folder membership in line with the record. The folder list is
// taken as complete: the feed is added to folders named there and taken out of the others.
void ServiceCloud::applyStreamRecord(const cloud::Record& record, const std::shared_ptr<User>& user,
                                     Database& database) {
    auto stream = Streamable::fetchOrCreate<Feed>(user, record.id().name, true, database);
    auto feed = stream ? std::dynamic_pointer_cast<Feed>(stream->representedObject()) : nullptr;
    if (!feed)
        return;
    const auto fields = CloudFeedRecords::readStream(record);
    stream->setTitle(fields.title);
    stream->setLink(fields.link);
    stream->setListed(fields.listed);
    feed->setUrl(fields.url);
    // A new pair is stored with the title, link, listing and URL set above. Both are then read
    // back by id, so the remaining fields and the folders are set on the stored rows.
    if (!feed->isManaged() && !stream->isManaged()) {
        if (!database.add(feed) || !database.add(stream))
            return;
        stream = database.object<Stream>(stream->id());
        feed = database.object<Feed>(feed->id());
        if (!stream || !feed)
            return;
    }
    stream->setInteger(fields.overrideTitle, "override_title");
    ObjectDataViews::setDouble(fields.newest, "newest", stream->data());
    stream->setStringArray(fields.previously, "previously");

    for (const auto& name : fields.folders) {
        auto folderStream = database.object<Stream>(Streamable::identifier(user->id(), Folder::schema().name(), name));
        auto folder = folderStream ? std::dynamic_pointer_cast<Folder>(folderStream->representedObject()) : nullptr;
        if (folder && folder->feeds().contains(*feed))
            continue;
        // The upsert is handed the whole member list, so the present members must be included: a
        // folder with A and B that gains C is written as C, A, B.
        std::vector<std::shared_ptr<Feed>> members{feed};
        if (folder) {
            auto current = feedsOf(*folder);
            members.insert(members.end(), current.begin(), current.end());
        }
        // Listed by the upsert.
        Store::upsertFolder(name, name, members, user, database);
    }

    const std::unordered_set<std::string> named(fields.folders.begin(), fields.folders.end());
    for (const auto& folder : feed->folders().objects()) {
        if (named.count(folder->extId()) != 0)
            continue;
        // The same whole-list write without this feed. A folder left empty is kept but no longer
        // listed.
        std::vector<std::shared_ptr<Feed>> remaining;
        for (const auto& member : feedsOf(*folder)) {
            if (member->extId() != feed->extId())
                remaining.push_back(member);
        }
        const auto extId = folder->extId();
        Store::upsertFolder(extId, extId, remaining, user, database);
        if (auto folderStream = database.object<Stream>(folder->id()))
            folderStream->setListed(!remaining.empty());
    }
}

// Writes a full article record to a new or an already stored article. Content, author, link and
// title are taken from the record in both cases; the read and starred values are set differently
// for the two.
void ServiceCloud::applyItemRecord(const cloud::Record& record, const std::shared_ptr<User>& user, Database& database) {
    auto fields = CloudFeedRecords::readItem(record);
    // "unread" is required, and an article that cannot be placed in one of this account's feeds is dropped.
    if (!fields.unread || !fields.feedExtId)
        return;
    auto feed = storedFeed(*user, *fields.feedExtId, database);
    if (!feed)
        return;
    auto item = Item::object(user, feed, record.id().name, true, database);
    if (!item)
        return;
    // Remembered before the insertion, after which a new article would look like a stored one. A
    // new article needs "published" as well; for a stored one its absence is no obstacle.
    const bool stored = item->isManaged();
    if (!stored && !fields.published)
        return;

    auto content = HTMLContent::create(fields.content);
    item->setContent(content->text());
    item->setHtmlContent(fields.content);
    // Cut from the extracted text rather than the HTML, so markup neither uses up the length nor
    // gets split.
    item->setSummary(platform::abbreviatedText(content->text(), kSummaryCharacters));
    item->setAuthor(fields.author);
    item->setLink(fields.link);
    item->setThumbnail(fields.thumbnail);
    item->setTitle(fields.title);

    const double now = platform::secondsSince1970();
    if (stored) {
        item->setUnread(*fields.unread, std::nullopt, false);
        item->setStarred(fields.starred, false, now);
    } else {
        item->setUnread(*fields.unread, fields.published, true);
        item->setStarred(fields.starred, true, now);
        // The insertion stores the article; ascending is the same list read backwards.
        Item::insertSorted(item, Items::shared(database)->descending());
        // Read back by id, because the tags below have to be attached to the stored row.
        item = database.object<Item>(item->id());
        if (!item)
            return;
    }
    applyTags(fields.tags, item, user, database);
}

// Makes the article's tags equal to `names` by comparing two sets, which also absorbs duplicates.
// With a and b present and b and c wanted, c is added, a is removed and b isn't touched; equal
// sets write nothing.
void ServiceCloud::applyTags(const std::vector<std::string>& names, const std::shared_ptr<Item>& item,
                             const std::shared_ptr<User>& user, Database& database) {
    std::set<std::string> current;
    for (const auto& tag : item->tags().objects())
        current.insert(tag->extId());
    const std::set<std::string> wanted(names.begin(), names.end());
    if (current == wanted)
        return;

    for (const auto& name : wanted) {
        if (current.count(name) != 0)
            continue;
        auto stream = Streamable::fetchOrCreate<Tag>(user, name, true, database);
        auto tag = stream ? std::dynamic_pointer_cast<Tag>(stream->representedObject()) : nullptr;
        if (!tag)
            continue;
        // The tag and its stream are separate rows, and either may be missing. Each is added if
        // needed and read back by id; if that fails, this one tag is skipped and the rest go on.
        if (!tag->isManaged()) {
            if (!database.add(tag))
                continue;
            tag = database.object<Tag>(tag->id());
        }
        if (!stream->isManaged()) {
            stream->setTitle(name);
            if (!database.add(stream))
                continue;
            stream = database.object<Stream>(stream->id());
        }
        if (!tag || !stream)
            continue;
        tag->add(item, true);
        stream->setListed(true);
    }

    for (const auto& name : current) {
        if (wanted.count(name) != 0)
            continue;
        auto stream = database.object<Stream>(Streamable::identifier(user->id(), Tag::schema().name(), name));
        auto tag = stream ? std::dynamic_pointer_cast<Tag>(stream->representedObject()) : nullptr;
        if (!tag)
            continue;
        // Removed first, so that the check for remaining articles no longer counts this one: a tag
        // that has lost its last article is unlisted, not deleted.
        tag->remove(item, true);
        stream->setListed(!tag->descending().isEmpty());
    }
}

} // namespace tarvel::services
