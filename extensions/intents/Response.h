#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvel::intents {

// The standard response codes every intent answers with; a few intents add codes of their own from 100 up.
inline constexpr int kCodeContinueInApplication = 2;
inline constexpr int kCodeSuccess = 4;
inline constexpr int kCodeFailure = 5;
inline constexpr int kCodeFailureRequiringApplicationLaunch = 6;

// What the command prints for one request: one JSON object, "code" first, a failure's "reason" next, then the
// payload's members in the order they were added.
struct Response {
    int code = 0;
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    std::string reason;     // a failure's cause in a few words, printed as "reason" and on standard error
    std::string diagnostic; // more for standard error, when the reason alone cannot say what went wrong

    std::string toJSON() const;
    // 0 for the success codes (2, 4), the code itself for an intent's own (100 up), 1 for the rest.
    int exitStatus() const;
};

// A failure with its reason.
inline Response failure(int code, std::string reason) {
    Response response{code};
    response.reason = std::move(reason);
    return response;
}

// The outcome of checking one parameter before handling, reported beside the code.
enum class ResolutionResult { notRequired, success, needsValue, disambiguation, unsupported };

struct Resolution {
    ResolutionResult result = ResolutionResult::notRequired;
    std::optional<nlohmann::ordered_json> value; // success: the value taken; unsupported: the value refused
    std::vector<nlohmann::ordered_json> options; // disambiguation: the values to choose from
    std::string outcome;                         // what became of the value, when the intent says
    std::optional<std::string> saved;            // the value as stored, when it differs from the one given

    nlohmann::ordered_json toJSON() const;
};

// The JSON forms of the values (their toJSON()), as a list.
template <typename T> nlohmann::ordered_json jsonList(const std::vector<T>& values) {
    auto list = nlohmann::ordered_json::array();
    for (const auto& value : values)
        list.push_back(value.toJSON());
    return list;
}

} // namespace tarvel::intents
