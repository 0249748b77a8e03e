/*
 * Decodes the answer of "get" into its three numbers and its entries, and picks out the entries
 * fit for use. A bad number fails the decoding, while a bad list is reported in listError beside
 * an otherwise good result.
 */
#include "services/readlater/pocket/ServicePocket_ItemList.h"

#include <utility>

namespace tarvel::services::pocket {

Result<ServicePocket::ItemList> ServicePocket::ItemList::from_json(const JSON& value) {
    ItemList record;
    RecordDecoder members(value);
    members.set(record.status, requireInt64(value, "status"))
        .set(record.complete, requireInt64(value, "complete"))
        .set(record.since, requireInt64(value, "since"));
    auto decoded = members.finish(std::move(record));
    if (!decoded)
        return decoded;

    const auto* list = presentValue(value, "list");
    if (!list)
        return decoded;
    auto& answer = *decoded;
    // Set before the checks, so an empty array and an unreadable list both leave an empty map;
    // listError alone tells them apart.
    answer.list.emplace();
    // The service writes an empty list as [].
    if (list->is_array() && list->empty())
        return decoded;
    if (!list->is_object()) {
        answer.listError = decodingError("list", "expected an object of entries");
        return decoded;
    }
    // One undecodable entry discards those already read, so a partial list is never passed on.
    for (const auto& [id, element] : list->items()) {
        auto entry = Entry::from_json(element);
        if (!entry) {
            // Where, never which: the key is the server's text.
            answer.list->clear();
            answer.listError = decodingErrorAt(std::move(entry.error()), "list");
            return decoded;
        }
        answer.list->emplace(id, std::move(*entry));
    }
    return decoded;
}

// Copies the entries, so the result outlives the list.
std::vector<ServicePocket::Entry> ServicePocket::ItemList::validEntries() const {
    std::vector<Entry> out;
    if (list)
        for (const auto& [id, entry] : *list)
            if (entry.isValid)
                out.push_back(entry);
    return out;
}

} // namespace tarvel::services::pocket
