/*
 * Decodes one entry of Pocket's list answer and answers the questions the store asks of an item:
 * its address, feed, date, title, authors and picture. Decoding is strict for the id and status
 * and lenient for the rest, and isValid records whether enough came through to be used. The
 * accessors compute from the decoded fields at each call and keep nothing.
 */
#include "services/readlater/pocket/ServicePocket_Entry.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "platform/html/HTMLContent.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/text/TextScanner.h"
#include "platform/text/URLString.h"

namespace tarvel::services::pocket {

namespace {

// Text when the key holds text; anything else, a wrong type included, is absent and no failure.
std::optional<std::string> looseString(const JSON& object, std::string_view key) {
    const auto* value = presentValue(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

// Absent, empty and whitespace-only text count alike, so a title of three spaces falls through to
// the next choice.
bool isBlank(const std::optional<std::string>& text) {
    return !text || platform::TextScanner::trimmingWhitespace(*text).empty();
}

// An object whose every value `decode` accepts; anything else (an array, one refused value) is absent.
template <typename Decode>
std::optional<std::map<std::string, DecodedType<Decode>>> looseDictionary(const JSON& object, std::string_view key,
                                                                          Decode decode) {
    const auto* value = presentValue(object, key);
    if (!value || !value->is_object())
        return std::nullopt;
    std::map<std::string, DecodedType<Decode>> out;
    // One refused value drops the dictionary whole: of two authors, one with a number as its name,
    // neither is kept. The entry itself survives.
    for (const auto& [name, element] : value->items()) {
        auto decoded = decode(element);
        if (!decoded)
            return std::nullopt;
        out.emplace(name, std::move(*decoded));
    }
    return out;
}

} // namespace

Result<ServicePocket::Author> ServicePocket::Author::from_json(const JSON& value) {
    Author record;
    RecordDecoder members(value);
    members.set(record.name, optionalString(value, "name"));
    return members.finish(std::move(record));
}

Result<ServicePocket::Tagging> ServicePocket::Tagging::from_json(const JSON& value) {
    Tagging record;
    RecordDecoder members(value);
    members.set(record.tag, requireString(value, "tag"));
    return members.finish(std::move(record));
}

Result<ServicePocket::Entry> ServicePocket::Entry::from_json(const JSON& value) {
    Entry record;
    RecordDecoder members(value);
    members.set(record.item_id, requireString(value, "item_id")).set(record.status, requireString(value, "status"));
    auto decoded = members.finish(std::move(record));
    if (!decoded)
        return decoded;
    // A reference into the result, so that the assignments below land in what is returned.
    auto& entry = *decoded;

    auto favorite = looseString(value, "favorite");
    auto timeAdded = looseString(value, "time_added");
    auto givenURL = looseString(value, "given_url");
    // All three or none: with "favorite" and "time_added" present but no "given_url", all three
    // members stay "". The status has to be decoded by now, because isDeleted() reads it in the
    // other branch.
    if (favorite && timeAdded && givenURL) {
        entry.favorite = std::move(*favorite);
        entry.time_added = std::move(*timeAdded);
        entry.given_url = std::move(*givenURL);
        entry.isValid = true;
    } else {
        // A deletion comes as its id and status alone; any other entry without its data is of no use.
        entry.isValid = entry.isDeleted();
    }
    entry.resolved_url = looseString(value, "resolved_url");
    entry.given_title = looseString(value, "given_title");
    entry.resolved_title = looseString(value, "resolved_title");
    entry.is_article = looseString(value, "is_article");
    entry.has_video = looseString(value, "has_video");
    entry.has_image = looseString(value, "has_image");
    entry.authors = looseDictionary(value, "authors", &Author::from_json);
    entry.tags = looseDictionary(value, "tags", &Tagging::from_json);
    return decoded;
}

std::vector<ServicePocket::Tagging> ServicePocket::Entry::taggings() const {
    std::vector<Tagging> out;
    if (tags)
        for (const auto& [name, tagging] : *tags)
            out.push_back(tagging);
    return out;
}

// A deletion without its data has "" for given_url, so the result can be empty; storeEntries tests
// for that before filing an item.
std::string ServicePocket::Entry::entryURL() const {
    return isBlank(resolved_url) ? given_url : *resolved_url;
}

std::string ServicePocket::Entry::feedExtId() const {
    return removingSchemeAndWWW(urlSchemeAndHost(entryURL()));
}

double ServicePocket::Entry::published() const {
    double seconds = 0;
    const char* end = time_added.data() + time_added.size();
    // The end pointer must be reached, so "12abc" is refused although 12 was read. from_chars also
    // accepts "inf" and "nan", hence the test for a finite number. A refused text gives the
    // present time, which differs from one call to the next.
    const auto parsed = std::from_chars(time_added.data(), end, seconds);
    if (time_added.empty() || parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(seconds))
        return platform::secondsSince1970();
    return seconds;
}

std::optional<std::string> ServicePocket::Entry::titleHTML() const {
    if (!isBlank(given_title))
        return given_title;
    if (!isBlank(resolved_title))
        return resolved_title;
    return std::nullopt;
}

std::optional<std::string> ServicePocket::Entry::titleText() const {
    // Exactly one of titleHTML and titleText has a value: an address is plain text and must not be
    // taken for HTML.
    if (titleHTML())
        return std::nullopt;
    return entryURL();
}

std::optional<std::string> ServicePocket::Entry::authorHTML() const {
    if (!authors)
        return std::nullopt;
    std::string joined;
    // The names come in the order of the map's keys, compared as text, so author "10" stands
    // before author "9".
    for (const auto& [id, author] : *authors) {
        if (!author.name)
            continue;
        if (!joined.empty())
            joined += ", ";
        joined += *author.name;
    }
    return joined;
}

std::optional<std::string> ServicePocket::Entry::thumbnail() const {
    // The picture is the first image of html_content, so there is none while that is unset.
    if (!html_content || html_content->images().empty())
        return std::nullopt;
    const auto& main = html_content->images().front().main;
    return main.empty() ? std::nullopt : std::optional(main);
}

} // namespace tarvel::services::pocket
