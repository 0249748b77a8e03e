#include "platform/cloud/BackendPages.h"

#include <nlohmann/json.hpp>

namespace tarvel::cloud {

using json = nlohmann::json;

std::string QueryPosition::encode() const {
    json document = {{"e", epoch}, {"s", snapshot}, {"n", name}};
    if (key)
        document["k"] = *key;
    if (!sorted.empty()) {
        document["o"] = sorted;
        document["i"] = offset;
    }
    return document.dump(-1, ' ', false, json::error_handler_t::replace); // bad UTF-8 becomes U+FFFD, never a throw
}

std::optional<QueryPosition> QueryPosition::decode(std::string_view text) {
    json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    auto e = document.find("e"), s = document.find("s"), n = document.find("n"), k = document.find("k");
    if (e == document.end() || !e->is_number_unsigned() || s == document.end() || !s->is_number_unsigned() ||
        n == document.end() || !n->is_string() || (k != document.end() && !k->is_number()))
        return std::nullopt;
    QueryPosition position{e->get<std::uint64_t>(), s->get<std::uint64_t>(), n->get<std::string>(), std::nullopt};
    if (k != document.end())
        position.key = k->get<double>();
    // Without its order, or with an order another process kept, the cursor still says where the page starts.
    auto o = document.find("o"), i = document.find("i");
    if (o != document.end() && o->is_string() && i != document.end() && i->is_number_unsigned()) {
        position.sorted = o->get<std::string>();
        position.offset = i->get<std::size_t>();
    }
    return position;
}

std::map<std::string, FieldValue, std::less<>> onlyKeys(std::map<std::string, FieldValue, std::less<>> fields,
                                                        const std::optional<std::vector<std::string>>& keys) {
    if (!keys)
        return fields;
    std::map<std::string, FieldValue, std::less<>> kept;
    for (const auto& key : *keys)
        if (auto found = fields.find(key); found != fields.end())
            kept.insert(std::move(*found));
    return kept;
}

std::optional<CloudError> changeTokenRefusal(const ZoneId& zone, const std::optional<ChangeToken>& since,
                                             std::uint64_t epoch) {
    if (!since)
        return std::nullopt;
    if (since->zone == zone && since->epoch != epoch)
        return CloudError::zoneRecreated();
    if (since->zone != zone)
        return CloudError::make(CloudErrorCode::changeTokenExpired, "change token expired");
    return std::nullopt;
}

} // namespace tarvel::cloud
