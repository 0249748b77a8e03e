#pragma once

#include <optional>
#include <string>

#include "services/common/JSONDecoding.h"
#include "services/feedly/ServiceFeedly.h"

namespace tarvel {

// The answer of "profile": the signed-in account. A value; any thread.
struct ServiceFeedly::Profile {
    std::string id;
    std::optional<std::string> email;
    std::optional<std::string> givenName;
    std::optional<std::string> familyName;
    std::optional<std::string> fullName;

    // The account's user name: the email whenever there is one, even the empty one; else "given family"; else the
    // full name; else the id.
    std::string displayName() const;

    static Result<Profile> from_json(const services::JSON& value);
};

} // namespace tarvel
