// The list screens' base controller: its empty table, the first reload, the font reload, the header slide and the
// bars' separator values.
#include <memory>

#include <gtest/gtest.h>

#include "corekit/animation/tests/AnimationTestSupport.h"
#include "corekit/base/ContentSize.h"
#include "corekit/tables/CoreTableViewController.h"
#include "corekit/tables/tests/TableTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvel::corekit::tables {
namespace {

// A list of 20 rows of 44 points that counts the height questions (one per row per load).
class CountingList final : public TableViewController {
public:
    int heightQuestions = 0;
    std::int64_t rows = 20;
    std::optional<std::int64_t> numberOfSectionsIn(CoreTableView&) override { return 1; }
    std::int64_t numberOfRowsInSection(CoreTableView&, std::int64_t) override { return rows; }
    std::optional<double> heightForRowAt(CoreTableView&, IndexPath) override {
        ++heightQuestions;
        return 44;
    }
};

class CoreTableViewControllerTest : public test::AnimationTest {
protected:
    void SetUp() override {
        AnimationTest::SetUp();
        CoreFace::setCurrent(CoreFace::light());
    }
    void TearDown() override {
        platform::UserDefaults::standard()->removeObject("appearance.classic");
        CoreFace::setCurrent(nullptr);
        AnimationTest::TearDown();
    }
};

TEST_F(CoreTableViewControllerTest, AControllerThatOverridesNothingShowsAnEmptyTableWithFullSeparators) {
    auto controller = std::make_shared<TableViewController>();
    controller->viewWillAppear();
    auto table = controller->tableView();
    EXPECT_EQ(table->numberOfSections(), 0);
    EXPECT_EQ(table->frame(), ui::Rect(0, 0, 320, 480));
    EXPECT_EQ(table->dataSource().get(), static_cast<CoreTableViewDataSource*>(controller.get()));
    EXPECT_EQ(controller->navigationBarSeparatorVisibility(), 1);
    EXPECT_EQ(controller->toolbarSeparatorVisibility(), 1);
    EXPECT_EQ(controller->navigationBarSeparatorInset(), 10);
    EXPECT_EQ(controller->toolbarSeparatorInset(), 10);
    platform::UserDefaults::standard()->set(platform::PropertyValue(true), "appearance.classic");
    EXPECT_EQ(controller->navigationBarSeparatorInset(), 0);
    EXPECT_EQ(controller->toolbarSeparatorInset(), 0);
}

TEST_F(CoreTableViewControllerTest, OnlyTheFirstAppearanceReloadsAndAFontChangeReloadsTheHeights) {
    auto controller = std::make_shared<CountingList>();
    controller->view();
    controller->viewWillAppear();
    EXPECT_EQ(controller->tableView()->numberOfRowsInSection(0), 20);
    const int first = controller->heightQuestions;
    EXPECT_GT(first, 0);
    controller->rows = 5;
    controller->viewWillAppear();
    EXPECT_EQ(controller->tableView()->numberOfRowsInSection(0), 20) << "a later appearance does not reload";
    EXPECT_EQ(controller->heightQuestions, first);
    platform::NotificationCenter::defaultCenter().post(std::string(kFontDidChangeDefaults));
    EXPECT_GT(controller->heightQuestions, first);
}

TEST_F(CoreTableViewControllerTest, TheSeparatorsFollowTheScrollWhenAnimated) {
    auto controller = std::make_shared<CountingList>();
    controller->viewWillAppear();
    auto table = controller->tableView();
    auto& bar = controller->configuration().navigationBar;
    bar.animatesSeparatorOpacity = bar.animatesSeparatorInset = true;
    struct Case {
        double y, visibility, inset;
    };
    for (const Case& c : {Case{0, 0, 110}, Case{5, 0.5, 105}, Case{10, 1, 100}, Case{60, 1, 50}, Case{200, 1, 10}}) {
        table->setContentOffsetY(c.y);
        EXPECT_DOUBLE_EQ(controller->navigationBarSeparatorVisibility(), c.visibility) << c.y;
        EXPECT_DOUBLE_EQ(controller->navigationBarSeparatorInset(), c.inset) << c.y;
    }
    auto& lower = controller->configuration().toolbar;
    lower.animatesSeparatorOpacity = true;
    table->setContentOffsetY(20 * 44 - 480 - 5); // 5 points of content below
    EXPECT_DOUBLE_EQ(controller->toolbarSeparatorVisibility(), 0.5);
}

TEST_F(CoreTableViewControllerTest, AHeaderSlidesInAboveTheRowsAndOutAgain) {
    auto controller = std::make_shared<CountingList>();
    controller->viewWillAppear();
    auto table = controller->tableView();
    const auto firstRow = [&] { return table->tableLayout().cellForIndexPath().at(makeIndexPath(0, 0)); };
    auto field = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 41));
    controller->showHeaderView(field, false);
    EXPECT_EQ(controller->headerView(), field);
    EXPECT_EQ(field->frame(), ui::Rect(0, 0, 320, 41)) << "full width, right above the rows: no bar covers the list";
    EXPECT_EQ(firstRow()->frame().minY(), 41);
    auto second = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 30));
    controller->showHeaderView(second, false);
    EXPECT_EQ(controller->headerView(), field) << "one header at a time";
    EXPECT_FALSE(second->superview());
    frames(120);
    EXPECT_EQ(field->sublayerTransform3D(), ui::Transform3D::identity()) << "slid into place";

    controller->hideHeaderView(false);
    EXPECT_FALSE(controller->headerView());
    EXPECT_FALSE(field->superview());
    EXPECT_EQ(firstRow()->frame().minY(), 0);
}

TEST_F(CoreTableViewControllerTest, TheHeaderStaysRightBelowTheBarsAndRightAboveTheRows) {
    struct Case {
        const char* name;
        double barInset;   // what a navigation bar covers of the list
        double spacingTop; // a large title's band
    };
    for (const Case& c : {Case{"no bar", 0, 0}, Case{"under a navigation bar", 52, 0},
                          Case{"under a bar and a large title's band", 52, 60}}) {
        SCOPED_TRACE(c.name);
        auto controller = std::make_shared<CountingList>();
        controller->viewWillAppear();
        auto table = controller->tableView();
        table->setSpacingTop(c.spacingTop);
        table->setAdditionalAdjustedContentInset(ui::EdgeInsets{c.barInset, 0, 0, 0}); // takes in the spacing too
        table->scrollToY(table->scrollRange().minY(), false);
        auto field = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 41));
        controller->showHeaderView(field, false);
        const auto firstRow = table->tableLayout().cellForIndexPath().at(makeIndexPath(0, 0));
        EXPECT_EQ(field->frame().maxY(), firstRow->frame().minY()) << "at the top of the list, right above the rows";
        EXPECT_EQ(field->frame().minY() - table->bounds().minY(), c.barInset + c.spacingTop) << "on screen";

        table->scrollToY(table->bounds().minY() + 300, false);
        EXPECT_EQ(field->frame().minY() - table->bounds().minY(), c.barInset) << "kept below the bar over the rows";
    }
}

} // namespace
} // namespace tarvel::corekit::tables
