/*
 * Simulates link clicks and hovers on an article pane and checks where a link ends up: in the
 * in-app browser, with a desktop application, in a question, in Reader View, or nowhere. A click
 * goes in as a navigation action through one helper, and the outcome is read back from the
 * recorders inherited from PaneFixture. The rows of a table share one pane and one set of
 * recorders, so the loops write the settings, and clear the records where clicks leave some,
 * before acting.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "article/testsupport/PaneFixture.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "platform/ui/Event.h"

namespace tarvel {
namespace {

namespace flags = ui::modifierFlags;

class PaneLinksTest : public test::PaneFixture {
protected:
    void SetUp() override {
        PaneFixture::SetUp();
        show(storeArticle("own"));
        // Starting with the pane pinned lets a later browser pin show up as a change, and taking
        // the log drops the entries made during setup.
        root->pin(pane, nullptr, false);
        root->takeLog();
    }
    void set(const char* key, bool on) { settings().set(on, key); }
    void click(const std::string& uri, std::uint64_t modifiers) {
        pane->articleViewerNavigationAction(*viewer, platform::NavigationAction{
                                                         .uri = uri,
                                                         .type = platform::NavigationAction::Type::linkClicked,
                                                         .isUserGesture = true,
                                                         .modifierFlags = modifiers,
                                                         .mouseButton = 1,
                                                     });
    }
};

TEST_F(PaneLinksTest, ALinkOpensWhereItsSchemeTheModifiersAndTheSettingsSay) {
    const std::string own = "https://example.com/own";
    const std::string other = "https://elsewhere.example/page";
    struct Case {
        const char* name;
        std::string uri;
        std::uint64_t modifiers;
        bool defaultBrowser; // "browser.open-links-in-default-browser"
        bool background;     // "browser.open-links-in-background"
        // expected
        std::vector<std::string> loaded;   // by the in-app browser, whose column is then pinned
        std::vector<std::string> launched; // handed to the desktop
        std::vector<std::string> asked;
        int readerToggles;
    };
    // Modifiers count as a combination, not bit by bit. Shift alone means in-app and Ctrl alone
    // means the default browser, but Shift with Ctrl falls back to the setting: with it off, the
    // page loads in-app although the Ctrl bit is set. The scheme comes before the keys, so Ctrl
    // cannot get a file link launched.
    const Case cases[] = {
        {"a plain click: the in-app browser", other, 0, false, false, {other}, {}, {}, 0},
        {"a plain click with the setting: the default browser", other, 0, true, false, {}, {other}, {}, 0},
        {"Caps Lock changes nothing", other, flags::capsLock, false, false, {other}, {}, {}, 0},
        {"Shift: always the in-app browser", other, flags::shift, true, false, {other}, {}, {}, 0},
        {"Ctrl (Command): always the default browser", other, flags::command, false, false, {}, {other}, {}, 0},
        {"Ctrl in the background", other, flags::command, false, true, {}, {other}, {}, 0},
        {"Alt on the article's own link: Reader View", own, flags::option, true, false, {}, {}, {}, 1},
        {"Alt on another link follows the setting", other, flags::option, false, false, {other}, {}, {}, 0},
        {"Alt on another link, setting on", other, flags::option, true, false, {}, {other}, {}, 0},
        {"two modifiers follow the setting", other, flags::shift | flags::command, false, false, {other}, {}, {}, 0},
        {"mail goes to the system whatever the keys",
         "mailto:ann@example.com",
         flags::shift,
         false,
         false,
         {},
         {"mailto:ann@example.com"},
         {},
         0},
        {"another scheme asks first", "smb://server/share", 0, false, false, {}, {}, {"smb://server/share"}, 0},
        {"a local file is refused", "file:///etc/passwd", flags::command, false, false, {}, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set("browser.open-links-in-default-browser", c.defaultBrowser);
        set("browser.open-links-in-background", c.background);
        root->browser->loads.clear();
        apps.launches.clear();
        asked.clear();
        viewer->readerToggles = 0;
        // A row that loaded a page left the browser pinned, so the pane is pinned again. The log
        // is emptied after that, or this pin could be mistaken for a result of the click.
        root->pin(pane, nullptr, false);
        root->takeLog();

        click(c.uri, c.modifiers);
        EXPECT_EQ(root->browser->loads, c.loaded);
        // The log is compared whole, so a row that launches, asks, refuses or toggles Reader View
        // must also leave the pinned column alone.
        EXPECT_EQ(root->takeLog(),
                  c.loaded.empty() ? std::vector<std::string>{} : std::vector<std::string>{"pin browser"});
        EXPECT_EQ(apps.launches, c.launched);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(viewer->readerToggles, c.readerToggles);
    }
}

// Tries both an in-app link and a system link. Replacing the current root with null leaves the
// fixture's own root alive, so its browser can still be inspected and the pointer restored.
TEST_F(PaneLinksTest, WithoutARootAClickDoesNothing) {
    app::RootAccess::setCurrent(nullptr);
    click("https://elsewhere.example/page", 0);
    click("mailto:ann@example.com", 0);
    app::RootAccess::setCurrent(root.get());
    EXPECT_TRUE(root->browser->loads.empty());
    EXPECT_TRUE(apps.launches.empty());
}

TEST_F(PaneLinksTest, TheBubbleSaysWhatAClickWillDo) {
    const std::string own = "https://example.com/own";
    // The "%@" looks like a format placeholder on purpose: the link must come through unchanged
    // when it is put into the "Open ... in ..." sentence.
    const std::string other = "https://elsewhere.example/%@page";
    struct Case {
        const char* name;
        std::string url;
        std::uint64_t modifiers;
        bool defaultBrowser;
        // With no value the sentence cannot be completed, and the bubble falls back to the bare
        // link.
        std::optional<std::string> browserName;
        std::string text;
    };
    const Case cases[] = {
        {"no keys: the link", other, 0, false, "Firefox", other},
        {"Shift: the link, whatever the setting", other, flags::shift, true, "Firefox", other},
        {"Ctrl names the browser", other, flags::command, false, "Firefox",
         "Open \"https://elsewhere.example/%@page\" in Firefox"},
        {"Ctrl without a browser's name: the link", other, flags::command, false, std::nullopt, other},
        {"the setting names the browser", other, 0, true, "Firefox",
         "Open \"https://elsewhere.example/%@page\" in Firefox"},
        {"Alt on the article's own link", own, flags::option, true, "Firefox", "Show Reader View"},
        {"Alt on another link follows the setting", other, flags::option, false, "Firefox", other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set("browser.open-links-in-default-browser", c.defaultBrowser);
        apps.browserName = c.browserName;
        EXPECT_EQ(pane->hoverText(c.url, c.modifiers), c.text);
        // Caps Lock is added to the row's own modifiers, so it must be ignored in combinations
        // too, not just when held alone.
        EXPECT_EQ(pane->hoverText(c.url, c.modifiers | flags::capsLock), c.text) << "Caps Lock held";
    }
}

TEST_F(PaneLinksTest, TheBubbleOffersToHideReaderViewWhileItIsShown) {
    auto readability =
        std::dynamic_pointer_cast<corekit::nav::CoreBarItem::Button>(corekit::barItem(*pane, "readability"));
    ASSERT_TRUE(readability && readability->button());
    // Selecting the button by hand is enough to stand for a shown Reader View; the same link and
    // key gave "Show Reader View" while it was unselected.
    readability->button()->setSelected(true);
    EXPECT_EQ(pane->hoverText("https://example.com/own", flags::option), "Hide Reader View");
}

} // namespace
} // namespace tarvel
