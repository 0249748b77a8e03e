#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/journeys/Desktop.h"
#include "app/journeys/ProgramRun.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/TestSupport.h"

namespace tarvel::test {

// What the store on disk holds, read with the store's own code once the program has quit.
struct StoreCounts {
    std::size_t accounts = 0; // not deleted
    std::size_t feeds = 0;
    std::size_t folders = 0;
    std::size_t articles = 0;
    std::size_t unread = 0;
    std::size_t starred = 0;
    bool operator==(const StoreCounts&) const = default;
};
std::ostream& operator<<(std::ostream& out, const StoreCounts& counts);

// One journey: a desktop of its own, the built program started in the test program's fresh TARVEL_HOME, and a
// loopback server that serves the shared real-world feeds under "/feeds/<file>". A journey reads the program only
// from the screen (pictures kept in the build folder, probes at named points of the window's content) and from the
// store once the program has quit. Thread: the test's.
class Journey : public testing::Test {
protected:
    // The window's content, as the program lays it out at its first start.
    static constexpr int kContentWidth = 1200;
    static constexpr int kContentHeight = 800;

    void SetUp() override;
    void TearDown() override;

    // Starts the program and waits until its window is mapped and drawn; beforeWindow, when given, runs once the
    // program has started (a question the program asks before its window shows).
    void launch(const std::function<void()>& beforeWindow = nullptr);
    // Ctrl+Q, then the program's exit status.
    int quit();

    // A point of the window's content (its top-left corner is 0, 0) on the screen.
    ScreenPoint at(int x, int y) const { return {m_content.x + x, m_content.y + y}; }
    ScreenRect area(int x, int y, int width, int height) const {
        return {m_content.x + x, m_content.y + y, width, height};
    }
    unsigned colour(const Picture& picture, int x, int y) const { return picture.at(at(x, y)); }
    int ink(const Picture& picture, int x, int y, int width, int height, unsigned background) const {
        return picture.inkIn(area(x, y, width, height), background);
    }
    int accentInk(const Picture& picture, int x, int y, int width, int height) const {
        return picture.accentIn(area(x, y, width, height));
    }

    // Waits until the screen shows what `shows` looks for and the window's content has come to rest (two pictures
    // in a row alike), then keeps the picture as "<name>.png" in the build folder. A journey that never gets there
    // fails with the picture it saw last and the program's log.
    Picture waitFor(const std::string& name, const std::function<bool(const Picture&)>& shows);
    // The same, for the content's rest only within `still` (a part that keeps moving, a spinner, lies outside it).
    Picture waitFor(const std::string& name, const std::function<bool(const Picture&)>& shows, ScreenRect still);

    // The first launch's way to the account setup: the what's-new screen, Continue, the list of accounts to add.
    void openAccountSetup();
    // From there to a local account: its row, its new settings closed. Ends with the account's subscriptions column
    // in view.
    void addLocalAccount();
    // Ctrl+N, the feed's loopback address typed, Return, then Subscribe on the feed it found. Ends with the feed's
    // row in the sidebar.
    void subscribe(std::string_view file);
    // An OPML file of two folders, "Essays" and "Notes", each with one of the loopback feeds, where the file chooser
    // can find it.
    std::filesystem::path writeTwoFolderSubscriptions() const;
    // Subscriptions > Import Subscriptions…, the file's path typed into the file chooser, which closes.
    void importSubscriptions(const std::filesystem::path& opml);
    // The file chooser the import brings up: the file's path typed (Ctrl+L, the path, Return); it closes.
    void chooseImportFile(const std::filesystem::path& opml);
    // Clicks the sidebar's first feed, then the first article of its list; ends with that article in the pane.
    Picture openFirstArticle();
    // The reading pane's title and first lines, where an article shows who it is.
    ScreenRect articleTitle() const { return area(690, 120, 400, 40); }
    // An article's page in the pane: its title and its first lines of text, not the headings alone that stand, at
    // another place, until the page has loaded.
    bool showsArticlePage(const Picture& shown) const;
    // Probes of what a first launch shows.
    bool isDimmed(const Picture& shown) const; // a card over the window's dimmed columns
    bool showsSidebarTitle(const Picture& shown) const;
    bool showsFoundFeed(const Picture& shown) const; // the subscribe card's page of the feeds an address gave
    // The subscribe card's large title.
    int cardTitleInk(const Picture& shown) const { return ink(shown, 470, 190, 160, 30, colour(shown, 600, 400)); }

    // Clicks at the point of the content and waits for the screen it leads to, as waitFor does.
    Picture clickFor(int x, int y, const std::string& name, const std::function<bool(const Picture&)>& shows);

    void click(int x, int y) { desktop.click(at(x, y)); }
    void rightClick(int x, int y) { desktop.click(at(x, y), 3); }

    std::string feedAddress(std::string_view file) const { return feeds.url("/feeds/" + std::string(file)); }
    StoreCounts storeCounts() const;
    std::filesystem::path home() const;
    // The launches from now on, and the store read after their quit, are of this home instead: another
    // installation of the same user, on its own keyring.
    void useHome(const std::filesystem::path& home);

    Desktop desktop;
    FakeServer feeds;
    ProgramRun::Keyring keyring = ProgramRun::Keyring::unlocked; // of the next launch
    std::vector<std::string> launchEnvironment;                  // more variables for the next launch
    // The desktop's animations at the next launch: off, so no journey waits out the transitions' frames, which a
    // sanitized program on a software renderer draws a few a second; the journeys that walk the animated paths turn
    // them on.
    ProgramRun::Animations animations = ProgramRun::Animations::off;
    std::unique_ptr<ProgramRun> program;
    std::chrono::steady_clock::time_point started;

private:
    bool reaches(const std::function<bool(const Picture&)>& shows, ScreenRect still, std::chrono::milliseconds bound);
    void keep(const Picture& picture, const std::string& name) const;
    // How the last wait went, for a failure's message: whether the probe ever held, and where the screen last changed
    // in a picture that it held in (what kept the screen from rest).
    std::string lastWaitSeen() const;
    struct WaitSeen {
        int pictures = 0;
        int shown = 0;
        ScreenRect moving;
    };
    WaitSeen m_waitSeen;
    TempDir m_home;                    // a fresh one for each journey
    std::filesystem::path m_homeInUse; // useHome's, when given
    TempDir m_files;
    ScreenRect m_content;
    Picture m_last;
    int m_runs = 0;
};

} // namespace tarvel::test
