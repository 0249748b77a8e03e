/*
 * Checks that the reading pane's next and previous moves go through the list, and that past the
 * list's last article the move passes to the sidebar. The pane is a real controller over a fake
 * page; the sidebar is a recording column, so its part shows only as an entry in the log.
 */
#include <algorithm>
#include <memory>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

#include "app/tests/ArticleListTestSupport.h"
#include "article/ArticleViewController.h"
#include "article/ArticleViewer.h"
#include "platform/webkit/FakePage.h"

namespace tarvel::app {
namespace {

// The root with the real article list and the real reading pane over a fake page; the sidebar records its moves.
class ArticlePaneMovesTest : public test::ArticleListTest {
protected:
    void SetUp() override {
        test::ArticleListTest::SetUp();
        // The article view registers its web view on main: the test's thread owns the main context.
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        // The maker runs when the root builds its article column, so pane stays null until
        // showList.
        factory->setMaker("article", [this] {
            pane = ArticleViewController::create([this](ui::Rect frame) { return ArticleViewer::create(frame, page); });
            return pane;
        });
    }
    void TearDown() override {
        pane.reset();
        test::ArticleListTest::TearDown();
        // Released last, because the base TearDown still drains the main queue.
        g_main_context_release(g_main_context_default());
    }
    bool logged(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }

    std::shared_ptr<platform::FakePage> page = std::make_shared<platform::FakePage>();
    std::shared_ptr<ArticleViewController> pane;
};

TEST_F(ArticlePaneMovesTest, TheNextArticleComesFromTheListAndAfterItsLastFromTheSidebar) {
    showList();
    select(feedRow(0));
    ASSERT_TRUE(items->source());
    ASSERT_TRUE(test::runMainUntil([&] { return items->source()->isReady(); }));
    frames(10);
    ASSERT_TRUE(pane);
    auto& viewer = *pane->loadViewer();
    auto table = items->tableView();
    // The first feed holds the articles whose number divides by 3, so 3 follows 0, and 57 is the
    // last below 60.
    table->selectRow(*pathOf(0), false);
    frames(10);

    EXPECT_TRUE(pane->articleViewerHasNext(viewer));
    pane->articleViewerNext(viewer);
    frames(10);
    EXPECT_EQ(selectedId(), articleId(3)) << "the list's next row, in the feed's order";
    ASSERT_TRUE(pane->item());
    EXPECT_EQ(pane->item()->id(), articleId(3)) << "which reached the pane as the current article";
    pane->prev(nullptr);
    frames(10);
    EXPECT_EQ(selectedId(), articleId(0));

    table->selectRow(*pathOf(57), false);
    frames(10);
    // With the list at its end, the answer depends on the sidebar's rows alone.
    column("streams").hasRows = false;
    EXPECT_FALSE(pane->articleViewerHasNext(viewer)) << "neither the list nor the sidebar has a next row";
    column("streams").hasRows = true;
    EXPECT_TRUE(pane->articleViewerHasNext(viewer));
    // Emptied so that an entry from an earlier step can't satisfy the check below.
    log.clear();
    pane->next(nullptr);
    EXPECT_TRUE(logged("streams: next row")) << "past the last article the sidebar moves to the next subscription";
    EXPECT_EQ(selectedId(), articleId(57)) << "the list keeps its own selection meanwhile";
}

} // namespace
} // namespace tarvel::app
