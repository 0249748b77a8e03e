/*
 * Carries the user's edits of feeds and folders to the service and, after an accepted answer, into
 * the store. Subscribing and editing both post the feed with its complete list of folders, then
 * write a new folder's row before applying the membership change that names it. Callbacks hold the
 * connector weakly and look the user up again on the writer's database, since objects read before
 * the request belong to another connection. Unsubscribing only tells the service, and adding a
 * folder only works out its id.
 */
#include <set>
#include <utility>

#include "platform/http/URL.h"
#include "platform/objectdb/Database.h"
#include "services/feedly/ServiceFeedly.h"
#include "services/feedly/ServiceFeedly_Subscription.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User.h"
#include "sync/ServiceError.h"
#include "sync/StoreSubscription.h"

namespace tarvel {

namespace {

using platform::Database;

// True only for an answer that arrived with a 2xx status; a Result holding a 404 is still refused.
bool isAccepted(const Result<ServiceFeedly::Answer>& answer) {
    return answer && answer->response.statusCode >= 200 && answer->response.statusCode <= 299;
}

// Meant for an answer isAccepted() turned down: a failed request keeps its own error, an answer
// with another status becomes the unknown error.
Error refusal(const Result<ServiceFeedly::Answer>& answer) {
    return answer ? unknownError() : answer.error();
}

} // namespace

// Builds the id on this side, so a new folder can be sent and stored under one id without asking
// the service first: account "U" and title "News" give "user/U/category/News". The title goes in
// unescaped.
std::string ServiceFeedly::categoryId(std::string_view accountExtId, std::string_view title) {
    return "user/" + std::string(accountExtId) + "/category/" + std::string(title);
}

// The completion is called once on each path: with an error when there is no user or the service
// refuses, and with success otherwise, even if nothing could be stored locally.
void ServiceFeedly::subscribe(Reader::FeedLink feed, std::vector<std::string> folders,
                              std::optional<std::string> newFolder, Completion completion) {
    auto account = user();
    if (!account) {
        completion(fail(silentFailure()));
        return;
    }
    auto categories = nlohmann::json::array();
    for (const auto& folder : folders)
        categories.push_back({{"id", folder}});
    std::optional<std::string> newFolderId;
    if (newFolder) {
        newFolderId = categoryId(account->extId(), *newFolder);
        // Only a new folder carries a label; known folders are named by id alone.
        categories.push_back({{"id", *newFolderId}, {"label", *newFolder}});
    }
    const nlohmann::json body = {{"id", "feed/" + feed.href}, {"categories", std::move(categories)}};
    // The body above is built from folders and newFolder first, because the capture here moves
    // them away.
    requestJSON(body, "subscriptions", "POST", std::nullopt,
                [weak = weakFeedly(), folders = std::move(folders), newFolder = std::move(newFolder),
                 newFolderId = std::move(newFolderId), completion = std::move(completion)](Result<Answer> answer) {
                    if (!isAccepted(answer)) {
                        completion(fail(refusal(answer)));
                        return;
                    }
                    // No subscription to store: the next sync brings it.
                    auto subscriptions = services::decodeListBody(answer->data, &Subscription::from_json);
                    if (!subscriptions || subscriptions->empty()) {
                        completion({});
                        return;
                    }
                    // One address was posted, so only the first subscription is stored. The
                    // closure keeps its own copy, which SubscriptionRecord refers to while it is
                    // being stored.
                    Store::IO::writer()->perform(true, [weak, first = subscriptions->front(), folders, newFolder,
                                                        newFolderId, completion](Database& database) {
                        auto self = weak.lock();
                        // A connector that is gone leaves owner null too, so self needs no check
                        // of its own further down.
                        auto owner = self ? database.object<User>(self->userid()) : nullptr;
                        if (!owner) {
                            completion(fail(silentFailure()));
                            return;
                        }
                        if (newFolder)
                            Store::upsertFolder(*newFolderId, *newFolder, {}, owner, database);
                        if (auto stored = storeSubscription(SubscriptionRecord(first), true, owner, database)) {
                            auto memberships = folders;
                            // newFolderId is set exactly when newFolder is, so the new folder
                            // joins the chosen ones in the membership edit.
                            if (newFolderId)
                                memberships.push_back(*newFolderId);
                            self->applySubscriptionEdit(stored->id(), std::nullopt, std::move(memberships), {});
                        }
                        completion({});
                    });
                });
}

void ServiceFeedly::unsubscribe(std::string extId, Completion completion) {
    const auto path = "subscriptions/" + platform::percentEncoded(extId, platform::isUnreservedCharacter);
    request("DELETE", path, std::nullopt, std::nullopt, [completion = std::move(completion)](Result<Answer> answer) {
        if (isAccepted(answer))
            completion({});
        else
            completion(fail(refusal(answer)));
    });
}

// The service is sent the complete resulting folder list, while the store is given only the
// additions and removals. A missing user, feed or row, or a refused request, ends the edit
// silently with the store unchanged.
void ServiceFeedly::editSubscription(std::string feedId, std::optional<std::string> title,
                                     std::optional<std::string> newFolder, std::vector<std::string> addFolders,
                                     std::vector<std::string> removeFolders) {
    // Main's own connection: the interface asks from there.
    auto database = Store::realm();
    auto account = user();
    // A feed and its stream row share one id, so feedId finds both.
    auto feed = account ? database->object<Feed>(feedId) : nullptr;
    auto stream = feed ? database->object<Stream>(feedId) : nullptr;
    if (!stream)
        return;
    // The set drops duplicates. Feed folders A and B with C added and A removed give B and C;
    // removals come last, so an id in both lists ends up removed.
    std::set<std::string> folders;
    for (const auto& folder : feed->folders().objects())
        folders.insert(folder->extId());
    folders.insert(addFolders.begin(), addFolders.end());
    for (const auto& removed : removeFolders)
        folders.erase(removed);
    auto categories = nlohmann::json::array();
    for (const auto& folder : folders)
        categories.push_back({{"id", folder}});
    std::optional<std::string> newFolderId;
    if (newFolder) {
        newFolderId = categoryId(account->extId(), *newFolder);
        categories.push_back({{"id", *newFolderId}, {"label", *newFolder}});
    }
    // The title is sent even when it is not being edited, with the present one standing in.
    const nlohmann::json body = {
        {"id", stream->extId()}, {"title", title.value_or(stream->title())}, {"categories", std::move(categories)}};
    requestJSON(body, "subscriptions", "POST", std::nullopt,
                [weak = weakFeedly(), feedId = std::move(feedId), title = std::move(title),
                 newFolder = std::move(newFolder), newFolderId = std::move(newFolderId),
                 addFolders = std::move(addFolders), removeFolders = std::move(removeFolders)](Result<Answer> answer) {
                    auto self = weak.lock();
                    if (!self || !isAccepted(answer))
                        return;
                    // Without a new folder there is no row to create first, so the edit is applied
                    // directly.
                    if (!newFolder) {
                        self->applySubscriptionEdit(feedId, title, addFolders, removeFolders);
                        return;
                    }
                    Store::IO::writer()->perform(true, [weak, feedId, title, newFolder, newFolderId, addFolders,
                                                        removeFolders](Database& writing) {
                        auto again = weak.lock();
                        auto owner = again ? writing.object<User>(again->userid()) : nullptr;
                        if (!owner)
                            return;
                        Store::upsertFolder(*newFolderId, *newFolder, {}, owner, writing);
                        auto memberships = addFolders;
                        memberships.push_back(*newFolderId);
                        again->applySubscriptionEdit(feedId, title, std::move(memberships), removeFolders);
                    });
                });
}

void ServiceFeedly::addFolder(std::string title, std::string /*feedExtId*/,
                              std::function<void(Result<std::string> folderExtId)> completion) {
    auto account = user();
    if (!account) {
        completion(fail(silentFailure()));
        return;
    }
    // Sends nothing and calls back before returning; the folder reaches the service with the first
    // feed posted into it.
    completion(categoryId(account->extId(), title));
}

} // namespace tarvel
