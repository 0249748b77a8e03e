#include "services/greader/Entry.h"

#include <charconv>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "platform/html/HTMLContent.h"
#include "platform/support/SecondsSince1970.h"
#include "services/greader/ItemIds.h"
#include "services/greader/JSONMembers.h"

namespace tarvel::services::greader {

namespace {

Result<Entry::Stream> readStream(const nlohmann::json& value, std::string path) {
    if (auto object = JSONMembers::requireObject(value, path); !object)
        return fail(object.error());
    JSONMembers members(value, std::move(path));
    Entry::Stream stream{.streamId = members.optionalString("streamId"),
                         .title = members.optionalString("title"),
                         .htmlUrl = members.optionalString("htmlUrl")};
    if (members.fault())
        return fail(*members.fault());
    return stream;
}

Result<Entry::Link> readLink(const nlohmann::json& value, std::string path) {
    if (auto object = JSONMembers::requireObject(value, path); !object)
        return fail(object.error());
    JSONMembers members(value, std::move(path));
    Entry::Link link{.href = members.optionalString("href"), .type = members.optionalString("type")};
    if (members.fault())
        return fail(*members.fault());
    return link;
}

Result<Entry::HTML> readHTML(const nlohmann::json& value, std::string path) {
    if (auto object = JSONMembers::requireObject(value, path); !object)
        return fail(object.error());
    JSONMembers members(value, std::move(path));
    Entry::HTML html{.content = members.optionalString("content")};
    if (members.fault())
        return fail(*members.fault());
    return html;
}

} // namespace

Result<Entry> Entry::read(const nlohmann::json& value, std::string path) {
    if (auto object = JSONMembers::requireObject(value, path); !object)
        return fail(object.error());
    JSONMembers members(value, std::move(path));
    Entry entry;
    entry.id = members.string("id");
    entry.title = members.optionalString("title");
    entry.origin = members.optionalRecord<Stream>("origin", &readStream);
    entry.alternate = members.optionalArray<Link>("alternate", &readLink);
    entry.content = members.optionalRecord<HTML>("content", &readHTML);
    entry.summary = members.optionalRecord<HTML>("summary", &readHTML);
    entry.author = members.optionalString("author");
    entry.timestampUsec = members.optionalString("timestampUsec");
    entry.publishedSeconds = members.optionalNumber("published");
    entry.convertFromHexId = members.optionalBoolean("tarvel_convertFromHexId");
    entry.usePublished = members.optionalBoolean("tarvel_usePublished");
    entry.html_title = members.optionalContent("html_title");
    entry.html_content = members.optionalContent("html_content");
    if (members.fault())
        return fail(*members.fault());
    entry.decodedAt = platform::secondsSince1970();
    return entry;
}

std::string Entry::itemExtId() const {
    const auto slash = id.rfind('/');
    std::string_view piece = id;
    if (slash != std::string::npos)
        piece.remove_prefix(slash + 1);
    if (convertFromHexId.value_or(false))
        return decimalFromHex16(piece);
    return std::string(piece);
}

std::string Entry::feedExtId() const {
    return origin && origin->streamId ? *origin->streamId : std::string();
}

double Entry::published() const {
    if (usePublished.value_or(false))
        return publishedSeconds.value_or(decodedAt);
    if (timestampUsec && !timestampUsec->empty()) {
        std::string_view text = *timestampUsec;
        if (text.size() > 1 && text.front() == '+' && text[1] != '-')
            text.remove_prefix(1); // from_chars takes a minus only
        std::int64_t microseconds = 0;
        const auto* end = text.data() + text.size();
        auto [stop, status] = std::from_chars(text.data(), end, microseconds);
        if (status == std::errc() && stop == end)
            return static_cast<double>(microseconds) / 1000.0 / 1000.0;
    }
    return decodedAt;
}

std::optional<std::string> Entry::link() const {
    if (!alternate || alternate->empty())
        return std::nullopt;
    for (const auto& candidate : *alternate)
        if (candidate.type == "text/html" && candidate.href)
            return candidate.href;
    return alternate->front().href;
}

std::optional<std::string> Entry::contentHTML() const {
    if (content && content->content)
        return content->content;
    if (summary && summary->content)
        return summary->content;
    return std::nullopt;
}

std::optional<std::string> Entry::thumbnail() const {
    if (!html_content || html_content->images().empty())
        return std::nullopt;
    return html_content->images().front().main;
}

} // namespace tarvel::services::greader
