#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "lists/TreeChanges.h"
#include "lists/testsupport/SubscriptionFixture.h"
#include "store/testsupport/FakeTable.h"

namespace tarvel {
namespace {

// A tree from text: "#Feed" a header, "folder/feed" a feed inside a folder, anything else a top-level stream.
lists::Tree tree(const std::vector<std::vector<std::string>>& sections) {
    lists::Tree result;
    for (const auto& section : sections) {
        auto& rows = result.emplace_back();
        for (const std::string& text : section) {
            Stream::Object row;
            row.id.user = "U";
            row.title = text;
            if (text.starts_with("#")) {
                row.id.type = -1;
                row.id.section = text.substr(1);
            } else if (auto slash = text.find('/'); slash != std::string::npos) {
                row.id.parent = text.substr(0, slash);
                row.id.stream = text.substr(slash + 1);
            } else {
                row.id.stream = text;
            }
            rows.push_back(std::move(row));
        }
    }
    return result;
}

TEST(TreeChanges, EveryChangeSetFitsATableThatChecksSectionsAndRows) {
    const std::vector<std::string> first = {"all", "archive"};
    const struct {
        const char* name;
        lists::Tree from, to;
        std::vector<std::int64_t> insertSections, deleteSections;
        std::size_t insertRows, deleteRows;
    } cases[] = {
        {"a feed added", tree({first, {"#Feed", "a", "c"}}), tree({first, {"#Feed", "a", "b", "c"}}), {}, {}, 1, 0},
        {"a feed gone", tree({first, {"#Feed", "a", "b"}}), tree({first, {"#Feed", "b"}}), {}, {}, 0, 1},
        {"a section appears with its rows",
         tree({first, {"#Feed", "a"}}),
         tree({first, {"#Tag", "t1", "t2"}, {"#Feed", "a"}}),
         {1},
         {},
         3,
         0},
        {"a section vanishes with its rows",
         tree({first, {"#Tag", "t1"}, {"#Feed", "a"}}),
         tree({first, {"#Feed", "a"}}),
         {},
         {1},
         0,
         2},
        {"folders leave the feeds for a section of their own",
         tree({first, {"#Feed", "a", "f", "f/x", "z"}}),
         tree({first, {"#Feed", "a", "z"}, {"#Folder", "f", "f/x"}}),
         {2},
         {},
         1,
         0},
        {"the two sections change places",
         tree({first, {"#Feed", "a"}, {"#Folder", "f"}}),
         tree({first, {"#Folder", "f"}, {"#Feed", "a"}}),
         {2},
         {1},
         0,
         0},
        {"a collapsed section keeps only its header",
         tree({first, {"#Feed", "a", "b"}}),
         tree({{"all"}, {"#Feed"}}),
         {},
         {},
         0,
         3},
        {"the last section goes", tree({first, {"#Feed", "a"}}), tree({first}), {}, {1}, 0, 2},
        {"a feed moved away beside one deleted and one put in",
         tree({first, {"#Feed", "a", "b", "c", "d", "e"}}),
         tree({first, {"#Feed", "c", "n", "d", "e", "a"}}),
         {},
         {},
         1,
         1},
        {"a row moved up a few places",
         tree({first, {"#Feed", "a", "b", "c", "d", "e"}}),
         tree({first, {"#Feed", "d", "a", "b", "c", "e"}}),
         {},
         {},
         0,
         0},
        {"a run of rows longer than a few gone, and one back later",
         tree({first, {"#Feed", "a", "f", "f/1", "f/2", "f/3", "f/4", "f/5", "f/6", "f/7", "f/8", "f/9", "f/10", "z"}}),
         tree({first, {"#Feed", "a", "f", "z", "f/4"}}),
         {},
         {},
         0,
         9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto changes = lists::treeChanges(c.from, c.to);
        EXPECT_EQ(changes.insertSections, c.insertSections);
        EXPECT_EQ(changes.deleteSections, c.deleteSections);
        EXPECT_EQ(changes.insertRows.size(), c.insertRows);
        EXPECT_EQ(changes.deleteRows.size(), c.deleteRows);
        EXPECT_TRUE(changes.reloadRows.empty() && changes.moveSections.empty() && changes.reloadSections.empty());

        test::FakeTable table;
        table.rows = test::identifiers(c.from);
        table.source = test::identifiers(c.to);
        changes.apply(table);
        EXPECT_TRUE(table.ok()) << table.failure;
        EXPECT_EQ(table.rows, table.source);
    }
}

TEST(TreeChanges, RowsThatStayAreMovesAlsoToTheSamePlace) {
    const auto from = tree({{"all"}, {"#Feed", "a", "b"}});
    const auto to = tree({{"all"}, {"#Feed", "b", "a", "c"}});
    const auto changes = lists::treeChanges(from, to);
    EXPECT_EQ(changes.moveRows, (std::map<IndexPath, IndexPath>{{makeIndexPath(0, 0), makeIndexPath(0, 0)},
                                                                {makeIndexPath(1, 0), makeIndexPath(1, 0)},
                                                                {makeIndexPath(1, 1), makeIndexPath(1, 2)},
                                                                {makeIndexPath(1, 2), makeIndexPath(1, 1)}}));
    EXPECT_EQ(changes.insertRows, (std::vector<IndexPath>{makeIndexPath(1, 3)}));
}

TEST(TreeChanges, SameRowsComparesIdentityNotTitlesOrCounts) {
    auto from = tree({{"all"}, {"#Feed", "a"}});
    auto renamed = from;
    renamed[1][1].title = "renamed";
    renamed[1][1].initialCounts = Counter::Counts{4, 1};
    EXPECT_TRUE(lists::hasSameRows(from, renamed));
    EXPECT_TRUE(lists::treeChanges(from, renamed).insertRows.empty());
    EXPECT_FALSE(lists::hasSameRows(from, tree({{"all"}, {"#Feed", "b"}})));
    EXPECT_FALSE(lists::hasSameRows(from, tree({{"all"}, {"#Feed", "a"}, {"#Tag"}})));
    EXPECT_FALSE(lists::hasSameRows(from, tree({{"all"}, {"#Feed", "f/a"}})));
}

} // namespace
} // namespace tarvel
