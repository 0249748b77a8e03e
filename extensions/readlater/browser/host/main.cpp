#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include <unistd.h>

#include "extensions/readlater/browser/host/NativeMessagingHost.h"
#include "platform/foundation/Localization.h"
#include "platform/support/Version.h"

// tarvel-browser-save: started by the browser for the extension's messages, with the caller's origin or manifest
// as arguments, which the browser has already checked against the manifest's allowed list.
int main(int argc, char** argv) {
    tarvel::platform::bindMessageCatalogs();
    if (argc == 2 && (std::string_view(argv[1]) == "--version" || std::string_view(argv[1]) == "--help")) {
        if (std::string_view(argv[1]) == "--help")
            std::printf("%s tarvel-browser-save [--help | --version]\n%s\n",
                        tarvel::platform::localizedString("usage:").c_str(),
                        tarvel::platform::localizedString(
                            "The browser starts it for the Tarvel extension and speaks to it on standard input and "
                            "output;\nit saves the pages the extension sends to the read-later list.")
                            .c_str());
        else
            std::printf("tarvel-browser-save %s\n", std::string(tarvel::platform::kVersion).c_str());
        return 0;
    }
    // Standard output carries the frames alone: anything the libraries log goes to standard error, which the
    // browser keeps in its own log.
    const int output = ::dup(STDOUT_FILENO);
    if (output < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 1;
    // A browser that closed the pipe while a save ran makes the answer's write fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    return tarvel::ext::NativeMessagingHost(STDIN_FILENO, output).run();
}
