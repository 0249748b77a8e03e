#include <atomic>
#include <cstdio>
#include <optional>
#include <string>

#include <glib.h>

#include "extensions/readlater/ReadLaterWriter.h"

// Saves one link to the read-later list as an extension would, for trying the writer by hand:
// tarvel-readlater-save URL [TAG]. Prints the report; exits 0 once saved, 1 on a refusal or failure.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s URL [TAG]\n", argv[0]);
        return 2;
    }
    std::atomic<bool> done = false;
    bool saved = false;
    std::string message;
    auto writer = tarvel::ext::ReadLaterWriter::create();
    if (argc == 3)
        writer->setTag(std::string(argv[2]));
    writer->setHandler([&](bool success, std::optional<std::string> text) {
        saved = success;
        message = text.value_or("Saved.");
        done = true;
        g_main_context_wakeup(nullptr);
    });
    writer->save(argv[1]);
    // The save's time-out runs on the default main context.
    while (!done)
        g_main_context_iteration(nullptr, TRUE);
    std::printf("%s\n", message.c_str());
    return saved ? 0 : 1;
}
