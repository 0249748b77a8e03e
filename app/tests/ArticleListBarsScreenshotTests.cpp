#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/tests/ArticleListTestSupport.h"
#include "app/tests/HostedRootTestSupport.h"
#include "app/tests/ScreenshotColours.h"
#include "corekit/base/FaceLookup.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/controls/CorePullViewLayer.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "lists/ArticleCell.h"
#include "lists/FilterBarItems.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"

namespace tarvel::app {
namespace {

constexpr double kWidth = 1300, kHeight = 900;

class ArticleListBarsScreenshotTest : public test::HostedRootTest<test::ArticleListTest> {
protected:
    void TearDown() override {
        closeHost();
        settings().removeObject("items.pull-bottom");
        ArticleListTest::TearDown();
    }
    void showHosted(const Stream::Object& row) {
        HostedRootTest::showHosted(kWidth, kHeight);
        ASSERT_TRUE(test::runMainUntil([&] { return items && items->isViewLoaded(); }));
        select(row);
        ASSERT_TRUE(test::runMainUntil([&] { return items->source() && items->source()->isReady(); }));
        settle();
    }
    void settle() {
        frames(180);
        test::waitForFrames(ui::WindowHost::find(*window)->host().widget(), 3);
    }
    static ui::Rect onScreen(const ui::View& view, ui::Rect rect) {
        const ui::Rect inWindow = view.convertRectToView(rect, nullptr);
        return ui::Rect(inWindow.minX(), kHeight - inWindow.maxY(), inWindow.width(), inWindow.height());
    }
    static ui::Color colourOf(const ui::Color::RGBA& rgba) { return ui::Color::sRGB(rgba.red, rgba.green, rgba.blue); }

    // The pill behind the selected button, a dimmed button's icon and the selected button's label.
    void probeFilterItem(const test::Screenshot& shot, const lists::StateFilterBarItem::Control& control,
                         const lists::StateFilterBarItem::Button& selected,
                         const lists::StateFilterBarItem::Button& dimmed) {
        const auto face = corekit::face(control);
        ASSERT_TRUE(face);
        const ui::Color ink = face->toolbar.button.normal;
        // The bar's own background, left of the three buttons.
        const ui::Rect whole = onScreen(control, control.bounds());
        const auto bar = shot.at(whole.minX() + 3, whole.midY());
        ASSERT_TRUE(bar);
        const ui::Color background = colourOf(*bar);

        const ui::Rect pill = onScreen(control, control.selectionTarget());
        ASSERT_GT(pill.width(), 0);
        const ui::Color tint = test::over(ink.withAlpha(ink.alpha() * 0.1), background);
        EXPECT_TRUE(shot.shows("the pill behind the selected button", pill.minX() + 5, pill.midY(), tint, 0.02));
        EXPECT_FALSE(shot.shows("the pill is not the bar", pill.minX() + 5, pill.midY(), background, 0.02));

        const ui::Rect icon = onScreen(dimmed, dimmed.bounds());
        const auto centre = shot.at(icon.midX(), icon.midY());
        ASSERT_TRUE(centre);
        const ui::Color iconInk = face->buttonColor(dimmed);
        const ui::Color dimmedInk =
            test::over(iconInk.withAlpha(iconInk.alpha() * lists::StateFilterBarItem::kDimmedAlpha), background);
        EXPECT_TRUE(shot.shows("the dimmed button's icon", icon.midX(), icon.midY(), dimmedInk, 0.08));

        const auto& label = *selected.label();
        EXPECT_EQ(label.alpha(), 1);
        const ui::Rect text = onScreen(label, label.bounds());
        ASSERT_TRUE(label.textColor());
        // The colour's own alpha laid over the pill; thin letters reach it only in their stems.
        EXPECT_GT(shot.pointsShowing(text, test::over(*label.textColor(), tint), 0.1), 4) << "the label's letters";
        EXPECT_LE(text.maxX(), pill.maxX() + 1) << "the label stands on the pill";
    }

    // The row at the path, once laid out.
    std::shared_ptr<lists::ArticleCell> cellAt(IndexPath path) {
        const auto& cells = items->tableView()->tableLayout().cellForIndexPath();
        const auto found = cells.find(path);
        return found == cells.end() ? nullptr : std::dynamic_pointer_cast<lists::ArticleCell>(found->second);
    }

    std::shared_ptr<lists::StateFilterBarItem> filterItem() {
        return std::dynamic_pointer_cast<lists::StateFilterBarItem>(corekit::barItem(*items, "filter"));
    }
};

TEST_F(ArticleListBarsScreenshotTest, TheFilterItemsPillFollowsTheFilter) {
    AppState::shared().setFilter(kFilterUnread);
    showHosted(allArticles());
    auto item = filterItem();
    ASSERT_TRUE(item) << "the list's toolbar holds the filter item";
    auto control = item->control();
    ASSERT_TRUE(control->window());
    // The title over the list is laid out with the list's title.
    auto title = std::dynamic_pointer_cast<corekit::nav::CoreBarItem::Title>(corekit::barItem(*items, "title.items"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->labels()->large->text(), items->listTitle());
    EXPECT_GT(title->labels()->large->frame().width(), 0);
    {
        const auto shot = test::Screenshot::take(*window, "filter-item-unread");
        ASSERT_GT(shot.width(), 0) << shot.error();
        probeFilterItem(shot, *control, *control->unread(), *control->starred());
    }

    const ui::Rect buttonsUnderUnread[] = {control->starred()->frame(), control->unread()->frame(),
                                           control->archived()->frame()};

    // A change made elsewhere moves the pill to the right button; the buttons keep their places.
    AppState::shared().setFilter(kFilterAll);
    settle();
    EXPECT_EQ(control->starred()->frame(), buttonsUnderUnread[0]);
    EXPECT_EQ(control->unread()->frame(), buttonsUnderUnread[1]);
    EXPECT_EQ(control->archived()->frame(), buttonsUnderUnread[2]);
    EXPECT_EQ(control->selection()->frame(), control->selectionTarget()) << "the spring has come to rest";
    const auto shot = test::Screenshot::take(*window, "filter-item-all");
    ASSERT_GT(shot.width(), 0) << shot.error();
    probeFilterItem(shot, *control, *control->archived(), *control->unread());
    EXPECT_GT(control->selectionTarget().minX(), control->unread()->frame().maxX() - 12);
}

TEST_F(ArticleListBarsScreenshotTest, ThePullIndicatorFollowsTheOverscroll) {
    settings().set(std::int64_t(1), "items.pull-bottom");
    showHosted(feedRow(0));
    auto table = items->tableView();
    table->willBeginDragging();
    ASSERT_TRUE(items->isPullEnabled());
    const auto content = table->contentRect();
    auto bounds = table->bounds();
    bounds.origin.y = content.minY() + std::max(content.height(), bounds.height()) - bounds.height() + 100;
    table->setBounds(bounds);
    table->didScroll();
    auto pull = items->pullView();
    ASSERT_TRUE(pull);
    settle();

    const auto shot = test::Screenshot::take(*window, "pull-bottom");
    ASSERT_GT(shot.width(), 0) << shot.error();
    const auto face = corekit::face(*table);
    ASSERT_TRUE(face);
    const ui::Rect indicator = onScreen(*table, pull->frame());
    ASSERT_GT(indicator.width(), 0);
    const auto beside = shot.at(indicator.minX() - 40, indicator.midY());
    ASSERT_TRUE(beside);
    const ui::Color background = colourOf(*beside);
    const int total = static_cast<int>(indicator.width() * indicator.height());
    EXPECT_LT(shot.pointsShowing(indicator, background, 0.03), total) << "the indicator's stroke shows";
    table->didEndDragging(false);
    EXPECT_FALSE(items->pullView());
}

TEST_F(ArticleListBarsScreenshotTest, TheSearchFieldStandsUnderTheBarAndClosingItClearsTheSearch) {
    showHosted(allArticles());
    items->performAction(lists::ArticleListController::filterAction, nullptr);
    auto field = items->searchField();
    ASSERT_TRUE(field);
    EXPECT_GT(items->tableView()->paddingTop(), 0);
    EXPECT_EQ(items->navigationBarSeparatorVisiblity(), 0);
    auto button =
        std::dynamic_pointer_cast<corekit::nav::CoreBarItem::Button>(corekit::barItem(*items, "search.items"));
    ASSERT_TRUE(button && button->button());
    EXPECT_TRUE(button->button()->isSelected());
    items->setSearchText("article 1");
    field->cancel();
    EXPECT_FALSE(items->searchField());
    EXPECT_EQ(items->searchText(), "");
    EXPECT_FALSE(button->button()->isSelected());
    items->source()->io()->performAndWait(false, [](platform::Database&) {});
    EXPECT_EQ(Item::searchText(), "");
    EXPECT_EQ(items->navigationBarSeparatorVisiblity(), 1);
}

// The field pushes the rows down: the first row's title shows in full right below it.
TEST_F(ArticleListBarsScreenshotTest, TheSearchFieldLeavesTheFirstRowInSight) {
    showHosted(allArticles());
    items->performAction(lists::ArticleListController::filterAction, nullptr);
    auto field = items->searchField();
    ASSERT_TRUE(field);
    settle();
    auto cell = cellAt(makeIndexPath(0, 0));
    ASSERT_TRUE(cell);
    const ui::Rect fieldRect = onScreen(*field, field->bounds());
    const ui::Rect row = onScreen(*cell, cell->bounds());
    EXPECT_GE(row.minY() + 0.5, fieldRect.maxY()) << "the first row starts below the field";

    const auto shot = test::Screenshot::take(*window, "search-field-first-row");
    ASSERT_GT(shot.width(), 0) << shot.error();
    const auto face = corekit::face(*cell);
    ASSERT_TRUE(face);
    const ui::Color background = test::backgroundOf(*face, window->systemAppearance());
    const ui::Rect content = cell->contentRect(cell->bounds());
    const double header = cell->headerLeadingFont()->lineHeight();
    const double favicon = cell->imageSize().width > 0 ? cell->imageSize().width + cell->imageSpacing() : 0;
    const ui::Rect title = onScreen(
        *cell, ui::Rect(content.minX() + favicon, content.minY() + header, 120, cell->titleFont()->lineHeight()));
    const ui::Color ink = test::over(cell->titleColor(), background);
    EXPECT_GT(shot.pointsShowing(title, ink, 0.08), 10) << "the first row's title shows";
}

// An empty list says why in its middle, in the face's secondary text colour; rows take the text away.
TEST_F(ArticleListBarsScreenshotTest, AnEmptyListSaysWhyItIsEmpty) {
    test::SubscriptionFixture fixture(user);
    const auto empty = fixture.add<Feed>("Delta");
    AppState::shared().setFilter(kFilterUnread);
    showHosted(Stream::Object::topLevel(empty, 0, user.get()));
    auto label = items->emptyLabel();
    ASSERT_TRUE(label);
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), "No Unread Articles");
    const auto shot = test::Screenshot::take(*window, "article-list-empty-unread");
    ASSERT_GT(shot.width(), 0) << shot.error();
    const auto face = corekit::face(*label);
    ASSERT_TRUE(face);
    const ui::Color background = test::backgroundOf(*face, window->systemAppearance());
    const ui::Rect text = onScreen(*label, label->bounds());
    EXPECT_GT(shot.pointsShowing(text, test::over(face->text, background), 0.08), 10) << "the text's letters";

    const struct {
        std::int64_t filter;
        const char* text;
    } filters[] = {{kFilterStarred, "No Starred Articles"}, {kFilterAll, "No Articles"}};
    for (const auto& each : filters) {
        AppState::shared().setFilter(each.filter);
        settle();
        EXPECT_EQ(items->emptyText(), each.text);
    }
    items->setSearchText("nothing like it");
    EXPECT_EQ(items->emptyText(), "No Matching Articles");
    items->setSearchText("");

    // A feed that could not be read says so in full, wrapped inside the column.
    fixture.setRequestError(*empty);
    ASSERT_TRUE(test::runMainUntil([&] { return items->emptyText() != "No Articles"; }));
    settle();
    const auto failedShot = test::Screenshot::take(*window, "article-list-empty-failed-feed");
    ASSERT_GT(failedShot.width(), 0) << failedShot.error();
    EXPECT_FALSE(label->cutText()) << "every line of the text shows";
    EXPECT_GT(label->frame().height(), 2 * label->font()->lineHeight());
    EXPECT_LE(label->frame().maxX(), items->view()->bounds().maxX());

    select(feedRow(0));
    settle();
    EXPECT_FALSE(items->emptyText());
    EXPECT_TRUE(label->isHidden()) << "a list with rows shows no text";
}

} // namespace
} // namespace tarvel::app
