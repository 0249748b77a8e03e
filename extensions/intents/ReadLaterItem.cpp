#include "extensions/intents/ReadLaterItem.h"

namespace tarvel::intents {

nlohmann::ordered_json ReadLaterItem::toJSON() const {
    nlohmann::ordered_json object = {{"identifier", identifier}, {"displayString", displayString}};
    if (url)
        object["url"] = *url;
    if (title)
        object["title"] = *title;
    if (unread)
        object["unread"] = *unread;
    if (starred)
        object["starred"] = *starred;
    if (archived)
        object["archived"] = *archived;
    return object;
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
