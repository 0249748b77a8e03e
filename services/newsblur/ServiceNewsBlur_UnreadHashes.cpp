#include "services/newsblur/ServiceNewsBlur_UnreadHashes.h"

namespace tarvel {

using namespace services;

std::vector<std::string> ServiceNewsBlur::UnreadHashes::flattenStoryHashes() const {
    std::vector<std::string> out;
    if (!unread_feed_story_hashes)
        return out;
    for (const auto& [feed, hashes] : *unread_feed_story_hashes)
        out.insert(out.end(), hashes.begin(), hashes.end());
    return out;
}

Result<ServiceNewsBlur::UnreadHashes> ServiceNewsBlur::UnreadHashes::from_json(const nlohmann::ordered_json& value) {
    if (!value.is_object())
        return fail(decodingError("", "expected an object"));
    UnreadHashes record;
    // Each value goes through the shared rules as plain JSON; only the grouping needs the answer's order.
    const auto flag = value.find("authenticated");
    if (flag == value.end() || flag->is_null())
        return fail(decodingError("authenticated", "missing"));
    auto authenticated = boolValue(JSON(*flag));
    if (!authenticated)
        return fail(decodingErrorAt(std::move(authenticated.error()), "authenticated"));
    record.authenticated = *authenticated;

    constexpr std::string_view kKey = "unread_feed_story_hashes";
    const auto grouped = value.find(kKey);
    if (grouped == value.end() || grouped->is_null())
        return record;
    if (!grouped->is_object())
        return fail(decodingError(kKey, "expected an object"));
    std::vector<FeedHashes> feeds;
    for (const auto& [feed, hashes] : grouped->items()) {
        auto list = decodeArray(JSON(hashes), stringValue);
        if (!list)
            return fail(decodingErrorAt(decodingErrorAt(std::move(list.error()), "[" + feed + "]"), kKey));
        feeds.emplace_back(feed, std::move(*list));
    }
    record.unread_feed_story_hashes = std::move(feeds);
    return record;
}

Result<ServiceNewsBlur::UnreadHashes> ServiceNewsBlur::UnreadHashes::decode(std::string_view body) {
    const auto root = nlohmann::ordered_json::parse(body.begin(), body.end(), nullptr, false);
    if (root.is_discarded())
        return fail(decodingError("", "not a JSON document"));
    return from_json(root);
}

Result<ServiceNewsBlur::StarredHashes> ServiceNewsBlur::StarredHashes::from_json(const JSON& value) {
    StarredHashes record;
    RecordDecoder members(value);
    members.set(record.starred_story_hashes, optionalList(value, "starred_story_hashes", stringValue))
        .set(record.authenticated, requireBool(value, "authenticated"));
    return members.finish(std::move(record));
}

} // namespace tarvel
