#include "extensions/intents/Response.h"

namespace tarvel::intents {

namespace {

const char* resultName(ResolutionResult result) {
    switch (result) {
    case ResolutionResult::notRequired:
        return "notRequired";
    case ResolutionResult::success:
        return "success";
    case ResolutionResult::needsValue:
        return "needsValue";
    case ResolutionResult::disambiguation:
        return "disambiguation";
    case ResolutionResult::unsupported:
        return "unsupported";
    }
    return "notRequired";
}

} // namespace

std::string Response::toJSON() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["code"] = code;
    if (!reason.empty())
        object["reason"] = reason;
    for (const auto& [key, value] : payload.items())
        if (key != "code")
            object[key] = value;
    // Data from the record store may hold bytes that are not UTF-8; they are replaced rather than abort the dump.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

int Response::exitStatus() const {
    if (code == kCodeContinueInApplication || code == kCodeSuccess)
        return 0;
    if (code >= 100 && code <= 255)
        return code;
    return 1;
}

nlohmann::ordered_json Resolution::toJSON() const {
    nlohmann::ordered_json object = {{"result", resultName(result)}};
    if (value)
        object["value"] = *value;
    if (result == ResolutionResult::disambiguation)
        object["options"] = options;
    if (!outcome.empty())
        object["outcome"] = outcome;
    if (saved)
        object["saved"] = *saved;
    return object;
}

} // namespace tarvel::intents
