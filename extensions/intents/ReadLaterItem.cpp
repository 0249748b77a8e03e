#include "extensions/intents/ReadLaterItem.h"

namespace tarvel::intents {

nlohmann::ordered_json ReadLaterItem::toJSON() const {
    // Emplaced in order: a list answers with thousands of these, and a lookup per key would cost more than the rest.
    nlohmann::ordered_json object(nlohmann::ordered_json::value_t::object);
    auto& members = object.get_ref<nlohmann::ordered_json::object_t&>();
    members.emplace_back("identifier", identifier);
    members.emplace_back("displayString", displayString);
    if (url)
        members.emplace_back("url", *url);
    if (title)
        members.emplace_back("title", *title);
    if (unread)
        members.emplace_back("unread", *unread);
    if (starred)
        members.emplace_back("starred", *starred);
    if (archived)
        members.emplace_back("archived", *archived);
    return object;
}

std::optional<std::vector<ReadLaterItem>> readLaterItemsNamed(const std::vector<std::string>& identifiers) {
    std::vector<ReadLaterItem> items;
    for (const auto& identifier : identifiers) {
        if (identifier.starts_with("-"))
            return std::nullopt;
        items.push_back(ReadLaterItem{.identifier = identifier});
    }
    return items;
}

std::vector<Resolution> resolveReadLaterItems(const std::vector<ReadLaterItem>& items) {
    if (items.empty())
        return {Resolution{ResolutionResult::needsValue}};
    if (items.size() == 1)
        return {Resolution{ResolutionResult::success, items.front().toJSON()}};
    Resolution choose{ResolutionResult::disambiguation};
    choose.options.reserve(items.size());
    for (const auto& item : items)
        choose.options.push_back(item.toJSON());
    return {choose};
}

} // namespace tarvel::intents
