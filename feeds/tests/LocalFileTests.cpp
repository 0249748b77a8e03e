#include <csignal>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A read fails by what a person can do about it: the error's kind, not only "could not be opened".
TEST(LocalFile, AFileThatCannotBeReadFailsByWhyItCannot) {
    test::TempDir folder;
    const auto kept = folder.path() / "kept.opml";
    ASSERT_TRUE(writeLocalFile(kept, "<opml/>"));
    const auto locked = folder.path() / "locked.opml";
    ASSERT_TRUE(writeLocalFile(locked, "<opml/>"));
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    const auto pipe = folder.path() / "pipe.opml";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directory(folder.path() / "Exports.opml");
    struct Case {
        const char* name;
        std::filesystem::path path;
        UnreadableFile kind;
    };
    const Case cases[] = {
        {"removed after it was chosen", folder.path() / "gone.opml", UnreadableFile::missing},
        {"its folder replaced by a file", kept / "inner.opml", UnreadableFile::missing},
        {"a folder", folder.path() / "Exports.opml", UnreadableFile::folder},
        {"a pipe", pipe, UnreadableFile::notAFile},
        {"a device", "/dev/null", UnreadableFile::notAFile},
        {"unreadable bytes", "/proc/self/mem", UnreadableFile::failed},
        {"no permission", locked, UnreadableFile::noPermission},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kind == UnreadableFile::noPermission && ::geteuid() == 0)
            continue; // root reads it all the same
        auto read = readLocalFile(c.path.string());
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message, "The file could not be opened.");
        EXPECT_NE(read.error().detail.find(c.path.string()), std::string::npos);
        EXPECT_EQ(unreadableFileOf(read.error()), c.kind) << read.error().detail;
    }
    EXPECT_EQ(unreadableFileOf(Error{.domain = Error::kDomain, .message = "Only files on this computer"}),
              std::nullopt);
}

TEST(LocalFile, AMissingFolderIsReported) {
    test::TempDir folder;
    auto written = writeLocalFile(folder.path() / "gone" / "export.opml", "data");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, ENOENT);
}

} // namespace
} // namespace tarvel
