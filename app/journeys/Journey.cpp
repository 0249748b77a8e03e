#include "app/journeys/Journey.h"

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>

#include "platform/objectdb/Database.h"
#include "platform/testsupport/TestSupport.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Store.h"
#include "store/User.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// Bounds that only catch a hang: a sanitized program on a loaded machine is slow, never this slow.
constexpr auto kWindowBound = 120s;
constexpr auto kScreenBound = 60s;
constexpr auto kQuitBound = 60s;
constexpr auto kAtRest = 400ms;
constexpr auto kClickBound = 15s; // the screen under the pointer comes to rest long before this

std::string contentType(const std::filesystem::path& file) {
    const auto extension = file.extension().string();
    if (extension == ".json")
        return "application/json";
    if (extension == ".html")
        return "text/html; charset=utf-8";
    if (extension == ".opml")
        return "text/x-opml";
    return "application/xml";
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string testName() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

} // namespace

std::ostream& operator<<(std::ostream& out, const StoreCounts& counts) {
    return out << "{accounts " << counts.accounts << ", feeds " << counts.feeds << ", folders " << counts.folders
               << ", articles " << counts.articles << ", unread " << counts.unread << ", starred " << counts.starred
               << "}";
}

void Journey::SetUp() {
    // The store read back after a quit is the program's.
    ::setenv("TARVEL_HOME", m_home.path().c_str(), 1);
    ASSERT_TRUE(desktop.failure().empty()) << desktop.failure();
    for (const auto& entry : std::filesystem::directory_iterator(fixturePath("feeds"))) {
        FakeServer::Response response;
        response.body = readFile(entry.path());
        response.contentType = contentType(entry.path());
        feeds.respond("GET", "/feeds/" + entry.path().filename().string(), std::move(response));
    }
}

void Journey::TearDown() {
    if (HasFailure() && !m_last.isEmpty())
        keep(m_last, testName() + "-last");
    if (HasFailure() && program)
        std::cerr << "the program's log (" << program->ending() << "):\n" << program->logTail() << "\n";
    program.reset();
}

std::filesystem::path Journey::home() const {
    return m_homeInUse.empty() ? m_home.path() : m_homeInUse;
}

void Journey::useHome(const std::filesystem::path& home) {
    std::filesystem::create_directories(home);
    m_homeInUse = home;
    ::setenv("TARVEL_HOME", home.c_str(), 1);
}

void Journey::launch(const std::function<void()>& beforeWindow) {
    ++m_runs;
    m_content = {};
    started = std::chrono::steady_clock::now();
    const auto log = std::filesystem::current_path() / (testName() + "-" + std::to_string(m_runs) + ".log");
    std::filesystem::remove(log);
    std::vector<std::string> environment{"DISPLAY=" + desktop.displayName(), "GDK_BACKEND=x11"};
    environment.insert(environment.end(), launchEnvironment.begin(), launchEnvironment.end());
    program = std::make_unique<ProgramRun>(environment, home(), log, std::vector<std::string>{}, keyring, animations);
    ASSERT_TRUE(program->started());
    if (beforeWindow) {
        beforeWindow();
        if (HasFatalFailure())
            return;
    }
    std::optional<ScreenRect> window;
    ASSERT_TRUE(pollUntil([&] { return (window = desktop.window("Tarvel")) || !program->isRunning(); },
                          std::chrono::duration_cast<std::chrono::milliseconds>(kWindowBound)) &&
                window)
        << "the main window never appeared: " << program->ending() << "\n"
        << program->logTail();
    // Drawn: a column's light or dark grey, not the black of an empty screen; then the window has its final frame.
    // The window's first size leaves the frame out (the program adds it once the toolkit has said how wide it is),
    // and a loaded machine may draw that size and then pause for longer than the rest takes.
    const bool drawn = reaches(
        [&](const Picture& shown) {
            window = desktop.window("Tarvel");
            return window && window->width > kContentWidth &&
                   Picture::brightness(shown.at({window->x + 100, window->y + window->height - 100})) > 30;
        },
        ScreenRect{0, 0, Desktop::kWidth, Desktop::kHeight},
        std::chrono::duration_cast<std::chrono::milliseconds>(kWindowBound));
    keep(m_last, testName() + "-launched-" + std::to_string(m_runs));
    ASSERT_TRUE(drawn && window) << "the window was never drawn: " << program->ending() << "\n" << program->logTail();
    // The content fills the window's bottom, inside a frame as wide at the bottom as at the sides.
    const int frame = (window->width - kContentWidth) / 2;
    m_content = {window->x + frame, window->y + window->height - frame - kContentHeight, kContentWidth, kContentHeight};
}

bool Journey::isDimmed(const Picture& shown) const {
    return Picture::brightness(colour(shown, 100, 700)) < 200 && Picture::brightness(colour(shown, 600, 400)) > 225;
}

bool Journey::showsFoundFeed(const Picture& shown) const {
    const auto card = colour(shown, 600, 400);
    // The feed's row, and the search page's "Import from OPML…" gone from under it.
    return ink(shown, 470, 285, 150, 16, card) > 50 && ink(shown, 530, 541, 140, 16, card) < 20;
}

bool Journey::showsSidebarTitle(const Picture& shown) const {
    return ink(shown, 20, 68, 100, 30, colour(shown, 200, 600)) > 100;
}

void Journey::openAccountSetup() {
    const auto continueInk = [&](const Picture& shown) { return accentInk(shown, 540, 674, 120, 1); };
    waitFor("whats-new", [&](const Picture& shown) { return isDimmed(shown) && continueInk(shown) > 0; });
    if (HasFatalFailure())
        return;
    clickFor(599, 674, "account-setup", [&](const Picture& shown) { // Continue
        return isDimmed(shown) && continueInk(shown) == 0 &&
               ink(shown, 430, 130, 240, 30, colour(shown, 600, 400)) > 300;
    });
}

void Journey::addLocalAccount() {
    openAccountSetup();
    if (HasFatalFailure())
        return;
    clickFor(447, 232, "new-account-settings", // the local account's row, the first
             [&](const Picture& shown) { return isDimmed(shown) && showsSidebarTitle(shown); });
    if (HasFatalFailure())
        return;
    clickFor(384, 86, "local-account", [&](const Picture& shown) { // the settings' close button
        return Picture::brightness(colour(shown, 100, 700)) > 215 && showsSidebarTitle(shown);
    });
}

void Journey::subscribe(std::string_view file) {
    desktop.key("ctrl+n");
    waitFor("subscribe", [&](const Picture& shown) { return isDimmed(shown) && cardTitleInk(shown) > 300; });
    if (HasFatalFailure())
        return;
    desktop.type(feedAddress(file));
    desktop.key("Return");
    waitFor("feed-found", [&](const Picture& shown) { return isDimmed(shown) && showsFoundFeed(shown); });
    if (HasFatalFailure())
        return;
    clickFor(599, 426, "subscribed", [&](const Picture& shown) { // Subscribe
        return Picture::brightness(colour(shown, 100, 700)) > 215 &&
               ink(shown, 45, 266, 100, 16, colour(shown, 200, 600)) > 50;
    });
}

std::filesystem::path Journey::writeTwoFolderSubscriptions() const {
    const auto path = m_files.path() / "subscriptions.opml";
    std::ofstream file(path);
    file << R"(<?xml version="1.0" encoding="UTF-8"?>
<opml version="1.0"><head><title>Subscriptions</title></head><body>
<outline text="Essays" title="Essays">
  <outline type="rss" text="Don't Hit Save" xmlUrl=")"
         << feedAddress("donthitsave.xml") << R"("/>
</outline>
<outline text="Notes" title="Notes">
  <outline type="rss" text="Marley" xmlUrl=")"
         << feedAddress("EMarley.rss") << R"("/>
</outline>
</body></opml>
)";
    return path;
}

void Journey::importSubscriptions(const std::filesystem::path& opml) {
    clickFor(181, -15, "subscriptions-menu", [&](const Picture& shown) { // the menu bar's Subscriptions
        return Picture::brightness(colour(shown, 140, 240)) > 250 &&
               ink(shown, 150, 212, 140, 16, colour(shown, 140, 240)) > 100;
    });
    if (HasFatalFailure())
        return;
    click(221, 220); // Import Subscriptions…
    chooseImportFile(opml);
}

void Journey::chooseImportFile(const std::filesystem::path& opml) {
    ASSERT_TRUE(pollUntil([&] { return desktop.window("Import Subscriptions").has_value(); }, kScreenBound))
        << "no file chooser\n"
        << program->logTail();
    waitFor("file-chooser", [&](const Picture&) { return true; });
    if (HasFatalFailure())
        return;
    desktop.key("ctrl+l");
    desktop.type(opml.string());
    desktop.key("Return");
    ASSERT_TRUE(pollUntil([&] { return !desktop.window("Import Subscriptions").has_value(); }, kScreenBound))
        << "the file chooser stayed\n"
        << program->logTail();
}

Picture Journey::openFirstArticle() {
    clickFor(91, 274, "feed-selected", [&](const Picture& shown) { // the feed's row
        return Picture::isAccent(colour(shown, 300, 274)) && ink(shown, 335, 68, 140, 22, colour(shown, 470, 40)) > 100;
    });
    if (HasFatalFailure())
        return {};
    return clickFor(452, 171, "article", [&](const Picture& shown) { return showsArticlePage(shown); }); // the newest
}

bool Journey::showsArticlePage(const Picture& shown) const {
    return ink(shown, 690, 125, 300, 30, colour(shown, 1100, 600)) > 200 &&
           ink(shown, 690, 275, 400, 20, colour(shown, 1100, 600)) > 100;
}

int Journey::quit() {
    desktop.key("ctrl+q");
    const auto status = program->waitForExit(std::chrono::duration_cast<std::chrono::milliseconds>(kQuitBound));
    EXPECT_TRUE(status) << "Ctrl+Q did not quit: " << program->ending() << "\n" << program->logTail();
    return status.value_or(-1);
}

Picture Journey::waitFor(const std::string& name, const std::function<bool(const Picture&)>& shows) {
    return waitFor(name, shows, m_content.width ? m_content : ScreenRect{0, 0, Desktop::kWidth, Desktop::kHeight});
}

bool Journey::reaches(const std::function<bool(const Picture&)>& shows, ScreenRect still,
                      std::chrono::milliseconds bound) {
    // At rest: alike for a while, since a busy program may draw no frame in the middle of a move for a moment.
    Picture previous;
    bool first = true;
    auto stillSince = std::chrono::steady_clock::now();
    m_waitSeen = {};
    const bool reached = pollUntil(
        [&] {
            std::swap(previous, m_last); // the picture before last gives its buffer to the new one
            desktop.screenshot(m_last);
            const auto now = std::chrono::steady_clock::now();
            const bool moved = !first && !previous.isEmpty() && !m_last.sameIn(previous, still);
            if (first || previous.isEmpty() || moved)
                stillSince = now;
            first = false;
            const bool shown = shows(m_last);
            ++m_waitSeen.pictures;
            if (shown) {
                ++m_waitSeen.shown;
                if (moved)
                    m_waitSeen.moving = m_last.changedIn(previous, still);
            }
            return (shown && now - stillSince >= kAtRest) || (program && !program->isRunning());
        },
        bound);
    return reached && (!program || program->isRunning());
}

Picture Journey::waitFor(const std::string& name, const std::function<bool(const Picture&)>& shows, ScreenRect still) {
    const bool reached = reaches(shows, still, std::chrono::duration_cast<std::chrono::milliseconds>(kScreenBound));
    keep(m_last, testName() + "-" + name);
    // Fatal: the journey's next step would act on the wrong screen.
    [&] {
        if (!program || program->isRunning())
            ASSERT_TRUE(reached) << "the screen never showed " << name << " (" << lastWaitSeen() << ")\n"
                                 << (program ? program->logTail() : std::string());
        else
            ASSERT_TRUE(reached) << "the program ended before " << name << ": " << program->ending() << "\n"
                                 << program->logTail();
    }();
    return m_last;
}

Picture Journey::clickFor(int x, int y, const std::string& name, const std::function<bool(const Picture&)>& shows) {
    // One click, as a person makes it: first the screen as the click finds it (the pointer over its place, whatever
    // that lights up drawn), so that a screen still settling is not taken for the click's answer. A click the
    // program does not take fails here, with the picture it left.
    desktop.moveTo(at(x, y));
    reaches([](const Picture&) { return true; }, m_content,
            std::chrono::duration_cast<std::chrono::milliseconds>(kClickBound));
    click(x, y);
    return waitFor(name, shows);
}

std::string Journey::lastWaitSeen() const {
    std::ostringstream seen;
    seen << "the probe held in " << m_waitSeen.shown << " of " << m_waitSeen.pictures << " pictures";
    const auto& moving = m_waitSeen.moving;
    if (moving.width)
        seen << "; in one of those the content last changed at " << moving.x - m_content.x << ","
             << moving.y - m_content.y << " (" << moving.width << "x" << moving.height << ")";
    return seen.str();
}

void Journey::keep(const Picture& picture, const std::string& name) const {
    picture.save(std::filesystem::current_path() / (name + ".png"));
}

StoreCounts Journey::storeCounts() const {
    Store::setUpConfiguration();
    auto opened = platform::Database::open(*Store::configuration());
    if (!opened) {
        ADD_FAILURE() << "cannot open the store: " << opened.error().message;
        return {};
    }
    auto& database = **opened;
    StoreCounts counts;
    database.read([&] {
        for (const auto& user : database.query<User>())
            counts.accounts += user->deleted() ? 0 : 1;
        counts.feeds = database.query<Feed>().count();
        counts.folders = database.query<Folder>().count();
        for (const auto& item : database.query<Item>()) {
            if (item->deleted())
                continue;
            ++counts.articles;
            // 2 and more mark an article changed while a filtered list showed it: read, or no longer starred.
            counts.unread += item->unread() == 1 ? 1 : 0;
            counts.starred += item->starred() == 1 ? 1 : 0;
        }
    });
    return counts;
}

} // namespace tarvel::test
