#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/objectdb/Database.h"
#include "platform/objectdb/Predicate.h"
#include "services/common/AccountKeys.h"
#include "services/common/JSONDecoding.h"
#include "services/common/WriterAccount.h"
#include "services/newsblur/ServiceNewsBlur.h"
#include "services/newsblur/ServiceNewsBlur_Entry.h"
#include "services/newsblur/ServiceNewsBlur_StreamsList.h"
#include "services/newsblur/ServiceNewsBlur_UnreadHashes.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User.h"
#include "sync/ServiceConnector_Sync.h"
#include "sync/ServiceError.h"
#include "sync/StoreSubscription.h"

namespace tarvel {

namespace {

using platform::Database;
using platform::MainQueue;
using services::primaryKeys;
using services::removeFirst;

// What a hash answer leaves for the run: the list, or the error (silentFailure() for none).
Result<std::vector<std::string>> unreadHashesOf(const Result<ServiceNewsBlur::Answer>& answer) {
    if (!answer)
        return fail(answer.error());
    auto hashes = ServiceNewsBlur::UnreadHashes::decode(answer->data);
    if (!hashes)
        return fail(hashes.error());
    if (!hashes->authenticated)
        return fail(silentFailure());
    return hashes->flattenStoryHashes();
}

Result<std::vector<std::string>> starredHashesOf(const Result<ServiceNewsBlur::Answer>& answer) {
    if (!answer)
        return fail(answer.error());
    auto hashes = services::decodeBody(answer->data, &ServiceNewsBlur::StarredHashes::from_json);
    if (!hashes)
        return fail(hashes.error());
    if (!hashes->authenticated)
        return fail(silentFailure());
    return hashes->starred_story_hashes.value_or(std::vector<std::string>{});
}

// A hash is server text: "&", "#" or "=" in it must not add a parameter or cut the address. ":" is kept, as a
// query allows it and the service writes its hashes with one.
std::string queryValue(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~' || c == ':';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace

struct ServiceNewsBlur::FeedsAnswer {
    std::vector<Subscription> subscriptions;
    std::vector<Tagging> folders;
};

std::string ServiceNewsBlur::storiesPath(std::string_view path, const std::vector<std::string>& hashes) {
    std::string out(path);
    out += '?';
    for (std::size_t index = 0; index < hashes.size(); ++index) {
        if (index > 0)
            out += '&';
        out += "h=" + queryValue(hashes[index]);
    }
    return out;
}

Result<ServiceNewsBlur::FeedsAnswer> ServiceNewsBlur::decodeFeeds(const Result<Answer>& answer) {
    if (!answer)
        return fail(answer.error());
    auto list = services::decodeBody(answer->data, &StreamsList::from_json);
    if (!list)
        return fail(list.error());
    auto folders = Tagging::folderList(answer->data);
    if (!folders)
        return fail(folders.error());
    if (!list->authenticated)
        return fail(unableToSignInError());
    if (!list->feeds)
        return fail(silentFailure());
    FeedsAnswer out;
    out.subscriptions.reserve(list->feeds->size());
    for (auto& [key, subscription] : *list->feeds)
        out.subscriptions.push_back(std::move(subscription));
    out.folders = std::move(*folders);
    return out;
}

void ServiceNewsBlur::syncContent() {
    if (syncer()->isStopped())
        return;
    auto weak = weakNewsBlur();
    const auto run = syncer()->generation();
    request("reader/feeds", std::nullopt, "GET", std::nullopt, [weak, run](Result<Answer> answer) {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        auto feeds = decodeFeeds(answer);
        if (!feeds) {
            self->syncDidFinish(false, reportedError(feeds.error()));
            return;
        }
        if (!Store::realm()->object<User>(self->userid())) {
            self->syncDidFinish(false, std::nullopt);
            return;
        }
        Store::IO::writer()->perform(true, [weak, run, feeds = std::move(*feeds)](Database& database) {
            if (auto again = weak.lock())
                again->storeFeeds(run, feeds, database);
        });
    });
}

void ServiceNewsBlur::storeFeeds(std::uint64_t run, const FeedsAnswer& answer, Database& database) {
    auto user = services::writerAccount(*this, database);
    if (!user)
        return;
    auto& sync = *syncer();
    auto deleteFeeds = primaryKeys<Feed>(*user, database);
    for (const auto& subscription : answer.subscriptions) {
        auto feed = storeSubscription(SubscriptionRole(subscription), true, user, database);
        if (feed && subscription.active.value_or(true))
            removeFirst(deleteFeeds, feed->id());
    }
    sync.deleteFeedIds = std::move(deleteFeeds);

    auto deleteFolders = primaryKeys<Folder>(*user, database);
    for (const auto& record : answer.folders) {
        std::vector<std::shared_ptr<Feed>> members;
        for (const auto& feedId : record.feeds) {
            const auto id = Streamable::identifier(user->id(), "Feed", feedId);
            auto feed = database.object<Feed>(id);
            auto stream = feed ? database.object<Stream>(id) : nullptr;
            if (stream && stream->listed())
                members.push_back(std::move(feed));
        }
        auto folder = upsertFolder(TaggingRole(record), members, user, database);
        if (!folder)
            continue;
        if (!members.empty())
            removeFirst(deleteFolders, folder->id());
        else if (auto stream = database.object<Stream>(folder->id()))
            stream->setListed(false);
    }
    sync.deleteFolderIds = std::move(deleteFolders);

    auto weak = weakNewsBlur();
    MainQueue::async([weak, run] {
        if (auto self = weak.lock())
            self->requestUnreadHashes(run);
    });
}

void ServiceNewsBlur::requestUnreadHashes(std::uint64_t run) {
    if (!syncer()->isRunning(run))
        return;
    auto weak = weakNewsBlur();
    request("reader/unread_story_hashes", std::nullopt, "GET", std::nullopt, [weak, run](Result<Answer> answer) {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        auto hashes = unreadHashesOf(answer);
        if (!hashes) {
            self->syncDidFinish(false, reportedError(hashes.error()));
            return;
        }
        self->syncer()->setUnreadItemIds(std::move(*hashes));
        self->requestStarredHashes(run);
    });
}

void ServiceNewsBlur::requestStarredHashes(std::uint64_t run) {
    if (!syncer()->isRunning(run))
        return;
    auto weak = weakNewsBlur();
    request("reader/starred_story_hashes", std::nullopt, "GET", std::nullopt, [weak, run](Result<Answer> answer) {
        auto self = weak.lock();
        if (!self || !self->syncer()->isRunning(run))
            return;
        auto hashes = starredHashesOf(answer);
        if (!hashes) {
            self->syncDidFinish(false, reportedError(hashes.error()));
            return;
        }
        self->syncer()->setStarredItemIds(std::move(*hashes));
        MainQueue::async([weak, run] {
            auto again = weak.lock();
            if (!again || !again->syncer()->isRunning(run))
                return;
            again->updateItemStates(true, [weak] {
                if (auto last = weak.lock())
                    last->syncDidFinish(true, std::nullopt);
            });
        });
    });
}

void ServiceNewsBlur::fetchUnreadItems(std::vector<std::string> ids, ItemsCompletion completion) {
    fetchStories("reader/river_stories", ids, std::move(completion));
}

void ServiceNewsBlur::fetchStarredItems(std::vector<std::string> ids, ItemsCompletion completion) {
    fetchStories("reader/starred_stories", ids, std::move(completion));
}

void ServiceNewsBlur::fetchStories(std::string_view path, const std::vector<std::string>& ids,
                                   ItemsCompletion completion) {
    request(storiesPath(path, ids), std::nullopt, "GET", std::nullopt,
            [completion = std::move(completion)](Result<Answer> answer) {
                if (!answer) {
                    completion(fail(answer.error()));
                    return;
                }
                auto list = services::decodeBody(answer->data, &EntryList::from_json);
                if (!list) {
                    completion(fail(list.error()));
                    return;
                }
                if (!list->authenticated) {
                    completion(fail(unableToSignInError()));
                    return;
                }
                if (!list->stories) {
                    completion(fail(silentFailure()));
                    return;
                }
                completion(list->items());
            });
}

} // namespace tarvel
