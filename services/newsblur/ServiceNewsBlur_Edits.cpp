#include <algorithm>
#include <utility>

#include "platform/objectdb/Database.h"
#include "services/common/JSONDecoding.h"
#include "services/newsblur/ServiceNewsBlur.h"
#include "services/newsblur/ServiceNewsBlur_StreamsList.h"
#include "store/Edit_Phase.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User.h"
#include "sync/ServiceError.h"
#include "sync/StoreSubscription.h"

namespace tarvel {

namespace {

using platform::Database;
using Action = Edit::Action;

std::optional<std::string_view> editPath(std::int64_t action) {
    switch (static_cast<Action>(action)) {
    case Action::read:
    case Action::itemsRead:
        return "reader/mark_story_hashes_as_read";
    case Action::unread:
        return "reader/mark_story_hash_as_unread";
    case Action::starred:
        return "reader/mark_story_hash_as_starred";
    case Action::unstarred:
        return "reader/mark_story_hash_as_unstarred";
    default:
        return std::nullopt;
    }
}

// Only 200 counts: any other status below 400 is a failure the request reports without an error.
Result<> statusOf(const Result<ServiceNewsBlur::Answer>& answer) {
    if (!answer)
        return fail(answer.error());
    if (answer->response.statusCode != 200)
        return fail(silentFailure());
    return {};
}

} // namespace

std::weak_ptr<ServiceNewsBlur> ServiceNewsBlur::weakNewsBlur() {
    return std::static_pointer_cast<ServiceNewsBlur>(shared_from_this());
}

void ServiceNewsBlur::edit() {
    auto weak = weakNewsBlur();
    Store::IO::writer()->perform(false, [weak](Database& database) {
        auto self = weak.lock();
        if (!self)
            return;
        // An account gone from the store sends nothing, and the run hears of it rather than waiting.
        if (!database.object<User>(self->userid())) {
            self->editDidFinish(false, std::nullopt);
            return;
        }
        Edit::Phase::Service service;
        service.handles = [](std::int64_t action) { return editPath(action).has_value(); };
        service.send = [weak](const Edit::Phase::Request& request, Edit::Phase::Sent sent) {
            auto connector = weak.lock();
            if (!connector)
                return; // the phase stops with its owner
            Write::Parameters parameters;
            if (request.action == static_cast<std::int64_t>(Action::itemsRead))
                parameters.emplace("story_hash", Write::FormValue::list(request.extIds));
            else
                parameters.emplace("story_hash", request.data);
            connector->requestForm(parameters, *editPath(request.action), "POST", std::nullopt,
                                   [sent = std::move(sent)](Result<Answer> answer) { sent(statusOf(answer)); });
        };
        service.finish = [weak](Result<> result) {
            if (auto connector = weak.lock())
                connector->editDidFinish(result.has_value(), result ? std::nullopt : reportedError(result.error()));
        };
        Edit::Phase::run(self->userid(), std::weak_ptr<const void>(weak), std::move(service));
    });
}

void ServiceNewsBlur::subscribe(Reader::FeedLink feed, std::vector<std::string> folders,
                                std::optional<std::string> newFolder, Completion completion) {
    auto weak = weakNewsBlur();
    requestForm({{"url", feed.href}}, "reader/add_url", "POST", std::nullopt,
                [weak, folders = std::move(folders), newFolder = std::move(newFolder),
                 completion = std::move(completion)](Result<Answer> answer) mutable {
                    if (!answer || answer->response.statusCode != 200) {
                        completion(fail(silentFailure()));
                        return;
                    }
                    auto added = services::decodeBody(answer->data, &SubscriptionFromAddUrl::from_json);
                    if (!added) {
                        completion(fail(added.error()));
                        return;
                    }
                    Store::IO::writer()->perform(true, [weak, added = std::move(*added), folders = std::move(folders),
                                                        newFolder = std::move(newFolder),
                                                        completion = std::move(completion)](Database& database) {
                        auto self = weak.lock();
                        auto user = self ? database.object<User>(self->userid()) : nullptr;
                        auto stored =
                            user ? storeSubscription(SubscriptionRole(added.feed), true, user, database) : nullptr;
                        if (!stored) {
                            completion(fail(silentFailure()));
                            return;
                        }
                        // The folder requests follow on the writer once this transaction has committed.
                        self->editSubscription(stored->id(), std::nullopt, newFolder, folders, {});
                        completion({});
                    });
                });
}

void ServiceNewsBlur::unsubscribe(std::string extId, Completion completion) {
    auto database = Store::realm();
    auto user = database->object<User>(userid());
    auto feed = user ? database->object<Feed>(Streamable::identifier(user->id(), "Feed", extId)) : nullptr;
    if (!feed) {
        completion(fail(silentFailure()));
        return;
    }
    auto folders = std::make_shared<std::vector<std::string>>();
    for (const auto& folder : feed->folders())
        folders->push_back(folder->extId());
    deleteFeed(std::move(extId), std::nullopt, std::move(folders), std::move(completion));
}

void ServiceNewsBlur::deleteFeed(std::string extId, std::optional<std::string> folder,
                                 std::shared_ptr<std::vector<std::string>> remaining, Completion completion) {
    Write::Parameters parameters{{"feed_id", extId}};
    if (folder)
        parameters.emplace("in_folder", *folder);
    auto weak = weakNewsBlur();
    requestForm(parameters, "reader/delete_feed", "POST", std::nullopt,
                [weak, extId, remaining, completion = std::move(completion)](Result<Answer> answer) mutable {
                    if (auto refused = statusOf(answer); !refused) {
                        completion(std::move(refused));
                        return;
                    }
                    if (remaining->empty()) {
                        completion({});
                        return;
                    }
                    auto self = weak.lock();
                    if (!self)
                        return;
                    // The last folder first.
                    auto next = std::move(remaining->back());
                    remaining->pop_back();
                    self->deleteFeed(std::move(extId), std::move(next), remaining, std::move(completion));
                });
}

void ServiceNewsBlur::renameStream(std::string extId, std::string title, Completion completion) {
    requestForm({{"feed_id", extId}, {"feed_title", title}}, "reader/rename_feed", "POST", std::nullopt,
                [completion = std::move(completion)](Result<Answer> answer) { completion(statusOf(answer)); });
}

std::optional<std::string> ServiceNewsBlur::feedURL(const std::string& feedExtId) const {
    auto database = Store::realm();
    auto user = database->object<User>(userid());
    auto stream = user ? database->object<Stream>(Streamable::identifier(user->id(), "Feed", feedExtId)) : nullptr;
    auto feed = stream ? std::dynamic_pointer_cast<Feed>(stream->representedObject()) : nullptr;
    return feed ? feed->url() : std::nullopt;
}

void ServiceNewsBlur::addFolder(std::string title, std::string feedExtId,
                                std::function<void(Result<std::string> folderExtId)> completion) {
    const auto url = feedURL(feedExtId);
    if (!url) {
        completion(fail(silentFailure()));
        return;
    }
    auto weak = weakNewsBlur();
    requestForm({{"folder", title}}, "reader/add_folder", "POST", std::nullopt,
                [weak, title, url = *url, completion = std::move(completion)](Result<Answer> answer) mutable {
                    if (auto refused = statusOf(answer); !refused) {
                        completion(fail(refused.error()));
                        return;
                    }
                    Store::IO::writer()->perform(
                        true, [weak, title, url, completion = std::move(completion)](Database& database) mutable {
                            auto self = weak.lock();
                            if (!self)
                                return;
                            if (auto user = database.object<User>(self->userid())) {
                                const Tagging empty{.id = title};
                                upsertFolder(TaggingRole(empty), {}, user, database);
                            }
                            self->requestForm({{"url", url}, {"folder", title}}, "reader/add_url", "POST", std::nullopt,
                                              [title, completion = std::move(completion)](Result<Answer> added) {
                                                  if (auto refused = statusOf(added); !refused)
                                                      completion(fail(refused.error()));
                                                  else
                                                      completion(title);
                                              });
                        });
                });
}

void ServiceNewsBlur::addFeed(std::string feedExtId, std::string folderExtId, Completion completion) {
    const auto url = feedURL(feedExtId);
    if (!url) {
        completion(fail(silentFailure()));
        return;
    }
    requestForm({{"url", *url}, {"folder", folderExtId}}, "reader/add_url", "POST", std::nullopt,
                [completion = std::move(completion)](Result<Answer> answer) { completion(statusOf(answer)); });
}

void ServiceNewsBlur::removeFeed(std::string feedExtId, std::string folderExtId, Completion completion) {
    auto database = Store::realm();
    auto user = database->object<User>(userid());
    auto feed = user ? database->object<Feed>(Streamable::identifier(user->id(), "Feed", feedExtId)) : nullptr;
    if (!feed) {
        completion(fail(silentFailure()));
        return;
    }
    const auto folders = feed->folders();
    const bool filedElsewhere =
        std::any_of(folders.begin(), folders.end(), [&](const auto& folder) { return folder->extId() != folderExtId; });
    // The service drops a subscription that is left in no folder at all, top level included: a feed kept in another
    // folder can simply leave this one, while the last folder's feed moves to the top level and stays subscribed.
    Write::Parameters parameters{{"feed_id", feedExtId}, {"in_folder", folderExtId}};
    if (!filedElsewhere)
        parameters.emplace("to_folder", "");
    requestForm(parameters, filedElsewhere ? "reader/delete_feed" : "reader/move_feed_to_folder", "POST", std::nullopt,
                [completion = std::move(completion)](Result<Answer> answer) { completion(statusOf(answer)); });
}

} // namespace tarvel
