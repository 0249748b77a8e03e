/*
 * Runs the built share program as a separate process and judges it from outside: its exit status,
 * its standard error, the picture it writes of its window, and the records and defaults it leaves
 * behind. runShareLater starts it with the test's environment, so both sides work on the home that
 * TARVEL_HOME names, and the fixture makes the zone there before the program runs. shell runs
 * outside tools, xdotool for the keys and desktop-file-validate for the desktop entries. The last
 * tests need no zone and check the command line's help and the installed entries' text.
 */
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "extensions/readlater/share/tests/ShareTestSupport.h"
#include "extensions/shared/SharedDefaults.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/support/Version.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/MD5.h"
#include "services/readlater/ReadLaterRecords.h"

// Handed to posix_spawn as it stands at the call, so a setenv made before a run reaches the
// program.
extern char** environ;

namespace tarvel::ext {
namespace {

using services::RLItem;

// A run that could not start, or that a signal ended, keeps the status -1, which no exit status
// can equal.
struct ProgramRun {
    int status = -1; // the exit status; -1 when it did not exit on its own
    std::string errors;
};

// Reads until end of file or an error. End of file comes once no process holds the write end, so
// the caller must have closed its own copy first.
std::string readAll(int descriptor) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(descriptor, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// The built program started on the test's home and display with the arguments, the text on its standard input; the
// step runs while it runs (false ends it). The wait for its exit is bounded only against a hang.
ProgramRun runShareLater(const std::vector<std::string>& arguments, const std::string& input = "",
                         const std::function<bool(pid_t)>& whileRunning = nullptr) {
    // argv points into these strings, so the list is complete before the first pointer is taken; a
    // later push_back could move them. They also have to outlive the spawn.
    std::vector<std::string> words{TARVEL_SHARE_LATER};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);

    ProgramRun run;
    int in[2], err[2];
    if (::pipe(in) != 0 || ::pipe(err) != 0) {
        ADD_FAILURE() << "no pipes";
        return run;
    }
    posix_spawn_file_actions_t actions;
    // The actions run in the child in this order: first the pipe ends become its standard input
    // and error, then the four original descriptors close. A child that kept in[1] would hold its
    // own input open and never see it end.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    for (int end : {in[0], in[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, end);
    pid_t pid = 0;
    // The result is an error number, 0 on success. argv[0] is used as a path, with no search
    // through PATH.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The parent gives up the child's two ends as well. If it kept err[1], readAll would wait
    // forever for an end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(in[1]);
        ::close(err[0]);
        ADD_FAILURE() << "cannot start " << argv[0];
        return run;
    }
    // A program that ends without reading its input would otherwise kill the test process at the
    // write below.
    std::signal(SIGPIPE, SIG_IGN);
    // The inputs are short enough for the pipe to take them in one write. The close that follows
    // is what tells the program that its input is over, also when there was none.
    if (!input.empty()) {
        EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    }
    ::close(in[1]);
    // A failed step kills the program but does not return: the loop below still has to reap it,
    // and the status stays -1.
    if (whileRunning && !whileRunning(pid))
        ::kill(pid, SIGKILL);

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // With WNOHANG, waitpid gives 0 as long as the program runs, so the deadline is looked at
    // about every 10 milliseconds.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the program did not end";
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.errors = readAll(err[0]);
    ::close(err[0]);
    // After a signal there is no exit status to take, so the -1 remains.
    if (WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

// The output of a command run through the shell, and whether it succeeded.
bool shell(const std::string& command, std::string* output = nullptr) {
    // popen gives back standard output alone; the redirection adds the error text, so a failed
    // tool explains itself in the output.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return false;
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    // The output replaces what the string held, also when the command fails, so a string used for
    // several commands ends up with the last one's text.
    if (output)
        *output = text;
    // pclose waits for the shell and gives its wait status, which is 0 just when the command
    // exited with 0.
    return ::pclose(pipe) == 0;
}

class ShareLaterTest : public testing::Test {
protected:
    void SetUp() override {
        test::makeShareZone();
        // Without the stored choice the program saves at once, with no chooser that waits for
        // keys. The chooser's test sets it again for itself.
        sharedGroupDefaults().removeObject(kReadLaterChooseTagOnSavingKey);
    }
};

TEST_F(ShareLaterTest, TheProgramShowsTheOutcomeAndExitsWithIt) {
    struct OutcomeCase {
        const char* name;
        std::vector<std::string> arguments;
        std::string input;
        int status;
        test::Tint tint;
        std::optional<std::string> saved; // the link whose article is stored
    };
    // The failing sentence and the link inside a sentence differ in one thing: whether the text
    // holds a link that can be picked out.
    const OutcomeCase cases[] = {
        {"a link", {"https://x.org/a"}, "", 0, test::kSuccessTint, "https://x.org/a"},
        {"a sentence", {"see this"}, "", 1, test::kFailureTint, std::nullopt},
        {"a link piped in", {"-"}, "https://x.org/piped\n", 0, test::kSuccessTint, "https://x.org/piped"},
        {"a link inside shared text",
         {"Look at this: https://x.org/shared nice"},
         "",
         0,
         test::kSuccessTint,
         "https://x.org/shared"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picture = std::filesystem::current_path() / (std::string("share-later-") + c.name + ".png");
        // A picture left by an earlier run would let the check below pass although this run drew
        // nothing.
        std::filesystem::remove(picture);
        auto arguments = c.arguments;
        arguments.push_back("--window-png=" + picture.string());
        const auto run = runShareLater(arguments, c.input);
        EXPECT_EQ(run.status, c.status) << run.errors;
        if (c.saved) {
            // A save writes two records: the site, named by the MD5 of its host, and the article,
            // named from its link.
            EXPECT_EQ(test::fetchShareRecords({md5("x.org"), RLItem::recordName(*c.saved)}).size(), 2u)
                << "the site and the article";
        } else {
            EXPECT_NE(run.errors.find("No valid URL was provided."), std::string::npos) << run.errors;
        }

        const auto shown = test::loadPicture(picture.string());
        // The probes below index into the pixels, so the test cannot go on without a picture.
        ASSERT_FALSE(shown.pixels.empty()) << "no picture of the last state\n" << run.errors;
        // The icon's 48-point square sits at the 18-point margin; the label begins 12 points after it.
        EXPECT_TRUE(test::showsTint(shown, 42, 42, c.name, c.tint));
        // 78 is the margin 18 plus the icon's 48 plus the gap of 12; likewise the icon's centre at
        // 42 is 18 plus half of 48. More than 30 of the 300 by 26 points must differ from the
        // background.
        EXPECT_GT(test::inkIn(shown, 78, 18, 300, 26), 30) << "the label's text";
    }
}

TEST_F(ShareLaterTest, WithTheChooserEscapeCancelsAndReturnSavesTheTypedTag) {
    struct KeysCase {
        std::vector<std::string> keys; // xdotool's commands, one at a time, to the shown window (type takes the rest)
        const char* link;
        int status;
        std::optional<std::vector<std::string>> tags; // none: nothing saved
    };
    // A status of -1 marks the case in which the program must not end by itself. The inner quotes
    // are for the shell and keep the blanks around the tag, so that trimming has something to do.
    const KeysCase cases[] = {
        {{"key Escape"}, "https://x.org/escaped", 2, std::nullopt},
        {{"type ' keys '"}, "https://x.org/typed", -1, std::nullopt}, // the chooser waits; the test ends it
        {{"type ' keys '", "key Return"}, "https://x.org/returned", 0, std::vector<std::string>{"keys"}},
    };
    sharedGroupDefaults().set(platform::PropertyValue(true), kReadLaterChooseTagOnSavingKey);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        std::string sent;
        // Runs between the start and the wait: find the window, send the keys one command at a
        // time, and return false at the first failure, which makes runShareLater kill the program.
        const auto run = runShareLater({c.link}, "", [&](pid_t pid) {
            std::string window;
            // Waits until the window is shown: no timing, and a bound only for a window that never comes.
            if (!shell("timeout 60 xdotool search --sync --all --onlyvisible --pid " + std::to_string(pid) +
                           " --name '^Save Link to Read Later$'",
                       &window))
                return false;
            // The search prints one window per line; the first is taken and goes into the commands
            // without its line break.
            window = window.substr(0, window.find('\n'));
            for (const auto& keys : c.keys)
                if (!shell("xdotool windowfocus --sync " + window + " " + keys, &sent))
                    return false;
            // Typing alone must leave the chooser waiting: Escape, once the typing has gone through, ends it.
            return c.status != -1 || shell("xdotool windowfocus --sync " + window + " key Escape", &sent);
        });
        // The waiting case is ended by the Escape sent above, so it exits as a cancel does, with
        // 2.
        EXPECT_EQ(run.status, c.status == -1 ? 2 : c.status) << run.errors << sent;
        const auto records = test::fetchShareRecords({RLItem::recordName(c.link)});
        if (!c.tags) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(RLItem::read(records.begin()->second).tags, c.tags) << "trimmed";
        // The saved tag also joins the stored list from which the chooser takes its choices.
        EXPECT_EQ(sharedGroupDefaults().stringArray(kReadLaterTagsKey), c.tags);
    }
}

TEST_F(ShareLaterTest, AWrongCallIsAUsageError) {
    // The first call carries a good link beside the unknown option, so the check after the loop
    // shows that a usage error stops the program before it saves.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--no-such-option", "https://x.org/a"}, std::vector<std::string>{"-", "-"}}) {
        SCOPED_TRACE(arguments.front());
        const auto run = runShareLater(arguments);
        EXPECT_EQ(run.status, 64);
        EXPECT_NE(run.errors.find("Usage:"), std::string::npos) << run.errors;
    }
    EXPECT_TRUE(test::fetchShareRecords({RLItem::recordName("https://x.org/a")}).empty());
}

TEST_F(ShareLaterTest, WithoutAReadLaterAccountTheWindowSaysWhereToAddOne) {
    test::TempDir home; // a home the program never made its account in
    // Copied into a string, because the pointer from getenv may no longer hold once setenv changes
    // the variable.
    const std::string ours = std::getenv("TARVEL_HOME");
    ::setenv("TARVEL_HOME", home.path().c_str(), 1);
    // The picture goes to the working directory, outside the new home, where it would spoil the
    // count of entries at the end.
    const auto picture = std::filesystem::current_path() / "share-later-no-account.png";
    const auto run = runShareLater({"https://x.org/a", "--window-png=" + picture.string()});
    ::setenv("TARVEL_HOME", ours.c_str(), 1);
    // The home is already set back here, before the assertion below can leave the test early and
    // pass the wrong home to later tests.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("No Read Later account in this home: add one in Tarvel (Accounts, Add Account…)."),
              std::string::npos)
        << run.errors;
    const auto shown = test::loadPicture(picture.string());
    ASSERT_FALSE(shown.pixels.empty()) << run.errors;
    EXPECT_TRUE(test::showsTint(shown, 42, 42, "no account", test::kFailureTint));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.path()), {}), 0) << "nothing made there";
}

TEST(ShareLaterCommandLine, HelpAndVersion) {
    std::string output;
    EXPECT_TRUE(shell(std::string(TARVEL_SHARE_LATER) + " --version", &output));
    EXPECT_EQ(output, "tarvel-share-later " + std::string(platform::kVersion) + "\n");
    EXPECT_TRUE(shell(std::string(TARVEL_SHARE_LATER) + " --help", &output));
    EXPECT_NE(output.find("--window-png"), std::string::npos) << output;
}

// A file that cannot be opened gives an empty string, so the searches for required lines then
// fail.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ShareLaterDesktopEntries, BothEntriesValidateAndStartTheShareTarget) {
    ASSERT_TRUE(shell("command -v desktop-file-validate")) << "desktop-file-utils is missing";
    const auto data = std::filesystem::path(std::getenv("TARVEL_SOURCE_DIR")) / "data";
    for (const char* name : {"com.tarvelapp.Tarvel.ShareLater.desktop", "com.tarvelapp.Tarvel.desktop"}) {
        SCOPED_TRACE(name);
        std::string output;
        EXPECT_TRUE(shell("desktop-file-validate '" + (data / name).string() + "'", &output)) << output;
        // The validator may print a warning and still exit with 0, so silence is asked for as
        // well.
        EXPECT_EQ(output, "");
    }
    const auto share = fileText(data / "com.tarvelapp.Tarvel.ShareLater.desktop");
    // The line breaks on both sides make the search match a whole line, not a part of a longer
    // one.
    EXPECT_NE(share.find("\nName=Save Link to Read Later\n"), std::string::npos);
    EXPECT_NE(share.find("\nExec=tarvel-share-later %U\n"), std::string::npos);
    // No type of its own, so the desktop never hands it web links; no second entry in the menus.
    EXPECT_EQ(share.find("\nMimeType="), std::string::npos);
    EXPECT_NE(share.find("\nNoDisplay=true\n"), std::string::npos);

    const auto program = fileText(data / "com.tarvelapp.Tarvel.desktop");
    EXPECT_NE(program.find("\nActions=save-copied-link;\n"), std::string::npos);
    const auto action = program.find("\n[Desktop Action save-copied-link]\n");
    ASSERT_NE(action, std::string::npos);
    // The search goes on from the action's heading, so the program's own Name and Exec lines above
    // it cannot satisfy the checks.
    const auto section = program.substr(action);
    EXPECT_NE(section.find("\nName=Save Copied Link to Read Later\n"), std::string::npos);
    EXPECT_NE(section.find("\nExec=tarvel-share-later\n"), std::string::npos) << "no argument: the clipboard";
}

} // namespace
} // namespace tarvel::ext
