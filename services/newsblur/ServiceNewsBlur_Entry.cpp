#include "services/newsblur/ServiceNewsBlur_Entry.h"

#include <cmath>
#include <memory>

#include <glib.h>

#include "platform/html/HTMLContent.h"
#include "platform/support/SecondsSince1970.h"
#include "services/common/PreparedHTML.h"

namespace tarvel {

using namespace services;

Result<ServiceNewsBlur::Entry> ServiceNewsBlur::Entry::from_json(const JSON& value) {
    Entry record;
    RecordDecoder members(value);
    members.set(record.story_hash, requireString(value, "story_hash"))
        .set(record.story_feed_id, requireInt64(value, "story_feed_id"))
        .set(record.story_title, optionalString(value, "story_title"))
        .set(record.story_content, optionalString(value, "story_content"))
        .set(record.story_authors, optionalString(value, "story_authors"))
        .set(record.story_timestamp, optionalString(value, "story_timestamp"))
        .set(record.story_permalink, optionalString(value, "story_permalink"));
    decodePreparedHTML(members, value, record);
    return members.finish(std::move(record));
}

std::optional<double> ServiceNewsBlur::Entry::timestampSeconds(std::string_view text) {
    // Decimal digits, sign, point and exponent only: no blank (which the parser would skip), no "0x", "inf" or
    // "nan" (which it would read).
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string_view::npos)
        return std::nullopt;
    const std::string terminated(text);
    char* end = nullptr;
    const double seconds = g_ascii_strtod(terminated.c_str(), &end);
    if (end != terminated.c_str() + terminated.size() || !std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

double ServiceNewsBlur::Entry::published() const {
    if (story_timestamp)
        if (const auto seconds = timestampSeconds(*story_timestamp))
            return *seconds;
    return platform::secondsSince1970();
}

std::optional<std::string> ServiceNewsBlur::Entry::thumbnail() const {
    if (!html_content || html_content->images().empty())
        return std::nullopt;
    const auto& main = html_content->images().front().main;
    return main.empty() ? std::nullopt : std::optional(main);
}

Result<ServiceNewsBlur::EntryList> ServiceNewsBlur::EntryList::from_json(const JSON& value) {
    EntryList record;
    RecordDecoder members(value);
    members.set(record.authenticated, requireBool(value, "authenticated"))
        .set(record.stories, optionalList(value, "stories", &Entry::from_json));
    return members.finish(std::move(record));
}

ServiceConnectorItems ServiceNewsBlur::EntryList::items() const {
    ServiceConnectorItems out;
    if (!stories)
        return out;
    out.reserve(stories->size());
    for (const auto& story : *stories)
        out.push_back(std::make_shared<Entry>(story));
    return out;
}

} // namespace tarvel
