/*
 * Records the user's changes to Instapaper articles as edits and later replays them as API
 * requests. Changes come in through the record and add methods; edit() then starts Edit::Phase,
 * which calls back into sendEdit and learns the outcome through the sent callback. editOutcome
 * turns the answer of an article request into success, a refusal that drops the edit, or a failure
 * that keeps it. Tag changes take the longest path, since a new folder has to be created and its
 * id stored before the bookmark can be moved into it. Callbacks hold the connector weakly, so a
 * pending request does not keep it alive.
 */
#include <memory>
#include <utility>

#include "platform/dispatch/MainQueue.h"
#include "platform/objectdb/Database.h"
#include "services/readlater/instapaper/ServiceInstapaper.h"
#include "services/readlater/instapaper/ServiceInstapaper_Records.h"
#include "store/Edit.h"
#include "store/Edit_Phase.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/Service.h"
#include "store/Store_IO.h"
#include "store/Tag.h"
#include "store/User.h"
#include "sync/ServiceConnector_Sync.h"
#include "sync/ServiceError.h"

namespace tarvel::services::instapaper {

namespace {

using platform::Database;
using Action = Edit::Action;

// Archiving stands for marking read, so single and batch reads share an endpoint. Null means there
// is no plain per-bookmark request: itemAdded and tagsChanged get requests of their own in
// sendEdit, and the rest are not handled.
const char* bookmarkPath(Action action) {
    switch (action) {
    case Action::read:
    case Action::itemsRead:
        return "bookmarks/archive";
    case Action::unread:
        return "bookmarks/unarchive";
    case Action::starred:
        return "bookmarks/star";
    case Action::unstarred:
        return "bookmarks/unstar";
    case Action::itemDeleted:
        return "bookmarks/delete";
    default:
        return nullptr;
    }
}

// Has to match what sendEdit can send: apart from the two actions named here, sendEdit takes its
// path from bookmarkPath, and a null path must not reach sendEach.
bool isHandled(std::int64_t action) {
    const auto kind = static_cast<Action>(action);
    return bookmarkPath(kind) || kind == Action::itemAdded || kind == Action::tagsChanged;
}

// An answer Instapaper gave up on for good: an error from 1200 to 1299 (a bookmark or folder it does not have, a
// title it refuses). Such an edit would fail the same way in every later run.
bool isPermanentRefusal(const std::optional<std::string>& body) {
    if (!body)
        return false;
    // Codes 1200 and 1299 count as a refusal for good, 1199 and 1300 do not; neither does a body
    // that is no error array or whose first element has no code.
    const auto first = ServiceInstapaper::Err::first(*body);
    return first && first->error_code && *first->error_code >= 1200 && *first->error_code <= 1299;
}

// The outcome of one edit request: a refusal for good as the program's refused-edit error, which the edit phase
// drops; any other failure with its error, which keeps the edit.
Result<> editOutcome(bool ok, const std::optional<std::string>& data,
                     const std::optional<platform::HTTPURLResponse>& response, const std::optional<Error>& error) {
    if (ok)
        return {};
    if (isPermanentRefusal(data))
        return fail(refusedEditError(response ? response->statusCode : 0, *data));
    return fail(error.value_or(silentFailure()));
}

} // namespace

// Marking read also takes the article out of its tags, since a tag here stands for a folder and an
// archived bookmark is in none. Marking unread (1) stops once the edit is recorded.
void ServiceInstapaper::recordUnreadEdit(Item& item, std::int64_t unread, Database& database) {
    if (isLocal())
        return;
    Edit::record(database, item, Edit::unreadAction(unread));
    if (unread == 1)
        return;
    auto self = database.object<Item>(item.id());
    if (!self)
        return;
    for (const auto& tag : item.tags().objects())
        tag->remove(self, true);
}

void ServiceInstapaper::recordTagsEdit(Item& item, const std::shared_ptr<Tag>& created,
                                       const std::vector<std::shared_ptr<Tag>>& added,
                                       const std::vector<std::shared_ptr<Tag>>& removed, Database& database) {
    // Putting an article into a folder makes it unread again, in line with the sync, which stores
    // folder articles as unread. With only removed filled, the read state stays as it is. The
    // writer gets the id and not the object.
    if (Item::State::isUnread(item) != 1 && (created || !added.empty())) {
        Item::State::noteUnread(item, 1, true);
        Store::IO::writer()->perform(
            true, [itemId = item.id()](Database& writer) { Item::setUnreadFromInterface(writer, itemId, 1, false); });
    }
    ServiceConnector::recordTagsEdit(item, created, added, removed, database);
}

// Saves a link by way of the edits: the URL is the edit's data, which sendEdit later posts as
// "url". The edit is recorded before the sync is started, so that the run can find it.
void ServiceInstapaper::add(std::string url, Database& database) {
    if (trimmedText(url).empty())
        return;
    auto user = database.object<User>(userid());
    if (!user)
        return;
    Edit::record(database, user, Action::itemAdded, url);
    syncer()->start(false);
    postDidShare(sharingServiceIdentifier(), platform::UserInfo{{"url", url}});
}

void ServiceInstapaper::share(std::string url, Database& database) {
    auto service = database.object<Service>(kServiceId);
    if (!service)
        return;
    // The first account not marked deleted takes the link and ends the loop, so it is added at
    // most once; that return is also what allows url to be moved from inside the loop.
    for (const auto& user : service->users()) {
        if (user->deleted())
            continue;
        if (auto connector = std::dynamic_pointer_cast<ServiceInstapaper>(userConnector(*user)))
            connector->add(std::move(url), database);
        return;
    }
}

void ServiceInstapaper::edit() {
    auto weak = weakSelf();
    Store::IO::writer()->perform(false, [weak](Database& database) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!database.object<User>(self->userid())) {
            self->editDidFinish(true, std::nullopt);
            return;
        }
        Edit::Phase::Service service;
        service.handles = &isHandled;
        service.send = [weak](const Edit::Phase::Request& request, Edit::Phase::Sent sent) {
            if (auto connector = weak.lock())
                connector->sendEdit(request.action, request.data, request.extIds, std::move(sent));
        };
        service.refusedForGood = &isRefusedEditError;
        service.finish = [weak](Result<> result) {
            if (auto connector = weak.lock())
                connector->editDidFinish(result.has_value(), result ? std::nullopt : reportedError(result.error()));
        };
        Edit::Phase::run(self->userid(), std::weak_ptr<const void>(weak), std::move(service));
    });
}

// What data holds depends on the action: encoded tag data for tagsChanged, the URL for itemAdded,
// the bookmark id for a single change. itemsRead takes its ids from extIds instead.
void ServiceInstapaper::sendEdit(std::int64_t action, std::string data, std::vector<std::string> extIds,
                                 std::function<void(Result<>)> sent) {
    const auto kind = static_cast<Action>(action);
    if (kind == Action::tagsChanged) {
        sendTagEdit(data, std::move(sent));
        return;
    }
    if (kind == Action::itemAdded) {
        postEdit("bookmarks/add", {{"url", std::move(data)}}, std::move(sent));
        return;
    }
    // A batch of read marks is one archive per bookmark, one after the other; the first failure keeps the batch,
    // and archiving the ones already sent again next time is harmless.
    if (kind != Action::itemsRead)
        extIds = {std::move(data)};
    sendEach(bookmarkPath(kind), std::make_shared<const std::vector<std::string>>(std::move(extIds)), 0,
             std::move(sent));
}

void ServiceInstapaper::postEdit(std::string_view path, platform::OAuthParameters parameters,
                                 std::function<void(Result<>)> sent) {
    post(path, std::move(parameters),
         [sent = std::move(sent)](bool ok, std::optional<std::string> body,
                                  std::optional<platform::HTTPURLResponse> response,
                                  std::optional<Error> error) { sent(editOutcome(ok, body, response, error)); });
}

// Sends one request per id by calling itself from the answer with the next index, so one is in
// flight at a time. If 12 fails among 11, 12 and 13, then 11 has been sent, 13 is not, and the
// batch reports the outcome of 12. An empty list reports success without a request.
void ServiceInstapaper::sendEach(const char* path, std::shared_ptr<const std::vector<std::string>> ids,
                                 std::size_t index, std::function<void(Result<>)> sent) {
    if (index >= ids->size()) {
        sent({});
        return;
    }
    auto weak = weakSelf();
    postEdit(path, {{"bookmark_id", (*ids)[index]}},
             [weak, path, ids, index, sent = std::move(sent)](Result<> outcome) mutable {
                 if (!outcome) {
                     sent(std::move(outcome));
                     return;
                 }
                 if (auto self = weak.lock())
                     self->sendEach(path, std::move(ids), index + 1, std::move(sent));
             });
}

void ServiceInstapaper::sendTagEdit(const std::string& data, std::function<void(Result<>)> sent) {
    auto weak = weakSelf();
    Store::IO::writer()->perform(false, [weak, data, sent = std::move(sent)](Database& database) mutable {
        auto self = weak.lock();
        if (!self)
            return;
        const auto tagData = Edit::TagData::decode(data);
        if (!tagData) {
            sent({}); // nothing that could ever be sent
            return;
        }
        auto created = Tag::forStream(tagData->createdTagId, database);
        if (!created) {
            self->moveBookmark(*tagData, std::move(sent), database);
            return;
        }
        self->post("folders/add", {{"title", created->extId()}},
                   [weak, tagData = *tagData, tagId = created->id(), sent = std::move(sent)](
                       bool ok, std::optional<std::string> body, std::optional<platform::HTTPURLResponse>,
                       std::optional<Error> error) mutable {
                       // An error answer is a JSON array too, but its elements lack the required
                       // folder_id, so decoding fails and no id is taken from it. A missing body
                       // gives an empty list, with the same effect.
                       auto folders =
                           body ? decodeListBody(*body, &Tagging::from_json) : Result<std::vector<Tagging>>();
                       std::optional<std::string> folderId;
                       if (body && folders && !folders->empty())
                           folderId = std::to_string(folders->front().folder_id);
                       if (!ok && !isPermanentRefusal(body)) {
                           sent(fail(error.value_or(silentFailure())));
                           return;
                       }
                       // The move is tried after a refusal too; without a folder id it is dropped there.
                       Store::IO::writer()->perform(
                           true, [weak, tagData, tagId, folderId, sent = std::move(sent)](Database& writer) mutable {
                               auto again = weak.lock();
                               if (!again)
                                   return;
                               // Has to happen before moveBookmark, which reads the folder from
                               // the tag's altId: a folder_id of 42 is stored as "42" and then
                               // sent as the move's target.
                               if (folderId)
                                   if (auto tag = writer.object<Tag>(tagId))
                                       tag->setAltId(*folderId);
                               again->moveBookmark(tagData, std::move(sent), writer);
                           });
                   });
    });
}

// Picks one folder for the bookmark: that of the created tag, else of the first added tag, else
// "0" when tags were only removed. If the added tags have the altIds 12 and 15, in that order, the
// bookmark goes to 12 and 15 is not sent.
void ServiceInstapaper::moveBookmark(const Edit::TagData& tagData, std::function<void(Result<>)> sent,
                                     Database& database) {
    // A tag not yet matched to a folder can have a blank altId; taking that as no folder keeps an
    // empty folder_id out of the request.
    const auto usable = [](const std::string& altId) {
        return trimmedText(altId).empty() ? std::nullopt : std::optional(altId);
    };
    std::optional<std::string> folderId;
    if (auto created = Tag::forStream(tagData.createdTagId, database)) {
        folderId = usable(created->altId());
    } else {
        const auto added = Tag::tags(tagData.addedTagIds, database);
        if (!added.empty())
            folderId = usable(added.front()->altId());
        else if (!Tag::tags(tagData.removedTagIds, database).empty())
            folderId = "0"; // out of every folder: back to the unread list
    }
    auto item = tagData.itemId ? database.object<Item>(*tagData.itemId) : nullptr;
    if (!folderId || !item) {
        sent({}); // a tag without a folder, or an article that is gone: nothing to send
        return;
    }
    postEdit("bookmarks/move", {{"bookmark_id", item->extId()}, {"folder_id", *folderId}}, std::move(sent));
}

} // namespace tarvel::services::instapaper
