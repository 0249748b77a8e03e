#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::test {

// Another desktop's names that a text shown on Linux must not carry: its system, its services, its file manager,
// dock, browser, clipboard and password store, its key symbols and its system fonts. Each name found, once, in
// the order of the list.
std::vector<std::string> otherPlatformNames(std::string_view text);

// One text of the program as its source holds it: a C++ string literal (adjacent ones joined, as the compiler
// joins them), or a line of a desktop entry, web page, script or resource list.
struct SourceText {
    std::filesystem::path file; // relative to the source tree
    int line = 0;
    std::string text;
};

// The string literals of C++ source, comments and #include lines left out.
std::vector<SourceText> cppTexts(std::string_view source);
// Every text the built programs can show, from the source tree's program folders: everything but the tests, their
// helpers, benchmarks, fuzzers, scripts, build folders and the documentation.
std::vector<SourceText> programTexts(const std::filesystem::path& sourceTree);

} // namespace tarvel::test
