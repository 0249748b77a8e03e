/*
 * Turns two JSON answers of the service into records: each member is read as an optional string,
 * and the decoder's finish gives back either the filled record or the failure met on the way.
 */
#include "services/readlater/pocket/ServicePocket_UserInfo.h"

#include <utility>

namespace tarvel::services::pocket {

Result<ServicePocket::UserInfo> ServicePocket::UserInfo::from_json(const JSON& value) {
    UserInfo record;
    RecordDecoder members(value);
    members.set(record.username, optionalString(value, "username"))
        .set(record.access_token, optionalString(value, "access_token"));
    return members.finish(std::move(record));
}

Result<ServicePocket::FullContent> ServicePocket::FullContent::from_json(const JSON& value) {
    FullContent record;
    RecordDecoder members(value);
    members.set(record.article, optionalString(value, "article"));
    return members.finish(std::move(record));
}

} // namespace tarvel::services::pocket
