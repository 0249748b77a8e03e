// The edit phase of a Reader API account and the recording of many read marks.
#include <utility>

#include "platform/objectdb/Database.h"
#include "services/greader/ServiceConnectorReaderBaseAuth.h"
#include "store/Edit.h"
#include "store/Edit_Phase.h"
#include "store/User.h"
#include "sync/ServiceError.h"

namespace tarvel::services::greader {

namespace {

using Action = Edit::Action;

// The same two states serve both directions: sent as "a" the state is added to an article, sent as
// "r" it is taken away.
constexpr const char* kReadState = "user/-/state/com.google/read";
constexpr const char* kStarredState = "user/-/state/com.google/starred";

// Decides which stored edits the phase hands to send. It must agree with editParameters(): an
// action let through here without a case there would fall into the default and go out as a list of
// read marks.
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

// The actions on one article carry its id in request.data; itemsRead carries many in
// request.extIds and sends them as one list under the same "i" key, so a single request marks them
// all.
ServiceConnectorReaderBaseAuth::Parameters editParameters(const Edit::Phase::Request& request) {
    switch (static_cast<Action>(request.action)) {
    case Action::read:
        return {{"a", kReadState}, {"i", request.data}};
    case Action::unread:
        return {{"r", kReadState}, {"i", request.data}};
    case Action::starred:
        return {{"a", kStarredState}, {"i", request.data}};
    case Action::unstarred:
        return {{"r", kStarredState}, {"i", request.data}};
    default: // itemsRead
        return {{"a", kReadState}, {"i", Write::FormValue::list(request.extIds)}};
    }
}

} // namespace

void ServiceConnectorReaderBaseAuth::edit() {
    auto weak = std::weak_ptr<ServiceConnectorReaderBaseAuth>(
        std::static_pointer_cast<ServiceConnectorReaderBaseAuth>(shared_from_this()));
    Edit::Phase::Service service;
    service.handles = sendsAction;
    // The connector is held weakly, as the phase keeps this closure while requests are under way.
    service.send = [weak](const Edit::Phase::Request& request, Edit::Phase::Sent sent) {
        auto self = weak.lock();
        if (!self)
            return; // the phase stops with its owner
        self->request("edit-tag", editParameters(request), std::nullopt, false,
                      [sent = std::move(sent)](std::optional<std::string> data,
                                               std::optional<platform::HTTPURLResponse> response,
                                               std::optional<Error> error) {
                          // 0 stands for no response at all and matches none of the statuses
                          // tested below.
                          const int status = response ? response->statusCode : 0;
                          // The status alone is not enough: a 200 with any other body, such as a
                          // web page, counts as a failure, and the edit is not reported as sent.
                          if (status == 200 && data == "OK") {
                              sent({});
                              return;
                          }
                          if (error) // a transport error, or the prompt to sign in again
                              sent(fail(std::move(*error)));
                          else if (status == 400 || status == 404)
                              sent(fail(refusedEditError(status, data.value_or(""))));
                          else
                              sent(fail(silentFailure()));
                      });
    };
    // Pairs with refusedEditError() above, which is built only for a 400 or 404 that came without
    // an error. Transport errors and silent failures take the other branches, so a dropped
    // connection is not mistaken for the server's refusal.
    service.refusedForGood = isRefusedEditError;
    // Success passes no error; a failure goes through reportedError() first, which decides what
    // the user gets to see.
    service.finish = [weak](Result<> finished) {
        if (auto self = weak.lock())
            self->editDidFinish(finished.has_value(), finished ? std::nullopt : reportedError(finished.error()));
    };
    Edit::Phase::run(userid(), weak, std::move(service));
}

// Works inside the caller's database and leaves at once for an empty list, before the user is
// looked up. An account that is no longer stored records nothing. The marks are handed over with
// kReadEditsChunk, and come back out through edit() as itemsRead.
void ServiceConnectorReaderBaseAuth::recordReadEdits(const std::vector<std::shared_ptr<Item>>& items,
                                                     const std::optional<std::string>&, platform::Database& database) {
    if (items.empty())
        return;
    if (auto user = database.object<User>(userid()))
        Edit::recordReadEdits(database, user, items, kReadEditsChunk);
}

} // namespace tarvel::services::greader
