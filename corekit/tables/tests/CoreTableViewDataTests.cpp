/*
 * Checks how table index paths are packed and ordered, how raw numbers become enum cases, and how
 * the count snapshot reads its data source. The fakes log the questions the snapshot puts to them,
 * so a test can check both the answers and how often the source was asked. The snapshot does its
 * counting on the first query and answers later ones from the stored counts. No real table is
 * needed, since the table's part here is only to be alive or gone.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/tables/CoreTableViewData.h"
#include "corekit/tables/CoreTableViewTypes.h"

namespace tarvel::corekit::tables {
namespace {

// The table view is built above this library and the snapshot only hands it on to the data source, which these
// fakes never touch: an owner standing in for it is enough to keep it "alive".
std::shared_ptr<CoreTableView> standInTable(const std::shared_ptr<void>& owner) {
    // The aliasing constructor shares the owner's reference count but stores a pointer that does
    // not point at a real table. The result may therefore be copied, held weakly and tested for
    // expiry, but never dereferenced. Once the last share of the owner goes, weak pointers made
    // from this one expire as well.
    return std::shared_ptr<CoreTableView>(owner, static_cast<CoreTableView*>(owner.get()));
}

// Only the two required operations.
class BareSource : public CoreTableViewDataSource {
public:
    std::int64_t numberOfRowsInSection(CoreTableView&, std::int64_t) override {
        ++rowQuestions;
        // Not zero, so a snapshot that did ask for rows would give an answer different from the
        // expected 0.
        return 4;
    }
    std::shared_ptr<CoreTableViewCell> cellForRowAt(CoreTableView&, IndexPath) override { return nullptr; }
    int rowQuestions = 0;
};

// Logs the section count questions and the section index of each row question, in order. The
// answers come from a vector that a test can change later, to tell stored counts from fresh ones.
class CountingSource final : public BareSource {
public:
    explicit CountingSource(std::vector<std::int64_t> counts) : rows(std::move(counts)) {}
    std::optional<std::int64_t> numberOfSectionsIn(CoreTableView&) override {
        ++sectionQuestions;
        return static_cast<std::int64_t>(rows.size());
    }
    std::int64_t numberOfRowsInSection(CoreTableView&, std::int64_t section) override {
        asked.push_back(section);
        // Throws for a section outside the vector, so a snapshot that passed on a bad index would
        // fail the test rather than get a made-up count.
        return rows.at(static_cast<std::size_t>(section));
    }
    std::vector<std::int64_t> rows;
    std::vector<std::int64_t> asked;
    int sectionQuestions = 0;
};

class TableDelegate final : public CoreTableViewDelegate {};
class ScrollOnlyDelegate final : public CoreScrollViewDelegate {};

TEST(CoreTableViewTypes, IndexPathsPackSectionHighRowLowAndSortUnsigned) {
    EXPECT_EQ(makeIndexPath(2, 5), (std::uint64_t{2} << 32) | 5u);
    EXPECT_EQ(indexPathSection(makeIndexPath(2, 5)), 2);
    EXPECT_EQ(indexPathRow(makeIndexPath(2, 5)), 5);
    // A negative section does not keep its row: (-1, 3) becomes the all-ones value, the same key
    // whatever valid row was meant, and its section reads back as -1.
    EXPECT_EQ(makeIndexPath(-1, 3), ~std::uint64_t{0});
    EXPECT_EQ(indexPathSection(makeIndexPath(-1, 3)), -1);
    // A section's own key has the row -1. In the low half that is the largest unsigned value,
    // which is why it sorts behind each real row of the section.
    EXPECT_EQ(indexPathRow(sectionIndexPath(4)), -1);
    EXPECT_EQ(indexPathSection(sectionIndexPath(4)), 4);

    std::vector<IndexPath> paths = {makeIndexPath(1, 0), sectionIndexPath(0), makeIndexPath(0, 40),
                                    makeIndexPath(0, 0)};
    std::sort(paths.begin(), paths.end());
    // A section's own key comes after its rows and before the next section.
    EXPECT_EQ(paths, (std::vector<IndexPath>{makeIndexPath(0, 0), makeIndexPath(0, 40), sectionIndexPath(0),
                                             makeIndexPath(1, 0)}));
}

TEST(CoreTableViewTypes, RawValuesFormOnlyTheirCases) {
    for (std::int64_t raw = 0; raw <= 7; ++raw)
        EXPECT_EQ(rowAnimationFromRawValue(raw), static_cast<CoreTableViewRowAnimation>(raw)) << raw;
    EXPECT_EQ(rowAnimationFromRawValue(7), CoreTableViewRowAnimation::automatic);
    EXPECT_EQ(rowAnimationFromRawValue(8), std::nullopt);
    EXPECT_EQ(rowAnimationFromRawValue(100), std::nullopt);
    EXPECT_EQ(rowAnimationFromRawValue(-1), std::nullopt);

    EXPECT_EQ(tableViewStyleFromRawValue(0), CoreTableViewStyle::plain);
    EXPECT_EQ(tableViewStyleFromRawValue(3), CoreTableViewStyle::grouped);
    // An unknown style falls back to plain, whereas an unknown row animation above gives no value
    // at all.
    EXPECT_EQ(tableViewStyleFromRawValue(2), CoreTableViewStyle::plain);
}

TEST(CoreTableViewData, AsksEachCountOnceAndAnswersZeroOutsideItsSections) {
    auto owner = std::make_shared<int>(0);
    auto source = std::make_shared<CountingSource>(std::vector<std::int64_t>{4, 0, 2});
    CoreTableViewData data(standInTable(owner), source, nullptr);

    EXPECT_EQ(data.numberOfRowsInSection(2), 2); // the first row question builds the whole array
    EXPECT_EQ(source->asked, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_EQ(data.numberOfSections(), 3);
    EXPECT_EQ(data.numberOfRowsInSection(0), 4);
    EXPECT_EQ(data.numberOfRowsInSection(1), 0);
    // One past the end and -1 are answered with 0 by the snapshot itself; the unchanged question
    // counts below show that the source was not asked.
    EXPECT_EQ(data.numberOfRowsInSection(3), 0);
    EXPECT_EQ(data.numberOfRowsInSection(-1), 0);
    EXPECT_EQ(source->sectionQuestions, 1);
    EXPECT_EQ(source->asked.size(), 3u);

    // Never refreshed: the data source moving on does not change this snapshot.
    source->rows = {1, 1, 1, 1, 1};
    EXPECT_EQ(data.numberOfSections(), 3);
    EXPECT_EQ(data.numberOfRowsInSection(0), 4);
}

TEST(CoreTableViewData, CountsNothingWithoutSectionsOrWhenTheTableOrSourceIsGone) {
    auto owner = std::make_shared<int>(0);
    // This source does not override the section count, so there are no sections, and the row
    // question that it could answer is never put.
    auto bare = std::make_shared<BareSource>();
    CoreTableViewData onlyRequired(standInTable(owner), bare, nullptr);
    EXPECT_EQ(onlyRequired.numberOfSections(), 0);
    EXPECT_EQ(onlyRequired.numberOfRowsInSection(0), 0);
    EXPECT_EQ(bare->rowQuestions, 0);

    auto source = std::make_shared<CountingSource>(std::vector<std::int64_t>{3});
    CoreTableViewData sourceGone(standInTable(owner), std::weak_ptr<CoreTableViewDataSource>(), nullptr);
    EXPECT_EQ(sourceGone.numberOfSections(), 0);

    auto gone = std::make_shared<int>(0);
    CoreTableViewData tableGone(standInTable(gone), source, nullptr);
    gone.reset();
    EXPECT_EQ(tableGone.numberOfSections(), 0);
    EXPECT_EQ(tableGone.numberOfRowsInSection(0), 0);
    EXPECT_EQ(source->sectionQuestions, 0);
}

TEST(CoreTableViewData, KeepsTheScrollDelegateOnlyWhenItIsATableDelegate) {
    auto owner = std::make_shared<int>(0);
    auto source = std::make_shared<BareSource>();
    auto tableDelegate = std::make_shared<TableDelegate>();
    // Passed under its base type, so the snapshot has to find out from the object itself whether
    // it is a table delegate.
    std::shared_ptr<CoreScrollViewDelegate> asScrollDelegate = tableDelegate;
    EXPECT_EQ(CoreTableViewData(standInTable(owner), source, asScrollDelegate).delegate(), tableDelegate);
    auto scrollOnly = std::make_shared<ScrollOnlyDelegate>();
    EXPECT_EQ(CoreTableViewData(standInTable(owner), source, scrollOnly).delegate(), nullptr);
}

} // namespace
} // namespace tarvel::corekit::tables
