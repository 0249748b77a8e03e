#include "services/greader/StreamItemIds.h"

#include <nlohmann/json.hpp>

#include "services/greader/JSONMembers.h"

namespace tarvel::services::greader {

Result<StreamItem> StreamItem::read(const nlohmann::json& value, std::string path) {
    if (auto object = JSONMembers::requireObject(value, path); !object)
        return fail(object.error());
    JSONMembers members(value, std::move(path));
    StreamItem item{.id = members.string("id")};
    if (members.fault())
        return fail(*members.fault());
    return item;
}

Result<StreamItemIds> StreamItemIds::decode(std::string_view data) {
    auto document = parseAnswer(data);
    if (!document)
        return fail(document.error());
    if (auto object = JSONMembers::requireObject(*document, ""); !object)
        return fail(object.error());
    JSONMembers members(*document, "");
    StreamItemIds page{
        .itemRefs =
            members.optionalArray<StreamItem>("itemRefs", &StreamItem::read).value_or(std::vector<StreamItem>{}),
        .continuation = members.optionalString("continuation")};
    if (members.fault())
        return fail(*members.fault());
    return page;
}

} // namespace tarvel::services::greader
