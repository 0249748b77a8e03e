#include "services/fever/ServiceFever_Entry.h"

#include <memory>
#include <utility>

#include "platform/html/HTMLContent.h"
#include "services/common/PreparedHTML.h"

namespace tarvel::services::fever {

using namespace services;

Result<ServiceFever::Entry> ServiceFever::Entry::from_json(const JSON& value) {
    Entry record;
    RecordDecoder members(value);
    members.set(record.id, requireIntOrString(value, "id"))
        .set(record.feed_id, optionalIntOrString(value, "feed_id"))
        .set(record.title, optionalString(value, "title"))
        .set(record.author, optionalString(value, "author"))
        .set(record.html, optionalString(value, "html"))
        .set(record.url, optionalString(value, "url"))
        .set(record.is_saved, requireIntOrString(value, "is_saved"))
        .set(record.is_read, requireIntOrString(value, "is_read"))
        .set(record.created_on_time, requireIntOrString(value, "created_on_time"));
    decodePreparedHTML(members, value, record);
    return members.finish(std::move(record));
}

std::string ServiceFever::Entry::feedExtId() const {
    return feed_id ? feed_id->stringValue : std::string("null");
}

std::optional<std::string> ServiceFever::Entry::contentHTML() const {
    if (!html)
        return std::nullopt;
    constexpr std::string_view kWritten = "<#comment";
    std::string content;
    content.reserve(html->size());
    std::size_t from = 0;
    for (auto at = html->find(kWritten); at != std::string::npos; at = html->find(kWritten, from)) {
        content.append(*html, from, at - from);
        content += "<comment";
        from = at + kWritten.size();
    }
    content.append(*html, from);
    return content;
}

std::optional<std::string> ServiceFever::Entry::thumbnail() const {
    if (!html_content || html_content->images().empty())
        return std::nullopt;
    const auto& main = html_content->images().front().main;
    return main.empty() ? std::nullopt : std::optional(main);
}

Result<ServiceFever::Items> ServiceFever::Items::from_json(const JSON& value) {
    Items record;
    RecordDecoder members(value);
    members.set(record.items, optionalList(value, "items", &Entry::from_json))
        .set(record.auth, requireIntOrString(value, "auth"));
    return members.finish(std::move(record));
}

ServiceConnectorItems ServiceFever::Items::records() const {
    ServiceConnectorItems out;
    if (!items)
        return out;
    out.reserve(items->size());
    for (const auto& entry : *items)
        out.push_back(std::make_shared<Entry>(entry));
    return out;
}

Result<ServiceFever::ItemIds> ServiceFever::ItemIds::from_json(const JSON& value) {
    ItemIds record;
    RecordDecoder members(value);
    members.set(record.unread_item_ids, optionalString(value, "unread_item_ids"))
        .set(record.saved_item_ids, optionalString(value, "saved_item_ids"))
        .set(record.auth, requireIntOrString(value, "auth"));
    return members.finish(std::move(record));
}

std::vector<std::string> ServiceFever::ItemIds::ids() const {
    const auto& text = unread_item_ids ? unread_item_ids : saved_item_ids;
    return text ? splitIds(*text) : std::vector<std::string>();
}

} // namespace tarvel::services::fever
