#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "appcore/AppState.h"
#include "article/ArticleViewController.h"
#include "article/ArticleViewer.h"
#include "article/testsupport/PaneColumns.h"
#include "corekit/base/CoreFace.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"
#include "platform/ui/gtk/testsupport/GtkTestSupport.h"
#include "platform/ui/gtk/testsupport/Screenshot.h"
#include "store/Item_State.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// The reading pane on the real article page, under stand-in columns, in a shown window.
class ArticleLinkClick : public test::ModelTest {
protected:
    static void SetUpTestSuite() { test::initGtk(); }
    void SetUp() override {
        ModelTest::SetUp();
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        Item::State::discardForTesting();
        app::AppState::shared().discardForTesting();
        settings().removeObject("browser.open-links-in-default-browser");
        pane = ArticleViewController::create();
        root = test::PaneColumns::create(pane);
        window->setContentViewController(root);
        ui::WindowHost::of(window).show();
        root->layout();
        ASSERT_TRUE(pane->loadViewer());
        ASSERT_TRUE(test::runMainUntil([&] { return pane->articleViewer()->isReady(); }, 60s))
            << "the page never became ready";
    }
    void TearDown() override {
        if (auto* host = ui::WindowHost::find(*window))
            host->close();
        root.reset();
        pane.reset();
        test::drainMainQueue();
        Item::State::discardForTesting();
        app::AppState::shared().discardForTesting();
        corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
        ModelTest::TearDown();
    }

    std::shared_ptr<ArticleViewController> pane;
    std::shared_ptr<test::PaneColumns> root;
    std::shared_ptr<ui::Window> window = ui::Window::create(ui::Rect(0, 0, 1400, 800));
};

TEST_F(ArticleLinkClick, AClickOnALinkInTheArticleOpensTheBrowserColumnWithItsAddress) {
    auto item = makeItem("linked", 1700000000);
    item->setTitle("Linked");
    item->setHtmlContent("<p><a href=\"https://example.com/clicked\">Read the whole story</a></p>");
    database()->write([&] { ASSERT_TRUE(database()->add(item).has_value()); });
    item = database()->object<Item>(item->id());
    root->pin(pane, nullptr, false);
    root->layout();
    root->takeLog();
    test::drainMainQueue(); // the ready block's empty page goes first
    bool shown = false;
    app::AppState::shared().setItem(item.get(), 0);
    {
        // The article comes in through a page change, which ends on frames stepped here once the page has it.
        test::ManualSprings springs;
        pane->show(ArticleViewController::content(item.get()).content, false, [&] { shown = true; });
        EXPECT_TRUE(shown) << "the caller hears as soon as the change has begun";
        test::drainMainQueue();
        ASSERT_TRUE(test::runMainUntil([&] { return !pane->articleViewer()->inTransaction(); }, 60s))
            << "the article never rendered";
    }
    // The settled web view takes its place in GTK's next layout; the click must find it there.
    test::waitForFrames(ui::WindowHost::of(window).host().widget(), 2);
    test::drainMainQueue();

    // Where the page drew the link, in the web view's coordinates, then in the window's host (y down).
    std::optional<Result<nlohmann::json>> rect;
    pane->articleViewer()->page()->evaluate(
        "(function() { var r = "
        "document.querySelector('a[href=\"https://example.com/clicked\"]').getBoundingClientRect();"
        " return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()",
        ArticleViewerBase::kScriptWorld, [&](Result<nlohmann::json> value) { rect = std::move(value); });
    ASSERT_TRUE(test::runMainUntil([&] { return rect.has_value(); }, 60s));
    ASSERT_TRUE(*rect && (*rect)->is_object())
        << "the link is not in the page: " << (*rect ? (*rect)->dump() : rect->error().detail);
    const auto& webView = pane->articleViewer()->wkWebView();
    const ui::Point centre = webView->convertPointToView({(*rect)->value("x", 0.0), (*rect)->value("y", 0.0)}, nullptr);
    const double height = window->contentView()->bounds().height();
    ASSERT_GT(centre.x, 0);
    ASSERT_LT(centre.x, window->contentView()->bounds().width()) << "the pane is on screen";
    ASSERT_TRUE(test::xdotool(*window, test::xdotoolMouseAt(*window, centre.x, height - centre.y) + " click 1"));
    ASSERT_TRUE(test::runMainUntil([&] { return !root->browser->loads.empty(); }, 60s))
        << "the click reached no browser";
    EXPECT_EQ(root->browser->loads, std::vector<std::string>{"https://example.com/clicked"});
    EXPECT_EQ(root->takeLog(), std::vector<std::string>{"pin browser"});
}

} // namespace
} // namespace tarvel
