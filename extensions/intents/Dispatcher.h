#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::intents {

class Handler;

// The command's entry: maps each subcommand to a fresh handler, runs it on the main context until it answers, and
// prints the answer. The program is never linked: the handlers reach the read-later list through the record
// store and the widget lists through the group suite. Thread: main.
class Dispatcher final {
public:
    // The exit status of a command line that cannot be served (an unknown subcommand or option, a bad argument).
    static constexpr int kUsageStatus = 64;

    Dispatcher() = delete;

    // A new handler for the subcommand, null for one that is not served.
    static std::unique_ptr<Handler> handlerFor(std::string_view subcommand);
    // Runs one command line (the words after the program's name): the JSON answer goes to `out`, usage errors to
    // `err`. Returns the exit status.
    static int run(const std::vector<std::string>& words, std::istream& in, std::ostream& out, std::ostream& err);

    static std::string usage();
};

} // namespace tarvel::intents
