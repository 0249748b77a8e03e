/*
 * Turns the account's pending edits into calls of the Pocket API and sorts the answers into done,
 * refused for good and failed. edit() hands Edit::Phase a set of callbacks that tell which kinds
 * are handled, build a call with editRequest and post it, and take the final result. They hold the
 * service weakly, so a phase under way does not keep it alive.
 */
#include <utility>

#include "platform/objectdb/Database.h"
#include "services/readlater/pocket/ServicePocket.h"
#include "store/Edit.h"
#include "store/Edit_Phase.h"
#include "store/Item.h"
#include "store/Store.h"
#include "store/Tag.h"
#include "sync/ServiceError.h"

namespace tarvel::services::pocket {

namespace {

using Action = Edit::Action;
using JSON = nlohmann::json;

JSON action(const char* name, const std::string& itemId) {
    return JSON{{"action", name}, {"item_id", itemId}};
}

// "send" takes a list even for a single action: archiving item 42 posts one "actions" array
// holding one object with "archive" and "42".
ServicePocket::EditRequest send(JSON actions) {
    return {.method = "send", .parameters = JSON{{"actions", std::move(actions)}}};
}

// The item's tags as they are now, whatever the edit says was added or removed.
std::optional<ServicePocket::EditRequest> tagsRequest(const std::string& data) {
    // The edit's data serves only to find the item; the tags themselves are read from the store
    // below.
    auto tagData = Edit::TagData::decode(data);
    if (!tagData || !tagData->itemId)
        return std::nullopt;
    auto item = Store::realm()->object<Item>(*tagData->itemId);
    if (!item)
        return std::nullopt;
    std::string names;
    for (const auto& tag : item->tags()) {
        if (!names.empty())
            names += ',';
        names += tag->extId();
    }
    // With no tag left there is no list to replace with, so the clearing has an action of its own.
    if (names.empty())
        return send(JSON::array({action("tags_clear", item->extId())}));
    // The whole set is sent, not a difference, so sending the same edit twice leaves the same
    // tags. An item tagged "a" and "b" sends "a,b".
    auto replace = action("tags_replace", item->extId());
    replace["tags"] = names;
    return send(JSON::array({std::move(replace)}));
}

} // namespace

std::optional<ServicePocket::EditRequest> ServicePocket::editRequest(std::int64_t kind, const std::string& data,
                                                                     const std::vector<std::string>& extIds) {
    // What data holds depends on the kind: the item's id for the single-item kinds, the address
    // for itemAdded, an encoded TagData for tagsChanged. itemsRead ignores it and reads extIds.
    switch (static_cast<Action>(kind)) {
    case Action::read:
        return send(JSON::array({action("archive", data)}));
    case Action::unread:
        return send(JSON::array({action("readd", data)}));
    case Action::starred:
        return send(JSON::array({action("favorite", data)}));
    case Action::unstarred:
        return send(JSON::array({action("unfavorite", data)}));
    case Action::itemDeleted:
        return send(JSON::array({action("delete", data)}));
    case Action::itemAdded:
        return EditRequest{.method = "add", .parameters = JSON{{"url", data}}};
    case Action::itemsRead: {
        // Many items read at once: one archive each, in one call.
        auto actions = JSON::array();
        for (const auto& id : extIds)
            if (!id.empty())
                actions.push_back(action("archive", id));
        // Ids "7", "" and "9" make two archives; blank ids alone make no call at all.
        if (actions.empty())
            return std::nullopt;
        return send(std::move(actions));
    }
    case Action::tagsChanged:
        return tagsRequest(data);
    default:
        return std::nullopt;
    }
}

void ServicePocket::edit() {
    auto weak = weakPocket();
    Edit::Phase::Service service;
    // Keep these kinds in step with editRequest: one accepted here without a case there yields no
    // request and is refused for good.
    service.handles = [](std::int64_t kind) {
        switch (static_cast<Action>(kind)) {
        case Action::read:
        case Action::unread:
        case Action::starred:
        case Action::unstarred:
        case Action::itemAdded:
        case Action::itemDeleted:
        case Action::itemsRead:
        case Action::tagsChanged:
            return true;
        default:
            return false;
        }
    };
    service.send = [weak](const Edit::Phase::Request& request, Edit::Phase::Sent sent) {
        auto self = weak.lock();
        if (!self)
            return; // the phase stops with its owner
        auto edit = editRequest(request.action, request.data, request.extIds);
        if (!edit) {
            // A tag edit whose item went, or a list of blank ids: nothing will ever make it sendable.
            sent(fail(refusedEditError(0, "nothing to send")));
            return;
        }
        // A 400 or 404 becomes the refused error that refusedForGood recognises below; other
        // failures pass on the error they came with.
        self->post(edit->method, std::move(edit->parameters),
                   [sent = std::move(sent)](Result<std::string> body, int status) {
                       if (body)
                           sent({});
                       else if (status == 400 || status == 404)
                           sent(fail(refusedEditError(status, "")));
                       else
                           sent(fail(std::move(body.error())));
                   });
    };
    service.refusedForGood = [](const Error& error) { return isRefusedEditError(error); };
    service.finish = [weak](Result<> result) {
        if (auto self = weak.lock())
            self->editDidFinish(result.has_value(), result ? std::nullopt : reportedError(result.error()));
    };
    Edit::Phase::run(userid(), std::weak_ptr<const void>(weak), std::move(service));
}

} // namespace tarvel::services::pocket
