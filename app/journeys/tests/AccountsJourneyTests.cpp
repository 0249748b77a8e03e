#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/journeys/Journey.h"
#include "app/journeys/ShownText.h"
#include "platform/testsupport/Gate.h"
#include "services/readlater/pocket/testsupport/PocketServer.h"
#include "services/reddit/testsupport/RedditServer.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

nlohmann::json readJson(const std::filesystem::path& path) {
    std::ifstream file(path);
    return nlohmann::json::parse(file, nullptr, false);
}

// Where the sign-in column's waiting state draws its sentence and its Cancel.
constexpr int kWaitingTextTop = 310;
constexpr int kCancelX = 600;
constexpr int kCancelY = 388;

bool isPocketPage(unsigned colour) {
    const int red = (colour >> 16) & 0xff, green = (colour >> 8) & 0xff, blue = colour & 0xff;
    return red > 200 && green < 110 && blue < 130;
}

// Accounts of a service, signed in to from the account setup of a first launch, against a loopback Pocket that the
// program reaches through its own settings for the service's hosts and key.
class AccountsJourney : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        const auto settings = home() / "config" / "tarvel";
        std::filesystem::create_directories(settings);
        const nlohmann::json values = {{"service-hosts.pocket.web-base", pocket.webBase()},
                                       {"service-hosts.pocket.text-base", pocket.webBase()},
                                       {"service-keys.pocket.consumer-key", PocketServer::kConsumerKey}};
        std::ofstream(settings / "standard.json") << values.dump(2);
    }

    // The account setup's Pocket row, its authorisation page in the setup's browser column, then Allow on it, which
    // takes the page away.
    void allowPocket() {
        openAccountSetup();
        if (HasFatalFailure())
            return;
        clickFor(447, 512, "pocket-page", [&](const Picture& shown) { return isPocketPage(colour(shown, 560, 400)); });
        if (HasFatalFailure())
            return;
        expectLinuxTitles();
        clickFor(560, 400, "allowed", [&](const Picture& shown) { return !isPocketPage(colour(shown, 560, 400)); });
    }

    // No window of the program is titled with another platform's names.
    void expectLinuxTitles() const {
        for (const auto& title : desktop.windowTitles())
            EXPECT_TRUE(otherPlatformNames(title).empty()) << "a window is titled \"" << title << "\"";
    }

    PocketServer pocket;
};

// Allow on the service's page brings the account in: its settings card, then its lists in the sidebar, its saved
// link synced, and the account on disk after the quit.
TEST_F(AccountsJourney, PocketSignsInThroughItsPage) {
    pocket.put(PocketServer::entry("1", feedAddress("donthitsave.xml"), "A saved link"), 1700000000);
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(allowPocket());
    waitFor("new-account-settings", [&](const Picture& shown) {
        return !isPocketPage(colour(shown, 560, 400)) && isDimmed(shown) && showsSidebarTitle(shown);
    });
    ASSERT_FALSE(HasFatalFailure());
    clickFor(384, 86, "pocket-account", [&](const Picture& shown) { // the settings' close button
        return Picture::brightness(colour(shown, 100, 700)) > 215 && showsSidebarTitle(shown);
    });
    ASSERT_FALSE(HasFatalFailure());
    clickFor(57, 160, "saved-link", [&](const Picture& shown) { // All Items, then its one row
        return ink(shown, 290, 125, 220, 50, colour(shown, 400, 600)) > 100;
    });
    ASSERT_FALSE(HasFatalFailure());
    expectLinuxTitles();
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(pocket.requests("v3/oauth/authorize").size(), 1u) << "the token asked for once, after Allow";
    const auto counts = storeCounts();
    EXPECT_EQ(counts.accounts, 1u);
    EXPECT_EQ(counts.articles, 1u) << "the saved link, synced once signed in";
    const auto backup = readJson(home() / "data" / "Tarvel" / "users.json");
    ASSERT_TRUE(backup.is_array() && backup.size() == 1) << backup;
    EXPECT_EQ(backup[0].value("serviceId", ""), "Pocket");
}

// With no Secret Service on the session bus, the token cannot be kept: the sign-in says what is missing, in its
// alert and in the log, and adds no account.
TEST_F(AccountsJourney, WithoutAKeyringTheSignInSaysSo) {
    keyring = ProgramRun::Keyring::none;
    const auto alertButton = [&](const Picture& shown) { // the alert's OK, blue
        return Picture::isAccent(colour(shown, 600, 436));
    };
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(allowPocket());
    waitFor("no-keyring",
            [&](const Picture& shown) { return !isPocketPage(colour(shown, 560, 400)) && alertButton(shown); });
    ASSERT_FALSE(HasFatalFailure());
    expectLinuxTitles();
    EXPECT_NE(program->logTail().find("sign-in: no keyring is running"), std::string::npos);
    clickFor(600, 436, "alert-closed", [&](const Picture& shown) { return !alertButton(shown) && isDimmed(shown); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(storeCounts().accounts, 0u) << "no account without its secret";
    EXPECT_EQ(pocket.requests("v3/oauth/authorize").size(), 1u) << "the sign-in got as far as the token";
}

// Pocket out of reach: the sign-in ends at once with an alert over the setup, saying what failed and what to
// do, instead of a wait with nothing on screen; its OK leaves the setup for another try, and no account is added.
TEST_F(AccountsJourney, AnUnreachablePocketIsSaidOnScreen) {
    std::string closed;
    {
        PocketServer gone;
        closed = gone.webBase();
    }
    const nlohmann::json values = {{"service-hosts.pocket.web-base", closed},
                                   {"service-hosts.pocket.text-base", closed},
                                   {"service-keys.pocket.consumer-key", PocketServer::kConsumerKey}};
    std::ofstream(home() / "config" / "tarvel" / "standard.json") << values.dump(2);
    ASSERT_NO_FATAL_FAILURE(launch());
    openAccountSetup();
    ASSERT_FALSE(HasFatalFailure());
    // The alert's OK button drawn: a blue bar across the middle of the window, taller than a title bar.
    const auto alerted = [&](const Picture& shown) {
        for (int y = 300; y < 560; ++y)
            if (accentInk(shown, 450, y, 300, 1) > 250 && accentInk(shown, 450, y + 18, 300, 1) > 250)
                return true;
        return false;
    };
    clickFor(447, 512, "pocket-unreachable", [&](const Picture& shown) { // the Pocket row
        return !isPocketPage(colour(shown, 560, 400)) && alerted(shown);
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(program->logTail().find("Pocket: sign-in failed at the request token"), std::string::npos);
    desktop.key("Return");
    waitFor("pocket-alert-closed", [&](const Picture& shown) { return !alerted(shown) && isDimmed(shown); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(storeCounts().accounts, 0u);
}

// Pocket slow to answer: the sign-in's column says what it waits for, with a spinner and a Cancel, instead of
// nothing on screen; Cancel goes back to the list at once, and the answer that comes later opens no page, shows
// no alert and adds no account.
TEST_F(AccountsJourney, ASlowPocketShowsItsWaitAndCancelStopsIt) {
    auto gate = std::make_shared<Gate>(std::chrono::seconds(60));
    auto answered = std::make_shared<std::atomic<bool>>(false);
    pocket.answerPath("POST", "v3/oauth/request", [gate, answered](const FakeServer::Request&) {
        gate->wait();
        answered->store(true);
        return FakeServer::Response{.body = std::string("code=") + PocketServer::kRequestToken};
    });
    ASSERT_NO_FATAL_FAILURE(launch());
    openAccountSetup();
    ASSERT_FALSE(HasFatalFailure());
    // The list's large title; the card's background is read at its left edge, where neither screen draws.
    const auto listInk = [&](const Picture& shown) { return ink(shown, 430, 130, 240, 30, colour(shown, 380, 600)); };
    // The spinner, the sentence under it and the Cancel under that, across the middle of the card; the spinner
    // turns, so only the card's top and its lower part must come to rest.
    const auto waiting = [&](const Picture& shown) {
        return !isPocketPage(colour(shown, 560, 400)) && listInk(shown) < 50 &&
               ink(shown, 450, kWaitingTextTop, 300, 24, colour(shown, 380, 600)) > 150 &&
               ink(shown, kCancelX - 40, kCancelY - 10, 80, 20, colour(shown, 380, 600)) > 30;
    };
    click(447, 512); // the Pocket row
    waitFor("pocket-waiting", waiting, area(370, 60, 460, 190));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(pocket.requests("v3/oauth/request").size() == 1u);
    clickFor(kCancelX, kCancelY, "pocket-cancelled", [&](const Picture& shown) {
        return isDimmed(shown) && listInk(shown) > 300; // the list of accounts again
    });
    ASSERT_FALSE(HasFatalFailure());
    gate->open();
    ASSERT_TRUE(pollUntil([&] { return answered->load(); }, 10000ms));
    // The late answer reaches a sign-in that has ended: the list stays as it is.
    waitFor("pocket-late-answer", [&](const Picture& shown) {
        return isDimmed(shown) && listInk(shown) > 300 && !isPocketPage(colour(shown, 560, 400));
    });
    ASSERT_FALSE(HasFatalFailure());
    expectLinuxTitles();
    EXPECT_EQ(desktop.windowTitles().size(), 1u) << "no alert";
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(storeCounts().accounts, 0u);
}

bool isRedditPage(unsigned colour) { // the loopback authorisation page's #ff4500 block
    const int red = (colour >> 16) & 0xff, green = (colour >> 8) & 0xff, blue = colour & 0xff;
    return red > 230 && green > 40 && green < 100 && blue < 40;
}

// Reddit as shipped has no application key: Preferences › Services › Reddit asks for the person's own, keeps it in
// the settings and goes on to the loopback Reddit's authorisation page with it.
class RedditKeysJourney : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        const auto settings = home() / "config" / "tarvel";
        std::filesystem::create_directories(settings);
        const nlohmann::json values = {{"service-hosts.reddit.web-origin", reddit.origin()},
                                       {"service-hosts.reddit.api-origin", reddit.origin()}};
        std::ofstream(settings / "standard.json") << values.dump(2);
        reddit.showAuthorizationPage();
    }
    // Some orange of the authorisation page in the Preferences column.
    bool showsRedditPage(const Picture& shown) const {
        for (int y = 150; y < 700; y += 10)
            for (int x = 420; x < 1150; x += 10)
                if (isRedditPage(colour(shown, x, y)))
                    return true;
        return false;
    }

    RedditServer reddit;
    std::string unreachable; // a loopback address nobody listens on, with its "/"
};

TEST_F(RedditKeysJourney, SigningInWithoutAKeyAsksForItAndReachesTheAuthorisationPage) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    clickFor(25, -15, "application-menu",
             [&](const Picture& shown) { return Picture::brightness(colour(shown, 100, 84)) > 250; });
    ASSERT_FALSE(HasFatalFailure());
    clickFor(61, 65, "preferences", [&](const Picture& shown) {
        return Picture::brightness(colour(shown, 300, 400)) < 80; // the dark column of panes
    });
    ASSERT_FALSE(HasFatalFailure());
    const auto services = clickFor(385, 617, "services", [&](const Picture& shown) { // the last pane
        const auto row = colour(shown, 330, 618);
        return (row & 0xff) > ((row >> 16) & 0xff) + 25; // selected: blue
    });
    ASSERT_FALSE(HasFatalFailure());
    // Reddit's Sign in…: the key screen takes the pane's column, its sentence where the rows were.
    const auto paneInk = [&](const Picture& shown) { return ink(shown, 450, 160, 320, 200, colour(shown, 770, 580)); };
    const int rowsInk = paneInk(services);
    clickFor(650, 271, "reddit-keys",
             [&](const Picture& shown) { return !showsRedditPage(shown) && std::abs(paneInk(shown) - rowsInk) > 300; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(reddit.requests("/api/v1/authorize").empty()) << "no sign-in before the key";

    // The client id typed into its field, Return: the sign-in goes on to Reddit's page with it.
    click(760, 268);
    desktop.type("journey-client-id");
    desktop.key("Return");
    waitFor("reddit-page", [&](const Picture& shown) { return showsRedditPage(shown); });
    ASSERT_FALSE(HasFatalFailure());
    const auto asked = reddit.requests("/api/v1/authorize");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().parameter("client_id"), "journey-client-id");
    EXPECT_EQ(asked.back().parameter("redirect_uri"), "tarvel5://oauth/reddit");
    EXPECT_EQ(quit(), 0);
    const auto settings = readJson(home() / "config" / "tarvel" / "standard.json");
    EXPECT_EQ(settings.value("service-keys.reddit.client-id", ""), "journey-client-id") << settings;
}

// Reddit's authorisation page out of reach (offline, a proxy that refuses: here a closed loopback port): the sign-in
// in Preferences says so in the program's words with Try Again, instead of WebKit's raw line; Cancel ends the sign-in
// and leaves Preferences on its Services pane, without the dead page.
TEST_F(RedditKeysJourney, AnAuthorisationPageOutOfReachIsAnAlertAndCancelLeavesPreferencesOpen) {
    {
        FakeServer closed;
        unreachable = closed.url("");
    }
    const auto settings = home() / "config" / "tarvel";
    const nlohmann::json values = {{"service-hosts.reddit.web-origin", unreachable.substr(0, unreachable.size() - 1)},
                                   {"service-hosts.reddit.api-origin", reddit.origin()}};
    std::ofstream(settings / "standard.json") << values.dump(2);
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    clickFor(25, -15, "application-menu",
             [&](const Picture& shown) { return Picture::brightness(colour(shown, 100, 84)) > 250; });
    ASSERT_FALSE(HasFatalFailure());
    clickFor(61, 65, "preferences", [&](const Picture& shown) {
        return Picture::brightness(colour(shown, 300, 400)) < 80; // the dark column of panes
    });
    ASSERT_FALSE(HasFatalFailure());
    const auto services = clickFor(385, 617, "services", [&](const Picture& shown) { // the last pane
        const auto row = colour(shown, 330, 618);
        return (row & 0xff) > ((row >> 16) & 0xff) + 25; // selected: blue
    });
    ASSERT_FALSE(HasFatalFailure());
    const auto paneInk = [&](const Picture& shown) { return ink(shown, 450, 160, 320, 200, colour(shown, 770, 580)); };
    const int rowsInk = paneInk(services);
    clickFor(650, 271, "reddit-keys", [&](const Picture& shown) { return std::abs(paneInk(shown) - rowsInk) > 300; });
    ASSERT_FALSE(HasFatalFailure());
    click(760, 268);
    desktop.type("journey-client-id");
    desktop.key("Return");
    ASSERT_TRUE(pollUntil([&] { return desktop.windowTitles().size() > 2; }, 60000ms))
        << "no alert: " << testing::PrintToString(desktop.windowTitles()) << "\n"
        << program->logTail();
    const auto alerted = waitFor("reddit-unreachable", [](const Picture&) { return true; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(program->logTail().find("the sign-in page did not load"), std::string::npos) << program->logTail();
    desktop.key("Escape"); // the alert's Cancel
    ASSERT_TRUE(pollUntil([&] { return desktop.windowTitles().size() == 2; }, 60000ms))
        << testing::PrintToString(desktop.windowTitles());
    waitFor("reddit-cancelled", [&](const Picture& shown) {
        return Picture::brightness(colour(shown, 300, 400)) < 80 && std::abs(paneInk(shown) - rowsInk) < 300;
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
}

// Subscribe's Reddit source with no account and no key: the card goes on to the key screen, whose sentence says
// where a person registers an application, instead of an empty, untitled page; no sign-in starts before the key.
TEST_F(RedditKeysJourney, SubscribeToRedditWithoutAnAccountSaysWhatItNeeds) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    desktop.key("ctrl+n");
    const auto card =
        waitFor("subscribe", [&](const Picture& shown) { return isDimmed(shown) && cardTitleInk(shown) > 300; });
    ASSERT_FALSE(HasFatalFailure());
    // The card's body under its title: the search field and the sources, then the key screen's sentence and fields.
    const auto body = area(440, 220, 320, 200);
    const auto bodyInk = [&](const Picture& shown) { return ink(shown, 440, 220, 320, 200, colour(shown, 430, 600)); };
    clickFor(600, 373, "reddit-keys", [&](const Picture& shown) { // the Reddit source
        return isDimmed(shown) && !shown.sameIn(card, body) && bodyInk(shown) > 400;
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(reddit.requests("/api/v1/authorize").empty()) << "no sign-in before the key";
    EXPECT_EQ(quit(), 0);
}

} // namespace
} // namespace tarvel::test
