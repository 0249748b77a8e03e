#include "sync/Reader_FeedLink.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/Localization.h"

namespace tarvel::Reader {
namespace {

Error decodingError(std::string_view detail) {
    return Error{.code = 1,
                 .message = platform::localizedString("The feed link could not be read."),
                 .detail = std::string(detail)};
}

} // namespace

nlohmann::ordered_json FeedLink::encode() const {
    auto object = nlohmann::ordered_json::object();
    object["title"] = title;
    object["href"] = href;
    object["type"] = type.value_or("");
    if (link)
        object["link"] = *link;
    object["existing"] = existing;
    if (initialTitle)
        object["initialTitle"] = *initialTitle;
    return object;
}

Result<FeedLink> FeedLink::decode(const nlohmann::json& object) {
    if (!object.is_object())
        return fail(decodingError("not an object"));
    FeedLink decoded;
    for (auto [key, field] : {std::pair{"title", &decoded.title}, std::pair{"href", &decoded.href}}) {
        const auto found = object.find(key);
        if (found == object.end() || !found->is_string())
            return fail(decodingError(key));
        *field = found->get<std::string>();
    }
    const auto type = object.find("type");
    if (type == object.end() || !type->is_string())
        return fail(decodingError("type"));
    decoded.type = type->get<std::string>();
    const auto existing = object.find("existing");
    if (existing == object.end() || !existing->is_boolean())
        return fail(decodingError("existing"));
    decoded.existing = existing->get<bool>();
    for (auto [key, field] : {std::pair{"link", &decoded.link}, std::pair{"initialTitle", &decoded.initialTitle}}) {
        const auto found = object.find(key);
        if (found == object.end() || found->is_null())
            continue;
        if (!found->is_string())
            return fail(decodingError(key));
        *field = found->get<std::string>();
    }
    return decoded;
}

} // namespace tarvel::Reader
