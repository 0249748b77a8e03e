#include "services/greader/SubscriptionList.h"

#include <nlohmann/json.hpp>

#include "services/greader/JSONMembers.h"

namespace tarvel::services::greader {

std::string Tagging::title() const {
    if (label)
        return *label;
    const auto slash = id.rfind('/');
    return slash == std::string::npos ? id : id.substr(slash + 1);
}

Result<Tagging> Tagging::read(const nlohmann::json& value, std::string path) {
    if (auto object = JSONMembers::requireObject(value, path); !object)
        return fail(object.error());
    JSONMembers members(value, std::move(path));
    Tagging tagging{
        .id = members.string("id"), .label = members.optionalString("label"), .type = members.optionalString("type")};
    if (members.fault())
        return fail(*members.fault());
    return tagging;
}

Result<Subscription> Subscription::read(const nlohmann::json& value, std::string path) {
    if (auto object = JSONMembers::requireObject(value, path); !object)
        return fail(object.error());
    JSONMembers members(value, std::move(path));
    Subscription subscription{.id = members.string("id"),
                              .title = members.optionalString("title"),
                              .categories = members.optionalArray<Tagging>("categories", &Tagging::read),
                              .url = members.optionalString("url"),
                              .htmlUrl = members.optionalString("htmlUrl")};
    if (members.fault())
        return fail(*members.fault());
    return subscription;
}

Result<SubscriptionList> SubscriptionList::decode(std::string_view data) {
    auto document = parseAnswer(data);
    if (!document)
        return fail(document.error());
    if (auto object = JSONMembers::requireObject(*document, ""); !object)
        return fail(object.error());
    JSONMembers members(*document, "");
    SubscriptionList list{.subscriptions = members.optionalArray<Subscription>("subscriptions", &Subscription::read)
                                               .value_or(std::vector<Subscription>{})};
    if (members.fault())
        return fail(*members.fault());
    return list;
}

} // namespace tarvel::services::greader
