#include <iostream>
#include <string>
#include <vector>

#include "extensions/intents/Dispatcher.h"

// tarvel-intents SUBCOMMAND [ARGUMENTS]: one intent per run, answered with one JSON object on standard output.
int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    return tarvel::intents::Dispatcher::run(words, std::cin, std::cout, std::cerr);
}
