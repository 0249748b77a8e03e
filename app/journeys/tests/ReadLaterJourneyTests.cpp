#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "app/journeys/Journey.h"

namespace tarvel::test {
namespace {

// The Read Later account of a first launch, and a link saved to it from outside while the program runs.
class ReadLaterJourney : public Journey {
protected:
    // The account setup's Read Later row, then the new account's settings closed: the account's lists in the
    // sidebar.
    void addReadLaterAccount() {
        openAccountSetup();
        if (HasFatalFailure())
            return;
        clickFor(447, 403, "new-account-settings", // the Cloud Sync Read Later row
                 [&](const Picture& shown) { return isDimmed(shown) && showsSidebarTitle(shown); });
        if (HasFatalFailure())
            return;
        clickFor(384, 86, "read-later-account", [&](const Picture& shown) { // the settings' close button
            return Picture::brightness(colour(shown, 100, 700)) > 215 && showsSidebarTitle(shown);
        });
    }

    // Runs the built tarvel-intents in the program's home, on the program's session bus, as a script of the same
    // user would; its exit status, its answer in `out`.
    int intents(const std::string& arguments, std::string* out) const {
        std::ifstream file(home() / "session-bus-address");
        const std::string bus((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::string command = "TARVEL_HOME='" + home().string() + "' DBUS_SESSION_BUS_ADDRESS='" + bus + "' " +
                                    TARVEL_INTENTS_PROGRAM + " " + arguments;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe)
            return -1;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out->append(buffer);
        const int status = ::pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The article list's first row, where a saved link shows its title or address.
    int firstRowInk(const Picture& shown) const { return ink(shown, 330, 125, 200, 50, colour(shown, 430, 600)); }
};

// A link that a script saves with tarvel-intents while the program runs appears in its read-later list without a
// sync: the command tells the program, which fetches the list at once.
TEST_F(ReadLaterJourney, ALinkSavedFromOutsideShowsInTheRunningProgram) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addReadLaterAccount());
    clickFor(57, 160, "empty-list", [&](const Picture& shown) { // All Items: nothing saved yet
        return firstRowInk(shown) < 20;
    });
    ASSERT_FALSE(HasFatalFailure());

    std::string answer;
    ASSERT_EQ(intents("save '" + feedAddress("donthitsave.xml") + "'", &answer), 0) << answer;
    EXPECT_NE(answer.find("\"outcome\":\"saved\""), std::string::npos) << answer;
    waitFor("saved-from-outside", [&](const Picture& shown) { return firstRowInk(shown) > 100; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
    const auto counts = storeCounts();
    EXPECT_EQ(counts.articles, 1u) << "the saved link, and only it";
    EXPECT_EQ(counts.unread, 1u);
}

} // namespace
} // namespace tarvel::test
