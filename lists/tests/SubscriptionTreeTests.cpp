#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lists/SubscriptionTree.h"
#include "lists/testsupport/SubscriptionFixture.h"
#include "platform/foundation/PropertyValue.h"
#include "store/ConnectorHooks.h"
#include "store/SavedSearch.h"
#include "store/Tag.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel {
namespace {

using Sections = std::vector<std::vector<std::string>>;

class SubscriptionTreeTest : public test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        Folder::discardExpandedIdsForTesting();
        settings().removeObject("expanded");
        ConnectorHooks::install({.sectionTitle = [](std::string_view type) {
            return std::optional<std::string>(std::string(type) + "s");
        }});
        m_streams = std::make_unique<test::SubscriptionFixture>(m_user);
    }
    void TearDown() override {
        settings().removeObject(m_user->id());
        settings().removeObject("expanded");
        User::Defaults::discardCacheForTesting();
        Folder::discardExpandedIdsForTesting();
        ConnectorHooks::install({});
        ModelTest::TearDown();
    }

    void setSort(std::int64_t sort) const {
        User::Defaults::forUser(*m_user)->set(platform::PropertyValue(sort), User::Defaults::Key::sortSubscriptions);
    }
    lists::SourceInputs inputs(std::int64_t filter = kFilterAll) const {
        lists::SourceInputs in;
        in.database = database().get();
        in.streams = m_streams->listed();
        in.userId = m_user->id();
        in.userDefaults = User::Defaults::forUser(*m_user);
        in.stateFilter = filter;
        return in;
    }
    Sections build(const lists::SourceInputs& in) const { return test::describe(lists::buildSections(in).sections); }

    std::unique_ptr<test::SubscriptionFixture> m_streams;
};

TEST_F(SubscriptionTreeTest, TheFourSortsOrderSectionsAndRows) {
    // Counts as unread, starred: the unread sort breaks ties by title, and under Starred it counts stars.
    m_streams->add<Feed>("Item 10", 3, 2);
    m_streams->add<Feed>("Gamma", 5, 1);
    m_streams->add<Folder>("Beta", 1, 1);
    m_streams->add<Feed>("Item 2", 3, 1);
    m_streams->add<Feed>("Alpha", 3, 1);
    m_streams->add<Tag>("T", 1, 1);
    m_streams->add<SavedSearch>("S", 1, 1);

    const Sections top = {{"%@", "Archive"}, {"#SavedSearch", "S"}, {"#Tag", "T"}};
    auto with = [&](std::vector<std::string> first, std::vector<std::vector<std::string>> rest) {
        Sections sections = top;
        sections[0] = std::move(first);
        sections.insert(sections.end(), rest.begin(), rest.end());
        return sections;
    };
    const std::vector<std::string> all = {"%@", "Archive"};
    const struct {
        std::int64_t sort;
        std::int64_t filter;
        Sections expected;
    } cases[] = {
        {0, kFilterAll, with(all, {{"#Feed", "Alpha", "Beta", "Gamma", "Item 2", "Item 10"}})},
        {1, kFilterAll, with(all, {{"#Feed", "Alpha", "Gamma", "Item 2", "Item 10"}, {"#Folder", "Beta"}})},
        {2, kFilterAll, with(all, {{"#Folder", "Beta"}, {"#Feed", "Alpha", "Gamma", "Item 2", "Item 10"}})},
        {3, kFilterAll, with(all, {{"#Feed", "Gamma", "Alpha", "Item 2", "Item 10", "Beta"}})},
        {3, kFilterStarred, with({"%@"}, {{"#Feed", "Item 10", "Alpha", "Beta", "Gamma", "Item 2"}})},
        {7, kFilterAll, with(all, {{"#Feed", "Alpha", "Beta", "Gamma", "Item 2", "Item 10"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("sort " + std::to_string(c.sort) + " filter " + std::to_string(c.filter));
        setSort(c.sort);
        EXPECT_EQ(build(inputs(c.filter)), c.expected);
    }
}

TEST(SubscriptionTreeSort, TitlesIgnoreCaseCountDigitsByValueAndKeepTheOrderOfEquals) {
    std::vector<std::shared_ptr<Stream>> streams;
    for (const char* title : {"beta", "Item 10", "Beta", "item 2", "Éclair", "Eclair", "Alpha"}) {
        auto stream = std::make_shared<Stream>();
        stream->setTitle(title);
        streams.push_back(stream);
    }
    std::vector<std::string> titles;
    for (const auto& stream : lists::sortStreams(streams, 0, kFilterAll))
        titles.push_back(stream->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "beta", "Beta", "Eclair", "Éclair", "item 2", "Item 10"}));
}

TEST_F(SubscriptionTreeTest, FeedsInFoldersAppearOnlyUnderExpandedFoldersAndOnlyInTheFirstLayout) {
    setSort(0);
    auto work = m_streams->add<Folder>("Work");
    auto play = m_streams->add<Folder>("Play");
    auto shared = m_streams->add<Feed>("Shared");
    auto memo = m_streams->add<Feed>("Memo");
    m_streams->add<Feed>("Loose");
    m_streams->putIn(*work, {shared, memo});
    m_streams->putIn(*play, {shared});

    EXPECT_EQ(build(inputs()), (Sections{{"%@", "Archive"}, {"#Feed", "Loose", "Play", "Work"}}));

    Folder::setExpanded(true, work->id(), false);
    Folder::setExpanded(true, play->id(), false);
    auto tree = lists::buildSections(inputs()).sections;
    EXPECT_EQ(test::describe(tree),
              (Sections{{"%@", "Archive"}, {"#Feed", "Loose", "Play", "  Shared", "Work", "  Memo", "  Shared"}}));
    EXPECT_EQ(tree[1][3].id.parent, play->id());
    EXPECT_EQ(tree[1][6].id.parent, work->id());
    EXPECT_EQ(tree[1][3].id.stream, tree[1][6].id.stream);

    auto layout = inputs();
    layout.folderLayout = 1;
    EXPECT_EQ(build(layout), (Sections{{"%@", "Archive"}, {"#Feed", "Loose", "Play", "Work"}}));
}

TEST_F(SubscriptionTreeTest, AnExpandedFolderOrdersItsFeedsByTheColumnsSortUnlistedOnesIncluded) {
    setSort(3);
    m_streams->add<Feed>("Loose", 2);
    auto box = m_streams->add<Folder>("Box", 0);
    auto low = m_streams->add<Feed>("Low", 1);
    auto high = m_streams->add<Feed>("High", 5);
    auto mid = m_streams->add<Feed>("Mid", 3);
    database()->write([&] { database()->object<Stream>(mid->id())->setListed(false); });
    m_streams->putIn(*box, {low, high, mid});
    Folder::setExpanded(true, box->id(), false);

    const auto tree = lists::buildSections(inputs()).sections;
    ASSERT_EQ(test::describe(tree),
              (Sections{{"%@", "Archive"}, {"#Feed", "Loose", "Box", "  High", "  Mid", "  Low"}}));
    EXPECT_TRUE(tree[1][1].isFeed && !tree[1][1].isFolder);
    EXPECT_TRUE(tree[1][2].isFolder && !tree[1][2].isFeed);
    for (std::size_t row = 3; row < 6; ++row) {
        EXPECT_TRUE(tree[1][row].isFeed);
        EXPECT_EQ(tree[1][row].id.parent, box->id());
        EXPECT_EQ(tree[1][row].id.stream, tree[1][row].representedStreamId);
    }
    EXPECT_EQ(tree[1][4].initialCounts->unread, 3);
}

TEST_F(SubscriptionTreeTest, TheSelectedRowAndItsFolderStayListedWhenTheFilterHidesThem) {
    setSort(0);
    auto quiet = m_streams->add<Feed>("Quiet", 0);
    m_streams->add<Feed>("Busy", 2);
    auto folder = m_streams->add<Folder>("Folder", 0);
    auto inside = m_streams->add<Feed>("Inside", 0);
    m_streams->putIn(*folder, {inside});
    Folder::setExpanded(true, folder->id(), false);

    EXPECT_EQ(build(inputs(kFilterUnread)), (Sections{{"%@"}, {"#Feed", "Busy"}}));

    auto selected = inputs(kFilterUnread);
    selected.selectedStream = Stream::Object::topLevel(quiet, 0, m_user.get());
    EXPECT_EQ(build(selected), (Sections{{"%@"}, {"#Feed", "Busy", "Quiet"}}));

    selected.selectedStream = Stream::Object::inFolder(inside, *folder, 0, m_user.get());
    EXPECT_EQ(build(selected), (Sections{{"%@"}, {"#Feed", "Busy", "Folder", "  Inside"}}));
}

TEST_F(SubscriptionTreeTest, ACollapsedSectionShowsItsHeaderAloneAndStillReportsErrors) {
    setSort(0);
    auto broken = m_streams->add<Feed>("Broken");
    m_streams->add<Tag>("T");
    auto clean = lists::buildSections(inputs());
    EXPECT_EQ(clean.hasRequestErrors, false);

    m_streams->setRequestError(*broken);
    Stream::Object::sectionOf(*m_user, "Feed").setExpanded(false);
    auto tree = lists::buildSections(inputs());
    EXPECT_EQ(test::describe(tree.sections), (Sections{{"%@", "Archive"}, {"#Tag", "T"}, {"#Feed"}}));
    EXPECT_EQ(tree.hasRequestErrors, true);

    // Hidden by the filter counts as well.
    EXPECT_EQ(lists::buildSections(inputs(kFilterUnread)).hasRequestErrors, true);
}

TEST_F(SubscriptionTreeTest, AFolderColumnListsItsFeedsUnderTheFolderAndFallsBackWhenItIsGone) {
    setSort(2);
    auto work = m_streams->add<Folder>("Work");
    auto memo = m_streams->add<Feed>("Memo");
    auto notes = m_streams->add<Feed>("Notes");
    m_streams->add<Feed>("Loose");
    m_streams->add<Tag>("T");
    m_streams->putIn(*work, {notes, memo});

    auto column = inputs();
    column.folderId = work->id();
    column.streams = lists::columnStreams(m_streams->listed(), column.folderId, *database());
    auto tree = lists::buildSections(column).sections;
    EXPECT_EQ(test::describe(tree), (Sections{{"%@ in Work", "%@ in Work"}, {"#Feed", "  Memo", "  Notes"}}));
    EXPECT_EQ(tree[0][1].id.type, 1);
    EXPECT_EQ(tree[1][1].id.parent, work->id());

    auto gone = inputs();
    gone.folderId = "Feedly/abc/Folder/missing";
    gone.streams = lists::columnStreams(m_streams->listed(), gone.folderId, *database());
    EXPECT_EQ(build(gone), (Sections{{"%@", "Archive"}, {"#Tag", "T"}, {"#Folder", "Work"}, {"#Feed", "Loose"}}));
}

TEST_F(SubscriptionTreeTest, AnUnknownAccountGivesOneEmptySectionAndNoErrorFlag) {
    m_streams->add<Feed>("Feed");
    auto in = inputs();
    in.userId = "Feedly/nobody";
    auto tree = lists::buildSections(in);
    EXPECT_EQ(tree.sections, lists::Tree(1));
    EXPECT_EQ(tree.hasRequestErrors, std::nullopt);
}

} // namespace
} // namespace tarvel
