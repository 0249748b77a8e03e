/*
 * Exercises UserDefaults against real files in temporary folders: value kinds, typed reads, change
 * counting, damaged files, named suites and writers in other processes. Most tests write through
 * one object and then open the same file again, so that what is checked has been through the file.
 * Some run once for each Sharing mode, since both must behave alike there. The last two fork
 * children with spawn(), line them up with the parent through a pipe and collect them with
 * waitFor().
 */
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TestSupport.h"

namespace tarvel::platform {
namespace {

using namespace std::chrono_literals;
using Sharing = UserDefaults::Sharing;

// A missing or unreadable file gives an empty string, not an error, so a caller that expects some
// text to be absent cannot tell the two apart.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete when the caller opens it.
    std::ofstream(path) << text;
}

// Looks at the folder's direct entries in no fixed order, and throws if the folder does not exist.
std::vector<std::filesystem::path> filesLike(const std::filesystem::path& folder, std::string_view part) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(part) != std::string::npos)
            found.push_back(entry.path());
    return found;
}

// A child process running `body`; it ends with _exit, so it runs none of the parent's exit handlers.
pid_t spawn(const std::function<void()>& body) {
    // The child works on a copy of the parent's memory, so a failed expectation in it would not
    // reach the parent's results; children report by exit status or pipe instead. A failed fork
    // returns -1, which callers must check before waiting or killing.
    pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    return pid;
}

// The child's wait status, or nothing (and the child killed) when it did not end in time.
std::optional<int> waitFor(pid_t pid, std::chrono::seconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // With WNOHANG this gives 0 while the child still runs. It is tried before the deadline is
        // looked at, so a child that ended during the last sleep still gets its status reported.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // The blocking waitpid just before this reaps the killed child, so no zombie is left
            // for later tests.
            return std::nullopt;
        }
        std::this_thread::sleep_for(5ms);
    }
}

TEST(UserDefaults, ValuesKeepTheirKindThroughTheFile) {
    test::TempDir dir;
    auto file = dir.path() / "values.json";
    struct Case {
        const char* key;
        PropertyValue value;
    };
    const Case cases[] = {
        {"true", true},
        {"false", false},
        {"one", 1},
        {"min", std::numeric_limits<std::int64_t>::min()},
        {"max", std::numeric_limits<std::int64_t>::max()},
        {"five-point-oh", 5.0},
        {"tenth", 0.1},
        {"float", 1.45f},
        {"text", "Grüße \"quoted\"\n"},
        {"empty-array", PropertyValue::Array{}},
        {"array", PropertyValue::Array{"a", 2, false, PropertyValue::Array{1.5}}},
        {"dictionary", PropertyValue::Dictionary{{"nested", PropertyValue::Dictionary{{"n", 7}}}, {"b", true}}},
    };
    {
        // This scope ends the first object before the file is opened again, so the values below
        // have to come from the file.
        auto defaults = UserDefaults::open(file, Sharing::thisProcess);
        for (const auto& c : cases)
            defaults->set(c.value, c.key);
    }
    auto reread = UserDefaults::open(file, Sharing::thisProcess);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(reread->object(c.key), c.value);
    }
    EXPECT_TRUE(reread->object("true")->isBool());
    // A 5.0 written as plain 5 would come back as an integer, so the kind is checked as well as
    // the value.
    EXPECT_TRUE(reread->object("five-point-oh")->isDouble());
    EXPECT_EQ(reread->floatValue("float"), 1.45f);
    // The array mixes kinds, and the read gives nothing at all instead of picking out its one
    // string.
    EXPECT_EQ(reread->stringArray("array"), std::nullopt);
}

TEST(UserDefaults, TypedReadsConvertNumbersAndFallBackToRegisteredDefaults) {
    test::TempDir dir;
    auto defaults = UserDefaults::open(dir.path() / "typed.json", Sharing::thisProcess);
    defaults->set(true, "flag");
    defaults->set(2.9, "real");
    defaults->set("YES", "text");
    defaults->set(PropertyValue::Array{"a", "b"}, "tags");
    // "flag" was set to true before false is registered for it; the set value must still win.
    defaults->registerDefaults({{"registered", 30}, {"flag", false}});

    EXPECT_TRUE(defaults->boolValue("flag"));
    EXPECT_EQ(defaults->integer("flag"), 1);
    // The fraction is cut off, not rounded: 2.9 reads as 2, not 3.
    EXPECT_EQ(defaults->integer("real"), 2);
    EXPECT_TRUE(defaults->boolValue("real"));
    EXPECT_FALSE(defaults->boolValue("text")); // strings are not parsed
    EXPECT_EQ(defaults->integer("text"), 0);
    EXPECT_EQ(defaults->string("text"), "YES");
    EXPECT_EQ(defaults->string("real"), std::nullopt);
    EXPECT_EQ(defaults->stringArray("tags"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(defaults->integer("missing"), 0);
    EXPECT_FALSE(defaults->hasValue("missing"));

    EXPECT_EQ(defaults->integer("registered"), 30);
    defaults->set(7, "registered");
    EXPECT_EQ(defaults->integer("registered"), 7);
    // Removing the set 7 uncovers the registered 30 again.
    defaults->removeObject("registered");
    EXPECT_EQ(defaults->integer("registered"), 30);
    EXPECT_EQ(readText(defaults->file()).find("registered"), std::string::npos); // defaults are never written
}

TEST(UserDefaults, EveryChangeAndRegistrationMovesTheChangeCount) {
    test::TempDir dir;
    auto defaults = UserDefaults::open(dir.path() / "counted.json", Sharing::thisProcess);
    auto count = defaults->changeCount();
    // Stores the new count on each call, so each check judges just the step since the one before.
    const auto moved = [&] {
        const auto now = defaults->changeCount();
        const bool grew = now > count;
        count = now;
        return grew;
    };
    defaults->set(1, "a");
    EXPECT_TRUE(moved()) << "set";
    defaults->removeObject("a");
    EXPECT_TRUE(moved()) << "remove";
    defaults->registerDefaults({{"b", 2}});
    EXPECT_TRUE(moved()) << "register";
    EXPECT_EQ(defaults->integer("b"), 2);
    EXPECT_FALSE(moved()) << "a read";
}

TEST(UserDefaults, ADamagedFileIsMovedAsideNotOverwritten) {
    for (auto sharing : {Sharing::thisProcess, Sharing::acrossProcesses}) {
        SCOPED_TRACE(sharing == Sharing::thisProcess ? "this process" : "across processes");
        test::TempDir dir;
        auto file = dir.path() / "damaged.json";
        // The text breaks off inside "true", so it is not valid JSON.
        writeText(file, "{\"kept\": tru");
        auto defaults = UserDefaults::open(file, sharing);
        EXPECT_FALSE(defaults->hasValue("kept"));
        defaults->set(1, "new");
        EXPECT_EQ(UserDefaults::open(file, sharing)->integer("new"), 1);
        auto aside = filesLike(dir.path(), ".corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readText(aside[0]), "{\"kept\": tru");
    }

    // A value no setting can hold is dropped; its neighbours are kept.
    test::TempDir dir;
    // The huge number is 2^64 - 1, above the largest signed 64-bit integer, 9223372036854775807.
    writeText(dir.path() / "odd.json", R"({"null": null, "huge": 18446744073709551615, "n": 3})");
    auto defaults = UserDefaults::open(dir.path() / "odd.json", Sharing::thisProcess);
    EXPECT_EQ(defaults->integer("n"), 3);
    EXPECT_FALSE(defaults->hasValue("null"));
    EXPECT_FALSE(defaults->hasValue("huge"));
}

TEST(UserDefaults, StandardDomainAndSuitesLiveInTheConfigFolder) {
    test::TempDir dir;
    const char* previous = std::getenv("TARVEL_HOME");
    // Copied into a string at once, because the setenv below may invalidate the pointer that
    // getenv returned.
    std::optional<std::string> restore = previous ? std::optional<std::string>(previous) : std::nullopt;
    ASSERT_EQ(::setenv("TARVEL_HOME", dir.path().c_str(), 1), 0);
    auto config = dir.path() / "config" / "tarvel";

    UserDefaults::standard()->set(true, "crashed.on.opening.realm");
    EXPECT_TRUE(std::filesystem::exists(config / "standard.json"));
    // Compares the pointers: repeated calls must hand out the same object.
    EXPECT_EQ(UserDefaults::standard(), UserDefaults::standard());

    auto group = UserDefaults::suite("Q7XW2KM9PZ.com.tarvelapp", Sharing::acrossProcesses);
    ASSERT_TRUE(group);
    (*group)->set(PropertyValue::Array{"a"}, "read-later.tags");
    EXPECT_TRUE(std::filesystem::exists(config / "Q7XW2KM9PZ.com.tarvelapp.json"));
    EXPECT_EQ(*UserDefaults::suite("Q7XW2KM9PZ.com.tarvelapp", Sharing::acrossProcesses), *group);
    // The suite is already open as shared between processes, so asking for it with the other mode
    // is refused.
    EXPECT_FALSE(UserDefaults::suite("Q7XW2KM9PZ.com.tarvelapp", Sharing::thisProcess));

    // A suite's name becomes its file name, so names that could leave the folder or hide the file
    // are refused, and so is "standard", whose file would be standard.json.
    for (auto name : {"", "../escape", "a/b", ".hidden", "standard", "sp ace"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(UserDefaults::suite(name));
    }
    if (restore)
        ::setenv("TARVEL_HOME", restore->c_str(), 1);
    else
        ::unsetenv("TARVEL_HOME");
}

TEST(UserDefaults, ASharedSuiteSeesAnotherWritersChangesAtOnce) {
    test::TempDir dir;
    auto file = dir.path() / "group.json";
    // Two objects on one file take the parts of two programs. Neither is flushed or reopened
    // below, so each read has to pick up the other's last write by itself.
    auto app = UserDefaults::open(file, Sharing::acrossProcesses);
    auto extension = UserDefaults::open(file, Sharing::acrossProcesses);
    app->set(PropertyValue::Array{"news"}, "read-later.tags");
    extension->set(true, "read-later.choose-tag-on-saving");
    EXPECT_EQ(extension->stringArray("read-later.tags"), (std::vector<std::string>{"news"}));
    EXPECT_TRUE(app->boolValue("read-later.choose-tag-on-saving"));
    extension->removeObject("read-later.tags");
    EXPECT_FALSE(app->hasValue("read-later.tags"));
}

TEST(UserDefaults, SeveralKeysChangeAtOnceAndKeysAreListedByPrefix) {
    for (auto sharing : {Sharing::thisProcess, Sharing::acrossProcesses}) {
        SCOPED_TRACE(sharing == Sharing::thisProcess ? "this process" : "across processes");
        test::TempDir dir;
        auto file = dir.path() / "group.json";
        auto defaults = UserDefaults::open(file, sharing);
        defaults->set(1, "widget-user-a");
        defaults->set(2, "widget-user-b");
        defaults->set(3, "widget-users");
        defaults->set(4, "widget-user"); // sorts before the prefix's keys
        // This key has the prefix but was never set, so keys() must leave it out.
        defaults->registerDefaults({{"widget-user-registered", 5}});

        EXPECT_EQ(defaults->keys("widget-user-"), (std::vector<std::string>{"widget-user-a", "widget-user-b"}));
        EXPECT_TRUE(defaults->keys("none").empty());

        const auto before = defaults->changeCount();
        // "widget-user-b" is in both lists and must end as 20. Two values set and two keys named
        // for removal still move the count by one step.
        defaults->setValues({{"widget-user-b", 20}, {"widget-user-c", 30}}, {"widget-user-a", "widget-user-b"});
        EXPECT_EQ(defaults->changeCount(), before + 1);
        auto reread = UserDefaults::open(file, sharing);
        EXPECT_EQ(reread->keys("widget-user-"), (std::vector<std::string>{"widget-user-b", "widget-user-c"}));
        EXPECT_EQ(reread->integer("widget-user-b"), 20); // set wins over removed
        EXPECT_EQ(reread->integer("widget-users"), 3);
    }
}

TEST(UserDefaults, TwoProcessesWritingTheSharedSuiteAtOnceLoseNothing) {
    test::TempDir dir;
    auto file = dir.path() / "group.json";
    constexpr int kWrites = 150;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    auto writer = [&](char name) {
        // The name is captured by value because writer's parameter is gone when the child runs
        // this. Each child closes its copy of the write end first, as the read sees the end of the
        // pipe only once no process holds that end open.
        return [&, name] {
            ::close(start[1]);
            char ignored;
            (void)::read(start[0], &ignored, 1); // returns when the parent closes its end: both start together
            auto defaults = UserDefaults::open(file, Sharing::acrossProcesses);
            // The two writers use different keys, a.0 to a.149 and b.0 to b.149, so a write that
            // put back an older copy of the file would show up as missing keys.
            for (int i = 0; i < kWrites; ++i)
                defaults->set(i, std::string(1, name) + "." + std::to_string(i));
        };
    };
    pid_t a = spawn(writer('a'));
    pid_t b = spawn(writer('b'));
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ::close(start[0]);
    ::close(start[1]);
    // The time limit turns a deadlock between the writers into a failed test instead of a hang.
    auto statusA = waitFor(a, 60s);
    auto statusB = waitFor(b, 60s);
    ASSERT_TRUE(statusA && WIFEXITED(*statusA) && WEXITSTATUS(*statusA) == 0);
    ASSERT_TRUE(statusB && WIFEXITED(*statusB) && WEXITSTATUS(*statusB) == 0);

    auto defaults = UserDefaults::open(file, Sharing::acrossProcesses);
    int missing = 0;
    for (char name : {'a', 'b'})
        for (int i = 0; i < kWrites; ++i)
            if (defaults->object(std::string(1, name) + "." + std::to_string(i)) != PropertyValue(i))
                ++missing;
    EXPECT_EQ(missing, 0);
    // Temporary files must be gone once both writers have finished.
    EXPECT_TRUE(filesLike(dir.path(), ".tmp-").empty());
}

TEST(UserDefaults, AFlushedValueSurvivesKill9OfTheWriter) {
    test::TempDir dir;
    auto file = dir.path() / "standard.json";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = spawn([&] {
        ::close(ready[0]);
        auto defaults = UserDefaults::open(file, Sharing::thisProcess);
        // The child never leaves this function normally, so the object's destructor does not run
        // and the value has to reach the file through flush() alone.
        defaults->set(true, "crashed.on.opening.realm");
        if (!defaults->flush())
            ::_exit(2);
        (void)::write(ready[1], "k", 1);
        for (;;)
            ::pause(); // until killed
    });
    ASSERT_GT(child, 0);
    ::close(ready[1]);
    // Bounds the wait to ten seconds, where a bare read could block for good. If the child exits
    // early, the pipe hangs up, since the parent has closed its own write end; poll then still
    // returns 1 and the read below gets 0 bytes.
    pollfd wait{ready[0], POLLIN, 0};
    ASSERT_EQ(::poll(&wait, 1, 10000), 1);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child did not flush";
    ::close(ready[0]);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    auto status = waitFor(child, 10s);
    // Makes sure the child died of the signal and had not ended by itself beforehand.
    ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);

    EXPECT_TRUE(UserDefaults::open(file, Sharing::thisProcess)->boolValue("crashed.on.opening.realm"));
}

} // namespace
} // namespace tarvel::platform
