/*
 * Checks how article lists get, share, measure, refresh and drop their rows, mostly with a
 * recording text measure in place of the toolkit's. The fixture installs a cache that hands
 * measuring to that recorder; a list opened afterwards takes its rows from the installed cache and
 * offers them once measured. The recorder can hold measuring at a gate, which lets a test look at
 * a list midway. The installed cache, current root and saved user are reached through static
 * calls, so they are put back after each test. Some tests skip the lists and call a cache or a
 * single row directly.
 */
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>

#include "appcore/AppState.h"
#include "appcore/ArticleListColumn.h"
#include "appcore/ArticlePaneColumn.h"
#include "appcore/RootAccess.h"
#include "lists/SnapshotCache.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Feed.h"
#include "store/Items.h"
#include "store/State.h"
#include "store/Streamable.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel {
namespace {

using Source = ArticleListSource;
using TextSize = ArticleListSourceObject::TextSize;

constexpr double kMarch1 = 1709294400;
// Padding and line height differ enough to read a result by eye: 60 means room for title and
// summary, 60 - 20 = 40 means room for one text.
constexpr double kPadding = 60;
constexpr double kLine = 20;

// A text measure that notes what it was asked, on which thread, and can hold the measuring threads at a gate.
class RecordingMeasure {
public:
    struct Call {
        std::string text;
        double padding;
        std::string thread;
    };

    // Notes the call before waiting at the gate, so waitForCalls can return while the measuring
    // thread is still held here. The wait gives up the lock, which lets calls() and setOpen() run
    // meanwhile. The heights are the padding plus 1 and plus 2, so a result also shows the padding
    // it was made with.
    std::vector<TextSize> operator()(std::string_view text, double padding) {
        // Linux limits a thread name to 16 bytes with its closing zero, so this buffer holds a
        // whole one.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::unique_lock lock(m_lock);
        m_calls.push_back({std::string(text), padding, name});
        // One condition variable serves two kinds of waiter, the test in waitForCalls and the
        // threads at the gate, so a notify_one could wake the wrong one.
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
        // The width tells the texts apart: the length of the text measured.
        return {{static_cast<double>(text.size()), padding + 1}, {150, padding + 2}};
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    void setOpen(bool open) {
        std::lock_guard lock(m_lock);
        m_open = open;
        m_changed.notify_all();
    }
    // Counts the calls since the recorder was made, as the list of calls is not cleared. There is
    // no time limit: asking for more calls than the code under test makes blocks the test for
    // good.
    void waitForCalls(std::size_t count) {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [&] { return m_calls.size() >= count; });
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
    // Open from the start, so that tests which don't care about the gate run straight through.
    bool m_open = true;
};

// The main window's root as the lists reach it: an article list counting its relayouts and a pane showing one
// article.
class CacheRoot final : public app::RootAccess, public app::ArticleListColumn, public app::ArticlePaneColumn {
public:
    // The root and both columns are one object, so whatever path the code takes from the root ends
    // in the same counters.
    app::ArticleListColumn* itemsCtrl() override { return this; }
    app::ArticlePaneColumn* articleController() override { return this; }
    void refreshRowHeights() override { ++relayouts; }
    // What the root's other columns and its navigation answer does not reach the row cache.
    app::AccountsColumn* usersCtrl() override { return nullptr; }
    app::SidebarColumn* streamsCtrl() override { return nullptr; }
    app::BrowserColumn* browserController() override { return nullptr; }
    app::LayoutClass layoutClass() const override { return app::LayoutClass::Larger; }
    bool hasFolderColumn() const override { return false; }
    bool isLastColumnPinned() const override { return false; }
    std::string listPinTarget() const override { return "streams"; }
    bool isListPinned() const override { return false; }
    std::optional<std::string> pinTargetId(std::string_view, int) const override { return std::nullopt; }
    std::optional<std::string> effectivePinnedColumnId() const override { return std::nullopt; }
    app::SidebarColumn* openFolderColumn(std::optional<std::string>) override { return nullptr; }
    void closeFolderColumn(std::optional<std::string>) override {}
    bool closeArticle() override { return false; }
    bool closeBrowser() override { return false; }
    bool restore(const Stream::Object&, const std::shared_ptr<Item>&) override { return false; }
    void deselectAll() override {}
    void selectPrevious(bool) override {}
    void setTitleAlignment(int) override {}
    bool restore(const std::shared_ptr<Item>&) override { return false; }
    void reveal() override {}
    void selectNext(bool) override {}
    std::shared_ptr<Item> item() const override { return shown; }
    // Copies the title at the moment of the call, so a later change to the article can't alter
    // what was recorded. A null article is noted with an empty title.
    void itemDidChangeTo(const std::shared_ptr<Item>& item, int selectionDirection, bool restoring) override {
        shown = item;
        reshown.push_back({item ? item->title() : "", selectionDirection, restoring});
    }

    struct Reshow {
        std::string title;
        int direction;
        bool restoring;
        friend bool operator==(const Reshow&, const Reshow&) = default;
    };
    int relayouts = 0;
    // Tests assign this directly to put an article in the pane; that leaves reshown empty, so
    // entries there come from itemDidChangeTo alone.
    std::shared_ptr<Item> shown;
    std::vector<Reshow> reshown;
};

class SnapshotCacheTest : public test::ModelTest {
protected:
    // The recording cache is installed before the test body runs, so lists opened there use it
    // unless the test installs another one.
    void SetUp() override {
        test::ModelTest::SetUp();
        m_cache = makeCache({});
        Source::installRowCache(m_cache);
    }
    // The gate opens first: a test that stopped at a failed assertion may have left measuring
    // threads waiting there, and later steps could then wait for them. The current root goes too,
    // since it points to a local of the test body that has ended by now. The base class comes
    // last, as the steps before it still use what it set up.
    void TearDown() override {
        m_measure->setOpen(true);
        Source::installRowCache(nullptr);
        app::RootAccess::setCurrent(nullptr);
        app::AppState::shared().saveUser(nullptr);
        test::ModelTest::TearDown();
    }

    // A feed of the account with its stream, stored.
    std::shared_ptr<Feed> addFeed() {
        std::shared_ptr<Feed> feed;
        // The cast holds because the stream was asked for with Feed as its type. Feed and stream
        // are both added in the same write, so no reader finds one without the other.
        write([&] {
            auto stream = Streamable::fetchOrCreate<Feed>(m_user, "feed", true, *database());
            feed = std::static_pointer_cast<Feed>(stream->representedObject());
            (void)database()->add(feed);
            (void)database()->add(stream);
        });
        return feed;
    }

    // Replaces the measuring in the options given and keeps the rest, so a test names just the
    // capacity or hasher it cares about. The lambdas hold the recorder by shared pointer, which
    // keeps it alive for a cache that outlasts the fixture's own reference.
    std::shared_ptr<lists::SnapshotCache> makeCache(lists::SnapshotCache::Options options) {
        options.measuring = [measure = m_measure] {
            return lists::SnapshotCache::Measuring{
                .measure = [measure](std::string_view text, double padding) { return (*measure)(text, padding); },
                .padding = kPadding,
                .lineHeight = kLine,
                .hideTextPreviews = false};
        };
        return std::make_shared<lists::SnapshotCache>(std::move(options));
    }

    // The defaults let a test write {"a"} for an unread article with both texts; {"b", 0} is a
    // read one, which the unread filter leaves out.
    struct Article {
        std::string extId;
        std::int64_t unread = 1;
        std::string title = "Title";
        std::string summary = "Summary";
    };
    // One write takes in the whole set, and the articles share one date. Each goes into the
    // account's descending list of items, which is where the lists opened by the tests find it.
    void add(const std::vector<Article>& articles) const {
        write([&] {
            for (const auto& article : articles) {
                auto item = makeItem(article.extId, kMarch1, article.unread);
                item->setTitle(article.title);
                item->setSummary(article.summary);
                Item::insertSorted(item, Items::shared(*database())->descending());
            }
        });
    }
    // An article's id is the account's id, a slash and the external id. The tests on removing an
    // account's rows rely on that prefix.
    std::shared_ptr<Item> item(std::string_view extId) const {
        return database()->object<Item>(m_user->id() + "/" + std::string(extId));
    }
    // A loaded list whose measuring has finished, as the table receives it.
    std::shared_ptr<Source> open() {
        auto source = Source::create(true, Stream::Object::allOf(m_user, 0), false);
        // The empty block is there for the waiting: the load was queued on the same io before it,
        // and the tests read the rows as complete once this returns.
        source->io()->performAndWait(false, [](platform::Database&) {});
        return source;
    }
    static void close(std::shared_ptr<Source>& source) {
        // The io is kept by itself because the source may be gone after the reset. Waiting on it
        // afterwards lets work still queued there end before the test goes on. The caller's
        // pointer is null from then on.
        auto io = source->io();
        source.reset();
        io->performAndWait(false, [](platform::Database&) {});
    }
    // Gives plain addresses, to compare whether two lists hold the very same row. They keep
    // nothing alive, so the source has to stay open while they are followed.
    static std::vector<ArticleListSourceObject*> rowsOf(const Source& source) {
        std::vector<ArticleListSourceObject*> rows;
        for (const auto& row : source.data()->items)
            rows.push_back(row.shared().get());
        return rows;
    }

    std::shared_ptr<RecordingMeasure> m_measure = std::make_shared<RecordingMeasure>();
    std::shared_ptr<lists::SnapshotCache> m_cache;
};

TEST_F(SnapshotCacheTest, ListsOverTheSameArticlesShareTheirRowsAndMeasureEachOnceOnTheMeasuringThreads) {
    add({{"a"}, {"b", 0}, {"c"}});
    // The unread list comes first and makes rows for a and c; the list of everything then has to
    // reuse those two and add one for b. That gives 3 measurings, where separate rows would give 2
    // + 3 = 5.
    saveStateFilter(kFilterUnread);
    auto unread = open();
    saveStateFilter(kFilterAll);
    auto all = open();

    const auto unreadRows = rowsOf(*unread);
    const auto allRows = rowsOf(*all);
    ASSERT_EQ(unreadRows.size(), 2U);
    ASSERT_EQ(allRows.size(), 3U);
    for (auto* row : unreadRows)
        EXPECT_NE(std::find(allRows.begin(), allRows.end(), row), allRows.end()) << row->id;
    const auto calls = m_measure->calls();
    EXPECT_EQ(calls.size(), 3U); // a, b and c once each
    // The recorder noted the name of the thread it ran on, so a measuring done on the main thread
    // would show up here under another name.
    for (const auto& call : calls)
        EXPECT_EQ(call.thread, "StringCache");
    for (auto* row : allRows) {
        EXPECT_TRUE(row->isMeasured()) << row->id;
        EXPECT_FALSE(row->title()) << "texts are let go once measured";
        EXPECT_FALSE(row->summary());
    }
    close(unread);
    close(all);
}

TEST_F(SnapshotCacheTest, TheTextAndPaddingFollowTheTextsPresentAndTheHiddenPreviews) {
    struct Case {
        const char* title;
        const char* summary;
        bool hidePreviews;
        const char* text;
        double padding;
    } cases[] = {
        {"", "Only a summary", false, "Only a summary", kPadding - kLine},
        {"Only a title", "", false, "Only a title", kPadding - kLine},
        {"Both", "texts", false, "Both", kPadding},
        {"Both", "texts", true, "Both", kPadding - kLine},
    };
    // The title is measured if there is one, otherwise the summary. A single text gets 60 - 20 =
    // 40 of padding and two get 60, but with previews hidden a title with a summary counts as a
    // title alone and gets 40 again.
    for (const auto& c : cases) {
        auto unsaved = makeItem("x", kMarch1);
        unsaved->setTitle(c.title);
        unsaved->setSummary(c.summary);
        const auto row = ArticleListSourceObject::make(*unsaved, false);
        std::optional<RecordingMeasure::Call> seen;
        const auto measure = [&](std::string_view text, double padding) {
            seen = {std::string(text), padding, ""};
            return std::vector<TextSize>{{150, padding}};
        };
        EXPECT_TRUE(row->prepareTextSizes(measure, kPadding, kLine, c.hidePreviews));
        ASSERT_TRUE(seen) << c.title;
        EXPECT_EQ(seen->text, c.text);
        EXPECT_EQ(seen->padding, c.padding) << c.title << "|" << c.summary;
        // Cleared so that the second call proves two things: prepareTextSizes returns false for a
        // measured row, and it doesn't run the measure to find that out.
        seen.reset();
        EXPECT_FALSE(row->prepareTextSizes(measure, kPadding, kLine, c.hidePreviews)) << "measured once";
        EXPECT_FALSE(seen);
    }
}

// A row keeps its sizes in place when it can: each set comes back exactly as measured, through a refresh that
// forgets it and a measuring that brings a set of another kind; so does the thumbnail's address.
TEST_F(SnapshotCacheTest, ARowGivesBackExactlyTheSizesAndThumbnailItKept) {
    // 120.5 and 61.25 are sums of halves and quarters, which a float stores exactly. 119.1 and
    // 1e-3 have no finite binary form, so a trip through float would change them and the exact
    // comparison below would fail.
    const std::vector<std::vector<TextSize>> sets = {
        {{150, 41.5}},
        {{120.5, 61.25}, {150, 41}},               // single precision holds each number
        {{119.1, 61.25}, {150, 41}},               // a width it would round
        {{120.5, 61.25}, {150, 1e-3}},             // a height it would round
        {{90, 81}, {120.5, 61.25}, {150, 41.125}}, // more than two
    };
    // The third keeps a zero byte inside, which is lost if the length is worked out as for a C
    // string. The last is 19 + 300 + 4 = 323 characters long, more than a one-byte length can
    // count.
    const std::string thumbnails[] = {"", "http://example.org/a.jpg", std::string("a\0b", 3),
                                      "http://example.org/" + std::string(300, 'p') + ".png"};
    for (std::size_t i = 0; i < sets.size(); ++i) {
        auto unsaved = makeItem("x", kMarch1);
        unsaved->setTitle("A title");
        const auto& thumbnail = thumbnails[i % std::size(thumbnails)];
        unsaved->setThumbnail(thumbnail);
        const auto row = ArticleListSourceObject::make(*unsaved, false);
        EXPECT_EQ(row->thumbnail(), thumbnail) << i;
        // Pairs each set with the one after it, and the last, of three sizes, with the first, of
        // one. So a row has to go from few sizes to many and back. With four thumbnails for five
        // sets, the fifth round uses the empty one again.
        const auto& next = sets[(i + 1) % sets.size()];
        // The inner lambda refers to the vector instead of copying it, so the vector must outlive
        // the measuring; the sets do.
        const auto measureAs = [](const std::vector<TextSize>& sizes) {
            return [&sizes](std::string_view, double) { return sizes; };
        };
        ASSERT_TRUE(row->prepareTextSizes(measureAs(sets[i]), kPadding, kLine, false));
        EXPECT_EQ(row->cachedSizes(), sets[i]) << i;
        EXPECT_TRUE(row->isMeasured());
        unsaved->setThumbnail(std::nullopt);
        // The update makes the row forget its sizes and take its texts again. Without it the
        // second prepareTextSizes would return false and leave the old set in place.
        row->update(*unsaved);
        EXPECT_TRUE(row->cachedSizes().empty()) << i;
        EXPECT_EQ(row->thumbnail(), "");
        ASSERT_TRUE(row->prepareTextSizes(measureAs(next), kPadding, kLine, false));
        EXPECT_EQ(row->cachedSizes(), next) << i;
    }
}

// A long list's texts are let go as its rows are measured: the pages they were cut from go back with them, however
// the texts were, and rows let go unmeasured give theirs back too.
TEST_F(SnapshotCacheTest, MeasuredRowsGiveBackThePagesOfTheirTexts) {
    // The count covers the pages of all rows in the process, so the test compares with where it
    // started and not with zero.
    const auto before = ArticleListSourceObject::textPages();
    const std::string summaries[] = {"", std::string("a\0b", 3), std::string(300, 's'), std::string(70000, 'l')};
    std::vector<std::shared_ptr<ArticleListSourceObject>> rows;
    // Titles are empty for every seventh row and summaries go by i % 4, so rows such as 0 and 28
    // have no text at all. prepareTextSizes must still return true for those.
    for (int i = 0; i < 2000; ++i) {
        auto unsaved = makeItem("x" + std::to_string(i), kMarch1);
        unsaved->setTitle(i % 7 ? "Title " + std::to_string(i) : "");
        unsaved->setSummary(summaries[i % std::size(summaries)]);
        rows.push_back(ArticleListSourceObject::make(*unsaved, false));
        ASSERT_EQ(rows.back()->title(), unsaved->title());
        ASSERT_EQ(rows.back()->summary(), unsaved->summary());
    }
    // A quarter of the 2000 rows, 500 of them, carry the 70000-character summary. More than 500
    // new pages means that the short texts took some as well.
    EXPECT_GT(ArticleListSourceObject::textPages(), before + 500) << "one page each for the long summaries";
    const auto measure = [](std::string_view, double padding) { return std::vector<TextSize>{{150, padding}}; };
    // The even rows are measured and stay in the vector, so their pages have to come back while
    // the rows live on. They hold the empty and the 300-character summaries; the odd rows, reset
    // below, hold the other two kinds.
    for (std::size_t i = 0; i < rows.size(); i += 2)
        ASSERT_TRUE(rows[i]->prepareTextSizes(measure, kPadding, kLine, false));
    for (std::size_t i = 1; i < rows.size(); i += 2)
        rows[i].reset();
    EXPECT_LE(ArticleListSourceObject::textPages(), before + 1) << "the page being cut stays";
}

// The fonts are main's; the measuring threads set the text in what main read.
TEST_F(SnapshotCacheTest, TheToolkitMeasuresTheTitleInTheRowFontWithTheListsPaddingOnTheMeasuringThreads) {
    // Takes the place of the recording cache, so that this one test goes through the toolkit's own
    // fonts and text layout.
    Source::installRowCache(std::make_shared<lists::SnapshotCache>());
    add({{"x", 1, "A title long enough to wrap onto more than one line at the narrowest width a row can take", ""}});
    auto list = open();
    ASSERT_EQ(list->data()->items.size(), 1U);
    const auto sizes = list->data()->items.front()->cachedSizes();
    ASSERT_FALSE(sizes.empty());
    // Without a summary the padding is one body line less.
    const double padding = lists::SnapshotCache::rowTextPadding() - lists::SnapshotCache::bodyLineHeight();
    EXPECT_GT(padding, 20);
    EXPECT_TRUE(std::any_of(sizes.begin(), sizes.end(), [](const TextSize& s) { return s.w == 150; }));
    // A height includes the padding, so a height equal to it would mean that no line of text was
    // counted.
    for (const auto& size : sizes)
        EXPECT_GT(size.h, padding) << size.w;
    close(list);
}

TEST_F(SnapshotCacheTest, ARefreshMeasuresTheNewTextAndRedrawsOnlyForTheCurrentAccount) {
    // The reshow waits on this clock, so the test decides when its half second is over. The
    // override ends with the test body.
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    const auto other = addUser("Feedly", "other");
    // The article belongs to the same account in both rounds; what changes is which account is
    // saved as the current one. The row must be measured again in both, but the window is touched
    // in the first alone.
    for (const bool current : {true, false}) {
        SCOPED_TRACE(current ? "the current account" : "another account");
        const std::string extId = current ? "mine" : "theirs";
        add({{extId}});
        // Opening the list puts a measured row in the cache. Without it cachedRow would have
        // nothing to give below, and there would be no old sizes for the refresh to replace.
        auto list = open();
        CacheRoot root;
        app::RootAccess::setCurrent(&root);
        app::AppState::shared().saveUser(current ? m_user.get() : other.get());
        root.shown = item(extId);
        const auto row = *m_cache->cachedRow(item(extId)->id());
        // Stands for a layout already worked out. The refresh has to clear both values, or the row
        // would keep a height that belongs to the old text.
        row->height = 88;
        row->width = 320;

        write([&] { item(extId)->setTitle("A longer, newer title"); });
        m_cache->refreshObject(*item(extId));

        // Read straight after refreshObject, before the main queue is drained, so the new sizes
        // must be there when it returns. The new title has 21 characters, and with a summary
        // present the padding is 60, to which the recorder adds 1.
        EXPECT_EQ(row->cachedSizes().front(), (TextSize{21, kPadding + 1}));
        EXPECT_FALSE(row->height);
        EXPECT_EQ(row->width, 0);
        ASSERT_TRUE(test::drainMainQueue());
        EXPECT_EQ(root.relayouts, current ? 1 : 0);
        // At 0.49 seconds the pane must still be untouched; the further 0.01 makes up the half
        // second after which the article is shown again, with direction 1 and not as a restore.
        clock.advance(platform::Clock::seconds(0.49));
        ASSERT_TRUE(test::drainMainQueue());
        EXPECT_TRUE(root.reshown.empty());
        clock.advance(platform::Clock::seconds(0.01));
        ASSERT_TRUE(test::drainMainQueue());
        if (current)
            EXPECT_EQ(root.reshown, (std::vector<CacheRoot::Reshow>{{"A longer, newer title", 1, false}}));
        else
            EXPECT_TRUE(root.reshown.empty());
        // The root is a local of this round, so it must stop being the current one before it goes
        // out of scope.
        app::RootAccess::setCurrent(nullptr);
        close(list);
    }
}

TEST_F(SnapshotCacheTest, ARefreshReshowsNothingWhenThePaneMovedToAnotherArticle) {
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    add({{"a"}, {"b"}});
    CacheRoot root;
    app::RootAccess::setCurrent(&root);
    app::AppState::shared().saveUser(m_user.get());
    root.shown = item("a");
    m_cache->refreshObject(*item("a"));
    ASSERT_TRUE(test::drainMainQueue());
    // The pane still showed a at the refresh and moves on before the half second is up, so the
    // article shown has to be checked when the delay ends. The relayout is expected all the same,
    // as it concerns the list and not the pane.
    root.shown = item("b");
    clock.advance(platform::Clock::seconds(0.5));
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_EQ(root.relayouts, 1);
    EXPECT_TRUE(root.reshown.empty());
}

TEST_F(SnapshotCacheTest, TheTableGetsNoRowsBeforeTheirMeasuringHasFinished) {
    add({{"a"}, {"b"}});
    // Closed before the reload, so the first row measured is certain to be caught at the gate.
    m_measure->setOpen(false);
    auto source = Source::create(false, Stream::Object::allOf(m_user, 0), false);
    bool loaded = false;
    source->reload([&] { loaded = true; });
    // Once a thread is held at the gate the load has got as far as measuring. Draining the main
    // queue then gives rows handed over too early their chance to appear.
    m_measure->waitForCalls(1);
    ASSERT_TRUE(test::drainMainQueue());
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(source->data()->items.empty());

    m_measure->setOpen(true);
    ASSERT_TRUE(test::runMainUntil([&] { return loaded; }));
    ASSERT_EQ(source->data()->items.size(), 2U);
    for (const auto& row : source->data()->items)
        EXPECT_TRUE(row->isMeasured()) << row->id;
    close(source);
}

TEST_F(SnapshotCacheTest, AnInvalidatedSourceStopsItsMeasuringAndQueuesNoMore) {
    std::vector<Article> articles;
    for (int i = 0; i < 150; ++i) // two measuring batches, 100 and 50
        articles.push_back({"a" + std::to_string(i)});
    add(articles);
    m_measure->setOpen(false);
    auto source = Source::create(false, Stream::Object::allOf(m_user, 0), false);
    // With one operation at a time the second batch can't start while the first is held at the
    // gate, which makes the count of calls below exact.
    source->operationQueue().setMaxConcurrentOperations(1);
    bool loaded = false;
    source->reload([&] { loaded = true; });
    m_measure->waitForCalls(1);

    // The source is invalidated while its first row is still at the gate. In the other order the
    // batch could measure more rows before it learned of it, and the count would vary. The held
    // call itself was already noted, hence 1 and not 0.
    source->invalidate();
    m_measure->setOpen(true);
    source->operationQueue().waitUntilAllFinished();
    ASSERT_TRUE(test::runMainUntil([&] { return loaded; })); // the load's thread hands its first batch to main
    EXPECT_EQ(m_measure->calls().size(), 1U) << "the running batch stops at its next row, the other is dropped";
    EXPECT_EQ(source->operationQueue().operationCount(), 0);
    close(source);
}

// A list longer than the cache holds: its rows are made and measured once, however often its query tells of writes
// that leave it as it was.
TEST_F(SnapshotCacheTest, AListLongerThanTheCacheIsMeasuredOnceThroughWritesThatLeaveItAsItWas) {
    // With room for 2 rows and a list of 4, the cache has dropped two by the time the list is
    // loaded. Asking it for them again would make new rows and measure them, so the list must go
    // on using the ones it holds.
    Source::installRowCache(makeCache({.capacity = 2}));
    add({{"a"}, {"b"}, {"c"}, {"d"}});
    auto source = open();
    const auto rows = rowsOf(*source);
    ASSERT_EQ(rows.size(), 4U);
    // Waits out a chain: a block on io can queue another one, so a single wait could return too
    // early. The measuring queue comes last, since that work can be started by what ran on io.
    const auto settle = [&] {
        for (int i = 0; i < 3; ++i) // the notification, then what it queued
            source->io()->performAndWait(false, [](platform::Database&) {});
        source->operationQueue().waitUntilAllFinished();
    };
    settle(); // the query's first notification
    // Neither a star nor a new title changes which articles the list holds or their order. The
    // title is written without refreshObject, so it causes no measuring here.
    write([&] { item("b")->setStarredColumn(1); });
    write([&] { item("c")->setTitle("Retitled"); });
    settle();
    EXPECT_EQ(m_measure->calls().size(), 4U);
    // Compares addresses, so rows made anew with equal contents would fail.
    EXPECT_EQ(rowsOf(*source), rows);
    close(source);
}

TEST_F(SnapshotCacheTest, IdsWhoseHashesCollideKeepRowsOfTheirOwn) {
    // Every id gets the hash 7, so the ids themselves are all that can tell two rows apart. Asking
    // for a again after b was added shows that the lookup doesn't stop at the wrong row.
    auto cache = makeCache({.hasher = [](std::string_view) { return std::size_t{7}; }});
    add({{"a", 1, "First"}, {"b", 1, "Second"}});
    const auto a = cache->snapshot(*item("a"), false);
    const auto b = cache->snapshot(*item("b"), false);
    EXPECT_NE(a.shared(), b.shared());
    // The texts can still be read because snapshot alone doesn't measure a row; measuring would
    // let them go.
    EXPECT_EQ(a->title(), "First");
    EXPECT_EQ(b->title(), "Second");
    EXPECT_EQ(cache->snapshot(*item("a"), false).shared(), a.shared());
    EXPECT_EQ(cache->size(), 2U);
}

TEST_F(SnapshotCacheTest, TheCacheDropsTheRowsUsedLongestAgoAndThoseOfADeletedAccount) {
    auto cache = makeCache({.capacity = 2});
    add({{"a"}, {"b"}, {"c"}});
    const auto a = cache->snapshot(*item("a"), false);
    cache->snapshot(*item("b"), false);
    EXPECT_TRUE(cache->cachedRow(a->id)); // a is now the newer of the two
    cache->snapshot(*item("c"), false);
    EXPECT_EQ(cache->size(), 2U);
    EXPECT_FALSE(cache->cachedRow(m_user->id() + "/b"));
    EXPECT_EQ(cache->cachedRow(a->id)->shared(), a.shared());

    const auto other = addUser("Feedly", "other");
    // Rows are removed by the account their id begins with. An account without rows here must
    // leave both of them, which the size before and after shows.
    cache->removeRows(other->id());
    EXPECT_EQ(cache->size(), 2U);
    cache->removeRows(m_user->id());
    EXPECT_EQ(cache->size(), 0U);
}

// The order of use runs through the rows themselves: a use or a removal at either end or in the middle keeps it.
TEST_F(SnapshotCacheTest, PastItsCapacityTheCacheDropsTheRowUsedLongestAgoWhereverTheLastUsesWere) {
    struct Case {
        const char* steps; // ids snapshot in turn; "-x" removes the rows of account x
        std::vector<std::string> kept;
    } cases[] = {
        {"u/a u/b u/c u/d", {"u/b", "u/c", "u/d"}},
        {"u/a u/b u/c u/a u/d", {"u/a", "u/c", "u/d"}},            // the oldest used again
        {"u/a u/b u/c u/b u/d u/e", {"u/b", "u/d", "u/e"}},        // one in the middle used again
        {"u/a u/b u/c u/c u/d", {"u/b", "u/c", "u/d"}},            // the newest used again
        {"x/1 u/a u/b -x u/c u/d", {"u/b", "u/c", "u/d"}},         // removed at the oldest end
        {"u/a x/1 u/b -x u/c u/d", {"u/b", "u/c", "u/d"}},         // in the middle
        {"u/a u/b x/1 -x u/c u/d", {"u/b", "u/c", "u/d"}},         // at the newest end
        {"u/a u/b u/c -u x/1 x/2 x/3 x/4", {"x/2", "x/3", "x/4"}}, // all removed, then filled again
    };
    // For example, in the second case a, b and c fill the three places, using a again leaves b as
    // the oldest, and d then pushes out b. When x/1 is removed from between a and b, c takes the
    // free place and d pushes out a, which fails if the removal broke the order.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        auto cache = makeCache({.capacity = 3});
        std::vector<std::string> seen;
        std::istringstream steps(c.steps);
        for (std::string step; steps >> step;) {
            if (step.starts_with("-")) {
                cache->removeRows(step.substr(1));
                continue;
            }
            Item item; // unsaved: the cache reads no database
            item.setId(step);
            cache->snapshot(item, false);
            // Notes an id once even if it is used again, so that each is looked up a single time
            // below.
            if (std::find(seen.begin(), seen.end(), step) == seen.end())
                seen.push_back(step);
        }
        EXPECT_EQ(cache->size(), c.kept.size());
        std::vector<std::string> kept;
        // A lookup counts as a use but adds no row, so asking about one id can't push out another.
        // The result is sorted because the table lists which rows stay, not their order.
        for (const auto& id : seen)
            if (cache->cachedRow(id))
                kept.push_back(id);
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, c.kept);
    }
}

// A refresh hands the list thousands of new articles a second: their rows are read a batch at a time, not a
// statement per column of each article, with every text, picture and day as stored.
TEST_F(SnapshotCacheTest, RowsOfManyArticlesAreReadInAFewStatements) {
    const auto feed = addFeed();
    // Length and letter change with the index, so a text that ended up in the wrong row of a batch
    // would be noticed. The dates below vary over three days and every fourth article has a
    // picture for the same reason.
    const auto summaryOf = [](int i) { return std::string(i % 2 ? 400 : 40, static_cast<char>('a' + i % 26)); };
    write([&] {
        for (int i = 0; i < 600; ++i) {
            auto item = makeItem(std::to_string(i), kMarch1 - 86400.0 * (i % 3));
            item->setTitle("Title " + std::to_string(i));
            item->setSummary(summaryOf(i));
            if (i % 4 == 0)
                item->setThumbnail("https://example.org/" + std::to_string(i) + ".jpg");
            item->setFeed(database()->object<Feed>(feed->id()));
            Item::insertSorted(item, Items::shared(*database())->descending());
        }
    });
    // Lets go of what the write left in memory, so that the rows below are read from the store and
    // the count of statements means something.
    database()->releaseMemory();
    std::vector<std::shared_ptr<Item>> items;
    for (int i = 0; i < 600; ++i)
        items.push_back(item(std::to_string(i)));

    // Taken after the articles were fetched one by one, so those statements don't count.
    const auto before = platform::Database::statementCount();
    const auto rows = m_cache->rows(items, true, [] { return false; });
    // 600 articles make batches of 250, 250 and 100, so 12 allows four statements a batch. One
    // statement for each article would already be 600.
    EXPECT_LE(platform::Database::statementCount() - before, 12u); // 3 batches of 250, ids first, then the rest
    ASSERT_EQ(rows.size(), 600u);
    for (int i = 0; i < 600; ++i) {
        SCOPED_TRACE(i);
        const auto& row = rows[static_cast<std::size_t>(i)];
        // The rows must come back in the order of the articles passed in, whatever order the store
        // read them in.
        EXPECT_EQ(row->id, items[static_cast<std::size_t>(i)]->id());
        EXPECT_EQ(row->title(), "Title " + std::to_string(i));
        EXPECT_EQ(row->summary(), summaryOf(i));
        EXPECT_EQ(row->thumbnail(), i % 4 == 0 ? "https://example.org/" + std::to_string(i) + ".jpg" : "");
        EXPECT_EQ(row->publishedDay(), items[static_cast<std::size_t>(i)]->publishedDay());
        EXPECT_EQ(row->feedId(), feed->id());
    }
}

TEST_F(SnapshotCacheTest, ARowMadeForADayListGetsItsFeedWhenAFeedListAsks) {
    const auto feed = addFeed();
    add({{"a"}});
    write([&] { item("a")->setFeed(database()->object<Feed>(feed->id())); });
    const auto row = m_cache->snapshot(*item("a"), false);
    EXPECT_EQ(row->feedId(), "");
    // Asking with true fills in the feed on the row already cached and makes no second one, so the
    // handle taken before sees it as well. A new row here would split the two lists' shared sizes.
    EXPECT_EQ(m_cache->snapshot(*item("a"), true).shared(), row.shared());
    EXPECT_EQ(row->feedId(), feed->id());
}

} // namespace
} // namespace tarvel
