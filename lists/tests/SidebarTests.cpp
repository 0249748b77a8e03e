/*
 * Tests the sidebar's controller and cells without a window, reading rows, counts, captions and
 * selection from the objects themselves. SidebarRoot takes the place of the main window and
 * records what the sidebar asks of it, while FakeIcons holds icon requests until a test answers
 * them. SetUp stores an account; a test that needs the whole column then calls open(), and others
 * fill a single cell by hand. Rows and captions follow the store through the reader and main, so
 * after a change a test calls settle() or relayout(), or waits with runMainUntil(), before it
 * looks.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appcore/AppState.h"
#include "appcore/ArticleListColumn.h"
#include "appcore/RootAccess.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/ImageContext.h"
#include "feeds/DateFormatter.h"
#include "lists/AllItemsCell.h"
#include "lists/SectionHeaderCell.h"
#include "lists/SidebarController.h"
#include "lists/SidebarIcons.h"
#include "lists/StreamCell.h"
#include "lists/testsupport/SubscriptionFixture.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/http/URLError.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Bitmap.h"
#include "store/ConnectorHooks.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/SavedSearch.h"
#include "store/Tag.h"
#include "store/testsupport/ModelTestSupport.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceConnector_Sync.h"
#include "sync/ServiceError.h"

namespace tarvel {
namespace {

using corekit::tables::CoreTableViewCell;
using lists::SidebarController;
using lists::StreamCell;

// The main window's root as the sidebar reaches it: a folder column it opens on request and an article list that
// hears the syncing caption.
class SidebarRoot final : public app::RootAccess, public app::ArticleListColumn {
public:
    // The root is its own article list, so a caption pushed to that list ends up in captions,
    // where a test can see that none was sent.
    app::ArticleListColumn* itemsCtrl() override { return this; }
    app::AccountsColumn* usersCtrl() override { return nullptr; }
    app::SidebarColumn* streamsCtrl() override { return nullptr; }
    app::ArticlePaneColumn* articleController() override { return nullptr; }
    app::BrowserColumn* browserController() override { return nullptr; }
    app::LayoutClass layoutClass() const override { return app::LayoutClass::Larger; }
    bool hasFolderColumn() const override { return folder != nullptr; }
    bool isLastColumnPinned() const override { return false; }
    std::string listPinTarget() const override { return "streams"; }
    bool isListPinned() const override { return false; }
    std::optional<std::string> pinTargetId(std::string_view, int) const override { return std::nullopt; }
    std::optional<std::string> effectivePinnedColumnId() const override { return std::nullopt; }
    // Counts every request, also one for a column that is already open, so an unchanged count
    // proves that the sidebar did not ask. The column is made once and owned here; the caller gets
    // a plain pointer that is good until closeFolderColumn().
    app::SidebarColumn* openFolderColumn(std::optional<std::string>) override {
        ++opened;
        if (!folder) {
            folder = SidebarController::create("folder");
            // No window sizes this column, so it gets a frame here; its table needs one to lay out
            // rows.
            folder->view()->setFrame(ui::Rect(0, 0, 320, 900));
        }
        return folder.get();
    }
    // Counts calls even when no column is open, so tests compare with the count taken just before.
    void closeFolderColumn(std::optional<std::string>) override {
        ++closed;
        folder.reset();
    }
    bool closeArticle() override { return false; }
    bool closeBrowser() override { return false; }
    void refreshRowHeights() override {}
    bool restore(const Stream::Object&, const std::shared_ptr<Item>&) override { return false; }
    void deselectAll() override {}
    void selectPrevious(bool) override {}
    void setTitleAlignment(int) override {}
    void setSyncingCaption(std::optional<std::string> caption) override { captions.push_back(std::move(caption)); }

    std::shared_ptr<SidebarController> folder;
    int opened = 0;
    int closed = 0;
    std::vector<std::optional<std::string>> captions;
};

// An icon cache that answers when the test says, for the face it was asked with.
class FakeIcons final : public lists::SidebarIcons {
public:
    ui::Size faviconSize(const corekit::CoreFace&) const override { return {20, 20}; }
    void favicon(const std::string& urlString, const std::shared_ptr<corekit::CoreFace>& face,
                 Completion completion) override {
        // Nothing is answered here: the completion is kept with the address and face it was asked
        // for, so a test can call it late, more than once, or with another face.
        asked.push_back({urlString, face, std::move(completion)});
    }
    struct Ask {
        std::string url;
        std::shared_ptr<corekit::CoreFace> face;
        Completion completion;
    };
    std::vector<Ask> asked;
};

using Sections = std::vector<std::vector<std::string>>;

// An account of 2 folders, 8 feeds, 2 tags and a saved search, one feed with a request error, in a sidebar column
// of 320 × 1200 points.
class SidebarTest : public test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        app::AppState::shared().discardForTesting();
        Folder::discardExpandedIdsForTesting();
        // These keys change which rows or counts appear, so values left by an earlier test are
        // removed before anything is loaded.
        for (const char* key : {"expanded", "app.folder-layout", "subscriptions-hide-unread-count",
                                "subscriptions-hide-starred-count", "subscriptions-hide-allitems-count"})
            settings().removeObject(key);
        ConnectorHooks::install({.sectionTitle = [](std::string_view type) {
            return std::optional<std::string>(std::string(type) + "s");
        }});
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        // The current root is a pointer to a member of this fixture; TearDown clears it before the
        // fixture goes.
        app::RootAccess::setCurrent(&m_root);
        app::AppState::shared().setFilter(kFilterAll);
        User::Defaults::forUser(*m_user)->set(platform::PropertyValue(std::int64_t{1}),
                                              User::Defaults::Key::sortSubscriptions);
        m_streams = std::make_unique<test::SubscriptionFixture>(m_user);
        // A folder's count is a number of its own, not the sum of its feeds: "News" has 4 while
        // its two feeds have 1 each. A test can therefore tell which of them is shown.
        news = m_streams->add<Folder>("News", 4, 0);
        tech = m_streams->add<Folder>("Tech", 2, 0);
        const char* titles[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel"};
        for (const char* title : titles)
            feeds[title] = m_streams->add<Feed>(title, 1, 0);
        // Three feeds go into folders; the five from "Delta" to "Hotel" stay outside and make up
        // the "Feed" section.
        m_streams->putIn(*news, {feeds["Alpha"], feeds["Bravo"]});
        m_streams->putIn(*tech, {feeds["Charlie"]});
        m_streams->add<Tag>("Later", 1, 1);
        m_streams->add<Tag>("Reading", 0, 2);
        m_streams->add<SavedSearch>("Rust", 3, 0);
        m_streams->setRequestError(*feeds["Hotel"]);
    }
    void TearDown() override {
        // Both columns are let go before settle(), so work still queued for them runs out while
        // the root, the face and the hooks are in place. Only then are those taken away.
        m_root.folder.reset();
        sidebar.reset();
        settle();
        app::RootAccess::setCurrent(nullptr);
        lists::SidebarIcons::install(nullptr);
        corekit::CoreFace::setCurrent(nullptr);
        ConnectorHooks::install({});
        settings().removeObject(m_user->id());
        for (const char* key : {"expanded", "app.folder-layout", "subscriptions-hide-unread-count"})
            settings().removeObject(key);
        User::Defaults::discardCacheForTesting();
        Folder::discardExpandedIdsForTesting();
        app::AppState::shared().discardForTesting();
        ModelTest::TearDown();
    }

    // What the reader and main hand each other has run.
    static void settle() {
        // Main is drained last in each round: it runs what the reader and the writer have sent it,
        // and whatever that queues in turn is met by the next round.
        for (int round = 0; round < 4; ++round) {
            lists::StreamsSource::io()->performAndWait(false, [](platform::Database&) {});
            Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
            ASSERT_TRUE(test::drainMainQueue());
        }
    }
    // Does by hand what showing the column in a window would bring about: a frame, the first
    // reload and a layout pass. The layout comes last because it makes the cells; before it
    // cellOf() finds none. The account is saved as the current one before the sidebar is told of
    // it.
    void open() {
        sidebar = SidebarController::create();
        sidebar->view()->setFrame(ui::Rect(0, 0, 320, 1200));
        app::AppState::shared().saveUser(m_user.get());
        sidebar->userDidChangeTo(m_user.get(), 0);
        sidebar->tableView()->reloadOnFirstAppearance();
        relayout();
    }
    // Settles first so that the source has its new rows, then lays the table out so that the cells
    // match them. Cells held from before may no longer belong to the same row.
    void relayout() {
        settle();
        sidebar->tableView()->layout();
    }
    Sections shown() const { return test::describe(sidebar->source()->data()); }
    // A title matches a row; a type such as "Feed" matches that section's header, which has id
    // type -1. The first match wins, so a title must not equal a type. If nothing matches, the
    // failure is recorded and the path of the very first row is returned.
    IndexPath pathOf(const std::string& title) const {
        const auto& data = sidebar->source()->data();
        for (std::size_t s = 0; s < data.size(); ++s)
            for (std::size_t r = 0; r < data[s].size(); ++r)
                if (data[s][r].title == title || (data[s][r].id.type == -1 && data[s][r].id.section == title))
                    return makeIndexPath(static_cast<std::int64_t>(s), static_cast<std::int64_t>(r));
        ADD_FAILURE() << "no row " << title;
        return makeIndexPath(0, 0);
    }
    // Null when the row has no cell laid out or the cell is not a T. Without a type given, any
    // table cell will do.
    template <typename T = CoreTableViewCell> std::shared_ptr<T> cellOf(const std::string& title) const {
        const auto& cells = sidebar->tableView()->tableLayout().cellForIndexPath();
        const auto found = cells.find(pathOf(title));
        return found == cells.end() ? nullptr : std::dynamic_pointer_cast<T>(found->second);
    }
    // Settles afterwards, because what a selection sets off may still be queued when selectRow()
    // returns.
    void select(const std::string& title) {
        sidebar->tableView()->selectRow(pathOf(title), 0);
        settle();
    }

    // Declared first and so destroyed last: the sidebar, the last member, is gone before the root
    // it reaches.
    SidebarRoot m_root;
    platform::ManualClock m_clock;
    platform::ClockOverride m_useClock{m_clock};
    std::unique_ptr<test::SubscriptionFixture> m_streams;
    std::shared_ptr<Stream> news, tech;
    std::map<std::string, std::shared_ptr<Stream>> feeds;
    std::shared_ptr<SidebarController> sidebar;
};

TEST_F(SidebarTest, RowsIndentationAndDisclosureFollowTheTree) {
    // Set before open(), so the first load already holds the folder's two feeds as rows.
    Folder::setExpanded(true, news->id(), true);
    open();
    // In this notation "#" marks a header with its section's type, and two leading spaces mark a
    // row inside a folder. "%@" is the account row's stored title, which its cell replaces by the
    // filter's name. "Charlie" is absent, since "Tech" is closed and feeds in folders are not
    // repeated under "#Feed".
    EXPECT_EQ(shown(), (Sections{{"%@", "Archive"},
                                 {"#SavedSearch", "Rust"},
                                 {"#Tag", "Later", "Reading"},
                                 {"#Feed", "Delta", "Echo", "Foxtrot", "Golf", "Hotel"},
                                 {"#Folder", "News", "  Alpha", "  Bravo", "Tech"}}));
    EXPECT_TRUE(sidebar->displayError()); // "Hotel" failed its last fetch

    ASSERT_TRUE(cellOf<lists::AllItemsCell>("%@"));
    EXPECT_EQ(cellOf<lists::AllItemsCell>("%@")->title(), "All Items");
    EXPECT_EQ(cellOf<lists::AllItemsCell>("Archive")->title(), "Archive");
    ASSERT_TRUE(cellOf<lists::SectionHeaderCell>("Folder"));
    EXPECT_TRUE(cellOf<lists::SectionHeaderCell>("Folder")->expanded());

    // One level of indentation is the icon's width plus 5 points, so a 20 point icon gives 25 and
    // places a child's icon past its parent's.
    const double step = lists::sidebarFaviconSize().width + 5;
    // Folders alone have a triangle, and it is turned only for "News", the one that is expanded.
    const struct {
        const char* title;
        double indentation;
        bool disclosure;
        bool turned;
    } rows[] = {
        {"News", 0, true, true},    {"Alpha", step, false, false}, {"Tech", 0, true, false},
        {"Delta", 0, false, false}, {"Later", 0, false, false},    {"Rust", 0, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        auto cell = cellOf<StreamCell>(row.title);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->indentation(), row.indentation);
        EXPECT_EQ(!cell->button()->isHidden(), row.disclosure);
        EXPECT_EQ(cell->button()->isSelected(), row.turned);
        // A cell filled for the first time takes its state at once; the triangle must not be seen
        // turning while the list loads.
        EXPECT_FALSE(corekit::anim::AnimatableViewAnimator::Checker(cell->button()->shapeLayer()).isAnimating());
    }
    // Keyboard movement passes over the headers, which never highlight.
    auto& table = *sidebar->tableView();
    EXPECT_EQ(sidebar->shouldSkipIndexPath(table, pathOf("Folder")), true);
    EXPECT_EQ(sidebar->shouldHighlightRowAt(table, pathOf("Folder")), false);
    EXPECT_EQ(sidebar->shouldHighlightRowAt(table, pathOf("News")), true);

    // In the folder-column layout nothing is indented and folders have no triangle.
    settings().set(std::int64_t{1}, "app.folder-layout");
    // The indentation follows the setting at once, without a reload.
    EXPECT_EQ(cellOf<StreamCell>("Alpha")->indentation(), 0);
    auto newsCell = cellOf<StreamCell>("News");
    // A copy, taken before the cell's item is cleared. The triangle is checked after an item is
    // set, and the empty item in between makes the second setItem() a real change.
    auto newsRow = *newsCell->item();
    newsCell->setItem(std::nullopt);
    newsCell->setItem(newsRow);
    EXPECT_TRUE(newsCell->button()->isHidden());
}

TEST_F(SidebarTest, CountsFollowTheFilterAndTheHideSettings) {
    auto cell = CoreTableViewCell::make<StreamCell>(corekit::tables::CoreTableViewCellStyle::defaultStyle, "cell");
    // Counts are unread, then starred. With 12 and 3 the Starred filter gives "3" and the other
    // two give "12". Hiding the unread count blanks it under the Unread filter alone: All still
    // gives "12". A count of zero is blank, never "0".
    const struct {
        Counter::Counts counts;
        std::int64_t filter;
        bool hideUnread;
        std::string expected;
    } cases[] = {
        {{0, 5}, kFilterUnread, false, ""},    {{12, 3}, kFilterUnread, false, "12"},
        {{12, 3}, kFilterStarred, false, "3"}, {{12, 3}, kFilterAll, false, "12"},
        {{12, 3}, kFilterUnread, true, ""},    {{12, 3}, kFilterStarred, true, "3"},
        {{12, 3}, kFilterAll, true, "12"},     {{0, 0}, kFilterStarred, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.counts.unread) + "," + std::to_string(c.counts.starred) + " filter " +
                     std::to_string(c.filter) + (c.hideUnread ? " hiding unread" : ""));
        settings().set(c.hideUnread, "subscriptions-hide-unread-count");
        app::AppState::shared().setFilter(c.filter);
        auto row = Stream::Object::topLevel(feeds["Delta"], 0, m_user.get());
        // The counts are put in the row itself, so the cell shows the case's numbers and not the 1
        // unread that "Delta" has in the store.
        row.initialCounts = c.counts;
        // Cleared first, so that each case fills the cell anew although the stream stays the same.
        cell->setItem(std::nullopt);
        cell->setItem(row);
        EXPECT_EQ(cell->cstring(), c.expected);
        // A blank count gives the title the whole width.
        const ui::Rect bounds(0, 0, 320, 44);
        // The base class's rect has no room set aside for a count; StreamCell's own must equal it
        // when there is none to draw.
        const double full = cell->CoreTableViewCell::contentRect(bounds).width();
        if (c.expected.empty()) {
            EXPECT_EQ(cell->contentRect(bounds).width(), full);
        }
    }

    // The account row says "No Items" under Unread and Starred, never under All Items.
    auto all =
        CoreTableViewCell::make<lists::AllItemsCell>(corekit::tables::CoreTableViewCellStyle::defaultStyle, "all");
    settings().set(false, "subscriptions-hide-unread-count");
    // The account row takes its totals from the user, so both are set to zero in the store.
    write([&] {
        m_user->setUnreadCount(0);
        m_user->setStarredCount(0);
    });
    const struct {
        std::int64_t filter;
        std::string title, count;
    } totals[] = {
        {kFilterUnread, "Unread", "No Items"}, {kFilterStarred, "Starred", "No Items"}, {kFilterAll, "All Items", ""}};
    // The title changes with the filter as well, so the same row is filled again for each one.
    for (const auto& t : totals) {
        SCOPED_TRACE(t.title);
        app::AppState::shared().setFilter(t.filter);
        all->setItem(std::nullopt);
        all->setItem(Stream::Object::allOf(m_user, 0));
        EXPECT_EQ(all->title(), t.title);
        EXPECT_EQ(all->cstring(), t.count);
    }
}

// A feed whose last fetch failed carries a mark before its count, and says so when read out; the mark follows the
// stored error as a sync's fetches fail and mend.
TEST_F(SidebarTest, AFeedWhoseFetchFailedIsMarkedOnItsOwnRow) {
    open();
    auto hotel = cellOf<StreamCell>("Hotel");
    auto golf = cellOf<StreamCell>("Golf");
    ASSERT_TRUE(hotel && golf);
    // The mark stands before the count in the text drawn, while the spoken name says it in words
    // after the count. "Golf", with the same count and no error, shows that neither appears
    // without cause.
    EXPECT_TRUE(hotel->fetchFailed());
    EXPECT_EQ(hotel->trailingText(), "\u26a0 1");
    EXPECT_EQ(hotel->accessibilityName(), "Hotel, 1 unread, the last update failed");
    EXPECT_FALSE(golf->fetchFailed());
    EXPECT_EQ(golf->trailingText(), "1");
    EXPECT_EQ(golf->accessibilityName(), "Golf, 1 unread");

    // The error moves from one feed to the other, so the check covers a mark that goes and one
    // that comes.
    m_streams->setRequestError(*feeds["Hotel"], false);
    m_streams->setRequestError(*feeds["Golf"]);
    sidebar->syncStateDidChange(); // as the sync that fetched them moves on
    relayout();
    // The cells are looked up again, since the ones held from before may have been given other
    // rows.
    EXPECT_FALSE(cellOf<StreamCell>("Hotel")->fetchFailed()) << "fetched again";
    EXPECT_TRUE(cellOf<StreamCell>("Golf")->fetchFailed());
    EXPECT_EQ(cellOf<StreamCell>("Golf")->accessibilityName(), "Golf, 1 unread, the last update failed");
}

TEST_F(SidebarTest, SwitchingTheFilterRedrawsTheVisibleRowsWithTheOtherCount) {
    // The starred count differs from the 1 unread, so the text drawn tells which of the two was
    // picked.
    write([&] { feeds["Delta"]->setStarredCount(7); });
    app::AppState::shared().setFilter(kFilterAll);
    open();
    auto delta = cellOf<StreamCell>("Delta");
    ASSERT_TRUE(delta);
    // The cell's counts arrive later than the row. Waiting until both are there means the switch
    // below needs nothing more from the store, and the text can be checked straight after it.
    ASSERT_TRUE(test::runMainUntil([&] { return delta->counts() && delta->counts()->starred == 7; }));
    EXPECT_EQ(delta->cstring(), "1");
    const auto before = delta->displayHash();

    app::AppState::shared().setFilter(kFilterStarred);
    EXPECT_EQ(delta->cstring(), "7");
    // The row asked to be drawn with the new count: its filter keeps the hash of what it draws next.
    EXPECT_NE(delta->displayHash(), before);
    EXPECT_EQ(delta->lastDisplayHash(), delta->displayHash());
    EXPECT_TRUE(delta->willDisplay());
    EXPECT_EQ(cellOf<lists::AllItemsCell>("%@")->title(), "Starred");
}

TEST_F(SidebarTest, SelectingTheCurrentRowResetsTemporaryStatesAndLeavesTheStateAlone) {
    write([&] {
        // Two items are stored, one with a marker of 4 in its unread field and one plainly read,
        // to show that a reset changes the first and leaves the second at 0.
        auto list = Items::shared(*database())->descending();
        Item::insertSorted(makeItem("kept", 1, 4), list); // read in a filtered list: a temporary marker
        Item::insertSorted(makeItem("read", 2, 0), list);
    });
    open();
    select("Delta");
    ASSERT_TRUE(app::AppState::shared().streamId());
    EXPECT_EQ(app::AppState::shared().streamId()->stream, feeds["Delta"]->id());
    // Fetches the item anew by its id, the account's id and the item's own joined by a slash, so
    // the stored value is read each time.
    auto stored = [&](const char* extId) { return database()->object<Item>(m_user->id() + "/" + extId); };
    EXPECT_EQ(stored("kept")->unread(), 4); // a new row keeps the markers

    int announced = 0;
    auto token = app::AppState::shared().addStreamObserver([&](const Stream::Object*, int) { ++announced; });
    // Leaving the row and coming back announces twice, once for no stream and once for "Delta".
    // This is the count that the repeated selection must not raise.
    sidebar->tableView()->deselectAll();
    settle();
    select("Delta");
    EXPECT_EQ(announced, 2); // deselected, then selected again
    // Called on the controller directly, because the row is already selected and its stream
    // current. The marker goes from 4 to 0 without another announcement.
    sidebar->didSelectRowAt(*sidebar->tableView(), pathOf("Delta"));
    settle();
    EXPECT_EQ(stored("kept")->unread(), 0);
    EXPECT_EQ(stored("read")->unread(), 0);
    EXPECT_EQ(announced, 2); // already current: no announcement
}

TEST_F(SidebarTest, InTheFolderLayoutAFolderOpensItsColumnAndAFeedClosesIt) {
    settings().set(std::int64_t{1}, "app.folder-layout");
    open();
    // In this layout folders are plain rows, and their feeds appear in a column of their own.
    EXPECT_EQ(shown().back(), (std::vector<std::string>{"#Folder", "News", "Tech"}));

    select("News");
    ASSERT_TRUE(m_root.folder);
    EXPECT_EQ(m_root.opened, 1);
    ASSERT_TRUE(m_root.folder->source());
    // The new column is bound to the folder that was selected: its source carries that folder's id
    // and lists only its two feeds.
    EXPECT_EQ(m_root.folder->source()->folderId(), news->id());
    const auto folderRows = test::describe(m_root.folder->source()->data());
    ASSERT_FALSE(folderRows.empty());
    EXPECT_EQ(folderRows.back(), (std::vector<std::string>{"#Feed", "  Alpha", "  Bravo"}));

    // Reading a feed of the folder: selecting the folder again changes nothing.
    const auto alpha = Stream::Object::inFolder(feeds["Alpha"], *news, 0, m_user.get());
    // Makes "Alpha" current as if it had been chosen in the folder's column.
    app::AppState::shared().setStream(&alpha, 0);
    sidebar->tableView()->deselectAll();
    settle();
    // Read after the deselection, which may itself close the column; the later check must count
    // only what selecting "Delta" does.
    const int closedBefore = m_root.closed;
    // Set once more, so that "Alpha" is current when the folder is selected, whatever the
    // deselection did to the current stream.
    app::AppState::shared().setStream(&alpha, 0);
    select("News");
    EXPECT_EQ(app::AppState::shared().streamId()->stream, feeds["Alpha"]->id());
    EXPECT_EQ(m_root.opened, 1);

    // "Delta" lies outside the folder, so the column is closed exactly once and the root lets go
    // of it.
    select("Delta");
    EXPECT_EQ(m_root.closed, closedBefore + 1);
    EXPECT_FALSE(m_root.folder);
}

TEST_F(SidebarTest, TheFolderColumnCountsItsFolderAndDeselectingItsLastRowMakesTheFolderCurrent) {
    settings().set(std::int64_t{1}, "app.folder-layout");
    // 99 for the account against 4 for the folder: a column that read the wrong total would show
    // it at once.
    write([&] { m_user->setUnreadCount(99); });
    open();
    select("News");
    ASSERT_TRUE(m_root.folder);
    // This second owner keeps the column alive to the end of the test, even if the root closes it.
    auto folder = m_root.folder;
    // The root only gave the column a frame, so the first reload and the layout are made here, in
    // the same order as in open().
    folder->tableView()->reloadOnFirstAppearance();
    settle();
    folder->tableView()->layout();
    const auto& cells = folder->tableView()->tableLayout().cellForIndexPath();
    ASSERT_TRUE(cells.contains(makeIndexPath(0, 0)));
    auto all = std::dynamic_pointer_cast<lists::AllItemsCell>(cells.at(makeIndexPath(0, 0)));
    ASSERT_TRUE(all);
    // The totals come from the store after the row is there, hence the wait before the text is
    // checked.
    ASSERT_TRUE(test::runMainUntil([&] { return all->totals().unread == 4; })) << all->totals().unread;
    EXPECT_EQ(all->cstring(), "4"); // the folder's, not the account's 99

    const auto& data = folder->source()->data();
    // The feeds are the last section and row 0 is its header, so "Alpha" is row 1; the title is
    // checked before the path is used.
    const IndexPath alpha = makeIndexPath(static_cast<std::int64_t>(data.size()) - 1, 1);
    ASSERT_EQ(data.back()[1].title, "Alpha");
    folder->tableView()->selectRow(alpha, 0);
    settle();
    EXPECT_EQ(app::AppState::shared().streamId()->stream, feeds["Alpha"]->id());
    // Having no row selected in a folder's column means the folder itself, so the current stream
    // becomes "News" and not none.
    folder->tableView()->deselectAll();
    settle();
    ASSERT_TRUE(app::AppState::shared().streamId());
    EXPECT_EQ(app::AppState::shared().streamId()->stream, news->id());
}

TEST_F(SidebarTest, CollapsingASectionAnimatesItsHeaderAndHidesItsRows) {
    open();
    auto header = cellOf<lists::SectionHeaderCell>("Feed");
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->expanded());
    EXPECT_EQ(header->buttonCollapsed()->alpha(), 0);

    // Goes through the header's button, as a press would. The choice is stored in the account's
    // defaults and the header changes at once, while the rows leave only with the relayout further
    // down.
    ASSERT_TRUE(sidebar->performActionForButton(*sidebar->tableView(), *header->button(), pathOf("Feed")));
    EXPECT_EQ(User::Defaults::forUser(*m_user)->value("section.collapsed.Feed"),
              std::optional<platform::PropertyValue>(platform::PropertyValue(true)));
    EXPECT_FALSE(header->expanded());
    // The "+" fades in on the list spring rather than jumping.
    EXPECT_TRUE(corekit::anim::AnimatableViewAnimator::Checker(header->buttonCollapsed()).isAnimating());
    relayout();
    // Section 3 is the feeds, after the account rows, the saved searches and the tags. The header
    // stays, since it is what opens the section again.
    EXPECT_EQ(shown()[3], (std::vector<std::string>{"#Feed"}));
    // A collapsed section has no spacing around it.
    EXPECT_EQ(sidebar->heightForHeaderInSection(*sidebar->tableView(), 3), 0);
    // The folders, in section 4, are still open and keep their spacing.
    EXPECT_GT(sidebar->heightForHeaderInSection(*sidebar->tableView(), 4), 0);

    // A reused header lands in its end state at once.
    header->setItem(sidebar->source()->row(pathOf("Feed")));
    EXPECT_FALSE(corekit::anim::AnimatableViewAnimator::Checker(header->buttonCollapsed()).isAnimating());
    // The "+" rests at 0.7, not at full opacity, so an animation's target and the value set
    // directly must agree on it.
    EXPECT_NEAR(header->buttonCollapsed()->alpha(), 0.7, 1e-6);

    ASSERT_TRUE(sidebar->toggleSection(pathOf("Feed")));
    relayout();
    // The header and the five feeds outside folders.
    EXPECT_EQ(shown()[3].size(), 6u);
}

TEST_F(SidebarTest, ToggleOnAFeedInAnExpandedFolderCollapsesTheFolderAndSelectsIt) {
    Folder::setExpanded(true, news->id(), true);
    open();
    // A feed's row stands for the folder it is in. Its own row vanishes with the collapse, so the
    // selection has to land on a row that remains, the folder's.
    ASSERT_TRUE(sidebar->toggleFolder(pathOf("Alpha")));
    EXPECT_FALSE(Folder::isExpanded(news->id()));
    relayout();
    EXPECT_EQ(shown().back(), (std::vector<std::string>{"#Folder", "News", "Tech"}));
    // Exactly one row is selected: the folder replaces the feed and is not added to it.
    ASSERT_EQ(sidebar->tableView()->indexPathsForSelectedRows().size(), 1u);
    EXPECT_EQ(sidebar->tableView()->indexPathsForSelectedRows()[0], pathOf("News"));

    // On a folder's own row the same call toggles that folder, here from closed to open.
    ASSERT_TRUE(sidebar->toggleFolder(pathOf("Tech")));
    EXPECT_TRUE(Folder::isExpanded(tech->id()));
    EXPECT_FALSE(sidebar->toggleFolder(pathOf("Delta"))); // neither a folder nor in one
}

TEST_F(SidebarTest, TheCaptionIsTheNotSyncedTextUntilTheFirstSyncThenItsDate) {
    open();
    // The connector is used under its lock. The text is returned from the block, so the lock is
    // free again before the test waits on main.
    const auto notSynced = synchronized(ServiceConnector::lock(),
                                        [&] { return ServiceConnector::connector(*m_user)->notSyncedStatusText(); });
    EXPECT_EQ(sidebar->caption(), notSynced);
    EXPECT_FALSE(sidebar->captionSyncing());
    const double when = 1'700'000'000;
    write([&] { m_user->didSync(when); });
    // The new date reaches the sidebar through a notice, so the test waits for the caption to
    // leave the old text before comparing it.
    ASSERT_TRUE(test::runMainUntil([&] { return sidebar->caption() != notSynced; }));
    // The expected text comes from the same formatter, so the check holds in any time zone and
    // language.
    EXPECT_EQ(sidebar->caption(), DateFormatter::standardDateAndTime().string(when));
    // Only a running sync of the current account is pushed: nothing runs here.
    sidebar->refreshSyncingCaption(m_user->id());
    SidebarController::refreshSyncingCaptions(m_user->id());
    EXPECT_FALSE(sidebar->captionSyncing());
    EXPECT_TRUE(m_root.captions.empty());

    // Without an account there is no caption, nothing can be subscribed to, and the table has no
    // sections at all, not empty ones.
    sidebar->userDidChangeTo(nullptr, 0);
    EXPECT_FALSE(sidebar->caption());
    EXPECT_FALSE(sidebar->canSubscribe());
    EXPECT_EQ(sidebar->numberOfSectionsIn(*sidebar->tableView()), 0);
}

// A failed last sync is the caption, in plain words, with when the account last synced well; no network at all is
// one calm "Offline"; the first good sync brings the date back.
TEST_F(SidebarTest, TheCaptionNamesAFailedSyncWithTheLastGoodOneUntilASyncSucceeds) {
    // Shared with the hook, which the list threads may still call after the test's body has ended, until TearDown
    // puts the hooks back.
    struct Failure {
        std::mutex lock;
        std::optional<Error> error; // lock
    };
    const auto failure = std::make_shared<Failure>();
    // Starts from the hooks SetUp installed and replaces one of them, so the section titles stay
    // as they were.
    auto hooks = ConnectorHooks::current();
    hooks.lastSyncError = [failure](const User&) {
        std::lock_guard guard(failure->lock);
        return failure->error;
    };
    ConnectorHooks::install(hooks);
    const double when = 1'700'000'000;
    // A good sync is stored before the column opens; its date is the second half of the captions
    // below.
    write([&] { m_user->didSync(when); });
    open();
    const auto lastGood = DateFormatter::standardDateAndTime().string(when);
    ASSERT_TRUE(test::runMainUntil([&] { return sidebar->caption() == lastGood; }));
    // Stores the outcome, then posts the notice that a sync's state changed for this account. The
    // inner block frees the mutex before the post: an observer that asks the hook takes the same
    // mutex, and locking it twice on one thread would not return.
    const auto endWith = [&](std::optional<Error> error) {
        {
            std::lock_guard guard(failure->lock);
            failure->error = std::move(error);
        }
        platform::NotificationCenter::defaultCenter().post(std::string(kUserSyncStateDidChangeNotification), {},
                                                           {{"id", m_user->id()}});
    };
    struct Case {
        const char* name;
        Error error;
        std::string caption;
    };
    // Two of the errors come from the connection and the others from the service. Those that
    // concern the server name the cause and then the last good sync, joined by a dot; being
    // offline drops the date.
    const Case cases[] = {
        {"unreachable", platform::urlError(platform::URLErrorCode::cannotConnectToHost),
         "Couldn't reach the server \u00b7 " + lastGood},
        {"refused", unableToSignInError(), "The server refused the password \u00b7 " + lastGood},
        {"busy", serviceError("Service Unavailable", 503), "The sync server is busy \u00b7 " + lastGood},
        {"offline", platform::urlError(platform::URLErrorCode::notConnectedToInternet), "Offline"},
    };
    // The cases run on one open sidebar, so each caption also has to replace the one before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        endWith(c.error);
        EXPECT_TRUE(test::runMainUntil([&] { return sidebar->caption() == c.caption; })) << *sidebar->caption();
        EXPECT_FALSE(sidebar->captionSyncing());
    }
    // With the error gone the date returns, though no new sync date has been stored.
    endWith(std::nullopt);
    EXPECT_TRUE(test::runMainUntil([&] { return sidebar->caption() == lastGood; })) << *sidebar->caption();
}

TEST_F(SidebarTest, ASavedSearchDrawsPocketsSymbolsUnderPocketAndTheMagnifierElsewhere) {
    // A second account on another service, so the same search suffix can be drawn for both.
    const auto pocket = addUser("Pocket", "me");
    auto cell = CoreTableViewCell::make<StreamCell>(corekit::tables::CoreTableViewCellStyle::defaultStyle, "cell");
    const ui::Size box = cell->imageSize();
    // The placeholder's pixels for a saved search of the account whose id ends in the suffix.
    auto drawn = [&](const User& account, const std::string& suffix) {
        // The account is made current and also named in the row's id, so nothing in the cell still
        // refers to the one drawn before.
        app::AppState::shared().saveUser(&account);
        Stream::Object row;
        row.isSavedSearch = true;
        row.title = "Search";
        row.id = {.user = account.id(), .stream = account.id() + "/SavedSearch" + suffix};
        cell->setItem(std::nullopt);
        cell->setItem(row);
        // The placeholder alone is drawn into an image at scale 1, one pixel for each point,
        // without the row around it.
        const auto image = corekit::makeImage(
            box, 1, [&](ui::GraphicsContext&) { cell->drawImagePlaceholder(ui::Rect(0, 0, box.width, box.height)); });
        return ui::bitmapOfSurface(image->surface());
    };
    auto inked = [](const ui::Bitmap& bitmap) {
        // The top byte of a pixel is its alpha, so this counts the pixels that are not fully
        // transparent: 0xff336699 counts, 0x00000000 does not.
        return std::count_if(bitmap.pixels.begin(), bitmap.pixels.end(), [](std::uint32_t p) { return p >> 24; });
    };
    const auto videos = drawn(*pocket, "/videos");
    const auto images = drawn(*pocket, "/images");
    const auto magnifier = drawn(*m_user, "/videos");
    EXPECT_GT(inked(videos), 0);
    EXPECT_GT(inked(images), 0);
    EXPECT_GT(inked(magnifier), 0);
    // The suffix picks the symbol within the Pocket account, and the next check keeps the suffix
    // and changes the account. Together they show that both take part in the choice.
    EXPECT_NE(videos, images);
    EXPECT_NE(videos, magnifier);
    EXPECT_EQ(inked(drawn(*pocket, "/recent")), 0) << "no Pocket symbol for other searches";
}

TEST_F(SidebarTest, ASyncStateNoticeFromTheWriterWhileMainWaitsOnItCompletes) {
    open();
    const auto expected = sidebar->caption();
    bool posted = false;
    // Main is blocked here until the writer's block returns, and the notice is posted from inside
    // that block. An observer that waited for main would leave each waiting for the other, so
    // reaching the next line is the main result.
    Store::IO::writer()->performAndWait(false, [&](platform::Database&) {
        platform::NotificationCenter::defaultCenter().post(std::string(kSyncStateDidChange));
        posted = true;
    });
    EXPECT_TRUE(posted);
    settle();
    // No sync is running, so the late refresh must leave the caption as it was.
    EXPECT_EQ(sidebar->caption(), expected);
    EXPECT_FALSE(sidebar->captionSyncing());
}

TEST_F(SidebarTest, RowsDropLateAnswersForWhatTheyShowedBefore) {
    auto icons = std::make_shared<FakeIcons>();
    // Installed before the cell gets its first row, because the icon is asked for when the item is
    // set.
    lists::SidebarIcons::install(icons);
    write([&] {
        feeds["Delta"]->setLink("https://delta.example/");
        feeds["Echo"]->setLink("https://echo.example/");
    });
    auto cell = CoreTableViewCell::make<StreamCell>(corekit::tables::CoreTableViewCellStyle::defaultStyle, "cell");
    const auto image = ui::Image::fromBitmap(ui::Bitmap{4, 4, std::vector<std::uint32_t>(16, 0xff336699u)});
    cell->setItem(Stream::Object::topLevel(feeds["Delta"], 0, m_user.get()));
    ASSERT_EQ(icons->asked.size(), 1u);
    // A copy, since the request for "Echo" is later appended to the same vector and may move its
    // elements.
    auto deltaAnswer = icons->asked[0];

    // An icon drawn for another face than the sidebar's current one is dropped.
    deltaAnswer.completion(corekit::CoreFace::dark(), deltaAnswer.url, image);
    EXPECT_FALSE(cell->image());

    // Reused for another stream before the old observer and icon answered: neither changes the row.
    cell->prepareForReuse();
    cell->setItem(Stream::Object::topLevel(feeds["Echo"], 0, m_user.get()));
    // The face is the right one this time, so the answer can only be refused because the row now
    // shows another stream.
    deltaAnswer.completion(deltaAnswer.face, deltaAnswer.url, image);
    EXPECT_FALSE(cell->image());
    // The title of the stream shown before changes in the store; an observer left over from it
    // would write the new name into this row.
    write([&] { feeds["Delta"]->setTitle("Delta renamed"); });
    settle();
    EXPECT_EQ(cell->title(), "Echo");

    // The row's own answer lands.
    ASSERT_EQ(icons->asked.size(), 2u);
    icons->asked[1].completion(icons->asked[1].face, icons->asked[1].url, image);
    EXPECT_EQ(cell->image(), image);

    // A deleted stream invalidates the observer and leaves the row as it was.
    write([&] { feeds["Echo"]->setTitle("Echo renamed"); });
    // Shows that the row does follow its present stream, so the unchanged title after the removal
    // is not the result of a missing observer.
    ASSERT_TRUE(test::runMainUntil([&] { return cell->title() == "Echo renamed"; }));
    write([&] { database()->remove(feeds["Echo"]); });
    settle();
    EXPECT_EQ(cell->title(), "Echo renamed");
    EXPECT_EQ(cell->image(), image);
    // The cell still holds its stream object after the removal, but the object is invalid; title
    // and image stay because the row keeps what it last drew.
    EXPECT_TRUE(cell->stream()->isInvalidated());
}

} // namespace
} // namespace tarvel
