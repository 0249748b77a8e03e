/*
 * Decodes the signed-in account and picks the name that syncContent() stores as the user's name;
 * only the id is read as required, so there is a name to fall back on.
 */
#include "services/feedly/ServiceFeedly_Profile.h"

namespace tarvel {

using namespace services;

std::string ServiceFeedly::Profile::displayName() const {
    if (email)
        return *email;
    // One half alone is not used: a given name without a family name falls through to the full
    // name.
    if (givenName && familyName)
        return *givenName + " " + *familyName;
    if (fullName)
        return *fullName;
    return id;
}

Result<ServiceFeedly::Profile> ServiceFeedly::Profile::from_json(const JSON& value) {
    Profile record;
    RecordDecoder members(value);
    members.set(record.id, requireString(value, "id"))
        .set(record.email, optionalString(value, "email"))
        .set(record.givenName, optionalString(value, "givenName"))
        .set(record.familyName, optionalString(value, "familyName"))
        .set(record.fullName, optionalString(value, "fullName"));
    return members.finish(std::move(record));
}

} // namespace tarvel
