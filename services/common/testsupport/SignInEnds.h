#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/support/Result.h"
#include "sync/ServiceConnector.h"

namespace tarvel::test {

// What a sign-in screen reported through its completion: whether it signed in, the account it made, the error.
struct SignInEnd {
    bool success;
    std::optional<std::string> userId;
    std::optional<Error> error;
};

// The completion for a sign-in screen under test: each end goes into `ends`, in order, and the screen may close.
// `ends` must outlive the screen. Thread: main, as screens report.
inline ServiceConnectorSignInCompletion recordingEnds(std::vector<SignInEnd>& ends) {
    return [&ends](bool success, std::optional<std::string> id, std::optional<Error> error) {
        ends.push_back({success, std::move(id), std::move(error)});
        return true;
    };
}

} // namespace tarvel::test
