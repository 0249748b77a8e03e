#include "services/greader/StreamContents.h"

#include <nlohmann/json.hpp>

#include "services/greader/JSONMembers.h"

namespace tarvel::services::greader {

namespace {

Result<std::shared_ptr<Entry>> readEntry(const nlohmann::json& value, std::string path) {
    auto entry = Entry::read(value, std::move(path));
    if (!entry)
        return fail(entry.error());
    return std::make_shared<Entry>(std::move(*entry));
}

} // namespace

Result<StreamContents> StreamContents::decode(std::string_view data) {
    auto document = parseAnswer(data);
    if (!document)
        return fail(document.error());
    if (auto object = JSONMembers::requireObject(*document, ""); !object)
        return fail(object.error());
    JSONMembers members(*document, "");
    StreamContents contents{.items = members.optionalArray<std::shared_ptr<Entry>>("items", &readEntry)
                                         .value_or(std::vector<std::shared_ptr<Entry>>{}),
                            .continuation = members.optionalString("continuation")};
    if (members.fault())
        return fail(*members.fault());
    return contents;
}

void StreamContents::setOptions(bool convertsItemIdsFromHex, bool usesPublishedDate) {
    for (const auto& entry : items) {
        entry->convertFromHexId = convertsItemIdsFromHex;
        entry->usePublished = usesPublishedDate;
    }
}

} // namespace tarvel::services::greader
