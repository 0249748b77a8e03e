#include "extensions/intents/Dispatcher.h"

#include <functional>
#include <optional>
#include <ostream>

#include <glib.h>

#include "extensions/intents/GetReadLaterContentIntentHandler.h"
#include "extensions/intents/GetReadLaterIntentHandler.h"
#include "extensions/intents/GetReadLaterTagsIntentHandler.h"
#include "extensions/intents/Handler.h"
#include "extensions/intents/OpenReadLaterIntentHandler.h"
#include "extensions/intents/ReadLaterIntentHandler.h"
#include "extensions/intents/WidgetConfigurationIntentHandler.h"
#include "platform/foundation/Localization.h"
#include "platform/support/Version.h"

namespace tarvel::intents {

namespace {

struct Subcommand {
    std::string_view name;
    std::string_view synopsis; // the arguments, for the usage
    std::string_view summary;  // looked up in the reader's language when the usage is shown
    std::function<std::unique_ptr<Handler>()> make;
};

const std::vector<Subcommand>& subcommands() {
    static const std::vector<Subcommand> table = {
        {"save", "URL... | -",
         platform::localizable("saves links to the read-later list; - reads them from standard input, one a line"),
         [] { return std::make_unique<ReadLaterIntentHandler>(); }},
        {"list", "[--state S] [--search W] [--host H] [--tag T] [--max-items N]",
         platform::localizable(
             "lists saved articles, newest first; S is unread, starred, archived or all; N caps the list"),
         [] { return std::make_unique<GetReadLaterIntentHandler>(); }},
        {"content", "ID", platform::localizable("gives a saved article's HTML"),
         [] { return std::make_unique<GetReadLaterContentIntentHandler>(); }},
        {"open", "ID", platform::localizable("shows a saved article in the program"),
         [] { return std::make_unique<OpenReadLaterIntentHandler>(); }},
        {"tags", "", platform::localizable("lists the tags offered when saving"),
         [] { return std::make_unique<GetReadLaterTagsIntentHandler>(); }},
        {"widget-options", "account|font", platform::localizable("lists the choices of a widget's configuration"),
         [] { return std::make_unique<WidgetConfigurationIntentHandler>(); }},
        {"widget-default", "account|font",
         platform::localizable("gives the default choice of a widget's configuration"),
         [] { return std::make_unique<WidgetConfigurationIntentHandler>(); }},
    };
    return table;
}

} // namespace

std::unique_ptr<Handler> Dispatcher::handlerFor(std::string_view subcommand) {
    for (const auto& entry : subcommands())
        if (entry.name == subcommand)
            return entry.make();
    return nullptr;
}

std::string Dispatcher::usage() {
    // The help for a person in the reader's language; the command's words, the JSON keys and the answers stay as
    // they are, since scripts and the browser extension read them.
    // TRANSLATORS: the first word of tarvel-intents --help, before the command's own words.
    const std::string usageWord = platform::localizedString("usage:");
    const auto indent = static_cast<std::size_t>(g_utf8_strlen(usageWord.c_str(), -1));
    std::string text = usageWord + " tarvel-intents SUBCOMMAND [ARGUMENTS]\n" + std::string(indent, ' ') +
                       " tarvel-intents --help | --version\n" +
                       // TRANSLATORS: "code" and "reason" are the names of the answer's JSON fields; keep them.
                       platform::localizedString(
                           "Prints one JSON object with the answer's \"code\" and, for a failure, its \"reason\".\n"
                           "Exits 0 for a success, 1 for a failure, the code from 100 up for a subcommand's own, 64 "
                           "for\na command line it cannot serve.\n");
    for (const auto& entry : subcommands()) {
        constexpr std::size_t kSummaryColumn = 34;
        std::string line = "  " + std::string(entry.name) + " " + std::string(entry.synopsis);
        // A long synopsis gets a line of its own, the summary under it.
        line = line.size() + 2 > kSummaryColumn ? line + "\n" + std::string(kSummaryColumn, ' ')
                                                : line + std::string(kSummaryColumn - line.size(), ' ');
        text += line + platform::localizedString(entry.summary) + "\n";
    }
    return text;
}

namespace {

// The answer to a command line the command cannot serve: the usage error's reason in JSON on standard output, the
// usage on standard error.
int usageError(std::string_view reason, std::string_view usage, std::ostream& out, std::ostream& err) {
    err << "tarvel-intents: " << reason << "\n" << usage;
    if (!usage.ends_with("\n"))
        err << "\n";
    out << failure(kCodeFailure, std::string(reason)).toJSON() << "\n";
    out.flush();
    return Dispatcher::kUsageStatus;
}

} // namespace

int Dispatcher::run(const std::vector<std::string>& words, std::istream& in, std::ostream& out, std::ostream& err) {
    if (words.empty())
        return usageError("no subcommand given", usage(), out, err);
    if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        out << usage();
        return 0;
    }
    if (words[0] == "--version") {
        out << "tarvel-intents " << platform::kVersion << "\n";
        return 0;
    }
    auto handler = handlerFor(words[0]);
    if (!handler)
        return usageError("Unhandled intent type: " + words[0], usage(), out, err);
    // "--help" anywhere asks for the usage, not for the subcommand; "--" ends the options.
    for (std::size_t i = 1; i < words.size() && words[i] != "--"; ++i)
        if (words[i] == "--help" || words[i] == "-h") {
            out << usage();
            return 0;
        }
    std::optional<Result<Response>> answer;
    handler->handle(Invocation{words[0], {words.begin() + 1, words.end()}, &in},
                    [&answer](Result<Response> result) { answer = std::move(result); });
    // The answers of the record store come through the main context, and so do the saves' time-outs.
    while (!answer)
        g_main_context_iteration(nullptr, TRUE);
    handler.reset();
    if (!*answer)
        return usageError(answer->error().detail.empty() ? "the arguments are not what " + words[0] + " takes"
                                                         : answer->error().detail,
                          answer->error().message, out, err);
    if (!(*answer)->reason.empty())
        err << "tarvel-intents: " << (*answer)->reason << "\n";
    if (!(*answer)->diagnostic.empty())
        err << (*answer)->diagnostic << "\n";
    out << (*answer)->toJSON() << "\n";
    out.flush();
    return (*answer)->exitStatus();
}

} // namespace tarvel::intents
