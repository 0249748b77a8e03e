#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/objectdb/Database.h"
#include "platform/objectdb/Predicate.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceConnectorSignInPresenter.h"
#include "sync/ServiceError.h"

namespace tarvel {
namespace {

using platform::Database;
using platform::Field;

struct Membership {
    std::shared_ptr<Feed> feed;
    std::shared_ptr<Stream> feedRow;
    std::shared_ptr<Folder> folder;
    std::shared_ptr<Stream> folderRow;
};

std::optional<Membership> membership(const std::string& userId, const std::string& feedId,
                                     const std::string& folderExtId, Database& database) {
    auto user = database.object<User>(userId);
    auto feed = user ? database.object<Feed>(feedId) : nullptr;
    auto feedRow = feed ? database.object<Stream>(feedId) : nullptr;
    if (!feedRow)
        return std::nullopt;
    const auto folderId = Streamable::identifier(user->id(), "Folder", folderExtId);
    auto folder = database.object<Folder>(folderId);
    auto folderRow = folder ? database.object<Stream>(folderId) : nullptr;
    if (!folderRow)
        return std::nullopt;
    return Membership{feed, feedRow, folder, folderRow};
}

// One request of a subscription edit: (connector, feed id, the feed's external id).
using EditRequest = std::function<void(ServiceConnector& self, const std::string& feedId, const std::string& extId)>;

// Asks on the writer, with the feed's external id as it stands then: the requests of one edit go out in posting
// order, and each success posts its own store update behind them.
void postEditRequest(const std::weak_ptr<ServiceConnector>& weak, const std::string& feedId, EditRequest request) {
    Store::IO::writer()->perform(false, [weak, feedId, request = std::move(request)](Database& database) {
        auto self = weak.lock();
        auto feed = self ? database.object<Feed>(feedId) : nullptr;
        if (feed)
            request(*self, feedId, feed->extId());
    });
}

void storeRename(const std::string& userId, const std::string& extId, const std::string& title) {
    Store::IO::writer()->perform(true, [userId, extId, title](Database& database) {
        auto user = database.object<User>(userId);
        auto stream = user ? database.object<Stream>(Streamable::identifier(user->id(), "Feed", extId)) : nullptr;
        if (!stream)
            return;
        stream->setTitle(title);
        Store::IO::writer()->performOnMainAfterCommit(
            [streamId = stream->id(), title] { postStreamDidRename(streamId, title); });
    });
}

void storeAddedMembership(const std::weak_ptr<ServiceConnector>& weak, const std::string& feedId,
                          const std::string& folderExtId) {
    Store::IO::writer()->perform(true, [weak, feedId, folderExtId](Database& database) {
        auto self = weak.lock();
        auto rows = self ? membership(self->userid(), feedId, folderExtId, database) : std::nullopt;
        if (!rows)
            return;
        if (!rows->folder->feeds().contains(*rows->feed)) {
            rows->folder->feeds().append(rows->feed);
            rows->folderRow->setListed(true);
            rows->folderRow->setUnreadCount(rows->folderRow->unreadCount() + rows->feedRow->unreadCount());
            rows->folderRow->setStarredCount(rows->folderRow->starredCount() + rows->feedRow->starredCount());
        }
        self->streamDidChange(*rows->feed, *rows->feedRow, database);
    });
}

void storeRemovedMembership(const std::weak_ptr<ServiceConnector>& weak, const std::string& feedId,
                            const std::string& folderExtId) {
    Store::IO::writer()->perform(true, [weak, feedId, folderExtId](Database& database) {
        auto connector = weak.lock();
        auto rows = connector ? membership(connector->userid(), feedId, folderExtId, database) : std::nullopt;
        if (!rows)
            return;
        auto members = rows->folder->feeds();
        if (auto index = members.indexOf(*rows->feed)) {
            members.remove(*index);
            if (members.isEmpty())
                rows->folderRow->setListed(false);
            rows->folderRow->setUnreadCount(
                std::max<std::int64_t>(0, rows->folderRow->unreadCount() - rows->feedRow->unreadCount()));
            rows->folderRow->setStarredCount(
                std::max<std::int64_t>(0, rows->folderRow->starredCount() - rows->feedRow->starredCount()));
        }
        connector->streamDidChange(*rows->feed, *rows->feedRow, database);
    });
}

void requestRename(const std::string& title, ServiceConnector& self, const std::string&, const std::string& extId) {
    // Held until the service answers.
    self.renameStream(extId, title, [self = self.shared_from_this(), extId, title](Result<> renamed) {
        if (renamed)
            storeRename(self->userid(), extId, title);
    });
}

void requestNewFolder(const std::string& title, ServiceConnector& self, const std::string& feedId,
                      const std::string& extId) {
    self.addFolder(title, extId, [weak = self.weak_from_this(), feedId](Result<std::string> folderExtId) {
        if (folderExtId)
            storeAddedMembership(weak, feedId, *folderExtId);
    });
}

void requestAddToFolder(const std::string& folderExtId, ServiceConnector& self, const std::string& feedId,
                        const std::string& extId) {
    self.addFeed(extId, folderExtId, [weak = self.weak_from_this(), feedId, folderExtId](Result<> added) {
        if (added)
            storeAddedMembership(weak, feedId, folderExtId);
    });
}

void requestRemoveFromFolder(const std::string& folderExtId, ServiceConnector& self, const std::string& feedId,
                             const std::string& extId) {
    // Held until the service answers.
    self.removeFeed(extId, folderExtId, [self = self.shared_from_this(), feedId, folderExtId](Result<> removed) {
        if (removed)
            storeRemovedMembership(self, feedId, folderExtId);
    });
}

} // namespace

void ServiceConnector::subscribe(std::vector<Reader::FeedLink> feeds, std::vector<std::string> folders,
                                 std::optional<std::string> newFolder, Completion completion) {
    if (feeds.empty()) {
        if (completion)
            completion({});
        return;
    }
    subscribeInTurn(std::move(feeds), std::move(folders), std::move(newFolder),
                    [weak = weak_from_this(), completion = std::move(completion)](Result<> subscribed) mutable {
                        // The service lists the new feeds' articles at once; a sync already running brings them
                        // next time.
                        if (subscribed)
                            platform::MainQueue::async([weak] {
                                if (auto self = weak.lock())
                                    self->sync({});
                            });
                        if (completion)
                            completion(std::move(subscribed));
                    });
}

void ServiceConnector::subscribeInTurn(std::vector<Reader::FeedLink> feeds, std::vector<std::string> folders,
                                       std::optional<std::string> newFolder, Completion completion) {
    if (feeds.empty()) {
        if (completion)
            completion({});
        return;
    }
    auto feed = std::move(feeds.back());
    feeds.pop_back();
    subscribe(std::move(feed), folders, newFolder,
              [weak = weak_from_this(), feeds = std::move(feeds), folders, newFolder,
               completion = std::move(completion)](Result<> subscribed) mutable {
                  if (!subscribed) {
                      if (completion)
                          completion(std::move(subscribed));
                      return;
                  }
                  Store::IO::writer()->perform(false, [weak, feeds = std::move(feeds), folders = std::move(folders),
                                                       newFolder = std::move(newFolder),
                                                       completion = std::move(completion)](Database& database) mutable {
                      auto self = weak.lock();
                      auto user = self ? database.object<User>(self->userid()) : nullptr;
                      if (!user) {
                          if (completion)
                              completion(fail(silentFailure()));
                          return;
                      }
                      if (newFolder) {
                          auto made = Store::listedStreamsOfType(*user, "Folder", database)
                                          .filter(Field(Stream::Properties::title) == *newFolder);
                          if (!made.isEmpty()) {
                              folders.push_back(made.objects().front()->extId());
                              newFolder.reset();
                          }
                      }
                      self->subscribeInTurn(std::move(feeds), std::move(folders), std::move(newFolder),
                                            std::move(completion));
                  });
              });
}

void ServiceConnector::editSubscription(std::string feedId, std::optional<std::string> title,
                                        std::optional<std::string> newFolder, std::vector<std::string> addFolders,
                                        std::vector<std::string> removeFolders) {
    // Main's own connection: the interface asks from there.
    if (!Store::realm()->object<Feed>(feedId))
        return;
    auto weak = weak_from_this();
    if (title)
        postEditRequest(weak, feedId, std::bind_front(requestRename, *title));
    if (newFolder)
        postEditRequest(weak, feedId, std::bind_front(requestNewFolder, *newFolder));
    for (auto& folderExtId : addFolders)
        postEditRequest(weak, feedId, std::bind_front(requestAddToFolder, folderExtId));
    for (auto& folderExtId : removeFolders)
        postEditRequest(weak, feedId, std::bind_front(requestRemoveFromFolder, folderExtId));
}

void ServiceConnector::applySubscriptionEdit(std::string feedId, std::optional<std::string> title,
                                             std::vector<std::string> addFolders,
                                             std::vector<std::string> removeFolders) {
    auto weak = weak_from_this();
    // The feed's external id as it stands on the writer; the store steps follow in posting order.
    postEditRequest(weak, feedId,
                    [title = std::move(title), addFolders = std::move(addFolders),
                     removeFolders = std::move(removeFolders)](ServiceConnector& self, const std::string& id,
                                                               const std::string& extId) {
                        if (title)
                            storeRename(self.userid(), extId, *title);
                        for (const auto& folderExtId : addFolders)
                            storeAddedMembership(self.weak_from_this(), id, folderExtId);
                        for (const auto& folderExtId : removeFolders)
                            storeRemovedMembership(self.weak_from_this(), id, folderExtId);
                    });
}

std::string ServiceConnector::unsubscribeQuestion(std::string_view title) {
    return platform::fillingPlaceholder(platform::localizedString("Are you sure you want to unsubscribe from\n\"%@\"?"),
                                        title);
}

void ServiceConnector::unsubscribeFeed(std::string feedId, bool confirmed, std::function<void(bool removed)> done) {
    // Services may answer on their own threads; the caller hears on main.
    auto finish = [done = std::move(done)](bool removed) {
        if (!done)
            return;
        if (platform::MainQueue::isCurrent())
            done(removed);
        else
            platform::MainQueue::async([done, removed] { done(removed); });
    };
    // Main's own connection: the interface asks, and the confirmation shows the title read here.
    auto realm = Store::realm();
    auto feed = realm->object<Feed>(feedId);
    auto stream = feed ? realm->object<Stream>(feedId) : nullptr;
    if (!stream) {
        finish(false);
        return;
    }
    auto weak = weak_from_this();
    if (!confirmed) {
        ServiceConnectorSignInPresenter::queueAlert(
            {platform::localizedString("Unsubscribe"), unsubscribeQuestion(stream->title()),
             platform::localizedString("Unsubscribe"), platform::localizedString("Cancel")},
            [weak, feedId, finish](bool firstButton) {
                auto self = weak.lock();
                if (self && firstButton)
                    self->unsubscribeFeed(feedId, true, finish);
                else
                    finish(false);
            });
        return;
    }
    unsubscribe(feed->extId(), [weak, feedId, finish](Result<> unsubscribed) {
        if (!unsubscribed) {
            // A failure of our own, silentFailure() among them, gets the general text.
            const auto& error = unsubscribed.error();
            const bool ours = isServiceError(error);
            ServiceConnectorSignInPresenter::queueAlert(
                {platform::localizedString("Unable to Unsubscribe"),
                 ours ? platform::localizedString("An error occurred while unsubscribing. Please try again.")
                      : error.message,
                 platform::localizedString("OK"), std::nullopt});
            finish(false);
            return;
        }
        if (!weak.lock()) {
            finish(false);
            return;
        }
        Store::IO::writer()->perform(true, [weak, feedId](Database& database) {
            auto self = weak.lock();
            auto user = self ? database.object<User>(self->userid()) : nullptr;
            auto row = user ? database.object<Feed>(feedId) : nullptr;
            auto rowStream = row ? database.object<Stream>(feedId) : nullptr;
            if (rowStream)
                self->removeFeedItems(*user, *row, *rowStream, database);
        });
        finish(true);
    });
}

} // namespace tarvel
