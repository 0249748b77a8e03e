#include "services/newsblur/ServiceNewsBlur_StreamsList.h"

#include <algorithm>

namespace tarvel {

using namespace services;

namespace {

// An object of records; the first refusal fails it, named by its key.
template <typename Record, typename Decode>
Result<std::optional<std::map<std::string, Record>>> optionalDictionary(const JSON& object, std::string_view key,
                                                                        Decode decode) {
    const auto* value = presentValue(object, key);
    if (!value)
        return std::optional<std::map<std::string, Record>>();
    if (!value->is_object())
        return fail(decodingError(key, "expected an object"));
    std::map<std::string, Record> out;
    for (const auto& [name, member] : value->items()) {
        auto record = decode(member);
        if (!record)
            return fail(decodingErrorAt(decodingErrorAt(std::move(record.error()), "[" + name + "]"), key));
        out.emplace(name, std::move(*record));
    }
    return std::optional(std::move(out));
}

} // namespace

Result<ServiceNewsBlur::Subscription> ServiceNewsBlur::Subscription::from_json(const JSON& value) {
    Subscription record;
    RecordDecoder members(value);
    members.set(record.id, requireInt64(value, "id"))
        .set(record.active, optionalBool(value, "active"))
        .set(record.feed_title, optionalString(value, "feed_title"))
        .set(record.feed_link, optionalString(value, "feed_link"))
        .set(record.feed_address, optionalString(value, "feed_address"));
    return members.finish(std::move(record));
}

Result<ServiceNewsBlur::StreamsList> ServiceNewsBlur::StreamsList::from_json(const JSON& value) {
    StreamsList record;
    RecordDecoder members(value);
    members.set(record.authenticated, requireBool(value, "authenticated"))
        .set(record.feeds, optionalDictionary<Subscription>(value, "feeds", &Subscription::from_json));
    return members.finish(std::move(record));
}

Result<ServiceNewsBlur::SubscriptionFromAddUrl> ServiceNewsBlur::SubscriptionFromAddUrl::from_json(const JSON& value) {
    SubscriptionFromAddUrl record;
    RecordDecoder members(value);
    members.set(record.authenticated, requireBool(value, "authenticated"))
        .set(record.feed, requireRecord(value, "feed", &Subscription::from_json));
    return members.finish(std::move(record));
}

Result<std::vector<ServiceNewsBlur::Tagging>> ServiceNewsBlur::Tagging::folderList(std::string_view body) {
    // Ordered: the service lists the folders in the user's order, which a sorted object would lose.
    const auto root = nlohmann::ordered_json::parse(body.begin(), body.end(), nullptr, false);
    if (root.is_discarded())
        return fail(decodingError("", "not a JSON document"));
    std::vector<Tagging> folders;
    if (!root.is_object())
        return folders;
    const auto list = root.find("folders");
    if (list == root.end() || !list->is_array())
        return folders;
    for (const auto& element : *list) {
        if (!element.is_object())
            continue;
        const bool isFolders =
            std::all_of(element.begin(), element.end(), [](const auto& member) { return member.is_array(); });
        if (!isFolders)
            continue;
        for (const auto& [name, members] : element.items()) {
            Tagging folder{.id = name};
            for (const auto& member : members) {
                // The shared rule for an integer: 5.0 is 5, 2.5 none.
                if (const auto id = int64Value(JSON(member)))
                    folder.feeds.push_back(std::to_string(*id));
            }
            folders.push_back(std::move(folder));
        }
    }
    return folders;
}

} // namespace tarvel
