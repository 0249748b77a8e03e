#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "services/feedbin/ServiceFeedbin.h"
#include "store/Edit_Phase.h"
#include "sync/ServiceError.h"

namespace tarvel {

namespace {

constexpr std::string_view kUnreadPath = "unread_entries.json";
constexpr std::string_view kStarredPath = "starred_entries.json";

} // namespace

std::optional<ServiceFeedbin::EditRequest> ServiceFeedbin::editRequest(std::int64_t action, std::string_view data) {
    using Action = Edit::Action;
    if (action == static_cast<std::int64_t>(Action::itemsRead)) {
        auto body = readMarksBody(data);
        if (!body)
            return std::nullopt;
        return EditRequest{"DELETE", std::string(kUnreadPath), std::move(*body)};
    }
    const auto id = entryId(data);
    if (!id)
        return std::nullopt;
    const std::vector<std::int64_t> ids{*id};
    switch (static_cast<Action>(action)) {
    case Action::read:
        return EditRequest{"DELETE", std::string(kUnreadPath), entriesBody(EntryList::unread, ids)};
    case Action::unread:
        return EditRequest{"POST", std::string(kUnreadPath), entriesBody(EntryList::unread, ids)};
    case Action::starred:
        return EditRequest{"POST", std::string(kStarredPath), entriesBody(EntryList::starred, ids)};
    case Action::unstarred:
        return EditRequest{"DELETE", std::string(kStarredPath), entriesBody(EntryList::starred, ids)};
    default:
        return std::nullopt;
    }
}

void ServiceFeedbin::edit() {
    auto weak = std::weak_ptr<ServiceFeedbin>(std::static_pointer_cast<ServiceFeedbin>(shared_from_this()));
    Edit::Phase::run(userid(), weak,
                     {.handles = [](std::int64_t action) { return (action >= 0 && action <= 3) || action == 7; },
                      .send =
                          [weak](const Edit::Phase::Request& edit, Edit::Phase::Sent sent) {
                              auto self = weak.lock();
                              if (!self)
                                  return;
                              auto request = editRequest(edit.action, edit.data);
                              if (!request) {
                                  sent({}); // nothing the service could take: off the queue unsent
                                  return;
                              }
                              self->write(request->path, request->method, request->body, [sent](Read::Outcome outcome) {
                                  if (outcome.response && outcome.response->statusCode == 200)
                                      sent({});
                                  else
                                      sent(fail(outcome.error.value_or(silentFailure())));
                              });
                          },
                      .finish =
                          [weak](Result<> result) {
                              if (auto self = weak.lock())
                                  self->editDidFinish(result.has_value(),
                                                      result ? std::nullopt : reportedError(result.error()));
                          }});
}

} // namespace tarvel
