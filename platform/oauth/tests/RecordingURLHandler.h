#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/oauth/OAuthBase.h"
#include "platform/oauth/OAuthParameters.h"

namespace tarvel::test {

// Stands in for the sign-in page: keeps the URLs it was asked to show.
struct RecordingURLHandler final : platform::OAuthURLHandler {
    std::vector<platform::URL> urls;
    void handle(const platform::URL& url) override { urls.push_back(url); }

    // A query parameter of the last page shown.
    std::optional<std::string> pageParameter(const std::string& name) const {
        if (urls.empty())
            return std::nullopt;
        const auto& text = urls.back().absoluteString();
        const auto question = text.find('?');
        if (question == std::string::npos)
            return std::nullopt;
        const auto pairs = platform::oauthParsedForm(text.substr(question + 1));
        const auto* value = platform::oauthParameter(pairs, name);
        return value ? std::optional<std::string>(*value) : std::nullopt;
    }
};

// Collects the one outcome of an authorisation.
struct AuthorizationOutcome {
    int calls = 0;
    std::optional<platform::OAuthResult<platform::OAuthAuthorization>> result;

    platform::OAuthBase::AuthorizeCompletion completion() {
        return [this](platform::OAuthResult<platform::OAuthAuthorization> outcome) {
            ++calls;
            result = std::move(outcome);
        };
    }
};

} // namespace tarvel::test
