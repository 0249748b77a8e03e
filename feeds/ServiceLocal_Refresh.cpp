#include <charconv>
#include <set>
#include <unordered_set>

#include "feeds/CoreFeedParser.h"
#include "feeds/FeedEntryItem.h"
#include "feeds/FeedRecord.h"
#include "feeds/ServiceLocal.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/html/HTMLContent.h"
#include "platform/http/URL.h"
#include "platform/objectdb/Database.h"
#include "platform/objectdb/Predicate.h"
#include "platform/support/Log.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/text/TextScanner.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Item_CountBatch.h"
#include "store/NumberParsing.h"
#include "store/State.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "sync/Read.h"
#include "sync/StoreSubscription.h"

namespace tarvel {
namespace {

using platform::Database;
using platform::Field;

constexpr double kSecondsPerDay = 24 * 60 * 60;
constexpr std::size_t kListingMemory = 10000;

std::string decimalText(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::optional<double> storedNumber(const Stream& stream, std::string_view key) {
    auto text = stream.dataValue(key);
    return text ? doubleValue(*text) : std::nullopt;
}

// The publication time of the feed's newest live article. Asked of the article table directly: the feed's ordered
// view walks the account's whole article list, once per refreshed feed. A maximum rather than the first of a sort:
// the sort's tie-break by key runs against the index's order and built a temporary tree for every feed.
std::optional<double> newestPublished(const User& user, const Feed& feed, Database& database) {
    return platform::realValue(database.query<Item>()
                                   .filter(Field(Item::Properties::user) == user &&
                                           Field(Item::Properties::feed) == feed &&
                                           Field(Item::Properties::deleted) == false)
                                   .maximum(Item::Properties::publishedDate));
}

// What the feed's previous refresh left: the keys (for a listing, the entries' own ids) it saw, and the publication
// time a new article must pass.
struct LastRefresh {
    ObjectDataViews::StringArray remembered;
    std::unordered_set<std::string> rememberedSet;
    std::optional<double> newestBefore; // the newest live article before this result
    double cutOff = 0;
};

LastRefresh lastRefresh(const User& user, const Feed& feed, const Stream& stream, bool isListing, Database& database) {
    LastRefresh last;
    last.remembered = stream.stringArray("previously").value_or(ObjectDataViews::StringArray{});
    last.rememberedSet = std::unordered_set<std::string>(last.remembered.begin(), last.remembered.end());
    last.newestBefore = newestPublished(user, feed, database);
    if (!isListing)
        last.cutOff = std::max({storedNumber(stream, "newest").value_or(0), last.newestBefore.value_or(0), 0.0});
    return last;
}

// What a result showed: keys, or for a listing the entries' own ids.
struct Seen {
    std::vector<std::string> keys;
    std::unordered_set<std::string> set;
};

// The result's articles that are new since the last refresh, stored unread; `seen` collects what the result showed,
// in order and once each.
std::vector<std::shared_ptr<Item>> storeNewArticles(ServiceLocal& self, const ServiceConnectorItems& prepared,
                                                    const LastRefresh& before, bool isListing,
                                                    const std::shared_ptr<User>& user,
                                                    const std::shared_ptr<Feed>& feed, Seen& seen, Database& database) {
    std::vector<std::shared_ptr<Item>> created;
    const Item::CountBatch counts(database); // the new articles' counts, one write per row when the loop ends
    database.deferListInserts();             // their list entries, ranked and written together
    std::vector<std::string> ids;            // asked for together, so that the loop's lookups of them cost no statement
    ids.reserve(prepared.size());
    const auto userId = user->id();
    for (const auto& record : prepared)
        ids.push_back(Item::identifier(userId, record->itemExtId()));
    database.prefetch<Item>(ids);
    for (std::size_t index = 0; index < prepared.size(); ++index) {
        const auto& record = prepared[index];
        const auto& key = ids[index];
        if (isListing) {
            const auto* entryItem = dynamic_cast<const FeedEntryItem*>(record.get());
            const auto& entryId = entryItem ? entryItem->entry().id : std::nullopt;
            if (!entryId)
                continue;
            if (seen.set.insert(*entryId).second)
                seen.keys.push_back(*entryId);
            if (before.rememberedSet.count(*entryId))
                continue;
        } else {
            if (seen.set.insert(key).second)
                seen.keys.push_back(key);
            if (before.rememberedSet.count(key))
                continue;
        }
        if (!(before.cutOff < record->published()))
            continue;
        if (Item::object(user, feed, record->itemExtId(), false, database))
            continue; // stored articles are never changed by a refresh
        auto item = self.storeItem(*record, 1, 0, user, database);
        if (!item)
            continue;
        if (!item->thumbnail() || item->thumbnail()->empty()) {
            const auto& images =
                record->html_content ? record->html_content->images() : std::vector<HTMLContent::Image>{};
            if (!images.empty())
                item->setThumbnail(images.front().main);
        }
        created.push_back(item);
    }
    return created;
}

// Remembers what this result showed, when it differs; a listing also keeps what it no longer shows, up to a limit.
void rememberSeen(const Seen& seen, const LastRefresh& before, bool isListing, Feed& feed, Stream& stream) {
    if (seen.set == before.rememberedSet)
        return;
    feed.hadChangesOrWasNewOnLastSave = true;
    auto previously = seen.keys;
    if (isListing) {
        for (const auto& id : before.remembered) {
            if (!seen.set.count(id))
                previously.push_back(id);
        }
        if (previously.size() > kListingMemory)
            previously.resize(kListingMemory);
    }
    stream.setStringArray(previously, "previously");
}

// The newest publication time after the new articles, kept when it moved forward.
void updateNewest(const std::vector<std::shared_ptr<Item>>& created, const LastRefresh& before, Feed& feed,
                  Stream& stream) {
    auto newest = before.newestBefore;
    for (const auto& item : created)
        newest = std::max(newest.value_or(item->publishedDate()), item->publishedDate());
    if (!newest || !(before.cutOff < *newest))
        return;
    const auto stored = storedNumber(stream, "newest");
    if ((stored && *stored < *newest) || (!stored && *newest > 0)) {
        stream.setDataValue(decimalText(*newest), "newest");
        feed.hadChangesOrWasNewOnLastSave = true;
    }
}

// Keeps the address the document states for itself as the feed's proposal, when it is another web address and was
// not declined within a day; any earlier proposal has been tried by now and goes.
void noteProposedAddress(const CoreParser::Feed& result, const Feed& feed, Stream& stream) {
    stream.setDataValue(std::nullopt, ServiceLocal::kProposedURLKey);
    if (!result.feed_url)
        return;
    const std::string proposed(platform::TextScanner::trimmingWhitespace(*result.feed_url));
    if (proposed.empty() || proposed == feed.url())
        return;
    const auto url = platform::URL::make(proposed);
    if (!url || (url->scheme() != "http" && url->scheme() != "https") || url->host().empty())
        return;
    if (stream.dataValue(ServiceLocal::kDeclinedURLKey) == proposed) {
        const auto declinedAt = storedNumber(stream, ServiceLocal::kDeclinedAtKey);
        const auto now = platform::secondsSince1970();
        if (declinedAt && *declinedAt <= now && now - *declinedAt < kSecondsPerDay)
            return;
    }
    stream.setDataValue(proposed, ServiceLocal::kProposedURLKey);
}

} // namespace

void ServiceLocal::recordStreamChange(Feed&, Stream&, Database&) {
}
void ServiceLocal::recordItemChanges(const std::vector<std::shared_ptr<Item>>&, Feed&, Stream&, Database&) {
}
void ServiceLocal::recordFeedChanges(const std::vector<std::shared_ptr<Item>>&, Feed&, Stream&, Database&) {
}

void ServiceLocal::storeNotModified(const std::string& streamId, const CoreParser& parser, Database& database) {
    if (auto stream = database.object<Stream>(streamId)) {
        if (auto broken = stream->dataValue(kParseErrorKey)) // the same document that did not read
            stream->setDataValue(*broken, "request-error");
        if (auto feed = std::dynamic_pointer_cast<Feed>(stream->representedObject()))
            purgeArchive(*feed, *stream, database);
    }
    removeParser(parser);
}

void ServiceLocal::storeRequestError(const std::string& streamId, const Error& error, const CoreParser& parser,
                                     Database& database) {
    if (auto stream = database.object<Stream>(streamId))
        stream->setDataValue(error.message, "request-error");
    auto weak = weakSelf();
    platform::MainQueue::async([weak, keep = parser.shared_from_this()] {
        auto self = weak.lock();
        if (!self)
            return;
        platform::NotificationCenter::defaultCenter().post(std::string(kNetworkErrorNotification),
                                                           std::static_pointer_cast<ServiceConnector>(self));
        self->removeParser(*keep);
    });
}

void ServiceLocal::storeParseError(const std::string& streamId, const Error& error, const CoreParser& parser,
                                   Database& database) {
    if (auto stream = database.object<Stream>(streamId)) {
        stream->setDataValue(error.message, "request-error");
        stream->setDataValue(error.message, kParseErrorKey);
        stream->setStringDictionary(
            conditionalGETHeaders(parser.response()).value_or(ObjectDataViews::StringDictionary{}), "caching");
    }
    logLine("Feed " + parser.url() + " did not read: " + error.detail);
    removeParser(parser);
}

void ServiceLocal::storeDeclinedProposal(const std::string& streamId, std::uint64_t run, const CoreParser& parser,
                                         Database& database) {
    auto stream = database.object<Stream>(streamId);
    auto feed = stream ? std::dynamic_pointer_cast<Feed>(stream->representedObject()) : nullptr;
    if (feed) {
        if (auto proposed = stream->dataValue(kProposedURLKey)) {
            stream->setDataValue(*proposed, kDeclinedURLKey);
            stream->setDataValue(decimalText(platform::secondsSince1970()), kDeclinedAtKey);
        }
        stream->setDataValue(std::nullopt, kProposedURLKey);
        startParser(*feed, *stream, run); // before the trial ends, so that its step stays pending
    }
    removeParser(parser);
}

std::shared_ptr<Feed> ServiceLocal::upsertFeed(const CoreParser::Feed& result, const std::shared_ptr<User>& user,
                                               Database& database, const std::optional<std::string>& extId) {
    const FeedRecord record(result, extId);
    const auto id = Streamable::identifier(user->id(), "Feed", record.extId());
    auto existing = database.object<Stream>(id);
    const bool keepsTitle = existing && existing->listed() && existing->integer("override_title") == 1;
    return storeSubscription(record, !keepsTitle && result.title.has_value(), user, database);
}

void ServiceLocal::storeParseResult(const CoreParser::Feed& result, const CoreFeedParser& parser,
                                    const ServiceConnectorItems& prepared, bool isListing, Database& database) {
    auto user = database.object<User>(userid());
    auto feed = user ? upsertFeed(result, user, database, parser.feedExtId()) : nullptr;
    auto stream = feed ? database.object<Stream>(feed->id()) : nullptr;
    if (!stream) {
        removeParser(parser);
        return;
    }
    stream->setDataValue(CoreFeedParser::storedName(parser.parsedType()), "type");
    stream->setDataValue(std::nullopt, kParseErrorKey);
    noteProposedAddress(result, *feed, *stream);
    std::vector<std::shared_ptr<Item>> created;
    if (!prepared.empty()) { // empty only for a moved feed's first document: nothing seen to remember
        const auto before = lastRefresh(*user, *feed, *stream, isListing, database);
        Seen seen;
        created = storeNewArticles(*this, prepared, before, isListing, user, feed, seen, database);
        for (const auto& item : created)
            m_storedUnread.push_back(item->id());
        rememberSeen(seen, before, isListing, *feed, *stream);
        updateNewest(created, before, *feed, *stream);
    }
    stream->setDataValue(result.tarvel_since.value_or("") + "/" + decimalText(platform::secondsSince1970()), "since");
    if (feed->hadChangesOrWasNewOnLastSave)
        recordStreamChange(*feed, *stream, database);
    recordItemChanges(created, *feed, *stream, database);
    purgeArchive(*feed, *stream, database);
    stream->setStringDictionary(conditionalGETHeaders(parser.response()).value_or(ObjectDataViews::StringDictionary{}),
                                "caching");
    removeParser(parser);
    if (!Store::isPurging())
        Store::purgeDeleted();
}

void ServiceLocal::purgeArchive(Feed& feed, Stream& stream, Database& database) {
    auto user = database.object<User>(userid());
    if (!user)
        return;
    const auto days = User::Defaults::forUser(*user)->integer(User::Defaults::Key::syncingMaxArchive);
    if (days < 0)
        return;
    auto object = std::dynamic_pointer_cast<Feed>(stream.representedObject());
    if (!object)
        return;
    auto archived = Field(Item::Properties::unread) != 1 && Field(Item::Properties::starred) != 1 &&
                    Field(Item::Properties::tags).count() == 0;
    if (days > 0)
        archived = archived && Field(Item::Properties::publishedDate) <
                                   platform::secondsSince1970() - static_cast<double>(days) * kSecondsPerDay;
    if (auto current = stateItemId())
        archived = archived && Field(Item::Properties::id) != *current;
    auto candidates = object->sortedItems().filter(archived);
    if (candidates.isEmpty())
        return;
    recordFeedChanges(candidates.objects(), feed, stream, database);
    candidates.setValue(Item::Properties::deleted, true);
}

} // namespace tarvel
