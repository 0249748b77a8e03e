#include <utility>

#include "services/feedly/ServiceFeedly.h"
#include "store/Edit.h"
#include "store/Edit_Phase.h"
#include "sync/ServiceError.h"

namespace tarvel {

std::optional<nlohmann::json> ServiceFeedly::markerBody(std::int64_t action, const std::vector<std::string>& entryIds) {
    const char* marker = nullptr;
    switch (action) {
    case 0:
    case 7:
        marker = "markAsRead";
        break;
    case 1:
        marker = "keepUnread";
        break;
    case 2:
        marker = "markAsSaved";
        break;
    case 3:
        marker = "markAsUnsaved";
        break;
    default:
        return std::nullopt;
    }
    return nlohmann::json{{"action", marker}, {"type", "entries"}, {"entryIds", entryIds}};
}

void ServiceFeedly::edit() {
    auto weak = weakFeedly();
    Edit::Phase::Service service{
        .handles = [](std::int64_t action) { return markerBody(action, {}).has_value(); },
        .send =
            [weak](const Edit::Phase::Request& request, Edit::Phase::Sent sent) {
                auto self = weak.lock();
                if (!self)
                    return;
                const auto ids = request.action == 7 ? request.extIds : std::vector<std::string>{request.data};
                auto body = markerBody(request.action, ids);
                self->requestJSON(*body, "markers", "POST", std::nullopt,
                                  [sent = std::move(sent)](Result<Answer> answer) {
                                      if (!answer)
                                          sent(fail(answer.error()));
                                      else if (answer->response.statusCode < 200 || answer->response.statusCode > 299)
                                          sent(fail(unknownError()));
                                      else
                                          sent({});
                                  });
            },
        .finish =
            [weak](Result<> finished) {
                if (auto self = weak.lock())
                    self->editDidFinish(finished.has_value(),
                                        finished ? std::nullopt : reportedError(finished.error()));
            },
    };
    Edit::Phase::run(userid(), weak, std::move(service));
}

} // namespace tarvel
