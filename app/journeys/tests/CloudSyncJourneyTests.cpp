#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/journeys/Journey.h"
#include "platform/cloud/testsupport/CouchServer.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

nlohmann::json readAccountJson(const std::filesystem::path& path) {
    std::ifstream file(path);
    return nlohmann::json::parse(file, nullptr, false);
}

// Two installations of one user, each with its home and keyring, on a loopback CouchDB-protocol server that each is
// pointed at through the Sync Server section of its Cloud Sync account's settings.
class CloudSyncJourney : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        ASSERT_EQ(couch.start(), "");
    }

    // The server's answer to a GET as the user, parsed; discarded when it could not be had.
    nlohmann::json serverGet(const std::string& path) const {
        CURL* curl = curl_easy_init();
        std::string body;
        const std::string url = couch.url() + path;
        const std::string login = std::string(CouchServer::kUser) + ":" + CouchServer::kPassword;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_USERPWD, login.c_str());
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
        curl_easy_setopt(
            curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
                static_cast<std::string*>(out)->append(data, size * count);
                return size * count;
            });
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        const bool answered = curl_easy_perform(curl) == CURLE_OK;
        curl_easy_cleanup(curl);
        return nlohmann::json::parse(answered ? body : std::string(), nullptr, false);
    }

    // Whether a document on the server names the feed: its subscription's record, uploaded.
    bool serverHoldsFeed(std::string_view file) const {
        const auto databases = serverGet("/_all_dbs");
        if (!databases.is_array())
            return false;
        for (const auto& name : databases) {
            if (!name.is_string() || !name.get<std::string>().starts_with("tarvel_"))
                continue;
            const auto documents = serverGet("/" + name.get<std::string>() + "/_all_docs?include_docs=true");
            if (documents.is_object() && documents.dump().find(feedAddress(file)) != std::string::npos)
                return true;
        }
        return false;
    }

    // The top of the Check button's title: the one line in the card's form whose ink is only at its middle. The form
    // scrolls as its fields take the keys, so the line is looked for from the card's top down.
    std::optional<int> checkButton(const Picture& shown) const {
        for (int y = 100; y < 740; ++y) {
            const auto row = colour(shown, 380, y);
            if (ink(shown, 585, y, 30, 1, row) > 2 && ink(shown, 385, y, 150, 1, row) == 0 &&
                ink(shown, 660, y, 150, 1, row) == 0)
                return y;
        }
        return std::nullopt;
    }

    // From the first launch's account setup: the Cloud Sync feeds row, then in the new account's settings the Sync
    // Server section set to the server, its address, user and password typed, and Check, whose answer (two lines:
    // the server's version and when it is used) takes the place of the prompt. Ends with the settings closed; the
    // pictures kept on the way are named after the home.
    void addAccountOnTheServer(const std::string& homeName) {
        openAccountSetup();
        if (HasFatalFailure())
            return;
        clickFor(447, 342, homeName + "-new-account-settings", // the Cloud Sync feeds row
                 [&](const Picture& shown) { return isDimmed(shown) && showsSidebarTitle(shown); });
        if (HasFatalFailure())
            return;
        // The list under the Keep records row, its first entry highlighted in light blue.
        const auto listed = [&](const Picture& shown) {
            const unsigned entry = colour(shown, 500, 631);
            return (entry & 0xff) > ((entry >> 16) & 0xff) + 25;
        };
        clickFor(740, 593, homeName + "-keep-records", listed);
        if (HasFatalFailure())
            return;
        desktop.key("Down"); // "On a sync server"
        desktop.key("Return");
        waitFor(homeName + "-on-a-server", [&](const Picture& shown) { return !listed(shown); });
        if (HasFatalFailure())
            return;
        click(600, 634); // Address
        desktop.type(couch.url());
        desktop.key("Tab");
        desktop.type(CouchServer::kUser);
        desktop.key("Tab");
        desktop.type(CouchServer::kPassword);
        for (int i = 0; i < 5; ++i)
            desktop.click(at(600, 500), 5); // the wheel, down to the button
        const auto typed =
            waitFor(homeName + "-server-typed", [&](const Picture& shown) { return checkButton(shown).has_value(); });
        if (HasFatalFailure())
            return;
        const int check = *checkButton(typed);
        click(599, check + 5);
        waitFor(homeName + "-server-checked", [&](const Picture& shown) {
            return !shown.sameIn(typed, area(385, check + 30, 430, 40)) &&
                   ink(shown, 385, check + 50, 60, 12, colour(shown, 380, check + 56)) > 20;
        });
        if (HasFatalFailure())
            return;
        clickFor(384, 86, homeName + "-account", [&](const Picture& shown) { // the settings' close button
            return Picture::brightness(colour(shown, 100, 700)) > 215 && showsSidebarTitle(shown);
        });
    }

    // The server and user the check kept, and no password beside them.
    void expectAccountFile() const {
        const auto path = home() / "data" / "Tarvel" / "cloud" / "account.json";
        const auto account = readAccountJson(path);
        ASSERT_TRUE(account.is_object()) << path;
        EXPECT_EQ(account.value("server", ""), couch.url());
        EXPECT_EQ(account.value("user", ""), CouchServer::kUser);
        std::ifstream file(path);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find(CouchServer::kPassword), std::string::npos) << text;
    }

    // The first feed's title in the sidebar.
    ScreenRect feedTitle() const { return area(45, 266, 150, 16); }

    TempDir m_server;
    TempDir m_otherHome;
    CouchServer couch{m_server.path() / "couch"};
};

// Home A adds the Cloud Sync feeds account, points it at the server through its settings, subscribes and syncs;
// home B does the same setup, and its sync brings A's subscription into its sidebar and its store. The password
// goes to each home's keyring, never into the account file.
TEST_F(CloudSyncJourney, TwoHomesShareASubscriptionThroughTheSyncServer) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addAccountOnTheServer("a"));
    ASSERT_NO_FATAL_FAILURE(subscribe("donthitsave.xml"));
    click(248, 24); // the sidebar's sync button
    const auto subscribed = waitFor(
        "a-synced", [&](const Picture& shown) { return ink(shown, 45, 266, 100, 16, colour(shown, 200, 600)) > 50; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(pollUntil([&] { return serverHoldsFeed("donthitsave.xml"); }, 30000ms))
        << "the subscription never reached the server\n"
        << program->logTail();
    EXPECT_EQ(quit(), 0);
    expectAccountFile();
    EXPECT_EQ(storeCounts().feeds, 1u);

    useHome(m_otherHome.path());
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addAccountOnTheServer("b"));
    click(248, 24);
    const auto shared = waitFor(
        "b-synced", [&](const Picture& shown) { return ink(shown, 45, 266, 100, 16, colour(shown, 200, 600)) > 50; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(shared.sameIn(subscribed, feedTitle())) << "home A's feed, by its title";
    EXPECT_EQ(quit(), 0);
    expectAccountFile();
    const auto counts = storeCounts();
    EXPECT_EQ(counts.accounts, 1u);
    EXPECT_EQ(counts.feeds, 1u);
}

// The sync server stopped mid-session: the next sync's failure replaces the sidebar's last-sync caption with what
// went wrong, beside the time of the last good sync, instead of the old date alone.
TEST_F(CloudSyncJourney, AStoppedSyncServerIsShownInTheSidebarsCaption) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addAccountOnTheServer("a"));
    const auto caption = area(20, 100, 300, 16);
    // The caption's ink, as wide as its text: a failure's words make it wider than the date alone.
    const auto captionInk = [&](const Picture& shown) { return ink(shown, 20, 100, 300, 16, colour(shown, 200, 600)); };
    click(248, 24); // the sidebar's sync button
    const auto synced = waitFor("synced", [&](const Picture& shown) { return captionInk(shown) > 30; });
    ASSERT_FALSE(HasFatalFailure());
    couch.stop();
    click(248, 24);
    waitFor("server-stopped", [&](const Picture& shown) {
        return !shown.sameIn(synced, caption) && captionInk(shown) > captionInk(synced) + 100;
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
}

} // namespace
} // namespace tarvel::test
