#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/objectdb/Database.h"
#include "services/cloudrecords/ServiceCloud.h"
#include "services/readlater/ReadLaterRecords.h"
#include "services/readlater/ServiceReadLater.h"
#include "store/Edit.h"
#include "store/Edit_Phase.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/User.h"
#include "sync/ServiceError.h"

namespace tarvel::services {

using platform::Database;
using Action = Edit::Action;

namespace {

// Codes the store answers for a request that will never be taken as it is (a malformed or refused record); sending
// it again would stop every later run of the account at the same edit.
bool isRefusal(int code) {
    using cloud::CloudErrorCode;
    return code == static_cast<int>(CloudErrorCode::invalidArguments) ||
           code == static_cast<int>(CloudErrorCode::serverRejectedRequest) ||
           code == static_cast<int>(CloudErrorCode::constraintViolation);
}

constexpr std::string_view kRefusedDomain = "CloudKit.refused";

// The push's error: the sync run's form of the store's error, its domain marking a refusal for good (a refusal,
// or a partial failure whose every record was refused).
Error pushError(const std::optional<cloud::CloudError>& error) {
    auto reported = ServiceCloud::syncError(error);
    if (!error)
        return reported;
    bool refused = isRefusal(error->code);
    if (error->is(cloud::CloudErrorCode::partialFailure) && !error->partialErrors.empty())
        refused = std::all_of(error->partialErrors.begin(), error->partialErrors.end(),
                              [](const cloud::RecordError& record) { return isRefusal(record.code); });
    if (refused)
        reported.domain = std::string(kRefusedDomain);
    return reported;
}

} // namespace

void ServiceReadLater::edit() {
    auto weak = weakReadLater();
    Edit::Phase::run(userid(), weak,
                     {.handles =
                          [](std::int64_t action) {
                              return (action >= 0 && action <= 7) ||
                                     action == static_cast<std::int64_t>(Action::tagsChanged) ||
                                     action == static_cast<std::int64_t>(Action::streamAdded);
                          },
                      .send =
                          [weak](const Edit::Phase::Request& request, Edit::Phase::Sent sent) {
                              if (auto self = weak.lock())
                                  self->pushEdit(request, std::move(sent));
                          },
                      .refusedForGood = [](const Error& error) { return error.domain == kRefusedDomain; },
                      .finish =
                          [weak](Result<> result) {
                              if (auto self = weak.lock())
                                  self->editDidFinish(result.has_value(),
                                                      result ? std::nullopt : std::optional<Error>(result.error()));
                          }});
}

// Writer, inside the push step's transaction; the engine answers on the cloud worker.
void ServiceReadLater::pushEdit(const Edit::Phase::Request& request, std::function<void(Result<>)> sent) {
    auto database = Store::realm();
    auto user = database->object<User>(userid());
    if (!user) {
        sent(fail(userCancelledError()));
        return;
    }
    const auto& zone = m_cloud->zone();
    auto answer = [sent](bool success, std::optional<cloud::CloudError> error) {
        sent(success ? Result<>() : fail(pushError(error)));
    };
    auto update = [&](std::string name, std::map<std::string, cloud::FieldValue> values) {
        m_cloud->updateRecord({std::move(name), zone}, std::move(values), answer);
    };
    auto liveItem = [&](const std::string& extId) { return Item::object(user, nullptr, extId, false, *database); };
    switch (static_cast<Action>(request.action)) {
    case Action::read:
    case Action::unread:
        update(request.data, {{"unread", std::int64_t{request.action == 1 ? 1 : 0}}});
        return;
    case Action::starred:
    case Action::unstarred:
        update(request.data, {{"starred", std::int64_t{request.action == 2 ? 1 : 0}}});
        return;
    case Action::itemsRead:
        // Many read at once (read on scroll, a list marked read): each article's "unread" in turn.
        markRecordsRead(request.extIds, 0, std::move(sent));
        return;
    case Action::itemAdded: {
        auto item = liveItem(request.data);
        if (!item) {
            sent({}); // saved and deleted before this push
            return;
        }
        auto record = RLItem::record(*item, zone);
        auto feed = item->feed();
        auto site = feed ? database->object<Stream>(feed->id()) : nullptr;
        if (!site) {
            m_cloud->saveRecord(std::move(record), answer);
            return;
        }
        // A site the zone does not have yet goes first, so the article never names a site without its record.
        auto records =
            std::make_shared<std::pair<cloud::Record, cloud::Record>>(RLStream::record(*site, zone), std::move(record));
        auto engine = m_cloud;
        m_cloud->fetchRecord(records->first.id(), [engine, records, answer](bool success,
                                                                            std::optional<cloud::CloudError> error,
                                                                            std::optional<cloud::Record> found) {
            if (!success) {
                answer(false, std::move(error));
                return;
            }
            if (found) {
                engine->saveRecord(records->second, answer);
                return;
            }
            engine->saveRecord(records->first,
                               [engine, records, answer](bool saved, std::optional<cloud::CloudError> failure) {
                                   if (!saved) {
                                       answer(false, std::move(failure));
                                       return;
                                   }
                                   engine->saveRecord(records->second, answer);
                               });
        });
        return;
    }
    case Action::itemDeleted:
        m_cloud->deleteRecord({request.data, zone}, answer);
        return;
    case Action::itemContentChanged: {
        auto item = liveItem(request.data);
        if (!item) {
            sent({});
            return;
        }
        std::map<std::string, cloud::FieldValue> values{{"title", item->title()}};
        if (auto full = item->fullHtmlContent())
            values.emplace("fullHtmlContent", *full);
        if (auto fullTitle = item->fullTitle())
            values.emplace("fullTitle", *fullTitle);
        update(request.data, std::move(values));
        return;
    }
    case Action::tagsChanged: {
        auto data = Edit::TagData::decode(request.data);
        auto item = data && data->itemId ? database->object<Item>(*data->itemId) : nullptr;
        if (!item) {
            sent({});
            return;
        }
        update(item->extId(), {{"tags", RLItem::tagNames(*item)}});
        return;
    }
    case Action::streamAdded: {
        auto site = database->object<Stream>(Streamable::identifier(user->id(), "Feed", request.data));
        if (!site) {
            sent({});
            return;
        }
        m_cloud->saveRecord(RLStream::record(*site, zone), answer);
        return;
    }
    default:
        sent({});
        return;
    }
}

void ServiceReadLater::markRecordsRead(std::vector<std::string> extIds, std::size_t from,
                                       std::function<void(Result<>)> sent) {
    while (from < extIds.size() && extIds[from].empty())
        ++from;
    if (from >= extIds.size()) {
        sent({});
        return;
    }
    const auto name = extIds[from];
    m_cloud->updateRecord({name, m_cloud->zone()}, {{"unread", std::int64_t{0}}},
                          [weak = weakReadLater(), extIds = std::move(extIds), from,
                           sent](bool success, std::optional<cloud::CloudError> error) {
                              if (!success) {
                                  sent(fail(pushError(error)));
                                  return;
                              }
                              if (auto self = weak.lock())
                                  self->markRecordsRead(extIds, from + 1, sent);
                          });
}

} // namespace tarvel::services
