#include "extensions/intents/GetReadLaterTagsIntentHandler.h"

#include "extensions/shared/SharedDefaults.h"

namespace tarvel::intents {

Response GetReadLaterTagsIntentHandler::handleGetReadLaterTags() {
    Response response{kCodeSuccess};
    response.payload["tags"] = ext::readLaterTags();
    return response;
}

void GetReadLaterTagsIntentHandler::handle(const Invocation& invocation, Completion completion) {
    if (!invocation.arguments.empty())
        return completion(fail(Error{.message = "usage: tarvel-intents tags", .detail = "tags takes no arguments"}));
    completion(handleGetReadLaterTags());
}

} // namespace tarvel::intents
