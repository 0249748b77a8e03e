#include <cmath>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "services/cloudrecords/CoreCloud.h"

namespace tarvel::services {

namespace {

bool isUTF8(const std::string& text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

} // namespace

std::optional<std::string> CoreCloud::InitialFetch::json() const {
    // Checked first: the JSON writer would abort on text that is not UTF-8 and write null for a number that is not
    // finite, which would then not read back.
    nlohmann::json document = nlohmann::json::object();
    if (token) {
        if (!isUTF8(*token))
            return std::nullopt;
        document["token"] = *token;
    }
    auto& stamps = document["timestamps"] = nlohmann::json::object();
    for (const auto& [type, published] : timestamps) {
        if (!isUTF8(type) || !std::isfinite(published))
            return std::nullopt;
        stamps[type] = published;
    }
    return document.dump();
}

std::optional<CoreCloud::InitialFetch> CoreCloud::InitialFetch::fromJSON(std::string_view text) {
    const auto document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    InitialFetch fetch;
    if (auto token = document.find("token"); token != document.end() && !token->is_null()) {
        if (!token->is_string())
            return std::nullopt;
        fetch.token = token->get<std::string>();
    }
    const auto stamps = document.find("timestamps");
    if (stamps == document.end() || !stamps->is_object())
        return std::nullopt;
    for (const auto& [type, published] : stamps->items()) {
        if (!published.is_number())
            return std::nullopt;
        fetch.timestamps[type] = published.get<double>();
    }
    return fetch;
}

} // namespace tarvel::services
