#pragma once

#include <functional>
#include <string>

#include "platform/cloud/ServerAccount.h"
#include "platform/support/Result.h"

namespace tarvel::cloud {

// Asks the server of an account who it is and whether it takes the user name and password, before the settings
// keep them: the server's version, or an error whose message is for the user (the detail is for the log and never
// holds the password). An address that still needs its plain-http confirmation is refused without a request.
// The completion runs once, on a thread of the HTTP layer. Thread: any.
void checkServer(const ServerAccount& account, const std::string& password,
                 std::function<void(Result<std::string> version)> completion);

// The messages of checkServer's errors that the settings name.
inline constexpr const char* kServerRefusedMessage = "The server refused the user name or password.";

} // namespace tarvel::cloud
