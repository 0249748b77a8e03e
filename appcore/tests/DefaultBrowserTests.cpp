/*
 * Puts a recording fake in place of the desktop's launcher and checks which application, if any,
 * is handed an address: the chosen browser, an "Open in" entry, the default application or none.
 * Tests steer the fake through its public fields, call the program's functions and compare the
 * launch log word for word. The choice and the help and feedback addresses are program settings
 * that outlive a test, so the fixture removes them. The final two tests work together without the
 * fake: one starts the other in a child process, which launches a shell script through the system
 * launcher, and then reads the environment the script recorded.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "appcore/Application.h"
#include "appcore/DefaultBrowser.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TestSupport.h"
#include "store/testsupport/TempStore.h"

namespace tarvel::app {
namespace {

// Installed applications by desktop id, the https handler, and every launch asked for.
class FakeAppInfo final : public AppInfoProvider {
public:
    // Maps a desktop id to its display name; an id without an entry counts as not installed.
    // launch() does not look here, so even an id that is not listed would be logged and reported
    // as started.
    std::map<std::string, std::string> installed;
    // A display name, not a desktop id. It affects only the name lookup: launchDefault() succeeds
    // even when this is empty.
    std::optional<std::string> httpsDefault;
    std::vector<std::string> failing;  // installed, but their launches fail
    std::vector<std::string> launches; // "<desktop id> <url>", "default <url>", " background" after either

    std::optional<std::string> applicationName(std::string_view desktopId) override {
        // The map's plain comparator cannot search by string_view, hence the temporary string.
        auto found = installed.find(std::string(desktopId));
        return found == installed.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::string> defaultApplicationName(std::string_view scheme) override {
        return scheme == "https" ? httpsDefault : std::nullopt;
    }
    // Logs the attempt before deciding the result, so a launch that fails through the failing list
    // still appears in the log. The fall back from a failing browser to the default is visible
    // only because of this.
    bool launch(std::string_view desktopId, std::string_view url) override {
        launches.push_back(std::string(desktopId) + " " + std::string(url));
        return std::find(failing.begin(), failing.end(), desktopId) == failing.end();
    }
    bool launchDefault(std::string_view url) override {
        launches.push_back("default " + std::string(url));
        return true;
    }
    // Marks the entry that launch() has just added. back() is valid because launch() adds one
    // whether it succeeds or fails.
    bool launchInBackground(std::string_view desktopId, std::string_view url) override {
        const bool launched = launch(desktopId, url);
        launches.back() += " background";
        return launched;
    }
    bool launchDefaultInBackground(std::string_view url) override {
        launchDefault(url);
        launches.back() += " background";
        return true;
    }
};

class DefaultBrowserTest : public testing::Test {
protected:
    void SetUp() override { settings().removeObject("app.default-browser"); }
    // The settings belong to the program rather than to the fixture, so a value left here would
    // steer whichever test runs next.
    void TearDown() override {
        settings().removeObject("app.default-browser");
        settings().removeObject(kHelpAddressKey);
        settings().removeObject(kFeedbackAddressKey);
    }
    static platform::UserDefaults& settings() { return *tarvel::test::TempStore::programSettings(); }
    // Stores the value as given. The tests pass bundle ids such as "com.brave.Browser" as well as
    // desktop ids such as "gone.desktop".
    static void choose(const std::string& bundleId) { settings().set(bundleId, "app.default-browser"); }

    FakeAppInfo apps;
    // Must stay declared after apps: it is built from that object, and members are destroyed in
    // reverse order, so the override ends while the fake still exists.
    AppInfoProvider::Override installed{apps};
};

// Walks down the three steps in order. "org.mozilla.firefox" stands for firefox.desktop and then
// firefox-esr.desktop; only the second is installed, so its name is the answer.
TEST_F(DefaultBrowserTest, TheChosenBrowserElseTheHttpsDefaultElseNothing) {
    apps.installed = {{"firefox-esr.desktop", "Firefox ESR"}, {"org.gnome.Epiphany.desktop", "Web"}};
    apps.httpsDefault = "Web";
    choose("org.mozilla.firefox");
    EXPECT_EQ(defaultBrowserName(), "Firefox ESR") << "the second desktop id of the table";
    EXPECT_EQ(systemDefaultBrowserName(), "Web") << "the system's ignores the choice";

    choose("com.google.Chrome"); // not installed
    EXPECT_EQ(defaultBrowserName(), "Web");
    // An id that matches nothing behaves like a browser that is not installed: no error, just the
    // https default.
    choose("com.example.unknown");
    EXPECT_EQ(defaultBrowserName(), "Web");
    // The unknown choice is still stored, so with the default gone too no step is left and the
    // result is nullopt, not an empty name.
    apps.httpsDefault.reset();
    EXPECT_EQ(defaultBrowserName(), std::nullopt);
}

TEST_F(DefaultBrowserTest, AStoredDesktopIdNamesAndOpensThatApplication) {
    apps.installed = {{"org.gnome.Epiphany.desktop", "Web"}, {"firefox.desktop", "Firefox"}};
    apps.httpsDefault = "Firefox";
    choose("org.gnome.Epiphany.desktop");
    EXPECT_EQ(defaultBrowserName(), "Web");
    openInDefaultBrowser("https://example.com/", false);
    // With this id absent from installed, opening goes straight to the default. The expected log
    // holds no "gone.desktop" entry, so the choice must be checked before a launch is tried, not
    // after one fails.
    choose("gone.desktop");
    EXPECT_EQ(defaultBrowserName(), "Firefox") << "an uninstalled choice falls back to the desktop's";
    openInDefaultBrowser("https://example.com/", false);
    EXPECT_EQ(apps.launches, (std::vector<std::string>{"org.gnome.Epiphany.desktop https://example.com/",
                                                       "default https://example.com/"}));
}

// The order is part of the contract, and one browser may contribute several ids, as Firefox does
// with two in a row. The fake has nothing installed here, so the list must not be filtered by what
// is present.
TEST_F(DefaultBrowserTest, PreferredDesktopIdsComeFromTheTableMatchedWithoutCase) {
    // "com.google.chrome" is listed in small letters, the table knows "com.google.Chrome".
    EXPECT_EQ(preferredBrowserDesktopIds(),
              (std::vector<std::string>{"org.gnome.Epiphany.desktop", "brave-browser.desktop", "google-chrome.desktop",
                                        "firefox.desktop", "firefox-esr.desktop", "microsoft-edge.desktop"}));
}

TEST_F(DefaultBrowserTest, OpensWebAddressesOnlyInTheChosenBrowserFirst) {
    apps.installed = {{"brave-browser.desktop", "Brave"}};
    choose("com.brave.Browser");
    openInDefaultBrowser("https://example.com/a?b=1", false);
    // From here the browser is still installed but refuses to start. The second opening therefore
    // logs two entries, the failed attempt and then the default, and both must keep the background
    // mark.
    apps.failing = {"brave-browser.desktop"};
    openInDefaultBrowser("http://example.com/", true);
    EXPECT_EQ(apps.launches, (std::vector<std::string>{"brave-browser.desktop https://example.com/a?b=1",
                                                       "brave-browser.desktop http://example.com/ background",
                                                       "default http://example.com/ background"}));

    // Starts from an empty log so that the final check speaks of the loop alone. The browser
    // choice stays set, and since failed launches are logged too, even an attempt would show.
    apps.launches.clear();
    for (auto url : {"file:///etc/passwd", "javascript:alert(1)", "tarvel://open", "https://", "/home/x", "",
                     "ftp://example.com/"}) {
        openInDefaultBrowser(url, false);
        EXPECT_FALSE(openWebAddress(url)) << url;
    }
    EXPECT_TRUE(apps.launches.empty()) << "nothing but http and https reaches the launcher";
}

TEST_F(DefaultBrowserTest, ALinkForTheBackgroundIsLaunchedSoThatTheFocusStaysHereWhicheverWayItGoes) {
    apps.installed = {{"firefox.desktop", "Firefox"}};
    struct Case {
        std::optional<std::string> chosen;
        std::optional<std::string> desktopId; // an "Open in" entry
        const char* url;
        bool background;
        const char* launched;
    };
    // The target comes from the stored choice, from an "Open in" entry or from neither. The last
    // two rows repeat earlier ones with background off, so that the mark is shown to depend on
    // that flag and not on the route.
    const Case cases[] = {
        {"firefox.desktop", std::nullopt, "https://example.com/", true,
         "firefox.desktop https://example.com/ background"},
        {std::nullopt, std::nullopt, "https://example.com/", true, "default https://example.com/ background"},
        {std::nullopt, "firefox.desktop", "https://example.com/", true,
         "firefox.desktop https://example.com/ background"},
        {std::nullopt, std::nullopt, "mailto:a@example.com", true, "default mailto:a@example.com background"},
        {std::nullopt, "firefox.desktop", "https://example.com/", false, "firefox.desktop https://example.com/"},
        {"firefox.desktop", std::nullopt, "https://example.com/", false, "firefox.desktop https://example.com/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.launched);
        // Cleared for every row, because a choice left by the row before would win: the second row
        // would launch firefox.desktop instead of the default.
        settings().removeObject("app.default-browser");
        if (c.chosen)
            choose(*c.chosen);
        apps.launches.clear();
        EXPECT_EQ(openExternalLink(c.url, c.desktopId, c.background), ExternalLinkOutcome::opened);
        // Comparing the whole log also rules out a second launch, for example the chosen browser
        // followed by the default.
        EXPECT_EQ(apps.launches, std::vector<std::string>{c.launched});
    }
}

// Without a web address of its own, help opens the guide shipped with the program (this build's, from the source
// tree) and never the file a setting names; feedback opens nothing.
TEST_F(DefaultBrowserTest, HelpAndFeedbackOpenTheConfiguredWebAddressOnly) {
    const auto guide = platform::Paths::shippedFile(kUserGuideFile);
    // Stops here if the guide is missing, instead of failing later with a confusing difference
    // between launch logs.
    ASSERT_TRUE(std::filesystem::is_regular_file(guide)) << guide;
    // The launcher is handed an address, so the expected entry needs the URI form of the path.
    // GLib allocates the string for the caller; it is copied into guideLaunch before being freed.
    char* uri = g_filename_to_uri(guide.c_str(), nullptr, nullptr);
    const std::string guideLaunch = std::string("default ") + uri;
    g_free(uri);
    // Lambdas without captures convert to plain function pointers, which lets both commands share
    // one table. The comma expression supplies true for feedback, so the EXPECT_TRUE on show()
    // tests a result for help only.
    const std::pair<std::string_view, bool (*)()> commands[] = {
        {kHelpAddressKey, [] { return Application::shared().showHelp(); }},
        {kFeedbackAddressKey, [] { return Application::shared().showFeedback(), true; }}};
    for (const auto& [key, show] : commands) {
        SCOPED_TRACE(std::string(key));
        const bool help = key == kHelpAddressKey;
        // show() runs twice before the comparison, once with no address and once with a file
        // address. Help must log the guide both times, feedback nothing.
        const std::vector<std::string> withoutAddress =
            help ? std::vector<std::string>{guideLaunch, guideLaunch} : std::vector<std::string>{};
        apps.launches.clear();
        EXPECT_TRUE(show());
        // A stored address that is not a web address must count as none at all: help still opens
        // the guide, and webAddressSetting() returns nothing.
        settings().set(std::string("file:///usr/share/doc"), key);
        EXPECT_TRUE(show());
        EXPECT_EQ(apps.launches, withoutAddress);
        EXPECT_FALSE(webAddressSetting(key));
        settings().set(std::string("https://help.example.com/form"), key);
        EXPECT_EQ(webAddressSetting(key), "https://help.example.com/form");
        apps.launches.clear();
        show();
        EXPECT_EQ(apps.launches, std::vector<std::string>{"default https://help.example.com/form"});
        settings().removeObject(key);
    }
}

TEST_F(DefaultBrowserTest, OutsideLinksOpenAskOrAreRefusedByScheme) {
    struct Case {
        const char* url;
        ExternalLinkPolicy policy;
    };
    // The capital letters in "HTTP:" and "FILE:" show that schemes are matched without case. An
    // address with no scheme, or a web address with no host, is refused; a scheme that is neither
    // known nor forbidden leads to a question.
    const Case cases[] = {
        {"https://example.com/a", ExternalLinkPolicy::open},   {"HTTP://example.com/", ExternalLinkPolicy::open},
        {"mailto:a@example.com", ExternalLinkPolicy::open},    {"file:///etc/passwd", ExternalLinkPolicy::refuse},
        {"FILE:///home/x", ExternalLinkPolicy::refuse},        {"https://", ExternalLinkPolicy::refuse},
        {"/home/x/notes.desktop", ExternalLinkPolicy::refuse}, {"", ExternalLinkPolicy::refuse},
        {"magnet:?xt=urn:btih:x", ExternalLinkPolicy::ask},    {"tel:+4912345", ExternalLinkPolicy::ask},
    };
    for (const auto& c : cases)
        EXPECT_EQ(externalLinkPolicy(c.url), c.policy) << c.url;

    std::vector<std::string> asked;
    std::function<void(bool)> answer;
    // The callback refers to locals of this test, so it has to be unset before they go out of
    // scope; the call with an empty function further down does that, as TearDown() does not.
    // Keeping the reply instead of calling it lets the test look at the log while the question is
    // open.
    setExternalLinkConfirmation([&](const std::string& url, std::function<void(bool)> reply) {
        asked.push_back(url);
        answer = std::move(reply);
    });
    apps.installed = {{"firefox.desktop", "Firefox"}};
    // Without the third argument the link opens in the foreground: the expected entry has no
    // background mark.
    openExternalLink("https://example.com/a", std::string("firefox.desktop"));
    openExternalLink("mailto:a@example.com");
    openExternalLink("file:///etc/passwd", std::string("firefox.desktop"));
    openExternalLink("magnet:?xt=urn:btih:x");
    EXPECT_EQ(asked, std::vector<std::string>{"magnet:?xt=urn:btih:x"});
    EXPECT_EQ(apps.launches,
              (std::vector<std::string>{"firefox.desktop https://example.com/a", "default mailto:a@example.com"}));
    answer(false);
    EXPECT_EQ(apps.launches.size(), 2u) << "declined: nothing opens";
    openExternalLink("magnet:?xt=urn:btih:x");
    answer(true);
    EXPECT_EQ(apps.launches.back(), "default magnet:?xt=urn:btih:x");

    // With the callback gone the same address is refused at once, neither launched nor kept for a
    // later answer.
    setExternalLinkConfirmation({});
    apps.launches.clear();
    openExternalLink("magnet:?xt=urn:btih:x");
    EXPECT_TRUE(apps.launches.empty()) << "with no one to ask, refused";
}

// The desktop's own launch: an application started for a background link gets no activation token, not even the
// one this process was started with, or it would take the focus. The child process has the probe application on
// its data path and the inherited tokens in its environment; the probe writes what it was started with.
TEST(DesktopLaunchTest, ABackgroundLaunchPassesNoActivationTokenOn) {
    tarvel::test::TempDir data;
    const auto written = data.path() / "launched.env";
    std::filesystem::create_directories(data.path() / "applications");
    // The script writes to a ".part" file and renames it at the end, so the waiting loop below can
    // never see a half written result. It is run through /bin/sh and so needs no execute
    // permission; its first argument is the address.
    std::ofstream(data.path() / "probe.sh")
        << "env > \"" << written.string() << ".part\"; echo \"url=$1\" >> \"" << written.string() << ".part\"; mv \""
        << written.string() << ".part\" \"" << written.string() << "\"\n";
    // The file name is the desktop id that the child asks for, and the launcher replaces %u with
    // the address.
    std::ofstream(data.path() / "applications" / "tarvel-launch-probe.desktop")
        << "[Desktop Entry]\nType=Application\nName=Probe\nExec=/bin/sh " << (data.path() / "probe.sh").string()
        << " %u\n";
    // The child runs the disabled test by its full name. Both data variables point at the
    // temporary directory, so the probe is found there and not among the user's applications. The
    // two tokens are set for the child alone and are what must not reach the probe.
    const pid_t child = tarvel::test::spawnTestProcess(
        "DesktopLaunchChild.DISABLED_LaunchesTheProbeInTheBackground",
        {"XDG_DATA_HOME=" + data.path().string(), "XDG_DATA_DIRS=" + data.path().string(),
         "XDG_ACTIVATION_TOKEN=inherited-token", "DESKTOP_STARTUP_ID=inherited-id"});
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child exits with zero only if its own assertion held. WEXITSTATUS means something only
    // after a normal exit, so WIFEXITED comes first.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the launch failed";
    // The probe runs on after the launch returned; a bound that only catches a probe that never ran.
    for (int i = 0; i < 300 && !std::filesystem::exists(written); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The wait above gives up after 300 rounds of 100 ms, about 30 seconds. If the file is still
    // absent, opening it fails and the next assertion says so.
    std::ifstream file(written);
    ASSERT_TRUE(file) << "the probe never ran";
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    // Shows that the script really ran with the address. Without this, an empty file would pass
    // the checks below.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "url=https://example.com/"), lines.end());
    for (const auto& line : lines) {
        // Matching up to the equals sign means the variable must be absent altogether; an empty or
        // changed value fails too.
        EXPECT_FALSE(line.starts_with("XDG_ACTIVATION_TOKEN=")) << line;
        EXPECT_FALSE(line.starts_with("DESKTOP_STARTUP_ID=")) << line;
    }
}

// The DISABLED_ prefix keeps this out of ordinary runs, where the probe would not be on the data
// path. Only the test above starts it, with the environment it needs.
TEST(DesktopLaunchChild, DISABLED_LaunchesTheProbeInTheBackground) {
    ASSERT_TRUE(AppInfoProvider::system().launchInBackground("tarvel-launch-probe.desktop", "https://example.com/"));
}

} // namespace
} // namespace tarvel::app
