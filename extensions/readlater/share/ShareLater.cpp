#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <unistd.h>

#include "extensions/readlater/share/ShareContext.h"
#include "extensions/readlater/share/ShareWindow.h"
#include "platform/foundation/Localization.h"
#include "platform/support/Version.h"

namespace {

// What a script reads: saved, a failure shown to the user, cancelled by the user, or called wrongly (sysexits).
constexpr int kExitSaved = 0;
constexpr int kExitFailed = 1;
constexpr int kExitCancelled = 2;
constexpr int kExitUsage = 64;

int exitStatus(tarvel::ext::ShareOutcome outcome) {
    switch (outcome) {
    case tarvel::ext::ShareOutcome::saved:
        return kExitSaved;
    case tarvel::ext::ShareOutcome::failed:
        return kExitFailed;
    case tarvel::ext::ShareOutcome::cancelled:
        return kExitCancelled;
    }
    return kExitFailed;
}

int usageError(GOptionContext* options, const char* problem) {
    gchar* help = g_option_context_get_help(options, TRUE, nullptr);
    std::fprintf(stderr, "tarvel-share-later: %s\n\n%s", problem, help);
    g_free(help);
    g_option_context_free(options);
    return kExitUsage;
}

} // namespace

// Saves a link to the read-later list, showing the outcome in a small window that closes itself:
// tarvel-share-later [--window-png=FILE] [LINK|TEXT|-]…
int main(int argc, char** argv) {
    tarvel::platform::bindMessageCatalogs();
    gchar* windowPng = nullptr;
    gchar** remaining = nullptr;
    gboolean version = FALSE;
    const GOptionEntry entries[] = {
        {"version", 0, 0, G_OPTION_ARG_NONE, &version, tarvel::platform::localizable("Print the version and exit"),
         nullptr},
        {"window-png", 0, 0, G_OPTION_ARG_FILENAME, &windowPng,
         tarvel::platform::localizable("Write the window as a PNG at each state it shows"), "FILE"},
        {G_OPTION_REMAINING, 0, 0, G_OPTION_ARG_STRING_ARRAY, &remaining, nullptr, "[LINK|TEXT|-…]"},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
    };
    GOptionContext* options =
        g_option_context_new(tarvel::platform::localizable("- save a link to the read-later list"));
    g_option_context_set_summary(
        options, tarvel::platform::localizable(
                     "The last argument that is a link is saved, else the first link inside the last "
                     "text. \"-\" reads the text on standard input;\nwith no argument, the clipboard's "
                     "text is saved. Exits 0 once saved, 1 on a failure (the reason on standard error),\n"
                     "2 when cancelled, 64 for a wrong call."));
    g_option_context_add_main_entries(options, entries, tarvel::platform::kTextDomain);
    // The command's description and summary are the context's own texts, looked up in its domain, not the entries'.
    g_option_context_set_translation_domain(options, tarvel::platform::kTextDomain);
    GError* error = nullptr;
    if (!g_option_context_parse(options, &argc, &argv, &error)) {
        const int status = usageError(options, error->message);
        g_error_free(error);
        return status;
    }
    if (version) {
        std::printf("tarvel-share-later %s\n", std::string(tarvel::platform::kVersion).c_str());
        g_option_context_free(options);
        return kExitSaved;
    }
    std::vector<std::string> arguments;
    for (auto** argument = remaining; argument && *argument; ++argument)
        arguments.emplace_back(*argument);
    g_strfreev(remaining);
    if (std::count(arguments.begin(), arguments.end(), "-") > 1)
        return usageError(options,
                          tarvel::platform::localizedString("standard input (\"-\") can be read only once").c_str());
    g_option_context_free(options);

    // The desktop entry's name, so that the desktop shows this window under that entry.
    g_set_prgname("com.tarvelapp.Tarvel.ShareLater");
    if (!gtk_init_check()) {
        std::fprintf(stderr, "tarvel-share-later: %s\n",
                     tarvel::platform::localizedString("cannot open the display").c_str());
        return kExitFailed;
    }
    std::optional<int> status;
    auto window =
        tarvel::ext::ShareWindow::create(tarvel::ext::makeShareContext(arguments),
                                         [&status](tarvel::ext::ShareOutcome outcome, const std::string& message) {
                                             if (!message.empty())
                                                 std::fprintf(stderr, "%s\n", message.c_str());
                                             status = exitStatus(outcome);
                                             g_main_context_wakeup(nullptr);
                                         });
    if (windowPng)
        window->setPicturePath(windowPng);
    g_free(windowPng);
    while (!status)
        g_main_context_iteration(nullptr, TRUE);
    // Both records are stored once the report came; the cloud worker and GTK may still hold threads, which the static
    // destructors would pull from under them.
    std::fflush(nullptr);
    ::_exit(*status);
}
