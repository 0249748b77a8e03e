#pragma once

#include <optional>
#include <string>

#include "platform/support/Result.h"
#include "services/common/JSONDecoding.h"
#include "services/readlater/pocket/ServicePocket.h"

namespace tarvel::services::pocket {

// The answer of the sign-in's access-token request; a key that holds no text fails it. Any thread.
struct ServicePocket::UserInfo {
    std::optional<std::string> username;
    std::optional<std::string> access_token;

    static Result<UserInfo> from_json(const JSON& value);
};

// The answer of the article-text request: the article's readable HTML. Any thread.
struct ServicePocket::FullContent {
    std::optional<std::string> article;

    static Result<FullContent> from_json(const JSON& value);
};

} // namespace tarvel::services::pocket
