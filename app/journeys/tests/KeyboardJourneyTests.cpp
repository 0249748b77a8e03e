#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/journeys/Journey.h"

namespace tarvel::test {
namespace {

using namespace std::chrono_literals;

// The window for a person at the keyboard: what Escape, Ctrl+W and Return do to what stands in front.
class KeyboardJourney : public Journey {
protected:
    static constexpr int kFeedRow = 274;

    // The main window's columns undimmed, with the sidebar's title: nothing in front of them.
    bool columnsClear(const Picture& shown) const {
        return Picture::brightness(colour(shown, 100, 700)) > 215 && showsSidebarTitle(shown);
    }
    // The sidebar's Archive row, which only the All filter lists.
    bool archiveShown(const Picture& shown) const { return ink(shown, 45, 183, 100, 16, colour(shown, 200, 600)) > 30; }
    // The Preferences window's dark column of panes, where the main window shows its light list.
    bool preferencesShown(const Picture& shown) const { return Picture::brightness(colour(shown, 300, 400)) < 80; }
};

// Escape closes the card in front, a confirmation as its Cancel and Preferences; Ctrl+W does the same and leaves
// the main window; Return takes a confirmation's default button.
TEST_F(KeyboardJourney, EscapeAndCtrlWCloseWhatIsInFrontAndReturnTakesTheDefault) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const auto continueInk = [&](const Picture& shown) { return accentInk(shown, 540, 674, 120, 1); };
    waitFor("whats-new", [&](const Picture& shown) { return isDimmed(shown) && continueInk(shown) > 0; });
    ASSERT_FALSE(HasFatalFailure());
    // The first launch's account setup follows the card when it goes, a moment later; the picture may catch the
    // window between the two or the setup already there.
    const auto accountSetup = [&](const Picture& shown) {
        return isDimmed(shown) && ink(shown, 430, 130, 240, 30, colour(shown, 600, 400)) > 300;
    };
    desktop.key("Escape");
    bool setupShown = false;
    waitFor("whats-new-closed", [&](const Picture& shown) {
        setupShown = accountSetup(shown);
        return continueInk(shown) == 0 && (setupShown || Picture::brightness(colour(shown, 100, 700)) > 215);
    });
    ASSERT_FALSE(HasFatalFailure());

    // The account setup, from the accounts column's add button if it has not come by itself, and on to a local
    // account.
    if (setupShown)
        waitFor("account-setup", accountSetup);
    else
        clickFor(297, 22, "account-setup", accountSetup);
    ASSERT_FALSE(HasFatalFailure());
    clickFor(447, 232, "new-account-settings", // the local account's row, the first
             [&](const Picture& shown) { return isDimmed(shown) && showsSidebarTitle(shown); });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("Escape"); // the new account's settings card
    waitFor("local-account", [&](const Picture& shown) { return columnsClear(shown); });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NO_FATAL_FAILURE(subscribe("donthitsave.xml"));
    clickFor(91, kFeedRow, "feed-selected", [&](const Picture& shown) {
        return Picture::isAccent(colour(shown, 300, kFeedRow)) &&
               ink(shown, 335, 68, 140, 22, colour(shown, 470, 40)) > 100;
    });
    ASSERT_FALSE(HasFatalFailure());

    // Mark All as Read, pressed by mistake: its sheet closes by Escape and by Ctrl+W as by its Cancel.
    for (const std::string key : {"Escape", "ctrl+w"}) {
        desktop.key("a");
        waitFor("mark-all-sheet-before-" + key, [&](const Picture& shown) { return isDimmed(shown); });
        ASSERT_FALSE(HasFatalFailure());
        desktop.key(key);
        waitFor("mark-all-closed-by-" + key, [&](const Picture& shown) {
            return columnsClear(shown) && Picture::isAccent(colour(shown, 300, kFeedRow));
        });
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(desktop.window("Tarvel").has_value());
    }

    // Preferences closes by Escape and by Ctrl+W; the main window stays.
    for (const std::string key : {"Escape", "ctrl+w"}) {
        desktop.key("ctrl+comma");
        waitFor("preferences-before-" + key, [&](const Picture& shown) { return preferencesShown(shown); });
        ASSERT_FALSE(HasFatalFailure());
        desktop.key(key);
        waitFor("preferences-closed-by-" + key,
                [&](const Picture& shown) { return !preferencesShown(shown) && columnsClear(shown); });
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(desktop.window("Tarvel").has_value());
    }
    // Return on the confirmation is its Mark All as Read.
    desktop.key("a");
    waitFor("mark-all-sheet-before-return", [&](const Picture& shown) { return isDimmed(shown); });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("Return");
    waitFor("mark-all-by-return", [&](const Picture& shown) { return columnsClear(shown); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
    const auto counts = storeCounts();
    EXPECT_EQ(counts.accounts, 1u);
    EXPECT_GT(counts.articles, 0u);
    EXPECT_EQ(counts.unread, 0u) << "Return took Mark All as Read";
}

// The in-app browser, opened on the shown article by its key, closes by Escape, back to the article.
TEST_F(KeyboardJourney, EscapeClosesTheInAppBrowser) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    ASSERT_NO_FATAL_FAILURE(subscribe("donthitsave.xml"));
    ASSERT_NO_FATAL_FAILURE(openFirstArticle());
    desktop.key("v"); // View in Browser
    waitFor("browser", [&](const Picture& shown) { return !showsArticlePage(shown); });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("Escape");
    waitFor("browser-closed-by-escape", [&](const Picture& shown) { return showsArticlePage(shown); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
}

// Preferences opens again on the pane last chosen, after a restart too.
TEST_F(KeyboardJourney, PreferencesReopensAtTheLastPaneAfterARestart) {
    // The Gestures row selected (in the accent colour, or grey while the list has no focus): unlike the row above.
    const auto gesturesSelected = [&](const Picture& shown) {
        return Picture::distance(colour(shown, 470, 522), colour(shown, 470, 478)) > 20;
    };
    const auto gesturesChosen = [&](const Picture& shown) {
        return preferencesShown(shown) && gesturesSelected(shown);
    };
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    desktop.key("ctrl+comma");
    waitFor("general", [&](const Picture& shown) { return preferencesShown(shown) && !gesturesSelected(shown); });
    ASSERT_FALSE(HasFatalFailure());
    clickFor(385, 521, "gestures", gesturesChosen);
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("Escape");
    waitFor("closed", [&](const Picture& shown) { return !preferencesShown(shown) && columnsClear(shown); });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("ctrl+comma");
    waitFor("gestures-again", gesturesChosen);
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("Escape");
    waitFor("closed-again", [&](const Picture& shown) { return !preferencesShown(shown) && columnsClear(shown); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);

    ASSERT_NO_FATAL_FAILURE(launch());
    waitFor("relaunched", [&](const Picture& shown) { return columnsClear(shown); });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("ctrl+comma");
    waitFor("gestures-after-restart", gesturesChosen);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
}

// Right after a shortcut is recorded, Escape closes Preferences as it does anywhere else in it.
TEST_F(KeyboardJourney, EscapeClosesPreferencesRightAfterAShortcutIsRecorded) {
    const auto shortcutsSelected = [&](const Picture& shown) {
        return preferencesShown(shown) && Picture::distance(colour(shown, 470, 475), colour(shown, 470, 431)) > 20;
    };
    // Toggle Folder's key, drawn in the accent colour while it records.
    const auto recording = [&](const Picture& shown) { return accentInk(shown, 790, 507, 84, 20) > 0; };
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    desktop.key("ctrl+comma");
    waitFor("general", [&](const Picture& shown) { return preferencesShown(shown) && !shortcutsSelected(shown); });
    ASSERT_FALSE(HasFatalFailure());
    clickFor(385, 474, "shortcuts", shortcutsSelected);
    ASSERT_FALSE(HasFatalFailure());
    clickFor(832, 517, "recording", [&](const Picture& shown) { return shortcutsSelected(shown) && recording(shown); });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("y");
    waitFor("recorded", [&](const Picture& shown) { return preferencesShown(shown) && !recording(shown); });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("Escape");
    waitFor("closed", [&](const Picture& shown) { return !preferencesShown(shown) && columnsClear(shown); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
}

// Tab from the list takes the focus to the article pane, which the toolkit rings in the accent colour; a click
// hides the ring again.
TEST_F(KeyboardJourney, TabRingsTheFocusedPaneAndAClickHidesTheRing) {
    // The ring's left edge, along the article pane's edge, low in the pane.
    const auto ringed = [&](const Picture& shown) {
        for (int x = 630; x < 650; ++x)
            if (Picture::isAccent(colour(shown, x, 500)))
                return true;
        return false;
    };
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    ASSERT_NO_FATAL_FAILURE(subscribe("donthitsave.xml"));
    clickFor(91, kFeedRow, "feed-selected",
             [&](const Picture& shown) { return Picture::isAccent(colour(shown, 300, kFeedRow)) && !ringed(shown); });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("Tab"); // into the list, which shows its own focus
    waitFor("tab-list", [&](const Picture& shown) { return !Picture::isAccent(colour(shown, 300, kFeedRow)); });
    ASSERT_FALSE(HasFatalFailure());
    desktop.key("Tab");
    waitFor("tab-article-pane", ringed);
    ASSERT_FALSE(HasFatalFailure());
    clickFor(452, 171, "clicked", [&](const Picture& shown) { return !ringed(shown); }); // the newest article
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
}

// Three Tabs from the list ring three different controls, the article pane and then the bars' buttons; Space
// presses the button that has the ring.
TEST_F(KeyboardJourney, TabRingsThreeDifferentControlsAndSpacePressesTheRingedButton) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    ASSERT_NO_FATAL_FAILURE(subscribe("donthitsave.xml"));
    clickFor(91, kFeedRow, "feed-selected", [&](const Picture& shown) {
        return Picture::isAccent(colour(shown, 300, kFeedRow)) &&
               ink(shown, 335, 68, 140, 22, colour(shown, 470, 40)) > 100;
    });
    ASSERT_FALSE(HasFatalFailure());
    // A click on the newest article gives the list the keys, with no ring.
    const Picture listFocused = clickFor(452, 171, "tabs-list", [&](const Picture& shown) {
        return !Picture::isAccent(colour(shown, 300, kFeedRow)) && archiveShown(shown);
    });
    ASSERT_FALSE(HasFatalFailure());
    // Where the accent shows that did not before: the ring, as a box of the window's content.
    struct Box {
        int left = kContentWidth, top = kContentHeight, right = -1, bottom = -1;
        bool empty() const { return right < left; }
    };
    const auto ringOf = [&](const Picture& shown) {
        Box box;
        for (int y = 0; y < kContentHeight; ++y)
            for (int x = 0; x < kContentWidth; ++x)
                if (Picture::isAccent(colour(shown, x, y)) && !Picture::isAccent(colour(listFocused, x, y))) {
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x);
                    box.top = std::min(box.top, y);
                    box.bottom = std::max(box.bottom, y);
                }
        return box;
    };
    std::vector<Box> rings;
    for (int tab = 1; tab <= 3; ++tab) {
        desktop.key("Tab");
        const Box before = rings.empty() ? Box{} : rings.back();
        const Picture shown = waitFor("tabs-" + std::to_string(tab), [&](const Picture& picture) {
            const Box ring = ringOf(picture);
            return !ring.empty() && (ring.left != before.left || ring.top != before.top);
        });
        ASSERT_FALSE(HasFatalFailure());
        rings.push_back(ringOf(shown));
    }
    for (std::size_t i = 0; i < rings.size(); ++i)
        for (std::size_t j = i + 1; j < rings.size(); ++j)
            EXPECT_FALSE(rings[i].left == rings[j].left && rings[i].top == rings[j].top)
                << "Tabs " << i + 1 << " and " << j + 1 << " ringed the same place";
    // After the article pane the bars' buttons: the third is the sidebar's add button, which Space presses.
    desktop.key("space");
    waitFor("account-setup-by-space", [&](const Picture& shown) { return isDimmed(shown); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
}

// At the largest text size the Appearance pane offers (XXXL), Preferences' long pane name shows whole: the window
// and its column of panes grow with the text, and a name still too long takes two lines rather than losing its end.
TEST_F(KeyboardJourney, AtTheLargestTextSizePreferencesShowsALongPaneNameWhole) {
    const auto settings = home() / "config" / "tarvel";
    std::filesystem::create_directories(settings);
    std::ofstream(settings / "standard.json") << R"({"app.content-size-category": 6})";
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    desktop.key("ctrl+comma");
    // "Actions and Sharing", the row under Gestures in the dark column of panes (x 186-500): its words, and a clear
    // stretch before the column's edge, where a cut name's ellipsis would stand.
    const auto column = [&](const Picture& shown) { return colour(shown, 495, 488); };
    const auto shown = waitFor("preferences-xxxl", [&](const Picture& picture) {
        return Picture::brightness(colour(picture, 245, 271)) < 80 &&
               ink(picture, 255, 476, 200, 25, column(picture)) > 20;
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ink(shown, 465, 461, 34, 60, column(shown)), 0) << "the name runs to the column's edge";
    EXPECT_EQ(quit(), 0);
}

// A sign-in form opened in Preferences (Add Account…, Feedbin) takes what is typed at once, in its first field: the
// column's pin left the focus in the field the form gave it.
TEST_F(KeyboardJourney, ASignInFormInPreferencesTakesTheTypingAtOnce) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(addLocalAccount());
    desktop.key("ctrl+comma");
    waitFor("preferences", [&](const Picture& shown) { return Picture::brightness(colour(shown, 300, 400)) < 80; });
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < 10; ++i)
        desktop.click(at(385, 500), 5); // the wheel, down to the accounts
    const auto panes = waitFor("accounts", [](const Picture&) { return true; });
    const auto pane = area(660, 100, 420, 600);
    click(385, 675); // Add Account…
    const auto listed = waitFor("services", [&](const Picture& shown) { return !shown.sameIn(panes, pane); });
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < 10; ++i)
        desktop.click(at(700, 500), 5); // down to the services
    const auto services =
        waitFor("services-scrolled", [&](const Picture& shown) { return !shown.sameIn(listed, pane); });
    ASSERT_FALSE(HasFatalFailure());
    const auto form = clickFor(624, 212, "feedbin-form", [&](const Picture& shown) { // Feedbin, the first service
        return !shown.sameIn(services, pane);
    });
    ASSERT_FALSE(HasFatalFailure());
    desktop.type("reader@example.org");
    // The address in the Email row, right-aligned.
    const auto emailInk = [&](const Picture& shown) { return ink(shown, 620, 169, 210, 20, colour(form, 700, 179)); };
    waitFor("typed", [&](const Picture& shown) { return emailInk(shown) > emailInk(form) + 40; });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(quit(), 0);
}

} // namespace
} // namespace tarvel::test
