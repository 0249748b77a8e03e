#include <utility>

#include "platform/objectdb/Database.h"
#include "services/feedwrangler/ServiceFeedWrangler.h"
#include "services/feedwrangler/ServiceFeedWrangler_Subscription.h"
#include "store/Edit_Phase.h"
#include "store/Feed.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "sync/ServiceError.h"
#include "sync/StoreSubscription.h"

namespace tarvel {

namespace {

using platform::Database;
using Action = Edit::Action;

} // namespace

std::optional<ServiceFeedWrangler::EditRequest> ServiceFeedWrangler::editRequest(std::int64_t action,
                                                                                 const std::string& data) {
    const auto update = [&](const char* key, const char* value) {
        return EditRequest{.path = "feed_items/update", .parameters = {{key, value}, {"feed_item_id", data}}};
    };
    switch (static_cast<Action>(action)) {
    case Action::read:
        return update("read", "true");
    case Action::unread:
        return update("read", "false");
    case Action::starred:
        return update("starred", "true");
    case Action::unstarred:
        return update("starred", "false");
    case Action::itemsRead:
        return EditRequest{.path = "feed_items/mark_all_read", .parameters = {{"feed_item_ids", data}}};
    default:
        return std::nullopt;
    }
}

void ServiceFeedWrangler::edit() {
    auto weak = weakWrangler();
    Store::IO::writer()->perform(false, [weak](Database& database) {
        auto self = weak.lock();
        if (!self)
            return;
        // An account gone from the store has nothing left to send.
        if (!database.object<User>(self->userid())) {
            self->editDidFinish(true, std::nullopt);
            return;
        }
        Edit::Phase::Service service;
        service.handles = [](std::int64_t action) { return editRequest(action, {}).has_value(); };
        service.send = [weak](const Edit::Phase::Request& request, Edit::Phase::Sent sent) {
            auto connector = weak.lock();
            if (!connector)
                return; // the phase stops with its owner
            auto edit = editRequest(request.action, request.data);
            connector->post(edit->path, std::move(edit->parameters),
                            [weak, sent = std::move(sent)](tarvel::Result<std::string> body) {
                                if (!weak.lock())
                                    return;
                                if (!body)
                                    sent(fail(body.error()));
                                else
                                    sent({});
                            });
        };
        service.finish = [weak](tarvel::Result<> result) {
            if (auto connector = weak.lock())
                connector->editDidFinish(result.has_value(), result ? std::nullopt : reportedError(result.error()));
        };
        Edit::Phase::run(self->userid(), std::weak_ptr<const void>(weak), std::move(service));
    });
}

void ServiceFeedWrangler::subscribe(Reader::FeedLink feed, std::vector<std::string>, std::optional<std::string>,
                                    Completion completion) {
    auto weak = weakWrangler();
    post("subscriptions/add_feed_and_wait", Read::Parameters{{"feed_url", feed.href}},
         [weak, completion = std::move(completion)](tarvel::Result<std::string> body) mutable {
             if (!body) {
                 completion(fail(body.error()));
                 return;
             }
             Store::IO::writer()->perform(
                 true, [weak, body = std::move(*body), completion = std::move(completion)](Database& database) {
                     auto self = weak.lock();
                     auto user = self ? database.object<User>(self->userid()) : nullptr;
                     if (!user) {
                         completion(fail(silentFailure()));
                         return;
                     }
                     auto list = services::decodeBody(body, &SubscriptionList::from_json);
                     if (!list) {
                         completion(fail(list.error()));
                         return;
                     }
                     if (!list->feed) {
                         completion(fail(silentFailure()));
                         return;
                     }
                     if (!storeSubscription(SubscriptionRole(*list->feed), true, user, database)) {
                         completion(fail(silentFailure()));
                         return;
                     }
                     completion({});
                 });
         });
}

void ServiceFeedWrangler::unsubscribe(std::string extId, Completion completion) {
    post("subscriptions/remove_feed", Read::Parameters{{"feed_id", extId}}, requestCompletion(std::move(completion)));
}

void ServiceFeedWrangler::renameStream(std::string extId, std::string title, Completion completion) {
    post("subscriptions/rename_feed", Read::Parameters{{"feed_id", extId}, {"feed_name", title}},
         requestCompletion(std::move(completion)));
}

} // namespace tarvel
