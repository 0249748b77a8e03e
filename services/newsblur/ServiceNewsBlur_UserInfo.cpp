#include "services/newsblur/ServiceNewsBlur_UserInfo.h"

namespace tarvel {

using namespace services;

Result<ServiceNewsBlur::UserInfo::Profile> ServiceNewsBlur::UserInfo::Profile::from_json(const JSON& value) {
    Profile record;
    RecordDecoder members(value);
    members.set(record.username, optionalString(value, "username"));
    return members.finish(std::move(record));
}

Result<ServiceNewsBlur::UserInfo> ServiceNewsBlur::UserInfo::from_json(const JSON& value) {
    UserInfo record;
    RecordDecoder members(value);
    members.set(record.user_id, optionalInt64(value, "user_id"))
        .set(record.user_profile, optionalRecord(value, "user_profile", &Profile::from_json));
    return members.finish(std::move(record));
}

} // namespace tarvel
