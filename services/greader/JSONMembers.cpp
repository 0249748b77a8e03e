#include "services/greader/JSONMembers.h"

#include "platform/foundation/Localization.h"
#include "platform/html/HTMLContent.h"

namespace tarvel::services::greader {

Error decodingError(std::string detail) {
    return {.domain = kDecodingErrorDomain,
            .code = 1,
            .message = platform::localizedString("The server's answer could not be read."),
            .detail = std::move(detail)};
}

Result<nlohmann::json> parseAnswer(std::string_view data) {
    auto value = nlohmann::json::parse(data, nullptr, false);
    if (value.is_discarded())
        return fail(decodingError("the answer is no JSON"));
    return value;
}

Result<> JSONMembers::requireObject(const nlohmann::json& value, const std::string& path) {
    if (!value.is_object())
        return fail(decodingError((path.empty() ? std::string("the answer") : path) + " is not an object"));
    return {};
}

std::string JSONMembers::string(const char* key) {
    const nlohmann::json* value = find(key);
    if (!value) {
        setFault(decodingError(member(key) + " is missing"));
        return {};
    }
    if (!value->is_string()) {
        wrongType(key, "a string");
        return {};
    }
    return value->get<std::string>();
}

std::optional<std::string> JSONMembers::optionalString(const char* key) {
    const nlohmann::json* value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        return wrongType(key, "a string"), std::nullopt;
    return value->get<std::string>();
}

std::optional<double> JSONMembers::optionalNumber(const char* key) {
    const nlohmann::json* value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        return wrongType(key, "a number"), std::nullopt;
    return value->get<double>();
}

std::optional<bool> JSONMembers::optionalBoolean(const char* key) {
    const nlohmann::json* value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        return wrongType(key, "true or false"), std::nullopt;
    return value->get<bool>();
}

std::shared_ptr<const HTMLContent> JSONMembers::optionalContent(const char* key) {
    const nlohmann::json* value = find(key);
    if (!value)
        return nullptr;
    auto decoded = HTMLContent::decode(*value);
    if (!decoded)
        return setFault(decodingError(member(key) + ": " + decoded.error().detail)), nullptr;
    return std::move(*decoded);
}

const nlohmann::json* JSONMembers::find(const char* key) const {
    auto found = m_object.find(key);
    return found == m_object.end() || found->is_null() ? nullptr : &*found;
}

void JSONMembers::wrongType(const char* key, const char* type) {
    setFault(decodingError(member(key) + " is not " + type));
}

void JSONMembers::setFault(Error error) {
    if (!m_fault)
        m_fault = std::move(error);
}

} // namespace tarvel::services::greader
