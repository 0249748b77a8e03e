/*
 * Exports the accounts, subscription rows and newest unread articles that widgets show into the
 * group defaults. update() begins a background activity, reads the widget configurations on a
 * background thread, keeps the ids of the configured rows, then writes through the store's writer
 * and finally returns to main to stamp the reload. The id list is shared between the configuration
 * read and the write, so a lock guards it. Each path through update() has to end the activity it
 * began.
 */
#include "appcore/WidgetData.h"

#include <mutex>
#include <utility>

#include "appcore/CoreApplication_Background.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectdb/Database.h"
#include "platform/text/TextScanner.h"
#include "store/AccountsSource.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/SharedDefaults.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User.h"

namespace tarvel::app {
namespace {

using platform::Field;
using platform::PropertyValue;

// The thumbnail schemes of the image cache, which only this program's web views answer.
constexpr std::string_view kImageCacheScheme = "tarvel-http";
constexpr std::string_view kWebScheme = "http";

struct Configured {
    std::mutex lock;
    std::vector<std::string> streamIds; // lock; replaced and read whole
};

Configured& configured() {
    static Configured* shared = new Configured();
    return *shared;
}

// Swaps the prefix wherever it occurs and leaves what follows, so "tarvel-https:" becomes "https:"
// and the secure scheme needs no case of its own. The search resumes after the inserted text.
std::string replacingImageCacheScheme(std::string text) {
    for (auto at = text.find(kImageCacheScheme); at != std::string::npos;
         at = text.find(kImageCacheScheme, at + kWebScheme.size()))
        text.replace(at, kImageCacheScheme.size(), kWebScheme);
    return text;
}

// The first few of a newest-first list: no sort, only as many rows as are shown.
PropertyValue::Array newestRecords(const platform::Results<Item>& unread, platform::Database& database) {
    PropertyValue::Array records;
    // The prefix takes the first rows as they come, so the caller must pass a list that is already
    // sorted newest first.
    for (const auto& item : unread.prefix(WidgetData::kItemsPerList))
        records.emplace_back(WidgetData::itemRecord(*item, database));
    return records;
}

// Ends the activity before calling back; an empty callback is allowed.
void finish(BackgroundTaskId activity, const std::function<void()>& done) {
    CoreApplication::Background::shared().end(activity);
    if (done)
        done();
}

void exportToWidgets(BackgroundTaskId activity, std::function<void()> done) {
    Store::IO::writer()->perform(false, [activity, done = std::move(done)](platform::Database& database) mutable {
        WidgetData::write(database);
        // Posted after write() has returned, so the reload stamp is set once the new values have
        // been handed to the group defaults.
        platform::MainQueue::async([activity, done = std::move(done)] {
            WidgetData::reloadTimelines();
            finish(activity, done);
        });
    });
}

} // namespace

void WidgetData::update(std::function<void()> done) {
    const auto activity = CoreApplication::Background::shared().begin();
    WidgetCenter::shared().getCurrentConfigurations(
        [activity, done = std::move(done)](Result<std::vector<WidgetInfo>> configurations) mutable {
            bool exporting = false;
            // collectConfiguredStreams() calls its closure before it returns or not at all, so
            // capturing by reference is sound and the flag can be read right after. Just one of
            // the two branches moves from done.
            collectConfiguredStreams(configurations, [&] {
                exporting = true;
                exportToWidgets(activity, std::move(done));
            });
            // A failed query writes nothing, but the activity it began still ends.
            if (!exporting)
                platform::MainQueue::async([activity, done = std::move(done)] { finish(activity, done); });
        });
}

void WidgetData::collectConfiguredStreams(const Result<std::vector<WidgetInfo>>& configurations,
                                          const std::function<void()>& then) {
    // On failure the ids of the last good read stay in place and then() is not called.
    if (!configurations)
        return;
    std::vector<std::string> ids;
    for (const auto& info : *configurations) {
        if (!info.configuration)
            continue;
        const auto& account = info.configuration->account;
        // Widgets set to an account, and the default choice, need no row's list.
        const auto type = account && account->type ? *account->type : std::string("User");
        if (type == "User" || !account->identifier)
            continue;
        ids.push_back(*account->identifier);
    }
    {
        // The scope releases the lock before then() runs: the export it starts takes the same lock
        // in configuredStreamIds(), and a std::mutex cannot be locked twice by one thread.
        // Swapping the whole list also drops the ids of widgets that were removed.
        std::lock_guard guard(configured().lock);
        configured().streamIds = std::move(ids);
    }
    then();
}

std::vector<std::string> WidgetData::configuredStreamIds() {
    std::lock_guard guard(configured().lock);
    return configured().streamIds;
}

void WidgetData::write(platform::Database& database) {
    auto values = collect(database, configuredStreamIds());
    auto& group = sharedGroupDefaults();
    // Only this program writes these keys, so the list read here is still current when the change below applies.
    std::vector<std::string> stale;
    // Finds the per-account lists of accounts that are gone. With lists stored for accounts a and
    // b and only a left, values holds a's key, so b's key becomes stale. The new values and the
    // stale keys go to the defaults in one call.
    for (auto& key : group.keys(kWidgetUserKeyPrefix)) {
        if (!values.contains(key))
            stale.push_back(std::move(key));
    }
    group.setValues(values, stale);
}

PropertyValue::Dictionary WidgetData::collect(platform::Database& database,
                                              const std::vector<std::string>& configuredStreamIds) {
    PropertyValue::Dictionary values;
    PropertyValue::Array users;
    PropertyValue::Array streams;
    const auto newestFirst = Items::shared(database)->descending();
    for (const auto& user : AccountsSource::query(database)) {
        // Rows without a represented type are left out, as streamRecord() could give them just an
        // empty type.
        const auto rows = user->listedStreams().filter(Field(Stream::Properties::representedObjectType) != nullptr);
        for (const auto& stream : rows)
            streams.emplace_back(streamRecord(*stream));
        const auto unread =
            newestFirst.filter(Field(Item::Properties::user) == *user && Field(Item::Properties::unread) == 1);
        // An account with nothing unread still gets its key, with an empty array, so write() does
        // not take the key for stale.
        values.insert_or_assign(std::string(kWidgetUserKeyPrefix) + user->id(), newestRecords(unread, database));
        // The type is the same "User" that collectConfiguredStreams() treats as an account rather
        // than a row.
        users.emplace_back(PropertyValue::Dictionary{{"id", user->id()}, {"title", user->title()}, {"type", "User"}});
    }
    values.insert_or_assign(std::string(kWidgetUsersKey), std::move(users));
    values.insert_or_assign(std::string(kWidgetStreamsKey), std::move(streams));

    PropertyValue::Dictionary streamItems;
    for (const auto& id : configuredStreamIds) {
        const auto stream = database.object<Stream>(id);
        // An id whose row no longer exists gets no entry, while a row without its object gets an
        // empty list. An id configured on two widgets is assigned twice under one key, so it
        // appears once.
        if (!stream)
            continue;
        const auto object = stream->representedObject();
        streamItems.insert_or_assign(
            id, object ? newestRecords(object->newestItems().filter(Field(Item::Properties::unread) == 1), database)
                       : PropertyValue::Array{});
    }
    values.insert_or_assign(std::string(kWidgetStreamItemsKey), std::move(streamItems));
    return values;
}

PropertyValue::Dictionary WidgetData::streamRecord(const Stream& stream) {
    return {{"id", stream.id()}, {"title", stream.title()}, {"type", stream.representedObjectType().value_or("")}};
}

PropertyValue::Dictionary WidgetData::itemRecord(const Item& item, platform::Database& database) {
    auto title = item.title();
    // A title that is empty or just whitespace is replaced by the summary; otherwise the title is
    // kept untrimmed.
    if (platform::TextScanner::trimmingWhitespace(title).empty())
        title = item.summary();
    std::string feedTitle;
    if (const auto feed = item.feed()) {
        // The feed's name comes from the subscription row that shares its id, not from the feed
        // itself. Without a feed or such a row it stays empty, and the key is written all the
        // same.
        if (const auto row = database.object<Stream>(feed->id()))
            feedTitle = row->title();
    }
    const auto thumbnail = item.thumbnail();
    return {{"id", item.id()},
            {"published", item.publishedDate()},
            {"title", std::move(title)},
            {"feed", std::move(feedTitle)},
            {"image", thumbnail ? replacingImageCacheScheme(*thumbnail) : std::string()}};
}

void WidgetData::reloadTimelines() {
    WidgetCenter::shared().reloadAllTimelines();
}

// The id list lives as long as the process, so it would otherwise carry over from one test to the
// next.
void WidgetData::resetForTesting() {
    std::lock_guard guard(configured().lock);
    configured().streamIds.clear();
}

} // namespace tarvel::app
