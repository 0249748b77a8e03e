#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "extensions/intents/Dispatcher.h"
#include "platform/foundation/Localization.h"

// tarvel-intents SUBCOMMAND [ARGUMENTS]: one intent per run, answered with one JSON object on standard output.
int main(int argc, char** argv) {
    // The help in the reader's language; numbers read and written in the one form scripts expect.
    tarvel::platform::bindMessageCatalogs();
    std::setlocale(LC_NUMERIC, "C");
    std::vector<std::string> words(argv + 1, argv + argc);
    return tarvel::intents::Dispatcher::run(words, std::cin, std::cout, std::cerr);
}
