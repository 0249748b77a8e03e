// The edit push of a Fever account and the recording of many read marks.
#include <utility>

#include "feeds/StringHelpers.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "services/fever/ServiceFever.h"
#include "services/fever/ServiceFever_MarkAsRead.h"
#include "store/Edit.h"
#include "store/Edit_Phase.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Stream.h"
#include "store/User.h"
#include "sync/ServiceError.h"

namespace tarvel::services::fever {

namespace {

using Action = Edit::Action;

constexpr std::string_view kEditBlank = " \t\n\r\v\f";

bool sendsAction(std::int64_t action) {
    switch (static_cast<Action>(action)) {
    case Action::read:
    case Action::unread:
    case Action::starred:
    case Action::unstarred:
    case Action::itemsRead:
        return true;
    default:
        return false;
    }
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kEditBlank);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kEditBlank) - first + 1);
}

// The JSON text of a mark; none for ids that are no UTF-8, which JSON cannot carry.
std::optional<std::string> markData(std::string_view mark, const std::string& id, std::int64_t before) {
    if (!isValidUTF8(id))
        return std::nullopt;
    return ServiceFever::MarkAsRead{.mark = std::string(mark), .id = id, .before = before}.to_json().dump();
}

} // namespace

std::optional<ServiceFever::Parameters> ServiceFever::markFields(std::int64_t action, std::string_view data) {
    const char* as = nullptr;
    switch (static_cast<Action>(action)) {
    case Action::read:
        as = "read";
        break;
    case Action::unread:
        as = "unread";
        break;
    case Action::starred:
        as = "saved";
        break;
    case Action::unstarred:
        as = "unsaved";
        break;
    case Action::itemsRead: {
        auto mark = services::decodeBody(data, &MarkAsRead::from_json);
        if (!mark)
            return std::nullopt;
        return Parameters{{"mark", mark->mark}, {"as", "read"}, {"id", mark->id}, {"before", mark->before}};
    }
    default:
        return std::nullopt;
    }
    const auto id = trimmed(data);
    if (id.empty())
        return std::nullopt;
    return Parameters{{"mark", "item"}, {"as", as}, {"id", id}};
}

void ServiceFever::edit() {
    auto weak = weakFever();
    Edit::Phase::Service service;
    service.handles = sendsAction;
    service.send = [weak](const Edit::Phase::Request& request, Edit::Phase::Sent sent) {
        auto self = weak.lock();
        if (!self)
            return; // the phase stops with its owner
        auto fields = markFields(request.action, request.data);
        if (!fields) {
            sent({}); // nothing a server could take: off the queue unsent
            return;
        }
        self->requestBody("", std::move(*fields),
                          StatusCompletion([sent = std::move(sent)](Result<std::string> answer, int status) {
                              if (answer || status == 500) {
                                  if (!answer) {
                                      logLine("Fever: a mark answered with status 500 counts as taken");
                                  }
                                  sent({});
                                  return;
                              }
                              sent(fail(std::move(answer.error())));
                          }));
    };
    service.finish = [weak](Result<> finished) {
        if (auto self = weak.lock())
            self->editDidFinish(finished.has_value(), finished ? std::nullopt : reportedError(finished.error()));
    };
    Edit::Phase::run(userid(), weak, std::move(service));
}

void ServiceFever::recordReadEdits(const std::vector<std::shared_ptr<Item>>& items,
                                   const std::optional<std::string>& streamId, platform::Database& database) {
    if (items.empty())
        return;
    auto account = database.object<User>(userid());
    if (!account)
        return;
    const auto readBefore = account->integer(kReadBeforeKey);
    std::optional<std::string> data;
    if (readBefore && streamId) {
        if (*streamId == userid()) {
            data = markData("group", "0", *readBefore);
        } else if (auto stream = database.object<Stream>(*streamId)) {
            if (stream->isFeed()) {
                if (auto feed = database.object<Feed>(*streamId))
                    data = markData("feed", feed->extId(), *readBefore);
            } else if (stream->isFolder()) {
                if (auto folder = database.object<Folder>(*streamId))
                    data = markData("group", folder->extId(), *readBefore);
            }
        }
    }
    if (data) {
        Edit::record(database, account, Action::itemsRead, *data);
        return;
    }
    for (const auto& item : items)
        Edit::record(database, *item, Action::read);
}

} // namespace tarvel::services::fever
