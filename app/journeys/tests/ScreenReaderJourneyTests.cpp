#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/journeys/Journey.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// The program with the desktop's screen reader running beside it on its session's bus (Orca, as Debian ships it):
// what the reader would say is read from its log, and the program is driven by the keys a blind person presses.
class ScreenReaderJourney : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        m_log = home() / "screen-reader.log";
        const auto ready = home() / "screen-reader-ready";
        launchEnvironment = {"GTK_A11Y=atspi",
                             "TARVEL_SESSION_BESIDE=GSETTINGS_BACKEND=memory exec /usr/bin/python3 '" +
                                 std::string(TARVEL_SCREEN_READER) + "' '" + (home() / "screen-reader").string() +
                                 "' '" + m_log.string() + "' '" + ready.string() + "'",
                             "TARVEL_SESSION_READY=" + ready.string()};
    }

    // Everything the reader said so far, one utterance an entry, but the names of the keys it echoes ("tab ").
    std::vector<std::string> said() const {
        std::vector<std::string> out;
        std::ifstream log(m_log);
        static const std::string kSpeech = "SPEECH OUTPUT: '";
        for (std::string line; std::getline(log, line);) {
            const auto at = line.find(kSpeech);
            if (at == std::string::npos)
                continue;
            std::string text = line.substr(at + kSpeech.size());
            text = text.substr(0, text.find("{'")); // the voice it would speak in
            text = text.substr(0, text.rfind('\''));
            if (!text.empty() && text.back() != ' ')
                out.push_back(text);
        }
        return out;
    }

    // Waits until the reader says, after what was heard before, something that `wanted` holds for, and returns it;
    // a journey whose program never makes the reader say it fails (fatally) with what it did say.
    std::string hear(const std::string& what, const std::function<bool(const std::string&)>& wanted) {
        std::string found;
        std::vector<std::string> all;
        const bool heard = pollUntil(
            [&] {
                all = said();
                for (std::size_t i = m_heard; i < all.size(); ++i)
                    if (wanted(all[i])) {
                        found = all[i];
                        m_heard = i + 1;
                        return true;
                    }
                return false;
            },
            60s); // a loaded machine takes its time with the sanitized program
        if (!heard) {
            std::string since;
            for (std::size_t i = m_heard; i < all.size(); ++i)
                since += "  \"" + all[i] + "\"\n";
            [&] {
                FAIL() << "the screen reader never said " << what << "; it said:\n" << since << program->logTail();
            }();
        }
        return found;
    }

    static std::function<bool(const std::string&)> startsWith(std::string start) {
        return [start = std::move(start)](const std::string& text) { return text.starts_with(start); };
    }

    std::filesystem::path m_log;
    std::size_t m_heard = 0; // the utterances heard so far
};

// The what's-new card, a feed's row, an article's row and the article's first paragraph, each reached by the keys
// and named by the reader as it comes; then a link in the article, which Return follows.
TEST_F(ScreenReaderJourney, TheReaderNamesTheCardAFeedAnArticleAndItsFirstParagraph) {
    const std::string rss = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel>"
                            "<title>Sea Notes</title><link>" +
                            feeds.url("/") +
                            "</link>"
                            "<item><title>A Walk by the Sea</title><link>" +
                            feeds.url("/walk.html") +
                            "</link><guid>sea-1</guid><pubDate>Tue, 10 Jun 2025 09:00:00 GMT</pubDate>"
                            "<description>&lt;p&gt;The tide was out when we reached the bay.&lt;/p&gt;"
                            "&lt;p&gt;Read the &lt;a href=&quot;" +
                            feeds.url("/walk.html") +
                            "&quot;&gt;whole walk&lt;/a&gt; on the site.&lt;/p&gt;</description></item>"
                            "<item><title>Gulls</title><link>" +
                            feeds.url("/gulls.html") +
                            "</link><guid>sea-2</guid>"
                            "<pubDate>Mon, 09 Jun 2025 09:00:00 GMT</pubDate><description>Loud.</description></item>"
                            "</channel></rss>";
    feeds.handle("GET", "/walk.html", [&](const FakeServer::Request&) {
        return FakeServer::Response{
            .body = "<html><head><title>The whole walk</title></head><body><p>Shells.</p></body></html>",
            .contentType = "text/html"};
    });
    feeds.handle("GET", "/feeds/sea.xml", [&](const FakeServer::Request&) {
        return FakeServer::Response{.body = rss, .contentType = "application/rss+xml"};
    });
    ASSERT_NO_FATAL_FAILURE(launch());

    // The card, by its title and its role, as it opens; Return takes its Continue, and the account setup is named.
    const std::string card = hear("the what's-new card", startsWith("What's new in Tarvel "));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(card.ends_with(" dialog")) << card;
    desktop.key("Return");
    hear("the account setup", startsWith("Add Account\u2026"));
    ASSERT_FALSE(HasFatalFailure());

    // The local account and the feed, as the other journeys make them.
    waitFor("account-setup", [&](const Picture& shown) {
        return isDimmed(shown) && ink(shown, 430, 130, 240, 30, colour(shown, 600, 400)) > 300;
    });
    ASSERT_FALSE(HasFatalFailure());
    clickFor(447, 232, "new-account-settings", // the local account's row, the first
             [&](const Picture& shown) { return isDimmed(shown) && showsSidebarTitle(shown); });
    ASSERT_FALSE(HasFatalFailure());
    clickFor(384, 86, "local-account", [&](const Picture& shown) { // the settings' close button
        return Picture::brightness(colour(shown, 100, 700)) > 215 && showsSidebarTitle(shown);
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(subscribe("sea.xml"));

    // The sidebar has the focus as the card goes; Down walks its rows to the feed's, named with its count.
    hear("the sidebar", startsWith("Subscriptions"));
    ASSERT_FALSE(HasFatalFailure());
    for (const std::string row : {"All Items", "Archive", "Sea Notes, "}) {
        desktop.key("Down");
        const std::string heard = hear("the row " + row, startsWith(row));
        ASSERT_FALSE(HasFatalFailure());
        if (row == "Sea Notes, ") {
            EXPECT_EQ(heard, "Sea Notes, 2 unread.");
        }
    }

    // Tab into the feed's articles, Down to the newest: its row by its title and feed.
    desktop.key("Tab");
    hear("the article list", startsWith("Articles"));
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("Down");
    hear("the article's row", startsWith("A Walk by the Sea, Sea Notes, "));
    ASSERT_FALSE(HasFatalFailure());
    // The row's selection shows the article in the pane: its paragraphs below the title, where the feed's page
    // before it has nothing.
    waitFor("screen-reader-article-shown",
            [&](const Picture& shown) { return ink(shown, 690, 200, 400, 100, colour(shown, 1100, 600)) > 100; });
    ASSERT_FALSE(HasFatalFailure());

    // Tab into the reading pane: the article from its title, then Down by Down its line of date and feed and its
    // first paragraph.
    desktop.key("Tab");
    hear("the article's title", [](const std::string& text) { return text == "A Walk by the Sea heading."; });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("Down");
    hear("the article's date and feed", [](const std::string& text) {
        return text.find("Sea Notes") != std::string::npos && !text.starts_with("A Walk by the Sea");
    });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("Down");
    // Its words alone: a paragraph is not announced as a label.
    hear("the article's first paragraph",
         [](const std::string& text) { return text == "The tide was out when we reached the bay."; });
    ASSERT_FALSE(HasFatalFailure());
    waitFor("screen-reader-first-paragraph", [](const Picture&) { return true; });

    // On to the next paragraph and its link, which Return follows (the loopback server is asked for its page).
    desktop.key("Down");
    hear("the next paragraph", startsWith("Read the whole walk on the site."));
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("Down");
    hear("the link", [](const std::string& text) { return text == "whole walk link."; });
    ASSERT_FALSE(HasFatalFailure());
    const auto asked = [&] {
        const auto requests = feeds.requests();
        return std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/walk.html"; });
    };
    const auto before = asked();
    desktop.key("Return");
    EXPECT_TRUE(pollUntil([&] { return asked() > before; }, 30s)) << "Return on the link did not follow it";
    waitFor("screen-reader-link-followed", [](const Picture&) { return true; });
    desktop.key("Escape");
    EXPECT_EQ(quit(), 0);
}

// The reader ends with the session once the program has gone, though nothing the program does wakes it any more:
// the program here prints its version and ends before it reaches the accessibility bus.
TEST_F(ScreenReaderJourney, TheReaderEndsWithTheProgramsSession) {
    std::vector<std::string> environment{"DISPLAY=" + desktop.displayName(), "GDK_BACKEND=x11"};
    environment.insert(environment.end(), launchEnvironment.begin(), launchEnvironment.end());
    program = std::make_unique<ProgramRun>(environment, home(), home() / "program.log",
                                           std::vector<std::string>{"--version"});
    ASSERT_TRUE(program->started());
    const auto status = program->waitForExit(60s);
    ASSERT_TRUE(status) << program->ending() << "\n" << program->logTail();
    EXPECT_EQ(*status, 0) << program->ending();
    EXPECT_NE(program->logTail().find("Tarvel "), std::string::npos) << program->logTail();
}

} // namespace
} // namespace tarvel::test
