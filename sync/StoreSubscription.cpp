#include "sync/StoreSubscription.h"

#include "platform/http/URL.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Check.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/User.h"
#include "sync/ServiceConnectorStream.h"
#include "sync/SyncEnvironment.h"

namespace tarvel {
namespace {

// Absent and absent are equal; so are two equal strings.
bool sameOptional(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

} // namespace

std::optional<FeedRow> feedRow(const std::shared_ptr<User>& user, std::string_view extId,
                               platform::Database& database) {
    auto stream = Streamable::fetchOrCreate<Feed>(user, extId, true, database);
    if (!stream || !stream->isFeed())
        return std::nullopt;
    if (!stream->isManaged()) {
        auto feed = std::dynamic_pointer_cast<Feed>(stream->representedObject());
        TARVEL_CHECK(feed != nullptr);
        return FeedRow{stream, feed, true};
    }
    if (auto feed = std::dynamic_pointer_cast<Feed>(stream->representedObject()))
        return FeedRow{stream, feed, false};
    if (database.object<Feed>(stream->id()))
        return std::nullopt; // the object exists but is not what the row says
    auto feed = std::make_shared<Feed>();
    feed->setUser(user);
    feed->setId(stream->id());
    feed->setExtId(stream->extId());
    if (!database.add(feed))
        return std::nullopt;
    return FeedRow{stream, database.object<Feed>(stream->id()), false};
}

std::optional<std::string> derivedLink(const std::optional<std::string>& link, const std::optional<std::string>& url) {
    if (link && !link->empty())
        return link;
    if (url && !url->empty()) {
        if (auto parsed = platform::URL::make(*url)) {
            auto scheme = parsed->scheme();
            auto host = parsed->host();
            if (!scheme.empty() && !host.empty())
                return scheme + "://" + host;
        }
    }
    return link;
}

std::shared_ptr<Feed> storeSubscription(const ServiceConnectorFeed& record, bool updateTitle,
                                        const std::shared_ptr<User>& user, platform::Database& database,
                                        const SubscriptionHandler& handler) {
    auto row = feedRow(user, record.extId(), database);
    if (!row)
        return nullptr;
    auto& stream = *row->stream;
    auto& feed = *row->feed;
    feed.hadChangesOrWasNewOnLastSave = row->isNew;

    if (updateTitle) {
        if (auto title = record.title(); stream.title() != title) {
            stream.setTitle(title);
            feed.hadChangesOrWasNewOnLastSave = true;
        }
    }
    if (stream.listed() != record.listed()) {
        stream.setListed(record.listed());
        feed.hadChangesOrWasNewOnLastSave = true;
    }
    const auto url = record.url();
    if (auto link = derivedLink(record.link(), url); !sameOptional(stream.link(), link)) {
        stream.setLink(link);
        feed.hadChangesOrWasNewOnLastSave = true;
    }
    if (auto link = stream.link(); link && !link->empty())
        SyncEnvironment::current().fetchIcon(*link);
    if (!sameOptional(feed.url(), url)) {
        feed.setUrl(url);
        feed.hadChangesOrWasNewOnLastSave = true;
    }
    if (handler)
        handler(row->isNew, stream, feed);
    if (row->isNew) {
        // The feed first, as the rows that point to it expect.
        if (!database.add(row->feed) || !database.add(row->stream))
            return nullptr;
    }
    return row->feed;
}

std::shared_ptr<Folder> upsertFolder(const ServiceConnectorFolder& record,
                                     const std::vector<std::shared_ptr<Feed>>& feeds, const std::shared_ptr<User>& user,
                                     platform::Database& database, const FolderHandler& handler) {
    return Store::upsertFolder(record.extId(), record.title(), feeds, user, database, handler);
}

} // namespace tarvel
