#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <glib.h>

#include "extensions/readlater/ReadLaterWriter.h"
#include "platform/foundation/Localization.h"
#include "platform/support/Version.h"

namespace {

constexpr int kExitUsage = 64; // sysexits, as every helper command

void printUsage(std::FILE* to) {
    // The second line under the first's command name, however long the usage word reads.
    const std::string usage = tarvel::platform::localizedString("usage:");
    const std::string indent(static_cast<std::size_t>(g_utf8_strlen(usage.c_str(), -1)), ' ');
    std::fprintf(to, "%s tarvel-readlater-save URL [TAG]\n%s tarvel-readlater-save --help | --version\n%s\n",
                 usage.c_str(), indent.c_str(),
                 tarvel::platform::localizedString(
                     "Saves one link to the read-later list. Exits 0 once saved, 1 on a refusal or failure (the\n"
                     "reason on standard error), 64 for a wrong call.")
                     .c_str());
}

} // namespace

// Saves one link to the read-later list as an extension would, for trying the writer by hand:
// tarvel-readlater-save URL [TAG]. Prints the report; exits 0 once saved, 1 on a refusal or failure.
int main(int argc, char** argv) {
    tarvel::platform::bindMessageCatalogs();
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        printUsage(stdout);
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("tarvel-readlater-save %s\n", std::string(tarvel::platform::kVersion).c_str());
        return 0;
    }
    if (argc < 2 || argc > 3 || std::string_view(argv[1]).starts_with("-")) {
        printUsage(stderr);
        return kExitUsage;
    }
    std::atomic<bool> done = false;
    bool saved = false;
    std::string message;
    auto writer = tarvel::ext::ReadLaterWriter::create();
    if (argc == 3)
        writer->setTag(std::string(argv[2]));
    writer->setHandler([&](bool success, std::optional<std::string> text) {
        saved = success;
        message = text.value_or(tarvel::platform::localizedString("Saved."));
        done = true;
        g_main_context_wakeup(nullptr);
    });
    writer->save(argv[1]);
    // The save's time-out runs on the default main context.
    while (!done)
        g_main_context_iteration(nullptr, TRUE);
    // The answer on standard output, a failure's reason also on standard error.
    std::printf("%s\n", message.c_str());
    if (!saved)
        std::fprintf(stderr, "tarvel-readlater-save: %s\n", message.c_str());
    return saved ? 0 : 1;
}
