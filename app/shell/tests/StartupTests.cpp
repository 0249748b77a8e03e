#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/shell/AppDelegate.h"
#include "app/shell/testsupport/StartupFixture.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/MD5.h"
#include "services/reddit/ServiceReddit.h"
#include "services/reddit/testsupport/RedditServer.h"
#include "store/Item.h"
#include "sync/ServiceClientKeys.h"

namespace tarvel::app {
namespace {

// A PNG read back for probes at points (the picture's scale is 1 under the test server).
class Picture {
public:
    explicit Picture(const std::filesystem::path& path) {
        GError* error = nullptr;
        m_pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
        if (error)
            g_error_free(error);
    }
    ~Picture() {
        if (m_pixbuf)
            g_object_unref(m_pixbuf);
    }
    bool loaded() const { return m_pixbuf; }
    int width() const { return gdk_pixbuf_get_width(m_pixbuf); }
    int height() const { return gdk_pixbuf_get_height(m_pixbuf); }
    // 0xRRGGBB
    unsigned at(int x, int y) const {
        const auto* row = gdk_pixbuf_read_pixels(m_pixbuf) + y * gdk_pixbuf_get_rowstride(m_pixbuf);
        const auto* pixel = row + x * gdk_pixbuf_get_n_channels(m_pixbuf);
        return (pixel[0] << 16) | (pixel[1] << 8) | pixel[2];
    }
    // Points of the rectangle whose colour differs from `background` by more than a little: drawn ink.
    int inkIn(int left, int top, int width, int height, unsigned background) const {
        int ink = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                if (distance(at(x, y), background) > 40)
                    ++ink;
        return ink;
    }
    static int distance(unsigned a, unsigned b) {
        int total = 0;
        for (int shift : {0, 8, 16})
            total += std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff));
        return total;
    }

private:
    GdkPixbuf* m_pixbuf = nullptr;
};

// One shell word, single quotes inside kept.
std::string shellWord(const std::string& text) {
    std::string word = "'";
    for (char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// The object path of the program's actions on the session bus.
std::string actionsPath(const std::string& applicationId) {
    std::string path = "/" + applicationId;
    for (auto& c : path)
        if (c == '.')
            c = '/';
    return path;
}

// Runs the command through the shell and gives its output, with the exit status.
std::pair<int, std::string> runShellCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, "popen failed"};
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    return {::pclose(pipe), output};
}

// The program started as a user would, under its own session bus, on a home holding 100,000 articles; a second
// start with an article link hands it to the first.
TEST(StartupTest, TheProgramShowsItsWindowOverALargeStoreAndASecondStartHandsItsLinkToTheFirst) {
    test::TempDir home;
    const auto fixture = test::StartupFixture::write(home.path(), 100000);
    const auto picture = std::filesystem::current_path() / "main-window-100k.png";
    const auto menubarPicture = std::filesystem::current_path() / "main-window-menubar.png";
    std::filesystem::remove(picture);
    std::filesystem::remove(menubarPicture);

    const auto id = AppDelegate::applicationId(home.path());
    const std::string objectPath = actionsPath(id);
    // The first start keeps running until Quit's key equivalent (the desktop's quit action if that fails); the second
    // returns once the first took its link.
    const std::string script = R"(
        "$1" --window-png="$2" --menubar-png="$6" & first=$!
        i=0; while [ ! -s "$2" ] && [ $i -lt 1200 ] && kill -0 $first 2>/dev/null; do sleep 0.1; i=$((i+1)); done
        "$1" "tarvel5://article/$3" || echo "second start failed" >&2
        w=$(xdotool search --onlyvisible --name '^Tarvel$' | head -n 1)
        [ -n "$w" ] && xdotool windowfocus --sync "$w" key ctrl+q
        i=0; while kill -0 $first 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done
        if kill -0 $first 2>/dev/null; then
            echo "control-Q did not quit" >&2
            gdbus call --session --dest "$4" --object-path "$5" --method org.gtk.Actions.Activate quit '[]' '{}' >/dev/null
        fi
        wait $first
    )";
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 dbus-run-session -- sh -c " + shellWord(script) + " sh " +
                                shellWord(TARVEL_PROGRAM) + " " + shellWord(picture.string()) + " " +
                                shellWord(fixture.articleId) + " " + shellWord(id) + " " + shellWord(objectPath) + " " +
                                shellWord(menubarPicture.string()) + " 2>&1";
    const auto [status, output] = runShellCommand(command);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("second start failed"), std::string::npos) << output;
    EXPECT_EQ(output.find("control-Q did not quit"), std::string::npos) << "the menu's key equivalent\n" << output;

    Picture shown(picture);
    ASSERT_TRUE(shown.loaded()) << "no window picture\n" << output;
    EXPECT_EQ(shown.width(), 1200);
    EXPECT_EQ(shown.height(), 800);
    // The accounts column (320 points) with the restored account's row selected, then the subscriptions column.
    const unsigned accounts = shown.at(100, 600);
    EXPECT_EQ(shown.at(20, 400), accounts) << "one background down the accounts column";
    EXPECT_EQ(shown.at(300, 700), accounts);
    EXPECT_GT(Picture::distance(accounts, 0xffffff), 12) << std::hex << accounts << ": the sidebar's grey, not white";
    const unsigned selected = shown.at(290, 230);
    EXPECT_GT(Picture::distance(selected, accounts), 6) << std::hex << selected << " on " << accounts;
    EXPECT_EQ(shown.at(290, 290), selected) << "the selection fills the row";
    EXPECT_EQ(shown.at(5, 250), accounts) << "inset from the column's edge";
    EXPECT_GT(shown.inkIn(69, 232, 90, 14, selected), 40) << "the account's title on its row";
    EXPECT_GT(shown.inkIn(22, 234, 40, 46, selected), 200) << "the account's icon";

    // The article list's newest row: its title in the list's own background.
    const unsigned list = shown.at(800, 185);
    EXPECT_GT(Picture::distance(list, accounts), 6) << std::hex << list << ": the list's face, not the sidebar's";
    EXPECT_GT(shown.inkIn(625, 164, 90, 16, list), 40) << "the newest article's title";
    EXPECT_EQ(shown.inkIn(740, 164, 60, 16, list), 0) << "nothing past the title's end";

    // A one-point separator at each column edge: the point there differs from both columns beside it. The article
    // keeps its 320 at the window's edge, so the list (to its 300) and the subscriptions give up the 80 missing.
    for (int edge : {319, 579, 879}) {
        SCOPED_TRACE(edge);
        int lines = 0;
        for (int x = edge - 1; x <= edge + 1; ++x)
            if (Picture::distance(shown.at(x, 400), shown.at(x - 3, 400)) > 6 &&
                Picture::distance(shown.at(x, 400), shown.at(x + 3, 400)) > 6)
                ++lines;
        EXPECT_GE(lines, 1);
    }
    EXPECT_NE(shown.at(480, 440), shown.at(800, 440)) << "the subscriptions column has a face of its own";

    // The menu bar above the columns, its menus' titles drawn from the left.
    Picture menubar(menubarPicture);
    ASSERT_TRUE(menubar.loaded()) << "no menu bar picture\n" << output;
    EXPECT_EQ(menubar.width(), 1200);
    EXPECT_GT(menubar.height(), 12);
    const unsigned bar = menubar.at(menubar.width() - 4, menubar.height() / 2);
    EXPECT_GT(menubar.inkIn(0, 0, 300, menubar.height(), bar), 60) << "the first menus' titles";

    std::ifstream settingsFile(home.path() / "config" / "tarvel" / "standard.json");
    const auto settings = nlohmann::json::parse(settingsFile, nullptr, false);
    ASSERT_TRUE(settings.is_object());
    EXPECT_EQ(settings.value("app.state.user", ""), fixture.userId);
    // The first instance took the link: the article was selected in its account's all-items list, which is what
    // the state keeps (a link the columns could not select would leave the saved row and article cleared).
    EXPECT_EQ(settings.value("app.state.stream.user", ""), fixture.userId);
    EXPECT_EQ(settings.value("app.state.item", ""), fixture.articleId);
    EXPECT_TRUE(std::filesystem::exists(home.path() / "data" / "Tarvel" / "users.json")) << "written at the quit";
}

// A local account subscribed to a Reddit listing and no Reddit account: the launch refresh opens the sign-in over
// the main window, its page catches the service's answer on the program's scheme, and the listing loads through the
// new sharing-only account.
TEST(StartupTest, TheLaunchRefreshSignsInToRedditAndLoadsTheSubscribedListing) {
    test::TempDir home;
    test::RedditServer reddit; // its authorisation page answers at once with the callback
    const std::string listing = "https://reddit.com/r/apple/hot";
    (void)test::StartupFixture::write(home.path(), 0); // the catalogue and the settings
    std::string feedId;
    Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
        auto user = database.object<User>("Local/fixture");
        ASSERT_TRUE(user);
        auto row = Streamable::fetchOrCreate<Feed>(user, listing, true, database);
        row->setTitle("r/apple");
        row->setListed(true);
        auto feed = std::static_pointer_cast<Feed>(row->representedObject());
        feed->setUrl(listing);
        (void)database.add(feed);
        (void)database.add(row);
        feedId = feed->id();
    });
    const auto settingsPath = home.path() / "config" / "tarvel" / "standard.json";
    auto settings = nlohmann::json::parse(std::ifstream(settingsPath));
    settings[std::string(ServiceReddit::kWebOriginKey)] = reddit.origin();
    settings[std::string(ServiceReddit::kAPIOriginKey)] = reddit.origin();
    settings[std::string(ServiceClientKeys::settingsKey(ServiceClientKeys::Key::redditClientId))] =
        "TarvelTestClient000001";
    std::ofstream(settingsPath) << settings.dump(2);

    // The program is quit once the store holds the listing's posts: a store that is read as the program writes it.
    const auto marker = home.path() / "loaded";
    std::atomic<bool> stop = false;
    std::thread watcher([&] {
        while (!stop) {
            bool loaded = false;
            if (auto opened = platform::Database::open(*Store::configuration())) {
                auto& database = **opened;
                database.read([&] {
                    for (const auto& item : database.query<Item>())
                        loaded = loaded || (item->feed() && item->feed()->id() == feedId);
                });
            }
            if (loaded) {
                std::ofstream(marker) << "1";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const auto id = AppDelegate::applicationId(home.path());
    const std::string objectPath = actionsPath(id);
    // A keyring of the session's own, in the test's home, holds the account's tokens.
    const std::string script = R"(
        export XDG_DATA_HOME="$4/keyring" XDG_RUNTIME_DIR="$4/run"
        mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
        printf 'tarvel-test\n' | gnome-keyring-daemon --daemonize --unlock --components=secrets >/dev/null
        "$1" & first=$!
        i=0; while [ ! -e "$5" ] && [ $i -lt 600 ] && kill -0 $first 2>/dev/null; do sleep 0.1; i=$((i+1)); done
        [ -e "$5" ] || echo "the listing never loaded" >&2
        gdbus call --session --dest "$2" --object-path "$3" --method org.gtk.Actions.Activate quit '[]' '{}' >/dev/null
        wait $first
    )";
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 dbus-run-session -- sh -c " + shellWord(script) + " sh " +
                                shellWord(TARVEL_PROGRAM) + " " + shellWord(id) + " " + shellWord(objectPath) + " " +
                                shellWord(home.path().string()) + " " + shellWord(marker.string()) + " 2>&1";
    const auto [status, output] = runShellCommand(command);
    stop = true;
    watcher.join();
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("the listing never loaded"), std::string::npos) << output;
    EXPECT_EQ(reddit.requests("/api/v1/authorize").size(), 1u) << "one sign-in";
    EXPECT_EQ(reddit.requests("/api/v1/access_token").size(), 1u) << "the page's callback was exchanged";
    EXPECT_EQ(reddit.requests("/api/v1/me").size(), 1u);

    auto opened = platform::Database::open(*Store::configuration());
    ASSERT_TRUE(opened);
    auto& database = **opened;
    database.read([&] {
        auto account = database.object<User>(std::string("Reddit/") + test::RedditServer::kAccountId);
        ASSERT_TRUE(account) << output;
        EXPECT_TRUE(account->sharingOnly());
        std::size_t posts = 0;
        for (const auto& item : database.query<Item>())
            posts += item->feed() && item->feed()->id() == feedId ? 1 : 0;
        EXPECT_GE(posts, 1u);
    });
}

// The intents command hands a saved article of the read-later list to the running program of its settings home,
// which selects it.
TEST(StartupTest, TheIntentsCommandOpensASavedArticleInTheRunningProgram) {
    test::TempDir home;
    const auto fixture = test::StartupFixture::write(home.path(), 10);
    const std::string name = md5("https://x.example/saved");
    const std::string articleId = "ReadLater/default/" + name;
    Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
        auto user = std::make_shared<User>(database.object<Service>("ReadLater"), "default");
        user->setTitle("Read Later");
        (void)database.add(user);
        auto row = Streamable::fetchOrCreate<Feed>(user, md5("x.example"), true, database);
        row->setTitle("x.example");
        row->setListed(true);
        (void)database.add(row->representedObject());
        (void)database.add(row);
        auto item = std::make_shared<Item>();
        item->setId(articleId);
        item->setExtId(name);
        item->setUser(user);
        item->setFeed(std::static_pointer_cast<Feed>(row->representedObject()));
        item->setPublishedDate(2.0e9);
        item->setUnreadColumn(1);
        item->setTitle("Saved for later");
        item->setLink("https://x.example/saved");
        Items::shared(database)->descending().append(item);
    });
    const auto picture = std::filesystem::current_path() / "intents-open.png";
    std::filesystem::remove(picture);
    const auto id = AppDelegate::applicationId(home.path());
    // The program runs until it has shown the article handed over: the answer says the request was delivered, and
    // the program opens the article on a later turn of its loop, which stores it as the selection in its settings.
    const std::string script = R"(
        "$1" --window-png="$2" & first=$!
        i=0; while [ ! -s "$2" ] && [ $i -lt 1200 ] && kill -0 $first 2>/dev/null; do sleep 0.1; i=$((i+1)); done
        "$3" open "$4" > "$2.answer"; echo "exit $?" >> "$2.answer"
        i=0; while ! grep -qs "$7" "$8" && [ $i -lt 1200 ] && kill -0 $first 2>/dev/null; do sleep 0.1; i=$((i+1)); done
        gdbus call --session --dest "$5" --object-path "$6" --method org.gtk.Actions.Activate quit '[]' '{}' >/dev/null
        wait $first
    )";
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 dbus-run-session -- sh -c " + shellWord(script) + " sh " +
                                shellWord(TARVEL_PROGRAM) + " " + shellWord(picture.string()) + " " +
                                shellWord(TARVEL_INTENTS_PROGRAM) + " " + shellWord(name) + " " + shellWord(id) + " " +
                                shellWord(platform::applicationObjectPath(id)) + " " + shellWord(articleId) + " " +
                                shellWord((home.path() / "config" / "tarvel" / "standard.json").string()) + " 2>&1";
    const auto [status, output] = runShellCommand(command);
    EXPECT_EQ(status, 0) << output;

    std::ifstream answerFile(picture.string() + ".answer");
    std::string answer, exit;
    std::getline(answerFile, answer);
    std::getline(answerFile, exit);
    EXPECT_EQ(exit, "exit 0") << answer << "\n" << output;
    const auto parsed = nlohmann::json::parse(answer, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << answer;
    EXPECT_EQ(parsed["code"], 2);
    EXPECT_EQ(parsed["userActivity"]["userInfo"], (nlohmann::json{{"id", name}})) << "exactly the one key";

    std::ifstream settingsFile(home.path() / "config" / "tarvel" / "standard.json");
    const auto settings = nlohmann::json::parse(settingsFile, nullptr, false);
    ASSERT_TRUE(settings.is_object());
    EXPECT_EQ(settings.value("app.state.item", ""), articleId) << output;
}

} // namespace
} // namespace tarvel::app
