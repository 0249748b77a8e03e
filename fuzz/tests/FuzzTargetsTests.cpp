#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "fuzz/FuzzTargets.h"
#include "platform/testsupport/TestSupport.h"

namespace tarvel::fuzz {
namespace {

std::filesystem::path sourceRoot() {
    const char* source = std::getenv("TARVEL_SOURCE_DIR");
    return source ? std::filesystem::path(source) : std::filesystem::current_path();
}

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Every input a fuzz run once crashed on is kept under fuzz/regressions/<target>/ and must now pass through its
// target; a folder without a target is a misfiled input.
TEST(FuzzTargets, ReplayEveryKeptRegressionInput) {
    const auto folder = sourceRoot() / "fuzz" / "regressions";
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_directory())
            continue;
        const auto name = entry.path().filename().string();
        SCOPED_TRACE(name);
        const auto* found = target(name);
        ASSERT_NE(found, nullptr) << "no fuzz target named " << name;
        for (const auto& input : std::filesystem::directory_iterator(entry.path())) {
            SCOPED_TRACE(input.path().filename().string());
            found->run(contentsOf(input.path()));
        }
    }
}

// The seed corpus of the fuzz runs, the repository's own seeds and the real documents of the shared test data,
// passes through every target, so a target that cannot even take a real input fails here rather than in a fuzz run.
TEST(FuzzTargets, EveryTargetTakesTheSeedsAndTheRealDocuments) {
    const auto seeds = sourceRoot() / "fuzz" / "seeds";
    const auto shared = test::fixturePath("feeds");
    int documents = 0;
    for (const auto& folder : {seeds / "feeds", seeds / "html", seeds / "json", seeds / "opml", shared}) {
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
        for (const auto& input : std::filesystem::directory_iterator(folder)) {
            const auto bytes = contentsOf(input.path());
            ++documents;
            for (const auto& each : targets()) {
                SCOPED_TRACE(std::string(each.name) + " " + input.path().filename().string());
                each.run(bytes);
            }
        }
    }
    EXPECT_GT(documents, 20);
}

} // namespace
} // namespace tarvel::fuzz
