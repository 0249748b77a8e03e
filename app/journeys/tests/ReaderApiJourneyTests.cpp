#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "app/journeys/Journey.h"
#include "platform/testsupport/SilentServer.h"
#include "services/greader/testsupport/ReaderServer.h"

namespace tarvel::test {
namespace {

// A self-hosted Reader API account on a loopback server: two feeds in a folder, one article each, one of them read
// on the server.
class ReaderApiJourney : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        reader.subscribe({.id = "feed/1", .title = "Dispatches", .folder = "Essays", .url = feedAddress("a.xml")});
        reader.subscribe({.id = "feed/2", .title = "Field Notes", .folder = "Essays", .url = feedAddress("b.xml")});
        reader.add({.id = "101", .feed = "feed/1", .title = "A first dispatch"});
        reader.add({.id = "102", .feed = "feed/2", .title = "Notes read elsewhere", .unread = false});
    }

    // The first launch's account setup, scrolled to its self-hosted rows, then the Reader API row: its sign-in form.
    Picture openReaderForm() {
        openAccountSetup();
        if (HasFatalFailure())
            return {};
        // The wheel, a few notches at a time, until the list has come to its end.
        Picture before = waitFor("self-hosted", [&](const Picture& shown) { return isDimmed(shown); });
        for (int turn = 0; turn < 30 && !HasFatalFailure(); ++turn) {
            for (int i = 0; i < 5; ++i)
                desktop.click(at(600, 500), 5);
            const auto after = waitFor("self-hosted", [&](const Picture& shown) { return isDimmed(shown); });
            if (after.sameIn(before, area(370, 100, 460, 580)))
                break;
            before = after;
        }
        if (HasFatalFailure())
            return {};
        return clickFor(447, kReaderRowY, "reader-form", [&](const Picture& shown) { // its form takes the list's place
            return isDimmed(shown) && !shown.sameIn(before, area(370, 100, 460, 580));
        });
    }
    // The form takes the server's address (the loopback server's unless given), the user name and the password;
    // Return signs in.
    void signIn(const std::string& password, const std::string& server = {}) {
        openReaderForm();
        if (HasFatalFailure())
            return;
        // The rows are the Server, the user name and the password, each clicked once, as a person does.
        click(700, kServerFieldY);
        desktop.type(server.empty() ? reader.address() : server);
        click(700, kServerFieldY + 41);
        desktop.type(ReaderServer::kUser);
        click(700, kServerFieldY + 82);
        desktop.type(password);
        desktop.key("Return");
    }

    // The sidebar's rows below the account's top rows: the folder of the two feeds, drawn behind the card's dim.
    int folderRowsInk(const Picture& shown) const { return ink(shown, 45, 230, 150, 80, colour(shown, 200, 600)); }
    // The sidebar's caption under the account's title: the last sync, or what failed.
    int captionInk(const Picture& shown) const { return ink(shown, 20, 100, 300, 16, colour(shown, 200, 600)); }

    // The targets and bodies of the requests to a path, for a failure's message.
    std::string asked(std::string_view path) const {
        std::string text;
        for (const auto& request : reader.requests(path))
            text += "\n  " + request.target + " " + request.body;
        return text;
    }

    // The waiting sentence and the Cancel under it, across the middle of the card.
    static constexpr int kWaitingTextTop = 310;
    static constexpr int kCancelX = 600;
    static constexpr int kCancelY = 388;
    static constexpr int kReaderRowY = 590;
    static constexpr int kServerFieldY = 147;
    static constexpr int kSignInY = 311;
    ReaderServer reader;
};

// Signing in with the server's address: the account's settings card opens and, while it is still open, its first
// sync brings the folder and its feeds into the sidebar behind it; closed, the account's articles are there. The
// server taken away mid-session: the next sync's failure is the sidebar's caption; back, the next sync clears it.
TEST_F(ReaderApiJourney, SignsInSyncsAndShowsTheServerGoneAndBack) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn(ReaderServer::kPassword));
    waitFor("synced-behind-the-card", [&](const Picture& shown) {
        return isDimmed(shown) && showsSidebarTitle(shown) && folderRowsInk(shown) > 80;
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(reader.requests("/reader/api/0/subscription/list").empty());
    clickFor(384, 86, "account", [&](const Picture& shown) { // the settings' close button
        return Picture::brightness(colour(shown, 100, 700)) > 215 && showsSidebarTitle(shown);
    });
    ASSERT_FALSE(HasFatalFailure());
    const auto synced = waitFor("synced", [&](const Picture& shown) { return captionInk(shown) > 30; });
    ASSERT_FALSE(HasFatalFailure());

    reader.stop();
    click(248, 24); // the sidebar's sync button
    const auto failed = waitFor("server-gone", [&](const Picture& shown) {
        return !shown.sameIn(synced, area(20, 100, 300, 16)) && captionInk(shown) > captionInk(synced) + 100;
    });
    ASSERT_FALSE(HasFatalFailure());
    // With the accounts column shown the sidebar is narrower: the failure and the last good sync still both show,
    // the date on the caption's second line.
    desktop.key("u"); // Show Accounts
    const auto captionLine = [&](const Picture& shown, int x, int y) {
        return ink(shown, x, y, 250, 14, colour(shown, x + 200, 600));
    };
    const auto beside = waitFor("server-gone-beside-accounts", [&](const Picture& shown) {
        return captionLine(shown, 330, 101) > 50 && captionLine(shown, 330, 117) > 20;
    });
    ASSERT_FALSE(HasFatalFailure());
    // The accounts column's selected row: a gap between the account's icon and its texts.
    EXPECT_EQ(ink(beside, 60, 236, 8, 44, colour(beside, 300, 276)), 0) << "the icon runs into the texts";
    // Its status line, the failure, in a colour that stands out from the accent's fill.
    int strong = 0;
    for (int y = 253; y < 264; ++y)
        for (int x = 70; x < 200; ++x)
            strong += Picture::distance(colour(beside, x, y), colour(beside, 300, 276)) > 230 ? 1 : 0;
    EXPECT_GT(strong, 20) << "the failure's line blends into the selection";
    desktop.key("u");
    waitFor("server-gone-again", [&](const Picture& shown) { return captionInk(shown) > captionInk(synced) + 100; });
    ASSERT_FALSE(HasFatalFailure());
    reader.start();
    click(248, 24);
    waitFor("server-back", [&](const Picture& shown) {
        return !shown.sameIn(failed, area(20, 100, 300, 16)) && captionInk(shown) < captionInk(failed) - 100;
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
    const auto counts = storeCounts();
    EXPECT_EQ(counts.accounts, 1u);
    EXPECT_EQ(counts.feeds, 2u);
    EXPECT_EQ(counts.folders, 1u);
    EXPECT_EQ(counts.articles, 2u) << "asked for: " << asked("/reader/api/0/stream/items/ids")
                                   << asked("/reader/api/0/stream/items/contents");
    EXPECT_EQ(counts.unread, 1u);
}

// A wrong password: the sign-in says so on its screen, and no account is added.
TEST_F(ReaderApiJourney, AWrongPasswordIsSaidOnTheSignInScreen) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn("not-the-password"));
    // The alert's OK button drawn: a blue bar across the middle of the window.
    const auto alerted = [&](const Picture& shown) {
        for (int y = 300; y < 560; ++y)
            if (accentInk(shown, 450, y, 300, 1) > 250 && accentInk(shown, 450, y + 18, 300, 1) > 250)
                return true;
        return false;
    };
    waitFor("wrong-password", alerted);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(reader.requests("/accounts/ClientLogin").empty());
    desktop.key("Return");
    waitFor("wrong-password-closed", [&](const Picture& shown) { return !alerted(shown) && isDimmed(shown); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(storeCounts().accounts, 0u);
}

// A server that takes the sign-in and never answers: the form waits with a spinner, what it does and a Cancel;
// Cancel gives the form back, and the right address then signs in.
TEST_F(ReaderApiJourney, ASignInThatWaitsShowsItAndCancelGivesTheFormBack) {
    SilentServer silent;
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn(ReaderServer::kPassword, silent.url("/")));
    const auto background = [&](const Picture& shown) { return colour(shown, 380, 600); };
    const auto fieldsInk = [&](const Picture& shown) {
        return ink(shown, 400, kServerFieldY - 12, 400, 110, background(shown));
    };
    // The rows covered; the spinner turns, so only the card's top must come to rest.
    const auto waiting = waitFor(
        "reader-waiting",
        [&](const Picture& shown) {
            return fieldsInk(shown) < 20 && ink(shown, 450, kWaitingTextTop, 300, 24, background(shown)) > 150 &&
                   ink(shown, kCancelX - 40, kCancelY - 10, 80, 20, background(shown)) > 30;
        },
        area(370, 60, 460, 190));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(silent.hasWaitingClient());
    clickFor(kCancelX, kCancelY, "reader-cancelled", [&](const Picture& shown) {
        return isDimmed(shown) && fieldsInk(shown) > fieldsInk(waiting) + 200; // the rows again
    });
    ASSERT_FALSE(HasFatalFailure());

    // The server's row, all of it replaced, then Return: the right server signs in.
    click(700, kServerFieldY);
    desktop.key("ctrl+a");
    desktop.type(reader.address());
    desktop.key("Return");
    waitFor("signed-in-after-cancel", [&](const Picture& shown) {
        return isDimmed(shown) && showsSidebarTitle(shown) && folderRowsInk(shown) > 80;
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(storeCounts().accounts, 1u);
}

// The sign-in form from the keyboard: one click into the freshly opened form's first field takes what is typed
// next, a second click into the field being edited keeps it edited, and Tab goes on from the Server to the user name
// and the password, so the account is made without touching the other rows.
TEST_F(ReaderApiJourney, OneClickIntoTheNewFormTakesTheTypingAndTabWalksItsFields) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const auto form = openReaderForm();
    ASSERT_FALSE(HasFatalFailure());
    const unsigned field = colour(form, 600, kServerFieldY);
    // The right-aligned text of a row's field.
    const auto typedIn = [&](const Picture& shown, int rowY) { return ink(shown, 600, rowY - 10, 225, 20, field); };
    click(700, kServerFieldY);
    desktop.type(reader.address());
    const auto server =
        waitFor("server-typed", [&](const Picture& shown) { return typedIn(shown, kServerFieldY) > 40; });
    ASSERT_FALSE(HasFatalFailure());
    click(700, kServerFieldY); // the field already edited
    desktop.type("/");
    waitFor("server-still-edited",
            [&](const Picture& shown) { return !shown.sameIn(server, area(600, kServerFieldY - 10, 225, 20)); });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("BackSpace");
    desktop.key("Tab");
    desktop.type(ReaderServer::kUser);
    waitFor("user-typed", [&](const Picture& shown) {
        return typedIn(shown, kServerFieldY + 41) > 20 && typedIn(shown, kServerFieldY + 82) == 0;
    });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("Tab");
    desktop.type(ReaderServer::kPassword);
    const auto password =
        waitFor("password-typed", [&](const Picture& shown) { return typedIn(shown, kServerFieldY + 82) > 20; });
    ASSERT_FALSE(HasFatalFailure());
    // On to Sign In, which takes the ring; Space presses it.
    desktop.key("Tab");
    waitFor("sign-in-ringed", [&](const Picture& shown) {
        return accentInk(shown, 385, kSignInY - 25, 450, 50) > accentInk(password, 385, kSignInY - 25, 450, 50) + 200;
    });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("space");
    waitFor("signed-in", [&](const Picture& shown) { return isDimmed(shown) && showsSidebarTitle(shown); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(storeCounts().accounts, 1u);
}

// The names of the program's labels as a screen reader reads them, through the accessibility bus of the launch's
// private session (the launch must have set GTK_A11Y=atspi and TARVEL_SESSION_BUS_FILE).
std::vector<std::string> readerJourneyLabels(const std::filesystem::path& busFile, const std::string& display) {
    std::string bus;
    std::ifstream(busFile) >> bus;
    const auto quoted = [](const std::string& text) {
        std::string out = "'";
        for (char c : text)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    const std::string command = "env DBUS_SESSION_BUS_ADDRESS=" + quoted(bus) + " DISPLAY=" + quoted(display) +
                                " /usr/bin/python3 " + TARVEL_ATSPI_DRIVER + " tree 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        while (fgets(buffer.data(), buffer.size(), pipe))
            out += buffer.data();
        pclose(pipe);
    }
    std::vector<std::string> labels;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        if (fields.size() >= 3 && fields[1] == "label")
            labels.push_back(fields[2]);
    }
    return labels;
}

// The server answers every request 503 (down behind its proxy): the next sync, asked for once, fails after its
// retries, and the sidebar's caption says the server's status in plain words; once it answers well again, the next
// sync clears the caption and brings what it missed.
TEST_F(ReaderApiJourney, AServerAnswering503IsTheSidebarsCaptionUntilTheNextGoodSync) {
    const auto busFile = home() / "session-bus";
    launchEnvironment = {"GTK_A11Y=atspi", "TARVEL_SESSION_BUS_FILE=" + busFile.string()};
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(signIn(ReaderServer::kPassword));
    waitFor("synced-behind-the-card", [&](const Picture& shown) {
        return isDimmed(shown) && showsSidebarTitle(shown) && folderRowsInk(shown) > 80;
    });
    ASSERT_FALSE(HasFatalFailure());
    clickFor(384, 86, "account", [&](const Picture& shown) { // the settings' close button
        return Picture::brightness(colour(shown, 100, 700)) > 215 && showsSidebarTitle(shown);
    });
    ASSERT_FALSE(HasFatalFailure());
    const auto synced = waitFor("synced", [&](const Picture& shown) { return captionInk(shown) > 30; });
    ASSERT_FALSE(HasFatalFailure());

    const std::string failure = "The server answered with status 503";
    const auto captionOf = [&]() -> std::string {
        for (const auto& label : readerJourneyLabels(busFile, desktop.displayName()))
            if (label.starts_with("The server answered") || label.starts_with("Couldn't") ||
                label.starts_with("Offline"))
                return label;
        return {};
    };
    EXPECT_EQ(captionOf(), "") << "no failure before the server fails";
    reader.setFailingStatus(503);
    reader.add({.id = "103", .feed = "feed/1", .title = "Written while the server was down"});
    click(248, 24); // the sidebar's sync button
    const auto failed = waitFor("server-503", [&](const Picture& shown) {
        return !shown.sameIn(synced, area(20, 100, 300, 16)) && captionInk(shown) > captionInk(synced) + 100;
    });
    ASSERT_FALSE(HasFatalFailure());
    std::string caption;
    EXPECT_TRUE(pollUntil(
        [&] {
            caption = captionOf();
            return caption.starts_with(failure);
        },
        std::chrono::seconds(30)))
        << "the caption read \"" << caption << "\"";
    EXPECT_GE(reader.requests("/reader/api/0/subscription/list").size(), 4u) << "the first sync's, then three sends";

    reader.setFailingStatus(std::nullopt);
    click(248, 24);
    waitFor("server-well", [&](const Picture& shown) {
        return !shown.sameIn(failed, area(20, 100, 300, 16)) && captionInk(shown) < captionInk(failed) - 100;
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(pollUntil([&] { return captionOf().empty(); }, std::chrono::seconds(30)))
        << "the caption still read \"" << captionOf() << "\"";
    EXPECT_EQ(quit(), 0);
    const auto counts = storeCounts();
    EXPECT_EQ(counts.feeds, 2u);
    EXPECT_EQ(counts.articles, 3u) << "asked for: " << asked("/reader/api/0/stream/items/ids")
                                   << asked("/reader/api/0/stream/items/contents");
}

} // namespace
} // namespace tarvel::test
