#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/ArticleListTestSupport.h"
#include "appcore/DefaultBrowser.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "lists/DayHeader.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/State.h"

namespace tarvel::app {
namespace {

using namespace std::chrono_literals;

class ArticleListColumnTest : public test::ArticleListTest {};

TEST_F(ArticleListColumnTest, AStreamListsItsArticlesInDaySectionsWithTheDatelessSectionLast) {
    showList();
    select(allArticles());
    ASSERT_TRUE(items->source());
    EXPECT_EQ(rowCount(), kArticles);
    const auto names = sectionNames();
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names.back(), "0");
    const auto titles = headerTitles();
    ASSERT_EQ(titles.size(), 5u);
    EXPECT_EQ(titles[0], "Today");
    EXPECT_EQ(titles[1], "Yesterday");
    EXPECT_EQ(titles[2], lists::DayHeader::dayTitle(names[2]));
    EXPECT_NE(titles[2].find(names[2].substr(0, 4)), std::string::npos) << "a full date with its year: " << titles[2];
    EXPECT_EQ(titles[4], "") << "the dateless section has no day";
    EXPECT_EQ(items->tableView()->numberOfRowsInSection(4), 1);

    // A feed's own list.
    select(feedRow(1));
    EXPECT_EQ(rowCount(), kArticles / 3);
}

TEST_F(ArticleListColumnTest, DayKeysThatAreNoDayHaveNoTitle) {
    for (const auto* key : {"", "0", "2024011", "202401011", "2024O101", "20240231", "20241301"})
        EXPECT_EQ(lists::DayHeader::dayTitle(key), "") << key;
    EXPECT_FALSE(lists::DayHeader::dayTitle("20240229").empty());
}

TEST_F(ArticleListColumnTest, GroupedByFeedTheSectionsAreTheFeedTitles) {
    settings().set(true, "app.item-group-by-feed");
    showList();
    select(allArticles());
    auto titles = headerTitles();
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));

    // A single feed is never grouped by feed, and a grouping change there keeps the list.
    select(feedRow(0));
    const auto shown = items->source();
    EXPECT_EQ(headerTitles().front(), "Today");
    settings().set(false, "app.item-group-by-feed");
    items->itemGroupingDidChange();
    EXPECT_EQ(items->source(), shown);
}

TEST_F(ArticleListColumnTest, SelectingTheSameRowTwiceKeepsTheSourceAndARenameIsNoNewRow) {
    showList();
    select(allArticles());
    const auto first = items->source();
    ASSERT_TRUE(first);
    auto renamed = allArticles();
    renamed.title = "Everything";
    select(renamed);
    EXPECT_EQ(items->source(), first);
    select(feedRow(0));
    EXPECT_NE(items->source(), first);
}

TEST_F(ArticleListColumnTest, AClickMakesTheArticleCurrentAndAFilterChangeKeepsItWhileListed) {
    showList();
    select(allArticles());
    auto table = items->tableView();
    const int starredAndRead = 7; // starred, read
    ASSERT_TRUE(pathOf(starredAndRead));
    table->selectRow(*pathOf(starredAndRead), 0);
    frames(30);
    EXPECT_EQ(AppState::shared().itemId(), articleId(starredAndRead));

    const auto before = items->source();
    AppState::shared().setFilter(kFilterStarred);
    frames(30);
    ASSERT_NE(items->source(), before) << "a filter change rebuilds";
    EXPECT_EQ(rowCount(), 9);
    EXPECT_EQ(selectedId(), articleId(starredAndRead));
    EXPECT_EQ(AppState::shared().itemId(), articleId(starredAndRead));

    // Article 7 is read, but open: the unread list keeps it, listed and selected, until the row changes.
    AppState::shared().setFilter(kFilterUnread);
    frames(30);
    EXPECT_EQ(rowCount(), kArticles / 3 + 1);
    EXPECT_EQ(selectedId(), articleId(starredAndRead));
    EXPECT_EQ(AppState::shared().itemId(), articleId(starredAndRead));
}

// Collapsing a folder selects the folder's row: an article of its feed stays open in the folder's list, and one of
// another list closes.
TEST_F(ArticleListColumnTest, AnotherListKeepsTheArticleBeingReadWhileItHoldsIt) {
    showList();
    select(feedRow(0));
    const int article = 3; // of feed 0, "Alpha"
    ASSERT_TRUE(pathOf(article));
    items->tableView()->selectRow(*pathOf(article), 0);
    frames(30);
    ASSERT_EQ(AppState::shared().itemId(), articleId(article));

    select(allArticles());
    EXPECT_EQ(selectedId(), articleId(article)) << "the list of every article holds it";
    EXPECT_EQ(AppState::shared().itemId(), articleId(article));

    select(feedRow(1));
    EXPECT_EQ(selectedId(), std::nullopt) << "another feed's list does not";
    EXPECT_EQ(AppState::shared().itemId(), std::nullopt);
}

TEST_F(ArticleListColumnTest, AnOrderChangeReloadsOnlyTheUnreadList) {
    showList();
    select(allArticles());
    const auto all = items->source();
    settings().set(std::int64_t{1}, "app.item-order");
    items->itemOrderDidChange();
    EXPECT_EQ(items->source(), all) << "the all-articles list has one order";

    settings().removeObject("app.item-order");
    AppState::shared().setFilter(kFilterUnread);
    frames(30);
    const auto unread = items->source();
    auto newestFirst = sectionNames();
    settings().set(std::int64_t{1}, "app.item-order");
    items->itemOrderDidChange();
    ASSERT_NE(items->source(), unread);
    std::reverse(newestFirst.begin(), newestFirst.end());
    EXPECT_EQ(sectionNames(), newestFirst) << "oldest first";
}

TEST_F(ArticleListColumnTest, AFolderShownInItsOwnColumnLeavesTheListEmpty) {
    showList();
    test::SubscriptionFixture fixture(user);
    auto folder = fixture.add<Folder>("News");
    fixture.putIn(*folder, {feeds[0]});
    settings().set(std::int64_t{1}, "app.folder-layout");
    select(Stream::Object::topLevel(folder, 0, user.get()));
    EXPECT_FALSE(items->source());
    EXPECT_EQ(rowCount(), 0);
}

// An empty feed whose last fetch failed says so where the person looks, and follows the feed's error as it comes and
// goes while the list is shown.
TEST_F(ArticleListColumnTest, AnEmptyFeedWhoseFetchFailedSaysItCouldNotBeRead) {
    test::SubscriptionFixture fixture(user);
    auto empty = fixture.add<Feed>("Delta");
    fixture.setRequestError(*empty);
    showList();
    select(Stream::Object::topLevel(empty, 0, user.get()));
    ASSERT_TRUE(items->source());
    const std::string failed = "Tarvel couldn't read this feed. The warning button above the subscriptions opens Feed "
                               "Issues, which says why; refresh to try again.";
    EXPECT_TRUE(test::runMainUntil([&] { return items->emptyText() == failed; })) << items->emptyText().value_or("");

    fixture.setRequestError(*empty, false); // the next refresh read it
    EXPECT_TRUE(test::runMainUntil([&] { return items->emptyText() == "No Articles"; }))
        << items->emptyText().value_or("");

    fixture.setRequestError(*empty);
    items->setSearchText("nothing like it");
    EXPECT_EQ(items->emptyText(), "No Matching Articles");
    items->setSearchText("");
    select(feedRow(0));
    EXPECT_TRUE(test::runMainUntil([&] { return !items->emptyText(); })) << "a failed feed with articles lists them";
}

TEST_F(ArticleListColumnTest, TheTitleFillsTheRowsFormatWithTheFilterAsPlainText) {
    showList();
    database()->write([&] { database()->object<Stream>(feeds[0]->id())->setTitle("Deals %@ %s%n"); });
    const auto feed = database()->object<Stream>(feeds[0]->id());
    struct Case {
        Stream::Object row;
        std::string title;
    };
    const Case cases[] = {
        {allArticles(), "All Items"},
        {Stream::Object::scopeOf(feed, 0, user.get()), "All Items in Deals %@ %s%n"},
        {Stream::Object::topLevel(feed, 0, user.get()), "Deals %@ %s%n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        select(c.row);
        EXPECT_EQ(items->listTitle(), c.title);
    }
}

TEST_F(ArticleListColumnTest, ARenamedFeedKeepsItsListAndTakesTheNewTitle) {
    showList();
    select(feedRow(2));
    const auto shown = items->source();
    database()->write([&] { database()->object<Stream>(feeds[2]->id())->setTitle("Gamma Weekly"); });
    postStreamDidRename(feeds[2]->id(), "Gamma Weekly");
    EXPECT_EQ(items->listTitle(), "Gamma Weekly");
    EXPECT_EQ(items->source(), shown);
}

TEST_F(ArticleListColumnTest, RestoringSelectsTheArticleAndScrollsItToTheTop) {
    showList();
    ASSERT_TRUE(items->restore(allArticles(), database()->object<Item>(articleId(40))));
    frames(30);
    EXPECT_EQ(selectedId(), articleId(40));
    EXPECT_EQ(lists::ListGlobals::selectedItemId(), std::nullopt) << "found, so no longer waited for";
    EXPECT_GT(items->tableView()->bounds().minY(), 0) << "scrolled down to it";
}

TEST_F(ArticleListColumnTest, TheCurrentArticleSelectedAgainRevealsThePaneAndDeselectingClearsIt) {
    showList();
    select(allArticles());
    auto table = items->tableView();
    table->selectRow(*pathOf(4), 0);
    frames(30);
    ASSERT_EQ(AppState::shared().itemId(), articleId(4));
    log.clear();
    items->didSelectRowAt(*table, *pathOf(4));
    EXPECT_EQ(std::count(log.begin(), log.end(), "article: reveal"), 1) << "the same article again shows the pane";

    table->deselectAll();
    frames(30);
    EXPECT_EQ(AppState::shared().itemId(), std::nullopt);
}

TEST_F(ArticleListColumnTest, AnOpenedArticleIsSelectedThroughTheColumnOnlyWhenListed) {
    showList();
    select(allArticles());
    ArticleListColumn& column = *items;
    ASSERT_TRUE(column.selectListed(*database()->object<Item>(articleId(4))));
    frames(30);
    EXPECT_EQ(selectedId(), articleId(4));
    EXPECT_EQ(AppState::shared().itemId(), articleId(4)) << "the list's own selection made it current";

    // Waiting for the next list: picked up once it is in.
    lists::ListGlobals::setSelectedItemId(articleId(10));
    column.reselectSelectedItem();
    EXPECT_EQ(selectedId(), articleId(10));
    EXPECT_EQ(lists::ListGlobals::selectedItemId(), std::nullopt);

    AppState::shared().setFilter(kFilterUnread);
    frames(30);
    const auto current = AppState::shared().itemId();
    const auto selected = selectedId();
    EXPECT_FALSE(column.selectListed(*database()->object<Item>(articleId(1)))) << "read, so not listed";
    frames(30);
    EXPECT_EQ(selectedId(), selected);
    EXPECT_EQ(AppState::shared().itemId(), current);
}

// Moves the sidebar selection one stream on for each key-down it receives, as the sidebar does.
class StreamStepper final : public corekit::CoreKitView {
public:
    using CoreKitView::CoreKitView;
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const ui::Event&) override {
        if (next < streams.size())
            AppState::shared().setStream(&streams[next++], 1);
    }
    std::vector<Stream::Object> streams;
    std::size_t next = 0;
};

TEST_F(ArticleListColumnTest, AKeyHeldAcrossTenStreamsBuildsTheFirstAndTheLastSource) {
    showList();
    auto stepper = std::make_shared<StreamStepper>(ui::Rect(0, 0, 10, 10));
    test::SubscriptionFixture fixture(user);
    for (int i = 0; i < 7; ++i)
        fixture.add<Feed>("Extra " + std::to_string(i));
    stepper->streams = {allArticles(), feedRow(0), feedRow(1), feedRow(2)};
    for (const auto& stream : fixture.listed())
        if (stream->title().starts_with("Extra"))
            stepper->streams.push_back(Stream::Object::topLevel(stream, 0, user.get()));
    ASSERT_EQ(stepper->streams.size(), 11u);
    stepper->streams.erase(stepper->streams.begin() + 10, stepper->streams.end());
    root->view()->addSubview(stepper);
    window->makeFirstResponder(stepper);

    std::set<const void*> built;
    auto note = [&] {
        if (items->source())
            built.insert(items->source().get());
    };
    ui::Event key;
    key.type = ui::EventType::keyDown;
    key.keyCode = 125;
    key.characters = key.charactersIgnoringModifiers = std::u32string(1, U'\uF701');
    for (int press = 0; press < 10; ++press) {
        key.isARepeat = press > 0;
        window->sendEvent(key);
        note();
        clock.advance(platform::Clock::seconds(lists::ArticleListController::kKeyRepeatInterval));
        test::drainMainQueue();
        note();
    }
    EXPECT_EQ(built.size(), 1u) << "only the first press builds while the key is down";
    EXPECT_EQ(rowCount(), 0) << "the list stays empty while the key repeats";

    key.type = ui::EventType::keyUp;
    key.isARepeat = false;
    window->sendEvent(key);
    clock.advance(platform::Clock::seconds(lists::ArticleListController::kKeyRepeatInterval));
    test::drainMainQueue();
    note();
    EXPECT_EQ(built.size(), 2u);
    ASSERT_TRUE(items->source());
    EXPECT_EQ(items->source()->streamObject(), stepper->streams.back());
}

// Launches recorded instead of made.
class FakeLauncher final : public AppInfoProvider {
public:
    std::optional<std::string> applicationName(std::string_view) override { return std::nullopt; }
    std::optional<std::string> defaultApplicationName(std::string_view) override { return std::nullopt; }
    bool launch(std::string_view, std::string_view url) override { return record(url); }
    bool launchDefault(std::string_view url) override { return record(url); }
    bool record(std::string_view url) {
        launched.emplace_back(url);
        return true;
    }
    std::vector<std::string> launched;
};

TEST_F(ArticleListColumnTest, CommandClickOpensAWebLinkButNeverALocalFile) {
    settings().removeObject("app.default-browser");
    database()->write(
        [&] { database()->object<Item>(articleId(1))->setLink("file:///usr/share/applications/x.desktop"); });
    FakeLauncher launcher;
    AppInfoProvider::Override installed(launcher);
    std::vector<std::string> asked;
    setExternalLinkConfirmation([&](const std::string& url, std::function<void(bool)>) { asked.push_back(url); });
    showList();
    select(allArticles());
    frames(60);

    auto click = [&](int n, std::uint64_t modifiers) {
        const auto path = pathOf(n);
        ASSERT_TRUE(path);
        auto table = items->tableView();
        table->scrollRowToVisible(*path, 0);
        frames(30);
        const auto& cells = table->tableLayout().cellForIndexPath();
        ASSERT_TRUE(cells.contains(*path));
        const auto& cell = *cells.at(*path);
        const ui::Rect rect = cell.convertRectToView(cell.bounds(), nullptr);
        for (const auto type : {ui::EventType::leftMouseDown, ui::EventType::leftMouseUp}) {
            ui::Event event;
            event.type = type;
            event.locationInWindow = {rect.midX(), rect.midY()};
            event.clickCount = 1;
            event.modifierFlags = modifiers;
            window->sendEvent(event);
        }
        frames(30);
    };
    click(0, ui::modifierFlags::command);
    EXPECT_EQ(AppState::shared().itemId(), articleId(0));
    EXPECT_EQ(launcher.launched, std::vector<std::string>{"https://example.org/a0"});

    click(1, ui::modifierFlags::command);
    EXPECT_EQ(AppState::shared().itemId(), articleId(1)) << "the row is selected all the same";
    EXPECT_EQ(launcher.launched.size(), 1u) << "a file: link is never launched";
    EXPECT_TRUE(asked.empty());

    click(2, ui::modifierFlags::command | ui::modifierFlags::shift);
    EXPECT_EQ(AppState::shared().itemId(), articleId(2));
    EXPECT_EQ(launcher.launched.size(), 1u) << "Command-Shift-click only selects";
    setExternalLinkConfirmation(nullptr);
}

} // namespace
} // namespace tarvel::app
