#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "services/common/JSONDecoding.h"
#include "services/newsblur/ServiceNewsBlur.h"

namespace tarvel {

// The answer of "social/load_user_profile": the account that just signed in. A value; any thread.
struct ServiceNewsBlur::UserInfo {
    struct Profile {
        std::optional<std::string> username;
        static Result<Profile> from_json(const services::JSON& value);
    };

    std::optional<std::int64_t> user_id;
    std::optional<Profile> user_profile;

    static Result<UserInfo> from_json(const services::JSON& value);
};

} // namespace tarvel
