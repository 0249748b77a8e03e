#include <csignal>

#include <unistd.h>

#include "extensions/readlater/browser/host/NativeMessagingHost.h"

// tarvel-browser-save: started by the browser for the extension's messages, with the caller's origin or manifest
// as arguments, which the browser has already checked against the manifest's allowed list.
int main() {
    // Standard output carries the frames alone: anything the libraries log goes to standard error, which the
    // browser keeps in its own log.
    const int output = ::dup(STDOUT_FILENO);
    if (output < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 1;
    // A browser that closed the pipe while a save ran makes the answer's write fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    return tarvel::ext::NativeMessagingHost(STDIN_FILENO, output).run();
}
