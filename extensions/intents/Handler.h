#pragma once

#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "extensions/intents/Response.h"
#include "platform/support/Result.h"

namespace tarvel::intents {

// One request as the command received it: the words after the subcommand and the standard input.
struct Invocation {
    std::string subcommand;
    std::vector<std::string> arguments;
    std::istream* input = nullptr; // none: nothing to read
};

// What serves one subcommand: the dispatcher makes a fresh one per request and lets go of it after the answer.
// Thread: main; the completion runs once, on main.
class Handler {
public:
    // An error is a usage error: its message says what the subcommand takes, and nothing was done.
    using Completion = std::function<void(Result<Response>)>;

    virtual ~Handler() = default;
    virtual void handle(const Invocation& invocation, Completion completion) = 0;
};

} // namespace tarvel::intents
