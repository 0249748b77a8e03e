/*
 * Drives a root of recording columns and checks which column is pinned, how the columns group and
 * what they hear. A test shows the root at a width or with a stored layout, makes an account or
 * article current, pins or focuses a column by id, then reads the pin or the shared log. Tests
 * that go through several layout classes drop the root with relaunch() between them, as app state
 * and settings outlive it. The last test sends swipes and pinches to a bare window instead.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/RootTestSupport.h"
#include "corekit/navigation/CoreNavigationViewController_Layout.h"
#include "platform/ui/Event.h"
#include "store/Settings.h"

namespace tarvel::app {
namespace {

using IdGroups = corekit::nav::CoreNavigationViewController::IdGroups;

// Labels a failing case. The array is indexed by raw value, so its order must match the enum,
// Small at 0 to Larger at 3; a new class needs an entry here.
std::string name(LayoutClass layoutClass) {
    const char* names[] = {"small", "medium", "large", "larger"};
    return names[rawValue(layoutClass)];
}

// A stored layout decides the class in place of the width: at showIn's 1000 Automatic would give
// Large, while Single gives Small. The last return covers a value outside the four classes.
AppLayout layoutFor(LayoutClass layoutClass) {
    switch (layoutClass) {
    case LayoutClass::Small:
        return AppLayout::Single;
    case LayoutClass::Medium:
        return AppLayout::Compact;
    case LayoutClass::Large:
        return AppLayout::Regular;
    case LayoutClass::Larger:
        return AppLayout::Full;
    }
    return AppLayout::Automatic;
}

// The heads of the engine's pins with their groups, as the layout pass built them.
IdGroups enginePins(const RootColumns& root) {
    IdGroups pins;
    for (const auto& pin : root.layouter()->pins) {
        std::vector<std::string> ids;
        for (const auto& column : pin.viewControllers)
            ids.push_back(column->id());
        // A pin of one column is no group and pinGroups() lists none, so it is dropped to make the
        // two lists comparable; Small ends up empty.
        if (ids.size() > 1)
            pins.push_back(ids);
    }
    return pins;
}

class RootColumnsTest : public test::RootTest {
protected:
    void showIn(LayoutClass layoutClass) {
        show(1000, layoutFor(layoutClass));
        log.clear();
    }
    // A column inside a group pins the group's head, so the id read back can differ: pinning
    // browser in the larger class gives items.
    void pinNow(const std::string& id) { root->pin(root->viewController(id), nullptr, false); }
    void focus(const std::string& id) { ASSERT_TRUE(window->makeFirstResponder(root->viewController(id)->view())); }
    // Saves both without the columns hearing of it, unlike AppState::setUser(). Leaving out the
    // article saves null, so one made current earlier is dropped.
    static void makeCurrent(const std::shared_ptr<User>& user, const std::shared_ptr<Item>& item = nullptr) {
        AppState::shared().saveUser(user.get());
        AppState::shared().saveItem(item.get());
    }
};

TEST_F(RootColumnsTest, PinGroupsFollowTheClassAndNameTheFolderColumnOnceItIsOpen) {
    struct Case {
        LayoutClass layoutClass;
        IdGroups withoutFolder, withFolder;
    };
    // An open folder column takes the place of streams at the head of a group, so a group without
    // streams keeps its columns, as in Large. In Larger, items belongs to the first group and
    // heads the second.
    const Case cases[] = {
        {LayoutClass::Small, {}, {}},
        {LayoutClass::Medium, {{"streams", "items"}}, {{"folder", "items"}}},
        {LayoutClass::Large, {{"items", "article"}}, {{"items", "article"}}},
        {LayoutClass::Larger,
         {{"streams", "items", "article"}, {"items", "browser"}},
         {{"folder", "items", "article"}, {"items", "browser"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(name(c.layoutClass));
        showIn(c.layoutClass);
        EXPECT_EQ(root->layoutClass(), c.layoutClass);
        EXPECT_EQ(root->pinGroups(), c.withoutFolder);
        EXPECT_EQ(enginePins(*root), c.withoutFolder) << "the layout pass pins what the groups say";

        root->openFolderColumn(std::nullopt);
        root->layout();
        EXPECT_TRUE(root->hasFolderColumn());
        EXPECT_EQ(root->viewControllerAfter(root->viewController("streams"))->id(), "folder")
            << "the folder column follows the subscription list";
        EXPECT_EQ(root->pinGroups(), c.withFolder);
        EXPECT_EQ(enginePins(*root), c.withFolder);
        relaunch();
    }
}

TEST_F(RootColumnsTest, AStoredLayoutOutsideTheChoicesReadsAsAutomaticAndIsWrittenBack) {
    for (std::int64_t stored : {7, -1}) {
        SCOPED_TRACE(stored);
        settings().set(stored, "app.layout");
        // No layout is passed, because show() would then overwrite the stored number before the
        // root reads it. At 1300, past the 1200 where Larger begins, Automatic gives Larger.
        show(1300);
        EXPECT_EQ(root->appLayout(), AppLayout::Automatic);
        EXPECT_EQ(settings().integer("app.layout"), 0);
        EXPECT_EQ(root->layoutClass(), LayoutClass::Larger) << "the class follows the width again";
        relaunch();
    }
}

TEST_F(RootColumnsTest, AStoredLayoutWiderThanTheWindowGivesWayToTheOneThatFitsAndStaysStored) {
    const struct {
        // A chosen layout is held to its own minimum, not to the widths at which Automatic
        // switches: the window tests show Full at 820 and Compact with a minimum of 500. So Full
        // at 480 falls past Compact to Small, and Regular at 600 falls to Medium. Compact at 1300
        // stays Medium, as spare width does not widen a choice.
        AppLayout stored;
        double width;
        LayoutClass expected;
    } cases[] = {
        {AppLayout::Full, 480, LayoutClass::Small},   {AppLayout::Regular, 600, LayoutClass::Medium},
        {AppLayout::Full, 1300, LayoutClass::Larger}, {AppLayout::Compact, 1300, LayoutClass::Medium},
        {AppLayout::Single, 480, LayoutClass::Small},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << rawValue(c.stored) << " at " << c.width);
        show(c.width, c.stored);
        // A chosen layout may widen the window to its minimum, so the frame is set back to get a
        // window that stays too narrow.
        root->view()->setFrame(ui::Rect(0, 0, c.width, 800)); // as the desktop keeps it
        root->layout();
        EXPECT_EQ(root->layoutClass(), c.expected);
        EXPECT_EQ(root->appLayout(), c.stored);
        EXPECT_EQ(settings().integer("app.layout"), rawValue(c.stored));
        relaunch();
    }
}

TEST_F(RootColumnsTest, BarsAreSharedByClassAndInTheSingleColumnByTheAppearance) {
    struct Case {
        std::shared_ptr<corekit::Appearance> appearance;
        IdGroups navigationBars, toolbars;
    };
    // The toolbar groups are the bar groups without browser, and a group left with one column is
    // not listed: under darkTarvel {article, browser} shrinks to article and drops out.
    const Case cases[] = {
        {corekit::Appearance::tarvel(),
         {{"users", "streams", "folder"}, {"items", "article", "browser"}},
         {{"users", "streams", "folder"}, {"items", "article"}}},
        {corekit::Appearance::make(corekit::Appearance::Name::darkTarvel),
         {{"users", "streams", "folder", "items"}, {"article", "browser"}},
         {{"users", "streams", "folder", "items"}}},
        {corekit::Appearance::light(),
         {{"users", "streams", "folder", "items", "article", "browser"}},
         {{"users", "streams", "folder", "items", "article"}}},
    };
    // The current appearance belongs to the process and the fixture does not reset it, so the test
    // puts the earlier one back itself.
    const auto previous = corekit::Appearance::current();
    showIn(LayoutClass::Small);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(corekit::Appearance::rawValue(c.appearance->name)));
        corekit::Appearance::setCurrent(c.appearance);
        EXPECT_EQ(root->unifiedNavigationBarGroups(), c.navigationBars);
        EXPECT_EQ(root->unifiedToolbarGroups(), c.toolbars);
        // The class passed in counts here, not the one shown, which stays Small. From Medium up
        // the three appearances give the same groups.
        for (auto layoutClass : {LayoutClass::Medium, LayoutClass::Large, LayoutClass::Larger}) {
            EXPECT_EQ(root->unifiedNavigationBarGroups(layoutClass), (IdGroups{{"article", "browser"}}));
            EXPECT_EQ(root->unifiedToolbarGroups(layoutClass), IdGroups{});
        }
    }
    corekit::Appearance::setCurrent(previous);
}

TEST_F(RootColumnsTest, PinTargetsLandOnTheGroupsLastColumnWithTheArticleAndTheArticleListStandingIn) {
    struct Case {
        LayoutClass layoutClass;
        const char* column;
        int level;
        const char* target;
    };
    // Level 1 sends a pin on streams to items: in Medium as the end of {streams, items}, in Larger
    // in place of article, which ends {streams, items, article}. At level 0 streams stays put in
    // Medium, while items in Larger goes to browser, the end of {items, browser}.
    const Case cases[] = {
        {LayoutClass::Small, "items", 1, "items"},      {LayoutClass::Small, "article", 1, "article"},
        {LayoutClass::Medium, "streams", 0, "streams"}, {LayoutClass::Medium, "streams", 1, "items"},
        {LayoutClass::Large, "items", 0, "items"},      {LayoutClass::Large, "items", 1, "items"},
        {LayoutClass::Large, "article", 0, "article"},  {LayoutClass::Larger, "streams", 1, "items"},
        {LayoutClass::Larger, "items", 0, "browser"},   {LayoutClass::Larger, "users", 1, "users"},
        {LayoutClass::Larger, "article", 0, "article"}, {LayoutClass::Larger, "browser", 1, "browser"},
    };
    std::optional<LayoutClass> shown;
    for (const auto& c : cases) {
        SCOPED_TRACE(name(c.layoutClass) + " " + c.column + " at " + std::to_string(c.level));
        // Rows of one class stand together so that one root serves them. The empty optional
        // differs from any class, so the first row builds a root too.
        if (shown != c.layoutClass) {
            relaunch();
            showIn(c.layoutClass);
            shown = c.layoutClass;
        }
        EXPECT_EQ(root->pinTarget(root->viewController(c.column), c.level)->id(), c.target);
        EXPECT_EQ(root->pinTargetId(c.column, c.level), c.target);
    }
}

TEST_F(RootColumnsTest, NeighboursSkipTheArticleInTheLargeClasses) {
    struct Case {
        LayoutClass layoutClass;
        const char* beforeBrowser;
        const char* afterItems;
    };
    // In the large classes article shares a group with items, so stepping back from browser lands
    // on items and stepping on from items lands on browser. Article itself still has items before
    // it.
    for (const auto& c :
         {Case{LayoutClass::Small, "article", "article"}, Case{LayoutClass::Medium, "article", "article"},
          Case{LayoutClass::Large, "items", "browser"}, Case{LayoutClass::Larger, "items", "browser"}}) {
        SCOPED_TRACE(name(c.layoutClass));
        showIn(c.layoutClass);
        EXPECT_EQ(root->viewControllerBefore(root->viewController("browser"))->id(), c.beforeBrowser);
        EXPECT_EQ(root->viewControllerAfter(root->viewController("items"))->id(), c.afterItems);
        EXPECT_EQ(root->viewControllerBefore(root->viewController("article"))->id(), "items");
        EXPECT_EQ(root->viewControllerBefore(root->viewController("users")), nullptr);
        EXPECT_EQ(root->viewControllerAfter(root->viewController("browser")), nullptr);
        relaunch();
    }
}

TEST_F(RootColumnsTest, MovingRightNeedsAnAccountAndIntoTheBrowserAnArticle) {
    showIn(LayoutClass::Small);
    pinNow("users");
    // Pin and focus are set separately because they can differ: in the larger class browser can
    // hold the focus while items is pinned.
    focus("users");
    root->moveRight();
    EXPECT_EQ(pinnedId(), "users") << "no current account: nothing moves";

    makeCurrent(account("Feedly/a"));
    root->moveRight();
    EXPECT_EQ(pinnedId(), "streams");

    pinNow("article");
    focus("article");
    root->moveRight();
    EXPECT_EQ(pinnedId(), "article") << "an empty browser is refused";

    makeCurrent(account("Feedly/a"), article("i1"));
    root->moveRight();
    EXPECT_EQ(pinnedId(), "browser");
}

TEST_F(RootColumnsTest, MovingLeftFromTheBrowserInTheLargerClassPinsTheSidebarAndFocusesTheArticleList) {
    showIn(LayoutClass::Larger);
    makeCurrent(account("Feedly/a"));
    pinNow("items");
    ASSERT_EQ(pinnedId(), "items") << "the article list heads the browser's group";
    // With items pinned already, moving to items would leave the pin as it is. The move goes to
    // streams instead, head of the group that shows the list without the browser.
    focus("browser");
    root->moveLeft();
    EXPECT_EQ(pinnedId(), "streams");
}

TEST_F(RootColumnsTest, ClosingTheBrowserPinsWhatTheClassShowsBesideIt) {
    struct Case {
        LayoutClass layoutClass;
        const char* pinnedForBrowser; // the head of the browser's group
        const char* afterwards;
    };
    // Closing pins what precedes the browser in the class: article by itself in Small and Medium,
    // items for {items, article} in Large, streams for {streams, items, article} in Larger.
    for (const auto& c :
         {Case{LayoutClass::Small, "browser", "article"}, Case{LayoutClass::Medium, "browser", "article"},
          Case{LayoutClass::Large, "browser", "items"}, Case{LayoutClass::Larger, "items", "streams"}}) {
        SCOPED_TRACE(name(c.layoutClass));
        showIn(c.layoutClass);
        pinNow("users");
        EXPECT_FALSE(root->closeBrowser()) << "not shown";
        EXPECT_EQ(pinnedId(), "users");

        pinNow("browser");
        ASSERT_EQ(pinnedId(), c.pinnedForBrowser);
        EXPECT_TRUE(root->isLastColumnPinned());
        EXPECT_TRUE(root->closeBrowser());
        EXPECT_EQ(pinnedId(), c.afterwards);
        EXPECT_FALSE(root->isLastColumnPinned());
        relaunch();
    }
}

TEST_F(RootColumnsTest, ClosingTheArticleClearsTheSelectionBesideTheListEvenWhenTheArticleIsNotPinned) {
    showIn(LayoutClass::Large);
    makeCurrent(account("Feedly/a"), article("i1"));
    pinNow("users");
    // The result tells whether the article stood in the pinned group, not whether a selection was
    // cleared or the pin moved: it is false here although items hears the deselection, and true
    // below although items stays pinned.
    EXPECT_FALSE(root->closeArticle());
    EXPECT_EQ(log, std::vector<std::string>{"items: deselect"});
    EXPECT_FALSE(AppState::shared().itemId());

    pinNow("article");
    ASSERT_EQ(pinnedId(), "items") << "the article shares the article list's group";
    EXPECT_TRUE(root->closeArticle());
    EXPECT_EQ(pinnedId(), "items");
    relaunch();

    showIn(LayoutClass::Small);
    pinNow("article");
    EXPECT_TRUE(root->closeArticle());
    EXPECT_EQ(pinnedId(), "items");
    EXPECT_EQ(log, std::vector<std::string>{}) << "a single column keeps the selection";
}

TEST_F(RootColumnsTest, TheEffectivePinnedColumnIsTheAccountsWithoutAnAccountAndNeverAnEmptyBrowser) {
    showIn(LayoutClass::Small);
    // The pin stays on items while the answer changes: the substitute is worked out when asked, so
    // making an account current turns users into items without a new pin.
    pinNow("items");
    EXPECT_EQ(root->effectivePinnedColumnId(), "users");

    makeCurrent(account("Feedly/a"));
    EXPECT_EQ(root->effectivePinnedColumnId(), "items");
    pinNow("browser");
    EXPECT_EQ(root->effectivePinnedColumnId(), "article") << "the browser has no page";
    column("browser").link = "https://example.org/a";
    EXPECT_EQ(root->effectivePinnedColumnId(), "browser");
}

TEST_F(RootColumnsTest, TheFolderColumnOpensAfterTheSubscriptionListAndLeavesShowingIt) {
    const auto ids = [&] {
        std::vector<std::string> stack;
        for (const auto& column : root->viewControllers())
            stack.push_back(column->id());
        return stack;
    };
    showIn(LayoutClass::Medium);
    pinNow("streams");
    auto* folder = root->openFolderColumn(std::nullopt);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(ids(), (std::vector<std::string>{"users", "streams", "folder", "items", "article", "browser"}));
    EXPECT_EQ(pinnedId(), "folder") << "the head of its group with the article list";
    frames(600);
    EXPECT_EQ(root->openFolderColumn("streams"), folder) << "an open folder column keeps its place";
    EXPECT_EQ(pinnedId(), "streams");
    frames(600);

    root->closeFolderColumn(std::nullopt);
    // This turns false as soon as closing starts, while the column itself leaves the stack at the
    // end of its slide; hence the ids are read after the frames.
    EXPECT_FALSE(root->hasFolderColumn());
    frames(600);
    EXPECT_EQ(ids(), (std::vector<std::string>{"users", "streams", "items", "article", "browser"}));
    EXPECT_EQ(pinnedId(), "streams") << "the column before it";
    root->closeFolderColumn("users");
    EXPECT_EQ(pinnedId(), "users") << "without a folder column the column named is pinned";
}

TEST_F(RootColumnsTest, OpeningTheFolderColumnWhileItSlidesOutKeepsIt) {
    showIn(LayoutClass::Medium);
    pinNow("streams");
    auto* folder = root->openFolderColumn(std::nullopt);
    frames(600);
    root->closeFolderColumn(std::nullopt);
    frames(3); // part of the way out
    EXPECT_EQ(root->openFolderColumn(std::nullopt), folder);
    // Enough frames for the interrupted removal to have run its course, so a column that was still
    // on its way out would be gone by the check below.
    frames(600);
    ASSERT_NE(root->viewController("folder"), nullptr) << "the removal was cancelled";
    EXPECT_EQ(pinnedId(), "folder");
    EXPECT_EQ(root->pinGroups(), (IdGroups{{"folder", "items"}}));
}

TEST_F(RootColumnsTest, StateChangesReachTheColumnsFromTheRightmost) {
    showIn(LayoutClass::Larger);
    root->openFolderColumn(std::nullopt);
    log.clear();
    AppState::shared().setFilter(1);
    EXPECT_EQ(log, (std::vector<std::string>{"browser: filter 1", "article: filter 1", "items: filter 1",
                                             "folder: filter 1", "streams: filter 1", "users: filter 1"}));
    log.clear();
    const auto user = account("Feedly/b");
    AppState::shared().setUser(user.get(), 0);
    EXPECT_EQ(log,
              (std::vector<std::string>{"browser: user Feedly/b", "article: user Feedly/b", "items: user Feedly/b",
                                        "folder: user Feedly/b", "streams: user Feedly/b", "users: user Feedly/b"}));

    EXPECT_EQ(RootAccess::current(), static_cast<RootAccess*>(root.get()));
    relaunch();
    EXPECT_EQ(RootAccess::current(), nullptr);
    AppState::shared().setFilter(2);
    EXPECT_EQ(log, std::vector<std::string>{}) << "a gone root forwards nothing";
}

TEST_F(RootColumnsTest, AClassChangeTellsTheSidebarAlignsTheArticleListTitleAndMayReapplyTheAppearance) {
    int reapplied = 0, reappliedForClass = 0;
    // The first hook answers a change of the classic setting, the second a change of class. They
    // are static and refer to the two local counters, so they must be taken off before the test
    // returns.
    RootColumnsBase::setAppearanceHooks({[&] { ++reapplied; }, [&] { ++reappliedForClass; }});
    // 500 lies under 540, so the root starts in Small; 1250 later passes 1200 and gives Larger.
    // The count of 1 after that shows that starting up is not counted as a class change.
    show(500);
    EXPECT_EQ(root->layoutClass(), LayoutClass::Small);
    log.clear();
    root->view()->setFrame(ui::Rect(0, 0, 1250, 800));
    root->layout();
    EXPECT_EQ(root->layoutClass(), LayoutClass::Larger);
    // 3 is the raw value of Larger. Only streams is told, though any recording column could note
    // it.
    EXPECT_EQ(log, std::vector<std::string>{"streams: class 3"});
    EXPECT_EQ(reappliedForClass, 1);
    EXPECT_EQ(reapplied, 0);
    Settings::postDidChange(Settings::Key::classic);
    EXPECT_EQ(reapplied, 1) << "the classic style changed";
    RootColumnsBase::setAppearanceHooks({});
    // The field starts at -1, so 0 shows that the root has set it. Single then forces Small at the
    // same 1250 width.
    EXPECT_EQ(column("items").titleAlignment, 0);
    root->setAppLayout(AppLayout::Single);
    EXPECT_EQ(root->layoutClass(), LayoutClass::Small);
    EXPECT_EQ(column("items").titleAlignment, 1);
    EXPECT_EQ(settings().integer("app.layout"), 1);
}

TEST_F(RootColumnsTest, SpaceWithTheReadingPaneOffScreenRevealsItAndPicksAnArticleWhenNoneIsShown) {
    struct Case {
        std::uint64_t modifiers;
        bool articleShown;
        std::vector<std::string> heard;
    };
    // The key goes straight to the root, as if no column had taken it. What the root does depends
    // on the article shown, so that is set first.
    const auto press = [&](const Case& c) {
        SCOPED_TRACE(c.modifiers);
        log.clear();
        column("article").shown = c.articleShown ? article("i1") : nullptr;
        ui::Event space;
        space.type = ui::EventType::keyDown;
        space.characters = space.charactersIgnoringModifiers = U" ";
        space.modifierFlags = c.modifiers;
        root->keyDown(space);
        EXPECT_EQ(log, c.heard);
    };
    // Plain Space has the pane pick the next article, while Shift has the list pick the previous
    // one. With an article shown, revealing is enough. Command, or Shift with Option, does
    // nothing.
    const Case offScreen[] = {
        {0, false, {"article: reveal", "article: next"}},
        {0, true, {"article: reveal"}},
        {ui::modifierFlags::shift, false, {"article: reveal", "items: previous"}},
        {ui::modifierFlags::command, false, {}},
        {ui::modifierFlags::shift | ui::modifierFlags::option, false, {}},
    };
    show(340, AppLayout::Single); // the article list fills the window
    pinNow("items");
    for (const auto& c : offScreen)
        press(c);

    // With the pane on screen, Space that reaches the root from another column pages the article shown.
    const Case onScreen[] = {
        {0, true, {"article: page down"}},
        {ui::modifierFlags::shift, true, {"article: page up"}},
        {0, false, {}},
        {ui::modifierFlags::command, true, {}},
    };
    pinNow("article");
    for (const auto& c : onScreen)
        press(c);
}

TEST_F(RootColumnsTest, TheCloseCommandGoesBackFromTheBrowserOrTheArticleBeforeTheWindowCloses) {
    show(340, AppLayout::Single);
    pinNow("browser");
    EXPECT_TRUE(root->closeFrontColumn());
    EXPECT_EQ(pinnedId(), "article");
    frames(600);
    log.clear();

    makeCurrent(account("Feedly/a"), article("i1"));
    // With an article current, the command also has the list drop its selection before the log is
    // read.
    EXPECT_TRUE(root->closeFrontColumn());
    EXPECT_EQ(log, std::vector<std::string>{"items: deselect"});
    EXPECT_EQ(pinnedId(), "items");
    frames(600);

    pinNow("users");
    EXPECT_FALSE(root->closeFrontColumn()) << "the accounts alone: the window closes";
}

// Escape that no column takes closes the in-app browser, and only the browser: a shown article stays.
TEST_F(RootColumnsTest, EscapeClosesTheBrowserAndNothingElse) {
    show(340, AppLayout::Single);
    pinNow("browser");
    EXPECT_TRUE(root->cancelOperation(nullptr));
    EXPECT_EQ(pinnedId(), "article");
    frames(600);
    makeCurrent(account("Feedly/a"), article("i1"));
    log.clear();
    EXPECT_FALSE(root->cancelOperation(nullptr)) << "no browser: the root leaves Escape alone";
    EXPECT_EQ(pinnedId(), "article");
    EXPECT_TRUE(log.empty());
}

TEST(MainWindow, SwipesAndPinchesBecomeTheNamedGestures) {
    auto window = MainWindow::create(ui::Rect(0, 0, 800, 600));
    std::vector<std::string> performed;
    window->setGesturePerformer([&](const std::string& gesture) { performed.push_back(gesture); });
    struct Swipe {
        double dx, dy;
        std::vector<std::string> gestures;
    };
    // The vertical delta wins when both are set: (1, -1) is swipe-down. Horizontal names run
    // against the sign, -1 giving swipe-right, and a swipe without movement performs nothing.
    for (const auto& s : {Swipe{0, -1, {"swipe-down"}}, Swipe{0, 1, {"swipe-up"}}, Swipe{-1, 0, {"swipe-right"}},
                          Swipe{1, 0, {"swipe-left"}}, Swipe{1, -1, {"swipe-down"}}, Swipe{0, 0, {}}}) {
        SCOPED_TRACE(std::to_string(s.dx) + "," + std::to_string(s.dy));
        performed.clear();
        ui::Event swipe;
        swipe.type = ui::EventType::swipe;
        swipe.deltaX = s.dx;
        swipe.deltaY = s.dy;
        window->swipe(swipe);
        EXPECT_EQ(performed, s.gestures);
    }

    // magnification is the change one event brings, not a running total, so the window has to add
    // the steps up.
    const auto pinch = [&](ui::EventPhase phase, double magnification) {
        ui::Event event;
        event.type = ui::EventType::magnify;
        event.phase = phase;
        event.magnification = magnification;
        window->magnify(event);
    };
    performed.clear();
    pinch(ui::EventPhase::changed, 0.5);
    EXPECT_EQ(performed, std::vector<std::string>{}) << "no pinch has begun";
    pinch(ui::EventPhase::began, 0);
    for (int step = 0; step < 3; ++step)
        pinch(ui::EventPhase::changed, 0.03);
    EXPECT_EQ(performed, std::vector<std::string>{"pinch-open"}) << "0.09 passed the threshold";
    // The pinch has performed its gesture, so neither 0.5 more nor -2 back counts until another
    // begins.
    pinch(ui::EventPhase::changed, 0.5);
    pinch(ui::EventPhase::changed, -2);
    pinch(ui::EventPhase::ended, 0);
    EXPECT_EQ(performed, std::vector<std::string>{"pinch-open"}) << "one gesture per pinch";
    // A new pinch counts from zero and may perform again: -0.05 twice makes -0.1, a pinch-close.
    // performed was not emptied, so the earlier gesture is still listed.
    pinch(ui::EventPhase::began, 0);
    pinch(ui::EventPhase::changed, -0.05);
    pinch(ui::EventPhase::changed, -0.05);
    EXPECT_EQ(performed, (std::vector<std::string>{"pinch-open", "pinch-close"}));
}

} // namespace
} // namespace tarvel::app
