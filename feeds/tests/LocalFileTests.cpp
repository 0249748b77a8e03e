#include <csignal>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "feeds/LocalFile.h"
#include "platform/testsupport/TestSupport.h"

namespace tarvel {
namespace {

std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(LocalFile, ReplacesTheFileAsAWhole) {
    test::TempDir folder;
    auto path = folder.path() / "export.opml";
    ASSERT_TRUE(writeLocalFile(path, "first, and longer"));
    ASSERT_TRUE(writeLocalFile(path, "second"));
    EXPECT_EQ(readLocalFile(path.string()).value_or(""), "second");
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"export.opml"}); // no temporary file stays
}

// A size limit makes the write itself fail half-way, as a full disk would.
TEST(LocalFile, AFailedWriteIsReportedAndLeavesThePreviousFile) {
    test::TempDir folder;
    auto path = folder.path() / "ReadLater.json";
    ASSERT_TRUE(writeLocalFile(path, "previous"));

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    auto written = writeLocalFile(path, std::string(64 * 1024, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().domain, platform::kPOSIXErrorDomain);
    EXPECT_EQ(written.error().code, EFBIG);
    EXPECT_EQ(written.error().message, "The file could not be saved.");
    EXPECT_EQ(readLocalFile(path.string()).value_or(""), "previous");
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"ReadLater.json"});
}

TEST(LocalFile, AMissingFolderIsReported) {
    test::TempDir folder;
    auto written = writeLocalFile(folder.path() / "gone" / "export.opml", "data");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, ENOENT);
}

} // namespace
} // namespace tarvel
