#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "lists/StreamsSource.h"
#include "lists/testsupport/SubscriptionFixture.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Tag.h"
#include "store/testsupport/FakeTable.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel {
namespace {

// A source that counts its rebuilds into a counter that outlives it.
class CountingSource final : public lists::StreamsSource {
public:
    static std::shared_ptr<CountingSource> make(const User& user, std::shared_ptr<std::atomic<int>> rebuilds,
                                                std::optional<Stream::Object> selected = std::nullopt) {
        std::shared_ptr<CountingSource> source(new CountingSource(user, std::move(rebuilds), std::move(selected)));
        start(source);
        return source;
    }
    void rebuildTree(std::function<void()> completion = {}) override {
        ++*m_rebuilds;
        StreamsSource::rebuildTree(std::move(completion));
    }

private:
    CountingSource(const User& user, std::shared_ptr<std::atomic<int>> rebuilds, std::optional<Stream::Object> selected)
        : StreamsSource(user, nullptr, std::move(selected)), m_rebuilds(std::move(rebuilds)) {}
    std::shared_ptr<std::atomic<int>> m_rebuilds;
};

// The column: a table that checks every change set against the source's rows, as a real table does.
class FakeColumn final : public lists::StreamsSourceDelegate, public Store::Changes::Table {
public:
    Store::Changes::Table& table() override { return *this; }
    bool isBusy() override { return busy; }
    bool rowsAreMoving() override { return moving; }
    void deselectAll() override { ++deselections; }
    void requestErrorsDidChange(bool value) override { errorReports.push_back(value); }

    std::shared_ptr<Store::Changes::Updater> makeUpdater() override { return fake.makeUpdater(); }
    void performUpdates(const std::shared_ptr<Store::Changes::Updater>& updater) override {
        fake.source = test::identifiers(source->data());
        fake.performUpdates(updater);
        if (onUpdate)
            onUpdate();
    }

    void show(const std::shared_ptr<lists::StreamsSource>& shown) {
        source = shown;
        fake.rows = test::identifiers(shown->data());
    }

    std::shared_ptr<lists::StreamsSource> source;
    test::FakeTable fake;
    bool busy = false, moving = false;
    int deselections = 0;
    std::vector<bool> errorReports;
    std::function<void()> onUpdate;
};

class StreamsSourceTest : public test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        m_streams = std::make_unique<test::SubscriptionFixture>(m_user);
        User::Defaults::forUser(*m_user)->set(platform::PropertyValue(std::int64_t{0}),
                                              User::Defaults::Key::sortSubscriptions);
    }
    void TearDown() override {
        m_column.reset();
        m_source.reset();
        settle();
        settings().removeObject(m_user->id());
        User::Defaults::discardCacheForTesting();
        ModelTest::TearDown();
    }

    // Whatever the reader and main hand each other has run: each hop of a rebuild is one round.
    static void settle() {
        for (int round = 0; round < 3; ++round) {
            lists::StreamsSource::io()->performAndWait(false, [](platform::Database&) {});
            ASSERT_TRUE(test::drainMainQueue());
        }
    }
    void advance(double seconds) {
        m_clock.advance(platform::Clock::seconds(seconds));
        settle();
    }
    void open(std::optional<Stream::Object> selected = std::nullopt) {
        m_source = CountingSource::make(*m_user, m_rebuilds, std::move(selected));
        m_column = std::make_shared<FakeColumn>();
        m_column->show(m_source);
        m_source->setDelegate(m_column);
        // The query's first delivery comes right after the load and waits out the interval since creation.
        ASSERT_TRUE(test::runMainUntil([&] { return m_clock.scheduled() == 1; }));
        advance(0.5);
        ASSERT_EQ(*m_rebuilds, 1);
    }
    void setUnread(const std::shared_ptr<Stream>& stream, std::int64_t count) const {
        write([&] { stream->setUnreadCount(count); });
    }
    // For steps whose exact timing is not the point: lets the interval pass until the condition holds.
    bool advanceUntil(const std::function<bool()>& condition) {
        for (int step = 0; step < 20; ++step) {
            settle();
            if (condition())
                return true;
            advance(lists::StreamsSource::kUpdateInterval);
        }
        return condition();
    }
    bool rebuildsReach(int count) {
        return test::runMainUntil([&] { return *m_rebuilds >= count; });
    }
    std::vector<std::vector<std::string>> shown() const { return test::describe(m_source->data()); }

    platform::ManualClock m_clock;
    platform::ClockOverride m_useClock{m_clock};
    std::unique_ptr<test::SubscriptionFixture> m_streams;
    std::shared_ptr<std::atomic<int>> m_rebuilds = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<CountingSource> m_source;
    std::shared_ptr<FakeColumn> m_column;
};

TEST_F(StreamsSourceTest, ChangesWithinTheIntervalMakeOneRebuildAtItsEndAndALaterOneRebuildsAtOnce) {
    auto feed = m_streams->add<Feed>("Feed", 1);
    open();
    EXPECT_EQ(shown(), (std::vector<std::vector<std::string>>{{"%@", "Archive"}, {"#Feed", "Feed"}}));

    advance(0.1);
    setUnread(feed, 2);
    ASSERT_TRUE(test::runMainUntil([&] { return m_clock.scheduled() == 1; }));
    advance(0.1);
    setUnread(feed, 3);
    settle();
    EXPECT_EQ(m_clock.scheduled(), 1u) << "the second change schedules nothing more";
    advance(0.29);
    EXPECT_EQ(*m_rebuilds, 1);
    advance(0.01);
    ASSERT_TRUE(rebuildsReach(2));
    settle();
    EXPECT_EQ(*m_rebuilds, 2);

    // Only counts changed: new data, nothing for the table.
    EXPECT_EQ(m_source->data()[1][1].initialCounts->unread, 3);
    EXPECT_TRUE(m_column->fake.performed.empty());

    advance(0.6);
    setUnread(feed, 4);
    ASSERT_TRUE(rebuildsReach(3));
    settle();
    EXPECT_EQ(m_clock.scheduled(), 0u);
    EXPECT_EQ(m_source->data()[1][1].initialCounts->unread, 4);
}

TEST_F(StreamsSourceTest, AChangeAfterAnImmediateRebuildWaitsOutTheIntervalAndIsNotLost) {
    auto feed = m_streams->add<Feed>("Feed", 1);
    open();

    advance(0.1);
    setUnread(feed, 2);
    ASSERT_TRUE(test::runMainUntil([&] { return m_clock.scheduled() == 1; }));
    advance(0.2);
    lists::StreamsSource::io()->perform(false, [source = m_source](platform::Database&) {
        source->setNeedsUpdate(true); // as the column does after opening a folder
    });
    ASSERT_TRUE(rebuildsReach(2));
    settle();
    setUnread(feed, 3);
    settle();
    // The step scheduled before the immediate rebuild comes 0.2 s after it, too early: it waits for the rest.
    advance(0.2);
    EXPECT_EQ(*m_rebuilds, 2);
    EXPECT_EQ(m_clock.scheduled(), 1u);
    advance(0.3);
    EXPECT_EQ(*m_rebuilds, 3);
    EXPECT_EQ(m_source->data()[1][1].initialCounts->unread, 3);
}

TEST_F(StreamsSourceTest, ANewFeedIsOneInsertAndANewSectionComesWithItsRows) {
    m_streams->add<Feed>("B");
    open();

    auto added = m_streams->add<Feed>("A");
    ASSERT_TRUE(advanceUntil([&] { return m_column->fake.performed.size() == 1; }));
    const auto& first = *m_column->fake.performed[0];
    EXPECT_EQ(first.insertedRows, (std::set<IndexPath>{makeIndexPath(1, 1)}));
    EXPECT_TRUE(first.insertedSections.empty() && first.deletedRows.empty());
    EXPECT_TRUE(m_column->fake.ok()) << m_column->fake.failure;

    m_streams->setRequestError(*added);
    ASSERT_TRUE(advanceUntil([&] { return m_source->hasRequestErrors(); }));
    EXPECT_EQ(m_column->errorReports, std::vector<bool>{true});
    EXPECT_EQ(m_column->fake.performed.size(), 1u) << "an error alone moves no row";

    m_streams->add<Tag>("T");
    ASSERT_TRUE(advanceUntil([&] { return m_column->fake.performed.size() == 2; }));
    const auto& second = *m_column->fake.performed[1];
    EXPECT_EQ(second.insertedSections, std::set<std::int64_t>{1});
    EXPECT_EQ(second.insertedRows, (std::set<IndexPath>{makeIndexPath(1, 0), makeIndexPath(1, 1)}));
    EXPECT_TRUE(m_column->fake.ok()) << m_column->fake.failure;
    EXPECT_EQ(shown(), (std::vector<std::vector<std::string>>{{"%@", "Archive"}, {"#Tag", "T"}, {"#Feed", "A", "B"}}));

    write([&] { database()->remove(database()->object<Stream>(added->id())); });
    ASSERT_TRUE(advanceUntil([&] { return m_column->fake.performed.size() == 3 && !m_source->hasRequestErrors(); }));
    EXPECT_TRUE(m_column->fake.ok()) << m_column->fake.failure;
    EXPECT_EQ(m_column->errorReports, (std::vector<bool>{true, false}));
}

TEST_F(StreamsSourceTest, ABusyTableKeepsTheOldRowsUntilTheRetry) {
    m_streams->add<Feed>("B");
    open();
    const auto before = m_source->data();

    advance(0.6);
    m_column->busy = true;
    m_streams->add<Feed>("A");
    ASSERT_TRUE(rebuildsReach(2));
    ASSERT_TRUE(test::runMainUntil([&] { return m_clock.scheduled() == 1; })) << "the retry waits an interval";
    EXPECT_EQ(m_source->data(), before);
    EXPECT_TRUE(m_column->fake.performed.empty());

    m_column->busy = false;
    advance(0.5);
    ASSERT_TRUE(advanceUntil([&] { return !m_column->fake.performed.empty(); }));
    EXPECT_EQ(shown(), (std::vector<std::vector<std::string>>{{"%@", "Archive"}, {"#Feed", "A", "B"}}));
    ASSERT_EQ(m_column->fake.performed.size(), 1u);
    EXPECT_TRUE(m_column->fake.ok()) << m_column->fake.failure;
}

TEST_F(StreamsSourceTest, TheStoresChangesWaitForMovingRowsToRestAndAnImmediateRebuildDoesNot) {
    m_streams->add<Feed>("C");
    open();
    const auto before = m_source->data();

    advance(0.6);
    m_column->moving = true; // the last change set's rows still slide
    m_streams->add<Feed>("B");
    ASSERT_TRUE(rebuildsReach(2));
    ASSERT_TRUE(test::runMainUntil([&] { return m_clock.scheduled() == 1; })) << "the retry waits an interval";
    EXPECT_EQ(m_source->data(), before);
    EXPECT_TRUE(m_column->fake.performed.empty());

    lists::StreamsSource::io()->perform(false, [source = m_source](platform::Database&) {
        source->setNeedsUpdate(true); // as the column does after a person opens a folder
    });
    ASSERT_TRUE(rebuildsReach(3));
    settle();
    ASSERT_EQ(m_column->fake.performed.size(), 1u) << "applied while the rows move";
    EXPECT_EQ(shown(), (std::vector<std::vector<std::string>>{{"%@", "Archive"}, {"#Feed", "B", "C"}}));

    m_streams->add<Feed>("A");
    ASSERT_TRUE(advanceUntil([&] { return *m_rebuilds >= 4; }));
    EXPECT_EQ(m_column->fake.performed.size(), 1u);
    m_column->moving = false;
    ASSERT_TRUE(advanceUntil([&] { return m_column->fake.performed.size() == 2; }));
    EXPECT_EQ(shown(), (std::vector<std::vector<std::string>>{{"%@", "Archive"}, {"#Feed", "A", "B", "C"}}));
    EXPECT_TRUE(m_column->fake.ok()) << m_column->fake.failure;
}

TEST_F(StreamsSourceTest, TagsInStarredClearsASelectedTagOnlyUnderTheStarredFilter) {
    auto tag = m_streams->add<Tag>("T", 0, 1);
    open(Stream::Object::topLevel(tag, 0, m_user.get()));
    auto defaults = User::Defaults::forUser(*m_user);

    saveStateFilter(kFilterUnread);
    defaults->set(platform::PropertyValue(true), User::Defaults::Key::listTagsInStarred);
    settle();
    EXPECT_EQ(m_column->deselections, 0);
    EXPECT_EQ(m_clock.scheduled(), 0u);

    saveStateFilter(kFilterStarred);
    defaults->set(platform::PropertyValue(false), User::Defaults::Key::listTagsInStarred);
    settle();
    EXPECT_EQ(m_column->deselections, 1);
    EXPECT_EQ(m_clock.scheduled(), 1u) << "a throttled rebuild follows";
    advance(0.5);
    EXPECT_EQ(*m_rebuilds, 2);
}

TEST_F(StreamsSourceTest, ASourceReleasedWithADelayedRebuildPendingRunsNothing) {
    m_streams->add<Feed>("Feed");
    m_source = CountingSource::make(*m_user, m_rebuilds);
    ASSERT_TRUE(test::runMainUntil([&] { return m_clock.scheduled() == 1; }));
    m_source.reset();
    advance(0.5);
    EXPECT_EQ(*m_rebuilds, 0);
}

TEST_F(StreamsSourceTest, CreatingASourceWhileAnotherAppliesItsUpdateDoesNotWait) {
    m_streams->add<Feed>("B");
    open();
    std::shared_ptr<CountingSource> created;
    m_column->onUpdate = [&] {
        // On main, inside the other source's update: the reader must be free to load this one.
        created = CountingSource::make(*m_user, std::make_shared<std::atomic<int>>(0));
    };
    m_streams->add<Feed>("A");
    ASSERT_TRUE(advanceUntil([&] { return created != nullptr; }));
    EXPECT_EQ(test::describe(created->data()),
              (std::vector<std::vector<std::string>>{{"%@", "Archive"}, {"#Feed", "A", "B"}}));
    created.reset();
}

} // namespace
} // namespace tarvel
