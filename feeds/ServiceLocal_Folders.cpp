#include <algorithm>
#include <cctype>

#include <glib.h>

#include "feeds/CoreFeedParser.h"
#include "feeds/CoreParser_Feed.h"
#include "feeds/FeedEntryItem.h"
#include "feeds/ServiceLocal.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/objectdb/Database.h"
#include "platform/objectdb/Predicate.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User.h"
#include "sync/ServiceConnectorSignInPresenter.h"
#include "sync/ServiceConnectorStream.h"
#include "sync/ServiceError.h"
#include "sync/StoreSubscription.h"

namespace tarvel {
namespace {

using platform::Database;
using platform::Field;

// The listed folder of that name, made when missing; an existing one keeps its members.
std::shared_ptr<Folder> listedFolder(const std::string& name, const std::shared_ptr<User>& user, Database& database) {
    if (auto stream = database.object<Stream>(Streamable::identifier(user->id(), "Folder", name))) {
        if (auto folder = std::dynamic_pointer_cast<Folder>(stream->representedObject())) {
            stream->setListed(true);
            return folder;
        }
    }
    return upsertFolder(ServiceLocal::NamedFolder(name), {}, user, database);
}

std::string randomUUID() {
    gchar* raw = g_uuid_string_random();
    std::string uuid(raw);
    g_free(raw);
    std::transform(uuid.begin(), uuid.end(), uuid.begin(), [](unsigned char c) { return std::toupper(c); });
    return uuid;
}

void recountFolder(Stream& stream, Folder& folder, Database& database) {
    std::int64_t unread = 0, starred = 0;
    for (const auto& feed : folder.feeds().objects()) {
        if (auto row = database.object<Stream>(feed->id())) {
            unread += row->unreadCount();
            starred += row->starredCount();
        }
    }
    stream.setUnreadCount(unread);
    stream.setStarredCount(starred);
}

} // namespace

void ServiceLocal::createAccount(std::function<void(Result<std::string> userId)> completion) {
    std::optional<std::string> userId;
    Store::IO::writer()->performAndWait(true, [&](Database& database) {
        auto service = database.object<Service>(kServiceId);
        if (!service)
            return;
        auto user = std::make_shared<User>(service, randomUUID());
        user->setTitle(platform::localizedString("Feeds"));
        user->setUsername(platform::localizedString("Local"));
        if (database.add(user))
            userId = user->id();
    });
    platform::MainQueue::async([completion = std::move(completion), userId] {
        if (!completion)
            return;
        if (userId)
            completion(*userId);
        else
            completion(fail(Error{Error::kDomain, 500, platform::localizedString("The account could not be created."),
                                  "no \"Local\" service row"}));
    });
}

void ServiceLocal::subscribe(std::vector<Reader::FeedLink> feeds, std::vector<std::string> folders,
                             std::optional<std::string> newFolder, Completion completion) {
    const bool hashes = syncsWithCloud();
    auto weak = weakSelf();
    Store::IO::writer()->perform(true, [weak, hashes, feeds = std::move(feeds), folders = std::move(folders),
                                        newFolder = std::move(newFolder),
                                        completion = std::move(completion)](Database& database) mutable {
        auto self = weak.lock();
        auto user = self ? database.object<User>(self->userid()) : nullptr;
        if (!user) {
            if (completion)
                completion(fail(silentFailure()));
            return;
        }
        if (newFolder)
            folders.push_back(*newFolder);
        std::vector<std::shared_ptr<Folder>> targets;
        for (const auto& title : folders) {
            if (auto folder = listedFolder(title, user, database))
                targets.push_back(folder);
        }
        for (const auto& link : feeds) {
            auto result = CoreParser::Feed::discovered(link.title, link.href, link.link, hashes);
            if (link.initialTitle)
                result.title = link.initialTitle;
            auto feed = self->upsertFeed(result, user, database);
            auto stream = feed ? database.object<Stream>(feed->id()) : nullptr;
            if (!stream)
                continue;
            const bool json = link.type && link.type->find("json") != std::string::npos;
            stream->setDataValue(CoreFeedParser::storedName(json ? CoreFeedParser::DocumentKind::json
                                                                 : CoreFeedParser::DocumentKind::xml),
                                 "type");
            stream->setStringDictionary({}, "caching");
            stream->setInteger(0, "override_title");
            stream->setDataValue("0", "newest");
            stream->setStringArray({}, "previously");
            stream->setDataValue(std::nullopt, "since");
            for (const auto& folder : targets) {
                if (!folder->feeds().contains(*feed))
                    folder->feeds().append(feed);
            }
            self->recordStreamChange(*feed, *stream, database);
            self->makeParser(*feed, *stream);
        }
        for (const auto& folder : targets) {
            if (auto row = database.object<Stream>(folder->id()))
                recountFolder(*row, *folder, database);
        }
        self->updateUnreadCounts(database);
        self->updateStarredCounts(database);
        if (completion)
            completion({});
    });
}

void ServiceLocal::unsubscribe(std::string, Completion completion) {
    // Nothing to tell a server: the base removes the feed's articles after this answer.
    if (completion)
        completion({});
}

void ServiceLocal::renameStream(std::string extId, std::string title, Completion completion) {
    auto weak = weakSelf();
    Store::IO::writer()->perform(true, [weak, extId = std::move(extId), title = std::move(title),
                                        completion = std::move(completion)](Database& database) {
        auto self = weak.lock();
        auto user = self ? database.object<User>(self->userid()) : nullptr;
        auto stream = user ? database.object<Stream>(Streamable::identifier(user->id(), "Feed", extId)) : nullptr;
        auto feed = stream ? std::dynamic_pointer_cast<Feed>(stream->representedObject()) : nullptr;
        if (feed) {
            stream->setInteger(1, "override_title");
            stream->setTitle(title);
            self->recordStreamChange(*feed, *stream, database);
            // Through the reader, whose view the sidebar reads.
            Store::IO::writer()->performOnMainAfterCommit(
                [weak, streamId = stream->id(), title] {
                    if (weak.lock())
                        postStreamDidRename(streamId, title);
                },
                Store::IO::reader());
        }
        if (completion)
            completion(fail(silentFailure())); // written here: the caller has nothing left to apply
    });
}

bool ServiceLocal::renameFolder(std::string folderId, std::string title) {
    // Main's own connection: the sidebar asks, and a taken name is refused there before anything is written.
    auto realm = Store::realm();
    auto folder = realm->object<Folder>(folderId);
    if (!folder)
        return true;
    auto stream = realm->object<Stream>(folder->id());
    if ((stream ? stream->title() : std::string()) == title)
        return true;
    if (auto user = realm->object<User>(userid())) {
        auto taken =
            Store::listedStreamsOfType(*user, "Folder", *realm).filter(Field(Stream::Properties::title) == title);
        if (!taken.isEmpty()) {
            ServiceConnectorSignInPresenter::queueAlert(
                {platform::localizedString("A folder with this name already exists."), "",
                 platform::localizedString("OK"), std::nullopt});
            return false;
        }
    }
    auto weak = weakSelf();
    Store::IO::writer()->perform(true, [weak, folderId, title](Database& database) {
        if (auto self = weak.lock())
            self->moveFolder(folderId, title, database);
    });
    return true;
}

void ServiceLocal::moveFolder(const std::string& folderId, const std::string& title, Database& database) {
    auto user = database.object<User>(userid());
    auto from = database.object<Folder>(folderId);
    auto fromRow = from ? database.object<Stream>(from->id()) : nullptr;
    if (!user || !fromRow)
        return;
    auto toRow = Streamable::fetchOrCreate<Folder>(user, title, true, database);
    auto to = toRow ? std::dynamic_pointer_cast<Folder>(toRow->representedObject()) : nullptr;
    if (!to)
        return;
    toRow->setListed(true);
    toRow->setTitle(title);
    // A name that leads back to the folder's own rows only retitles it: moving the feeds onto themselves and then
    // emptying the source would lose them all.
    if (toRow->isManaged() && toRow->id() == fromRow->id())
        return;
    if (!toRow->isManaged()) {
        if (!database.add(to) || !database.add(toRow))
            return;
        toRow = database.object<Stream>(toRow->id());
        to = toRow ? std::dynamic_pointer_cast<Folder>(toRow->representedObject()) : nullptr;
        if (!to)
            return;
    }
    for (const auto& feed : from->feeds().objects()) {
        if (!to->feeds().contains(*feed))
            to->feeds().append(feed);
    }
    // From the members: a merge into a folder that had feeds of its own must not drop their counts.
    recountFolder(*toRow, *to, database);
    fromRow->setUnreadCount(0);
    fromRow->setStarredCount(0);
    from->feeds().removeAll();
    fromRow->setListed(false);
    if (Folder::isExpanded(fromRow->id()))
        Folder::setExpanded(true, toRow->id(), true);
    for (const auto& feed : to->feeds().objects()) {
        if (auto row = database.object<Stream>(feed->id()))
            recordStreamChange(*feed, *row, database);
    }
}

void ServiceLocal::deleteFolder(std::string folderId) {
    auto weak = weakSelf();
    Store::IO::writer()->perform(true, [weak, folderId](Database& database) {
        auto folder = database.object<Folder>(folderId);
        auto stream = folder ? database.object<Stream>(folder->id()) : nullptr;
        if (!stream)
            return;
        const auto members = folder->feeds().objects();
        stream->setUnreadCount(0);
        stream->setStarredCount(0);
        folder->feeds().removeAll();
        stream->setListed(false);
        for (const auto& feed : members) {
            auto row = database.object<Stream>(feed->id());
            if (auto self = weak.lock(); self && row)
                self->recordStreamChange(*feed, *row, database);
        }
    });
}

void ServiceLocal::addFolder(std::string title, std::string,
                             std::function<void(Result<std::string> folderExtId)> completion) {
    auto weak = weakSelf();
    Store::IO::writer()->perform(
        true, [weak, title = std::move(title), completion = std::move(completion)](Database& database) {
            auto self = weak.lock();
            auto user = self ? database.object<User>(self->userid()) : nullptr;
            auto folder = user ? listedFolder(title, user, database) : nullptr;
            if (!completion)
                return;
            if (folder)
                completion(folder->extId());
            else
                completion(fail(silentFailure()));
        });
}

void ServiceLocal::streamDidChange(Feed& feed, Stream& stream, Database& database) {
    recordStreamChange(feed, stream, database);
}

} // namespace tarvel
