/*
 * Checks the error list against engines that the accounts' own connectors made, for the feed
 * account as well as the read-later one. The fixture adds errors to an engine, puts the list into
 * a navigation controller and reads back what a person would meet: codes from the cells, the
 * caption from the bar's label, the copied text from the clipboard. Later tests cover closing and
 * stepping back, and compare colours in a picture of the window. The tests run as the main thread,
 * so the fixture holds the default main context from set-up to tear-down.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/ColorUtilities.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/tests/NavigationTestSupport.h"
#include "corekit/tables/CoreTableView.h"
#include "corekit/windows/CorePanel.h"
#include "corekit/windows/CoreWindow.h"
#include "corekit/windows/Presentation.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/Pasteboard.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "preferences/accounts/cloudissues/CloudIssuesViewController.h"
#include "services/cloudrecords/ServiceCloud.h"
#include "services/cloudrecords/testsupport/CloudEngineTestSupport.h"
#include "services/readlater/ServiceReadLater.h"
#include "sync/ServiceConnector.h"

namespace tarvel::services {
namespace {

using tarvel::test::inkIn;
using tarvel::test::inPicture;

using cloud::CloudError;
using cloud::CloudErrorCode;
using corekit::nav::CoreBarItem;
using Codes = std::vector<int>;

class CloudIssuesTest : public test::CloudEngineTest {
protected:
    static void SetUpTestSuite() { test::initGtk(); }
    void SetUp() override {
        CloudEngineTest::SetUp();
        // The test is the interface's thread, as the program's first thread is: the log lives on main.
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        // A fixed face to start from; the drawing test sets its own, and TearDown() clears
        // whichever is current.
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        // Registered before a test looks up a connector, since engine() and the list both cast the
        // connector to one of these two classes.
        ServiceCloud::registerClass();
        ServiceReadLater::registerClass();
    }
    // Undoes the set-up from the outside in: windows are closed, then the content is detached and
    // the objects released. The main queue is drained while this thread still owns the main
    // context, and the base fixture goes last.
    void TearDown() override {
        // The casts give both pointers one type, which the braced list needs. A test that made no
        // panel or window leaves a null here, and it is skipped.
        for (const auto& shown :
             {std::static_pointer_cast<ui::Window>(panel), std::static_pointer_cast<ui::Window>(window)})
            if (shown)
                if (auto* host = ui::WindowHost::find(*shown))
                    host->close();
        panel.reset();
        if (window)
            window->setContentViewController(nullptr);
        window.reset();
        navigation.reset();
        test::drainMainQueue();
        corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
        CloudEngineTest::TearDown();
    }

    // The account's engine, as its connector made it.
    std::shared_ptr<CoreCloud> engine(const User& user) {
        const auto connector =
            synchronized(ServiceConnector::lock(), [&] { return ServiceConnector::connector(user); });
        std::shared_ptr<CoreCloud> made;
        if (const auto feeds = std::dynamic_pointer_cast<ServiceCloud>(connector))
            made = feeds->cloud();
        else if (const auto later = std::dynamic_pointer_cast<ServiceReadLater>(connector))
            made = later->cloud();
        EXPECT_TRUE(made);
        test::settleCloud();
        return made;
    }
    // The description carries the code, so a test can tell from the text alone which entry it
    // sees: code 4 reads "failed 4".
    static void addErrors(CoreCloud& engine, const Codes& codes) {
        for (const int code : codes)
            engine.addError(CloudError::make(static_cast<CloudErrorCode>(code), "failed " + std::to_string(code)));
    }

    // The list as the only column of a navigation controller in a window (not shown), laid out with its bars.
    std::shared_ptr<CloudIssuesViewController> shownFirst(const User& user) {
        auto list = CloudIssuesViewController::create(user);
        // A window the test made beforehand is kept. The navigation controller is shared by
        // repeated calls, so a second list takes the place of the first.
        if (!window)
            window = corekit::CoreWindow::create(ui::Rect(0, 0, 600, 500));
        window->setContentViewController(navigation);
        navigation->view()->setFrame(ui::Rect(0, 0, 600, 500));
        navigation->setViewControllers({list});
        navigation->layout();
        return list;
    }
    // The codes of the rows the table shows, top to bottom.
    static Codes shownCodes(CloudIssuesViewController& list) {
        auto table = list.tableView();
        Codes codes;
        for (std::int64_t row = 0; row < table->numberOfRowsInSection(0); ++row) {
            auto cell = std::dynamic_pointer_cast<CloudIssuesViewController::Cell>(
                list.cellForRowAt(*table, makeIndexPath(0, row)));
            codes.push_back(cell && cell->error() ? cell->error()->error.code : -1);
        }
        return codes;
    }
    // The caption under the title the bar shows.
    static std::optional<std::string> shownCaption(const CloudIssuesViewController& list) {
        auto title = std::dynamic_pointer_cast<CoreBarItem::Title>(
            corekit::barItem(list, CloudIssuesViewController::kTitleIdentifier));
        return title ? title->labels()->regularCaption->text() : std::nullopt;
    }
    // Goes through the bar item's action, as a click does, and not through copyLog(). The
    // clipboard answers by callback, so the main loop has to run until the answer is there.
    static std::optional<std::string> copied(CloudIssuesViewController& list) {
        auto item = list.itemWithIdentifier(std::string(CloudIssuesViewController::kCopyIdentifier));
        EXPECT_TRUE(item && list.performActionForItem(*item, {}));
        bool answered = false;
        std::optional<std::string> text;
        ui::Pasteboard::general().readString([&](std::optional<std::string> value) {
            text = std::move(value);
            answered = true;
        });
        EXPECT_TRUE(test::runMainUntil([&] { return answered; }));
        return text;
    }

    // GoogleTest builds a new fixture for each test, so this controller starts without columns.
    // The window and the panel are made only by the tests that need them.
    std::shared_ptr<test::GroupedNavigation> navigation = std::make_shared<test::GroupedNavigation>();
    std::shared_ptr<corekit::CoreWindow> window;
    std::shared_ptr<corekit::CorePanel> panel;
};

TEST_F(CloudIssuesTest, ListsTheLogNewestFirstAndCountsItUnderTheTitle) {
    for (const auto& user : {m_feedsUser, m_laterUser}) {
        SCOPED_TRACE(user->id());
        addErrors(*engine(*user), {23, 4, 999});
        auto list = shownFirst(*user);
        // 999 was added last and so stands first.
        EXPECT_EQ(shownCodes(*list), (Codes{999, 4, 23}));
        EXPECT_EQ(shownCaption(*list), "3 errors");
    }
}

// The settings pages' line: the newest entry of the account's own log, what went wrong in words.
TEST_F(CloudIssuesTest, TheLastErrorLineNamesTheNewestEntryOfTheAccountsOwnLog) {
    EXPECT_EQ(CloudIssuesViewController::lastErrorText(*m_feedsUser), std::nullopt) << "no entry yet";
    addErrors(*engine(*m_feedsUser), {23, 4});
    const auto line = CloudIssuesViewController::lastErrorText(*m_feedsUser);
    ASSERT_TRUE(line);
    // The date in between depends on the clock, so only the text on both sides of it is compared.
    EXPECT_TRUE(line->starts_with("Last sync error, ")) << *line;
    // The colon is the end of the entry's date line, and 4 was added after 23; an answer taken
    // from the front of the log would end in "failed 23".
    EXPECT_TRUE(line->ends_with(": failed 4")) << *line;
    EXPECT_EQ(line->find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(CloudIssuesViewController::lastErrorText(*m_laterUser), std::nullopt) << "another account's log";
    // A local account has no cloud engine at all, which must give the same result as an empty log.
    EXPECT_EQ(CloudIssuesViewController::lastErrorText(*addUser("Local", "mine")), std::nullopt);
}

TEST_F(CloudIssuesTest, ANewEntryOfItsOwnEngineComesInAtTheTopAndOthersAreIgnored) {
    auto feeds = engine(*m_feedsUser);
    addErrors(*feeds, {23});
    auto list = shownFirst(*m_feedsUser);
    ASSERT_EQ(shownCaption(*list), "1 error");

    // This error comes while the list is observing, but from the other engine, so neither the rows
    // nor the caption may change.
    addErrors(*engine(*m_laterUser), {7});
    EXPECT_EQ(shownCodes(*list), (Codes{23})) << "the other account's engine";
    // Nothing reloads the list by hand here; the engine's notification alone has to bring the new
    // row and the new count.
    addErrors(*feeds, {4});
    EXPECT_EQ(shownCodes(*list), (Codes{4, 23}));
    EXPECT_EQ(shownCaption(*list), "2 errors");
    EXPECT_EQ(list->collection().size(), 2u);
}

TEST_F(CloudIssuesTest, AnAccountOfAnotherServiceShowsNoErrorsAndNeverRefreshes) {
    const auto local = addUser("Local", "mine");
    auto list = shownFirst(*local);
    // Added after the list was made. The list has no engine and so no observation, and must stay
    // empty even though errors are being reported elsewhere.
    addErrors(*engine(*m_feedsUser), {23});
    EXPECT_EQ(shownCodes(*list), Codes{});
    EXPECT_EQ(shownCaption(*list), "No errors");
}

TEST_F(CloudIssuesTest, TheCaptionCountsInPlainDigits) {
    // Covers the three branches, and with 1234 the first size at which a locale could put in a
    // grouping mark.
    const std::pair<std::size_t, const char*> cases[] = {
        {0, "No errors"}, {1, "1 error"}, {2, "2 errors"}, {1234, "1234 errors"}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(CloudIssuesViewController::caption(count), text) << count;
}

TEST_F(CloudIssuesTest, CopyPutsTheHeadingAndEveryEntryNewestFirstOnTheClipboard) {
    auto empty = shownFirst(*m_laterUser);
    // The heading's separator and the closing one meet, which leaves an empty line between the two
    // rows of dashes.
    EXPECT_EQ(copied(*empty), "Cloud Sync Error Log:\n---\n\n---\n");

    auto feeds = engine(*m_feedsUser);
    addErrors(*feeds, {23, 4});
    const auto& log = feeds->errors();
    // Made without a navigation controller or window: copying works from the collection and needs
    // no table on screen.
    auto list = CloudIssuesViewController::create(*m_feedsUser);
    // The engine's log is oldest first, so log[1], code 4, has to come before log[0], code 23.
    const std::string expected =
        "Cloud Sync Error Log:\n---\n" + log[1].logText() + "\n---\n" + log[0].logText() + "\n---\n";
    EXPECT_EQ(copied(*list), expected);
    // The comparison above takes its entries from logText() itself, so this pins down one readable
    // line of it independently.
    EXPECT_NE(expected.find("The sync server was busy. (zoneBusy, code 23)"), std::string::npos);
}

TEST_F(CloudIssuesTest, FirstInItsPanelItClosesItPushedItStepsBack) {
    // Made before shownFirst(), which then keeps this window; it serves as the parent of the
    // panel.
    window = corekit::CoreWindow::create(ui::Rect(0, 0, 800, 600));
    auto first = shownFirst(*m_feedsUser);
    EXPECT_EQ(first->navigationBarItemIdentifiers(),
              (std::vector<std::string>{"close.*", "title.cloudissues", "copy.cloudissues"}));
    panel = corekit::presentInPanel(navigation, window);
    ASSERT_TRUE(panel && panel->isVisible());
    auto close = CoreBarItem::Button::create("close.*");
    EXPECT_TRUE(first->performActionForItem(*close, {}));
    EXPECT_FALSE(panel->isVisible()) << "closing hides the panel";

    // Animations advance only when this source is ticked, so the way back can be run to its end
    // without waiting for a real clock.
    ui::ManualDisplayLinkSource frames{60};
    corekit::anim::DisplayLinkManager::shared().setSource(&frames);
    auto pages = std::make_shared<test::GroupedNavigation>();
    auto settings = test::FakeColumn::create("settings");
    auto other = corekit::CoreWindow::create(ui::Rect(0, 0, 900, 500));
    other->setContentViewController(pages);
    pages->view()->setFrame(ui::Rect(0, 0, 900, 500));
    pages->setViewControllers({settings});
    pages->layout();
    // The settings page has to be the pinned one before the push, so that stepping back has a page
    // to return to.
    pages->pin(settings, nullptr, false);
    auto pushed = CloudIssuesViewController::create(*m_feedsUser);
    pages->push(pushed, false);
    EXPECT_EQ(pushed->navigationBarItemIdentifiers().front(), "navback.*");
    ASSERT_EQ(pages->pinned(), pushed);
    auto back = CoreBarItem::Button::create("navback.*");
    EXPECT_TRUE(pushed->performActionForItem(*back, {}));
    // At 60 frames a second, 300 ticks are five seconds of animation time.
    for (int i = 0; i < 300; ++i)
        frames.tick();
    EXPECT_EQ(pages->pinned(), settings) << "back to the settings page";
    // The source is a local object that the shared manager only points to, so it must be taken out
    // before the test returns.
    corekit::anim::DisplayLinkManager::shared().setSource(nullptr);
    // TearDown() knows only the fixture's own window, so this one gives up its content here.
    other->setContentViewController(nullptr);
    // An identifier that is neither copy, close nor back is left unhandled.
    EXPECT_FALSE(pushed->performActionForItem(*CoreBarItem::Button::create("share.*"), {}));
}

TEST_F(CloudIssuesTest, TheColumnDrawsItsTitleRowsAndCopyButtonInLightAndDark) {
    addErrors(*engine(*m_feedsUser), {23, 4});
    ui::ManualDisplayLinkSource frames{60};
    corekit::anim::DisplayLinkManager::shared().setSource(&frames);
    for (const auto appearance : {ui::SystemAppearance::light, ui::SystemAppearance::dark}) {
        const bool dark = appearance == ui::SystemAppearance::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        auto face = dark ? corekit::CoreFace::dark() : corekit::CoreFace::light();
        face->systemAppearance = appearance;
        corekit::CoreFace::setCurrent(face);
        // Each pass gets its own controller and window, so nothing drawn or laid out under the
        // light face carries over into the dark one.
        navigation = std::make_shared<test::GroupedNavigation>();
        window = corekit::CoreWindow::create(ui::Rect(0, 0, 600, 420), ui::Window::StyleMask::resizable);
        window->setSystemAppearance(appearance);
        auto list = CloudIssuesViewController::create(*m_feedsUser);
        navigation->setViewControllers({list});
        window->setContentViewController(navigation);
        auto& host = ui::WindowHost::of(window);
        test::showAtWindowSize(host);
        // Two seconds of animation at 60 frames a second bring the bars and rows to rest; the
        // widget then still has to paint real frames before the picture is taken.
        for (int i = 0; i < 120; ++i)
            frames.tick();
        test::waitForFrames(host.host().widget(), 3);

        const auto shot = test::Screenshot::take(*window, dark ? "cloud-issues-dark" : "cloud-issues-light");
        ASSERT_GT(shot.width(), 0) << shot.error();
        const auto title = std::dynamic_pointer_cast<CoreBarItem::Title>(
            corekit::barItem(*list, CloudIssuesViewController::kTitleIdentifier));
        const auto copy = std::dynamic_pointer_cast<CoreBarItem::Button>(
            corekit::barItem(*list, CloudIssuesViewController::kCopyIdentifier));
        const auto& cells = list->tableView()->tableLayout().cellForIndexPath();
        ASSERT_TRUE(title && copy && cells.contains(makeIndexPath(0, 0)));

        const auto background = shot.at(590, 410); // below the rows, clear of every item
        ASSERT_TRUE(background);
        // The background is measured, not assumed. The expected text colours below are blended
        // over it, since a face's colours may be translucent.
        const ui::Color column = ui::Color::sRGB(background->red, background->green, background->blue);
        EXPECT_EQ(corekit::brightness(column) < 0.5, dark) << "the column's own background";

        const auto& large = *title->labels()->large;
        ASSERT_TRUE(title->labels()->largeTitleVisible);
        EXPECT_TRUE(inkIn(shot, "the title", inPicture(large, large.bounds(), *window),
                          test::over(face->navigationBar.title, column)));

        const auto& first = *cells.at(makeIndexPath(0, 0));
        const ui::Rect content = inPicture(first, first.contentRect(first.bounds()), *window);
        // Only as high as one line of the title font, so the body text below cannot pass for the
        // date line.
        const ui::Rect dateLine(content.minX(), content.minY(), content.width(),
                                corekit::fonts::cellTitle()->lineHeight());
        EXPECT_TRUE(inkIn(shot, "the first row's date line", dateLine, test::over(first.titleColor(), column)));

        const auto& button = *copy->button();
        // The wash is drawn 8 and 4 inside the button; 16 and 8 stay well within it. What is
        // looked for is the full accent colour, which the wash, at an alpha of 0.1, does not
        // reach.
        const ui::Rect buttonFace = inPicture(button, button.bounds().insetBy(16, 8), *window);
        EXPECT_TRUE(inkIn(shot, "the copy button's text", buttonFace, corekit::CoreButton::accentColor()));

        // Closed within the pass, before the variable takes the next window. After the last pass
        // it is null, and TearDown() has no window left to close.
        host.close();
        window->setContentViewController(nullptr);
        window.reset();
    }
    corekit::anim::DisplayLinkManager::shared().setSource(nullptr);
}

} // namespace
} // namespace tarvel::services
