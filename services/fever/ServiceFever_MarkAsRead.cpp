/*
 * Turns a pending mark-as-read edit into JSON and back; from_json requires the same three keys
 * that to_json writes, so a stored edit that lacks one fails to decode.
 */
#include "services/fever/ServiceFever_MarkAsRead.h"

namespace tarvel::services::fever {

using namespace services;

Result<ServiceFever::MarkAsRead> ServiceFever::MarkAsRead::from_json(const JSON& value) {
    MarkAsRead record;
    RecordDecoder members(value);
    members.set(record.mark, requireString(value, "mark"))
        .set(record.id, requireString(value, "id"))
        .set(record.before, requireInt64(value, "before"));
    return members.finish(std::move(record));
}

JSON ServiceFever::MarkAsRead::to_json() const {
    return JSON{{"mark", mark}, {"id", id}, {"before", before}};
}

} // namespace tarvel::services::fever
