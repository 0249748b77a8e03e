/*
 * Starts the built host as a child process for each conversation and talks to it over two pipes,
 * in the same length-prefixed frames the browser uses. HostProcess owns the child and both pipe
 * ends; frame() builds the bytes to send, and answer() takes one reply apart. The fixture writes
 * the account and makes the zone before a test starts its host, and storedCount() reads the store
 * from the test's side afterwards. Tests usually finish by closing the input, which tells the host
 * to stop, and then checking that it wrote nothing more and exited with 0.
 */
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "extensions/readlater/browser/host/NativeMessagingHost.h"
#include "extensions/readlater/browser/tests/ReadLaterZone.h"
#include "extensions/shared/SharedDefaults.h"
#include "platform/foundation/UserDefaults.h"
#include "services/readlater/ReadLaterRecords.h"

extern char** environ;

namespace tarvel::ext {
namespace {

using nlohmann::json;
using services::RLItem;
using services::RLStream;

// Bounds a lost answer; a sanitized host starts and saves in well under a second.
constexpr auto kHostDeadline = std::chrono::seconds(60);

// Puts the length before the text in native byte order: on a little-endian machine "{}" becomes 02
// 00 00 00 7b 7d. `declared` replaces the true length, to make frames whose header and body
// disagree.
std::string frame(std::string_view message, std::optional<std::uint32_t> declared = std::nullopt) {
    const std::uint32_t length = declared.value_or(static_cast<std::uint32_t>(message.size()));
    std::string framed(sizeof length, '\0');
    std::memcpy(framed.data(), &length, sizeof length);
    return framed.append(message);
}

// The built host as the browser starts it: its standard input and output are pipes, it shares this test's home.
class HostProcess final {
public:
    // Failures are only recorded here, since a constructor cannot use gtest's ASSERT macros.
    HostProcess() {
        int in[2];
        int out[2];
        // Close-on-exec matters for the end of input: a host that inherited the write end of its
        // own standard input would never see it close. The copies made by dup2 lose the flag and
        // survive the start.
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::string path = TARVEL_BROWSER_HOST;
        char* argv[] = {path.data(), nullptr};
        EXPECT_EQ(posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv, environ), 0) << path;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        // The parent keeps the write end of the host's input and the read end of its output; the
        // child's two ends were closed above, so that the host's exit shows as the end of its
        // output.
        m_input = in[1];
        m_output = out[0];
    }
    // Cleans up after a test that stopped early. Once endsCleanly() has collected the child, m_pid
    // is 0 and nothing is killed; kill() with 0 would signal the test's own process group.
    ~HostProcess() {
        closeInput();
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_output);
    }

    // A write to a pipe may take only part of the bytes, so the rest is sent in further rounds.
    // The return type has to stay void, as ASSERT_GT returns from the function without a value.
    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t wrote = ::write(m_input, bytes.data(), bytes.size());
            ASSERT_GT(wrote, 0);
            bytes.remove_prefix(static_cast<std::size_t>(wrote));
        }
    }
    // May be called again, as the destructor does after a test already closed the input: the -1
    // keeps the descriptor from being closed twice.
    void closeInput() {
        if (m_input >= 0)
            ::close(m_input);
        m_input = -1;
    }

    // The next answer, or none when the host ended or went quiet past the deadline.
    std::optional<json> answer() {
        char header[4];
        if (!read(header, sizeof header))
            return std::nullopt;
        // Copied out rather than read through a cast pointer, because `header` need not be aligned
        // for a 32-bit integer.
        std::uint32_t length = 0;
        std::memcpy(&length, header, sizeof length);
        std::string body(length, '\0');
        if (!read(body.data(), length))
            return std::nullopt;
        auto parsed = json::parse(body, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << body;
        return parsed;
    }

    // True when the host wrote nothing more and exited with status 0, not by a signal.
    bool endsCleanly() {
        char extra;
        if (read(&extra, 1))
            return false;
        // The output has ended, so the host is collected here; its status tells an exit from a
        // death by signal.
        int status = 0;
        if (::waitpid(m_pid, &status, 0) != m_pid)
            return false;
        // Marks the child as collected, so that the destructor leaves alone a process number that
        // may since belong to another process.
        m_pid = 0;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // One request, one reply. An empty optional compares unequal to a json value, so a lost answer
    // fails the caller's EXPECT_EQ.
    std::optional<json> ask(const json& message) {
        send(frame(message.dump()));
        return answer();
    }

private:
    // Fills exactly `length` bytes, however the pipe splits them. One deadline covers the whole
    // call, not each piece; false stands for a time-out, an error or an output that ended too
    // soon. A length of 0 succeeds at once.
    bool read(char* into, std::size_t length) {
        const auto deadline = std::chrono::steady_clock::now() + kHostDeadline;
        std::size_t got = 0;
        while (got < length) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{m_output, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return false;
            const ssize_t read = ::read(m_output, into + got, length - got);
            if (read <= 0)
                return false;
            got += static_cast<std::size_t>(read);
        }
        return true;
    }

    pid_t m_pid = 0;
    int m_input = -1;
    int m_output = -1;
};

class NativeMessagingHostTest : public testing::Test {
protected:
    void SetUp() override {
        test::writeCloudAccount(1);
        m_container = test::makeReadLaterZone();
    }

    std::size_t storedCount(const std::vector<std::string>& names) {
        return test::fetchReadLaterRecords(m_container, names).size();
    }

    std::shared_ptr<cloud::Container> m_container;
};

TEST_F(NativeMessagingHostTest, SettingsAnswerTheGroupValues) {
    HostProcess host;
    EXPECT_EQ(host.ask({{"type", "settings"}}), (json{{"chooseTag", false}, {"tags", json::array()}}));

    // Another program changes them while the host runs: every answer reads them again.
    sharedGroupDefaults().set(platform::PropertyValue(true), kReadLaterChooseTagOnSavingKey);
    // Given out of order on purpose. The answer below has "Work" last, so the list is ordered
    // without regard to case; by byte value the capital would come first.
    writeReadLaterTags({"news", "later", "Work"});
    EXPECT_EQ(host.ask({{"type", "settings"}}), (json{{"chooseTag", true}, {"tags", {"later", "news", "Work"}}}));
    host.closeInput();
    EXPECT_TRUE(host.endsCleanly());
}

TEST_F(NativeMessagingHostTest, ASaveWritesTheSiteAndTheArticleWithItsTag) {
    HostProcess host;
    const std::string link = "https://www.example.com/a?b=1";
    EXPECT_EQ(host.ask({{"type", "save"}, {"url", link}, {"tag", "news"}}),
              (json{{"success", true}, {"message", nullptr}}));
    // An empty tag is no tag; a second save in the same process answers as well.
    EXPECT_EQ(host.ask({{"type", "save"}, {"url", "http://example.com/b"}, {"tag", ""}}),
              (json{{"success", true}, {"message", nullptr}}));
    host.closeInput();
    EXPECT_TRUE(host.endsCleanly());

    const auto site = RLStream::recordName(RLStream::hostKey("www.example.com"));
    // Three names and three hits: the site of the first address and both articles.
    EXPECT_EQ(storedCount({site, RLItem::recordName(link), RLItem::recordName("http://example.com/b")}), 3u);
    // The second save's empty tag added no entry to the list.
    EXPECT_EQ(readLaterTags(), std::vector<std::string>{"news"});
}

TEST_F(NativeMessagingHostTest, RefusalsAnswerWithTheWritersMessage) {
    struct RefusalCase {
        const char* name;
        json message;
        const char* answer;
    };
    // Requests without a usable web address get the address message; those wrong in another way
    // get the general one. The tag {1} is a JSON array, and it refuses the whole save instead of
    // storing the page untagged.
    const RefusalCase cases[] = {
        {"a local file", {{"type", "save"}, {"url", "file:///etc/passwd"}}, "No valid URL was provided."},
        {"no address", {{"type", "save"}}, "No valid URL was provided."},
        {"an address that is no text", {{"type", "save"}, {"url", 7}}, "No valid URL was provided."},
        {"a tag that is no text",
         {{"type", "save"}, {"url", "https://example.com/t"}, {"tag", {1}}},
         "Unable to save item."},
        {"an unknown request", {{"type", "delete"}, {"url", "https://example.com/t"}}, "Unable to save item."},
        {"no request type", {{"url", "https://example.com/t"}}, "Unable to save item."},
        {"not an object", {"save", "https://example.com/t"}, "Unable to save item."},
    };
    // One host takes all the cases in turn, so a refusal must not end its loop or put the frames
    // out of step.
    HostProcess host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host.ask(c.message), (json{{"success", false}, {"message", c.answer}}));
    }
    host.closeInput();
    EXPECT_TRUE(host.endsCleanly());
    // Several of the refused requests carried this address, and none may have left a record.
    EXPECT_EQ(storedCount({RLItem::recordName("https://example.com/t")}), 0u);
}

TEST_F(NativeMessagingHostTest, WhatTheLibrariesLogStaysOutOfTheAnswers) {
    // A group settings file another program broke: the tag's merge moves it aside and logs a line.
    const auto suite = sharedGroupDefaults().file();
    std::filesystem::create_directories(suite.parent_path());
    std::ofstream(suite, std::ios::trunc) << "{ not settings";
    HostProcess host;
    EXPECT_EQ(host.ask({{"type", "save"}, {"url", "https://example.com/a"}, {"tag", "news"}}),
              (json{{"success", true}, {"message", nullptr}}));
    // The broken file was replaced by one that holds the merged tag. A log line among the frames
    // would have been read as a length and spoilt this answer or the one before.
    EXPECT_EQ(host.ask({{"type", "settings"}}), (json{{"chooseTag", false}, {"tags", {"news"}}}));
    host.closeInput();
    EXPECT_TRUE(host.endsCleanly());
}

TEST_F(NativeMessagingHostTest, NoAccountIsTheAccountsMessage) {
    // Written before the host starts, in place of the account from SetUp.
    test::writeCloudAccount(3);
    HostProcess host;
    EXPECT_EQ(host.ask({{"type", "save"}, {"url", "https://example.com/a"}}),
              (json{{"success", false},
                    {"message", "Tarvel is not signed in to its sync server here: enter the server's user name and "
                                "password in Tarvel (the account's settings, Sync Server), then try again."}}));
    host.closeInput();
    EXPECT_TRUE(host.endsCleanly());
}

TEST_F(NativeMessagingHostTest, FramesItCannotReadGetAFailureAndNeverAHang) {
    const json failed = {{"success", false}, {"message", "Unable to save item."}};
    const std::string settings = frame(R"({"type":"settings"})");
    struct FrameCase {
        const char* name;
        std::string bytes;
        bool answersAfter; // the frames stay in step: a settings request sent after it is answered
    };
    // In the first three cases the whole body is there, so the host can move on to the next frame;
    // for the one over the limit it has to read past 65,537 bytes. In the others bytes are
    // missing: {"type":"settings"} has 19 of the 40 declared. The last string is given its size
    // because it contains a zero byte.
    const FrameCase cases[] = {
        {"malformed JSON", frame(R"({"type": "save", "url": )"), true},
        {"bad UTF-8", frame("{\"type\": \"save\", \"url\": \"https://example.com/\xff\"}"), true},
        {"one byte over the limit", frame(std::string(NativeMessagingHost::kMaximumMessageBytes + 1, ' ')), true},
        {"a length near 4 GiB with little behind it", frame("{}", 0xFFFFFFF0u), false},
        {"a body shorter than its length", frame(R"({"type":"settings"})", 40), false},
        {"half a length", std::string("\x10\x00", 2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostProcess host;
        host.send(c.bytes);
        if (c.answersAfter)
            host.send(settings);
        // Closed before the answer is read: on a frame that was cut short, the host goes on
        // waiting for the missing bytes until its input ends.
        host.closeInput();
        EXPECT_EQ(host.answer(), failed);
        if (c.answersAfter) {
            auto next = host.answer();
            ASSERT_TRUE(next);
            EXPECT_TRUE(next->contains("chooseTag"));
        }
        EXPECT_TRUE(host.endsCleanly());
    }

    // The largest frame allowed is still read.
    HostProcess host;
    std::string padded = R"({"type":"settings","pad":")";
    // Fills the frame to the limit exactly: 26 bytes of opening text, 65,508 of filler and 2 to
    // close the string and the object make 65,536.
    padded += std::string(NativeMessagingHost::kMaximumMessageBytes - padded.size() - 2, 'x') + "\"}";
    host.send(frame(padded));
    auto answer = host.answer();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->contains("chooseTag"));
    host.closeInput();
    EXPECT_TRUE(host.endsCleanly());
}

// An input that ends between frames is the normal way to stop, unlike one that ends inside a
// frame, which gets a failure answer first.
TEST_F(NativeMessagingHostTest, AnEmptyInputEndsWithoutAnAnswer) {
    HostProcess host;
    host.closeInput();
    EXPECT_TRUE(host.endsCleanly());
}

} // namespace
} // namespace tarvel::ext
