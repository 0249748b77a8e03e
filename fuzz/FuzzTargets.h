#pragma once

#include <span>
#include <string_view>

namespace tarvel::fuzz {

// One entry point of outside input, driven by arbitrary bytes: it must end, within bounded memory, in a result or
// an error, never in a crash. The same functions run under libFuzzer and in the regression test.
struct Target {
    std::string_view name; // the folder of its inputs in fuzz/regressions/ and of its dictionary
    void (*run)(std::string_view input);
};

// The date parser, the entity decoder, the article HTML model, the feed parser (both kinds, with the fallback),
// the OPML reader, the JSON import, the Reddit listing with its post rendering and the Twitter timelines with their
// rendering. Thread: any.
std::span<const Target> targets();
const Target* target(std::string_view name);

} // namespace tarvel::fuzz
