/*
 * Runs the extension in a real browser and checks what the popup reports, which records reach the
 * store and, for two outcomes, the colour of the popup's icon. The fixture prepares an account, a
 * zone, a served page and a browser profile; drive() then writes a JSON config, starts node on the
 * driver script and parses the JSON it prints. Tests compare that result with the expected labels
 * and read the records back through the fixture's own container. Changes to settings or the
 * account have to come before drive(), since the whole browser run happens inside that one call.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "extensions/readlater/browser/tests/ReadLaterZone.h"
#include "extensions/shared/SharedDefaults.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/support/Handle.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/TestSupport.h"
#include "services/readlater/ReadLaterRecords.h"

extern char** environ;

// The extension in Debian's chromium, headless, as this test's child: the unpacked extension loaded into a fresh
// profile whose NativeMessagingHosts/ holds the built host's manifest, driven over the DevTools protocol by
// tests/chromium/drive.js. The host saves into this test's home.
namespace tarvel::ext {
namespace {

using nlohmann::json;
using services::RLItem;
using services::RLStream;

// Bounds a hang of the browser or the driver; a run takes a few seconds.
constexpr auto kDriverDeadline = std::chrono::seconds(100);

// Tries the paths in order and takes the first one this process may execute; with none, SetUp
// skips the test instead of failing it.
std::optional<std::filesystem::path> chromiumPath() {
    for (const char* candidate : {"/usr/bin/chromium", "/usr/lib/chromium/chromium"}) {
        if (::access(candidate, X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// The driver's screenshot, probed at points of its 285 × 162 points (the headless browser draws one pixel a point).
class Picture final {
public:
    explicit Picture(const std::filesystem::path& path) : m_pixbuf(gdk_pixbuf_new_from_file(path.c_str(), nullptr)) {}

    // Compares one pixel, counted from the top left, and on a mismatch reports the colour it
    // found. A missing picture is a failure result too, so an EXPECT_FALSE on shows() proves
    // something only beside an EXPECT_TRUE on the same picture.
    testing::AssertionResult shows(std::string_view what, int x, int y, int red, int green, int blue) const {
        if (!m_pixbuf)
            return testing::AssertionFailure() << "no picture to find " << what << " in";
        if (x >= gdk_pixbuf_get_width(m_pixbuf.get()) || y >= gdk_pixbuf_get_height(m_pixbuf.get()))
            return testing::AssertionFailure() << what << " lies outside the picture";
        // Rows may be padded, so a row is found by its stride and not by width times channels.
        // With four channels the point (142, 46) lies 46 strides and 568 bytes in; a fourth
        // channel, the alpha, is not compared.
        const guchar* pixel = gdk_pixbuf_get_pixels(m_pixbuf.get()) + y * gdk_pixbuf_get_rowstride(m_pixbuf.get()) +
                              x * gdk_pixbuf_get_n_channels(m_pixbuf.get());
        // Allowed on each channel, both ends included: a wanted red of 121 accepts 113 to 129.
        constexpr int kTolerance = 8;
        if (std::abs(pixel[0] - red) <= kTolerance && std::abs(pixel[1] - green) <= kTolerance &&
            std::abs(pixel[2] - blue) <= kTolerance)
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << what << " at (" << x << ", " << y << ") is rgb(" << int(pixel[0]) << ", " << int(pixel[1]) << ", "
               << int(pixel[2]) << "), not rgb(" << red << ", " << green << ", " << blue << ")";
    }

private:
    platform::Handle<GdkPixbuf, g_object_unref> m_pixbuf;
};

// The popup's icon: 56 points square, centred, 18 points below the top.
constexpr int kIconCentreX = 142;
// Half of the 56 points below the 18 above the icon: 18 + 28 = 46. Across, half of 285 is 142.5,
// taken as 142.
constexpr int kIconCentreY = 46;

class BrowserExtensionTest : public testing::Test {
protected:
    // A skip or a failed ASSERT here keeps gtest from running the test's body, which is why
    // drive() can use m_chromium without a check.
    void SetUp() override {
        m_chromium = chromiumPath();
        if (!m_chromium)
            GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(TARVEL_CHROMIUM_DRIVER).parent_path() /
                                            "node_modules" / "puppeteer-core"))
            << "puppeteer-core is missing: run scripts/install-deps";
        // The zone is made while the account is available; a test that wants no account overwrites
        // the file afterwards.
        test::writeCloudAccount(1);
        m_container = test::makeReadLaterZone();
        m_server.respond("GET", "/a",
                         {.body = "<!DOCTYPE html><title>A page</title><p>Something to read later.</p>",
                          .contentType = "text/html"});
        // drive() hands this same profile folder to the browser, so the manifest has to be in
        // place before it runs. copy_file makes no folders, hence create_directories first.
        const auto hosts = m_folder.path() / "profile" / "NativeMessagingHosts";
        std::filesystem::create_directories(hosts);
        std::filesystem::copy_file(std::filesystem::path(TARVEL_BROWSER_HOST_MANIFESTS) / "chromium" /
                                       "com.tarvelapp.browser_save.json",
                                   hosts / "com.tarvelapp.browser_save.json");
        std::filesystem::create_directories(m_folder.path() / "home");
    }

    // Runs one scenario of the driver and hands back what it saw; the popup's picture goes to `picture` in the
    // build folder.
    std::optional<json> drive(std::string_view scenario, const std::string& picture = {}, const std::string& tag = {}) {
        const auto config = m_folder.path() / "drive.json";
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before the driver starts.
        std::ofstream(config) << json{
            {"chromium", m_chromium->string()},
            {"extension", TARVEL_BROWSER_EXTENSION},
            {"userDataDir", (m_folder.path() / "profile").string()},
            {"pageURL", pageURL()},
            {"scenario", scenario},
            {"screenshot", (std::filesystem::current_path() / picture).string()},
            {"tag", tag}}.dump();
        // The browser keeps its own files in a home of its own, never the user's.
        std::vector<std::string> environment = {"HOME=" + (m_folder.path() / "home").string()};
        // Leaves out the inherited HOME, so that the one set above is the only entry of that name.
        for (char** entry = environ; *entry; ++entry) {
            if (!std::string_view(*entry).starts_with("HOME="))
                environment.emplace_back(*entry);
        }
        // The pointers are taken only once `environment` has stopped growing: a reallocation moves
        // the strings, and short ones keep their characters inside the object. The closing null
        // marks the end of the list for posix_spawn.
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        int output[2];
        // Close-on-exec keeps stray copies of both ends out of the driver and the browser below
        // it; the copy that dup2 makes as the driver's standard output does not carry the flag.
        if (::pipe2(output, O_CLOEXEC) != 0)
            return std::nullopt;
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        const std::string log = std::filesystem::current_path() / ("browser-" + std::string(test->name()) + ".log");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        // The driver's standard error goes to a log named after the test and emptied at each run,
        // which leaves the pipe to the result alone.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string node = TARVEL_NODE;
        std::string driver = TARVEL_CHROMIUM_DRIVER;
        std::string configPath = config.string();
        char* argv[] = {node.data(), driver.data(), configPath.data(), nullptr};
        pid_t child = 0;
        // The path is used as it stands, without a search of PATH, and a failure comes back as the
        // return value, not in errno.
        const int spawned = posix_spawn(&child, node.c_str(), &actions, nullptr, argv, envp.data());
        // The parent's copy of the write end is closed next: while it stayed open, the read below
        // would never see the end of the output.
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        if (spawned != 0) {
            ::close(output[0]);
            ADD_FAILURE() << "cannot start " << node;
            return std::nullopt;
        }

        std::string printed;
        const auto deadline = std::chrono::steady_clock::now() + kDriverDeadline;
        // Each poll gets only what is left of the deadline, so a driver that prints slowly cannot
        // stretch it. A closed pipe wakes poll as well; read then returns 0 and the loop ends.
        while (true) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{output[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                ::kill(child, SIGKILL);
                break;
            }
            char buffer[4096];
            const ssize_t got = ::read(output[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            printed.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(output[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A driver killed at the deadline ended by a signal, so WIFEXITED is false and its partial
        // output is not parsed.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ADD_FAILURE() << "the driver failed; see " << log;
            return std::nullopt;
        }
        // With exceptions turned off, text that is no JSON, empty output included, gives a
        // discarded value.
        auto seen = json::parse(printed, nullptr, false);
        if (seen.is_discarded()) {
            ADD_FAILURE() << "the driver printed no result: " << printed;
            return std::nullopt;
        }
        return seen;
    }

    std::string pageURL() const { return m_server.url("/a"); }

    // Asks for the site's record by host key and the article's by its exact address. Records that
    // were not found are left out of the map, so a size of 2 means that both were stored. The host
    // given here has to be the one in pageURL().
    std::map<std::string, cloud::Record> pageRecords() {
        return test::fetchReadLaterRecords(
            m_container, {RLStream::recordName(RLStream::hostKey("127.0.0.1")), RLItem::recordName(pageURL())});
    }

    std::optional<std::filesystem::path> m_chromium;
    test::TempDir m_folder;
    test::FakeServer m_server;
    std::shared_ptr<cloud::Container> m_container;
};

TEST_F(BrowserExtensionTest, TheButtonIsEnabledOnTheLoopbackPageAndNotOnABlankPage) {
    const auto seen = drive("action");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["enabledOnPage"], true);
    EXPECT_EQ((*seen)["enabledOnBlank"], false);
}

TEST_F(BrowserExtensionTest, ThePopupSavesThePageAndShowsItSaved) {
    const auto seen = drive("save", "browser-popup-saved.png");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["saving"]["label"], "   Saving…");
    EXPECT_EQ((*seen)["saving"]["urlLabel"], pageURL());
    EXPECT_EQ((*seen)["outcome"]["label"], "Saved!");
    // The probe points used on the picture hold only at this size.
    EXPECT_EQ((*seen)["outcome"]["width"], 285);
    EXPECT_EQ((*seen)["outcome"]["height"], 162);

    const auto records = pageRecords();
    ASSERT_EQ(records.size(), 2u) << "the site and the article";
    const auto item = RLItem::read(records.at(RLItem::recordName(pageURL())));
    EXPECT_EQ(item.link, pageURL());
    EXPECT_FALSE(item.tags);

    // The relative name resolves against the working directory, which is where drive() told the
    // driver to put the screenshot.
    const Picture picture("browser-popup-saved.png");
    EXPECT_TRUE(picture.shows("the icon's saved tint", kIconCentreX, kIconCentreY, 121, 183, 86));
    EXPECT_FALSE(picture.shows("the icon's saved tint", 10, 150, 121, 183, 86)) << "the background is not tinted";
}

TEST_F(BrowserExtensionTest, TheTagRowListsTheStoredTagsAndTheTypedTagIsSavedTrimmed) {
    sharedGroupDefaults().set(platform::PropertyValue(true), kReadLaterChooseTagOnSavingKey);
    // As another program left them: the popup lists them as stored.
    sharedGroupDefaults().set(platform::PropertyValue(platform::PropertyValue::Array{platform::PropertyValue("later"),
                                                                                     platform::PropertyValue("alpha")}),
                              kReadLaterTagsKey);
    const auto seen = drive("tags", "browser-popup-tags.png", " news ");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["choosing"]["label"], "Add to Read Later");
    EXPECT_EQ((*seen)["choosing"]["urlLabel"], "Choose a tag…");
    EXPECT_EQ((*seen)["choosing"]["tagRowShown"], true);
    EXPECT_EQ((*seen)["choosing"]["tags"], (json{"later", "alpha"}));
    EXPECT_EQ((*seen)["outcome"]["label"], "Saved!");

    const auto records = pageRecords();
    // Asserted first because at() throws when the key is absent.
    ASSERT_EQ(records.count(RLItem::recordName(pageURL())), 1u);
    EXPECT_EQ(RLItem::read(records.at(RLItem::recordName(pageURL()))).tags, std::vector<std::string>{"news"});
    // Saving merged the typed tag into the list and left it in order, although the popup had shown
    // "later" before "alpha".
    EXPECT_EQ(readLaterTags(), (std::vector<std::string>{"alpha", "later", "news"}));
}

TEST_F(BrowserExtensionTest, WithoutAnAccountTheMessageShowsInRed) {
    // Replaces the account file that SetUp wrote; it has to happen before drive() starts the
    // browser.
    test::writeCloudAccount(3);
    const auto seen = drive("save", "browser-popup-no-account.png");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["outcome"]["label"], "Not Saved");
    EXPECT_EQ((*seen)["outcome"]["urlLabel"],
              "Tarvel is not signed in to its sync server here: enter the server's user name and password in Tarvel "
              "(the account's settings, Sync Server), then try again.");
    EXPECT_EQ((*seen)["outcome"]["tint"], "failed");
    EXPECT_TRUE(pageRecords().empty());

    const Picture picture("browser-popup-no-account.png");
    EXPECT_TRUE(picture.shows("the icon's failed tint", kIconCentreX, kIconCentreY, 207, 71, 69));
}

} // namespace
} // namespace tarvel::ext
