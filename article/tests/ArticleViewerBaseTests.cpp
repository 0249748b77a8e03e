/*
 * Drives an ArticleViewerBase over a FakePage, with no browser engine, and checks that the native
 * scroll view and the web view keep step. The fixture lays an 800 by 600 host over 5000 of
 * content. The tests then move the native bounds, report a page scroll or press keys through the
 * fake page, and read the outcome from the web view's frame, the recorded scripts and the scroll
 * view's target. The current CoreFace must be set before the host is created, and it is cleared
 * again before the main context is given up.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "article/ArticleViewerBase.h"
#include "corekit/base/CoreFace.h"
#include "platform/ui/Window.h"
#include "platform/webkit/FakePage.h"

namespace tarvel {
namespace {

class ArticleViewerBaseTest : public testing::Test {
protected:
    void SetUp() override {
        // The newest-view handle is main-only: the test's thread owns the main context.
        ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        page = std::make_shared<platform::FakePage>();
        host = ArticleViewerBase::create(ui::Rect{0, 0, 800, 600}, page);
        // Content taller than the 496-high view gives the tests room to scroll: the native offset
        // ends at 5000 - 496 = 4504.
        host->scrollView()->setContentSize(ui::Size{800, 5000});
    }
    void TearDown() override {
        corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
    }

    // The scroll position of the native view, set as a scroll would leave it.
    void scrollTo(double y) {
        auto bounds = host->scrollView()->bounds();
        bounds.origin.y = y;
        host->scrollView()->setBounds(bounds);
        // Cleared after the bounds are set and before the layout, so whatever is recorded
        // afterwards comes from layoutWebView alone.
        page->evaluated.clear();
        host->layoutWebView();
    }
    // With nothing recorded this gives an empty string, so a missing script fails the comparison
    // instead of reading past an empty list.
    std::string lastScript() const { return page->evaluated.empty() ? "" : page->evaluated.back().first; }

    std::shared_ptr<platform::FakePage> page;
    std::shared_ptr<ArticleViewerBase> host;
};

TEST_F(ArticleViewerBaseTest, TheWebViewCoversTheHostAndTheScrollViewStandsClearOfTheBars) {
    EXPECT_EQ(host->wkWebView()->frame(), (ui::Rect{0, 0, 800, 600}));
    // The inset of 52 is taken off at the top and at the bottom: 600 - 2 * 52 = 496.
    EXPECT_EQ(host->scrollView()->frame(), (ui::Rect{0, 52, 800, 496}));
    EXPECT_FALSE(page->drawsBackground);
    EXPECT_EQ(latestArticleWebView(), host);

    // A second host becomes the newest; the first is no longer reached.
    auto second = ArticleViewerBase::create(ui::Rect{0, 0, 400, 300}, std::make_shared<platform::FakePage>());
    EXPECT_EQ(latestArticleWebView(), second);
    // The fixture's host is still alive here, yet the handle becomes null: it does not fall back
    // to an older view.
    second.reset();
    EXPECT_EQ(latestArticleWebView(), nullptr);
}

TEST_F(ArticleViewerBaseTest, TheWebViewFollowsTheNativeScrollAndThePageScrollsToTheWholeOffset) {
    struct Case {
        double y;
        double webViewY; // in the scroll view's content
        std::string script;
    };
    // 5000 of content in a 496-high view: the page scrolls from 52 on and stops 52 short of the end.
    const Case cases[] = {
        {0, 0, "window.scroll(0,0)"},           {40, 0, "window.scroll(0,0)"},
        {352.7, 300.7, "window.scroll(0,300)"}, {4504, 4400, "window.scroll(0,4400)"},
        {4600, 4400, "window.scroll(0,4400)"},
    };
    // The web view's top is y - 52, held between 0 and 5000 - 600 = 4400, and the script gets that
    // value without its fraction. So 352.7 gives a top of 300.7 and a scroll to 300, while 4504
    // gives 4452, cut to 4400.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        scrollTo(c.y);
        EXPECT_DOUBLE_EQ(host->wkWebView()->frame().minY(), c.webViewY);
        EXPECT_EQ(lastScript(), c.script);
        EXPECT_EQ(page->evaluated.back().second, ArticleViewerBase::kScriptWorld);
    }

    // While a content transaction holds the page, nothing moves.
    host->setWkWebViewLayoutDisabled(true);
    scrollTo(1000);
    EXPECT_TRUE(page->evaluated.empty());
    // 4400 is what the last case left behind; with the layout enabled, 1000 would have given 948.
    EXPECT_DOUBLE_EQ(host->wkWebView()->frame().minY(), 4400);
}

TEST_F(ArticleViewerBaseTest, ANativeScrollLaysTheWebViewOutAndAPageScrollMovesTheNativeView) {
    page->evaluated.clear();
    // Unlike scrollTo, this asks for no layout itself: the scroll has to bring it about.
    host->scrollView()->setContentOffsetY(1052);
    EXPECT_EQ(lastScript(), "window.scroll(0,1000)");
    EXPECT_DOUBLE_EQ(host->wkWebView()->frame().minY(), 1000);

    // The page's own offset is the native one less the inset, so the page stays where it went.
    host->webViewDidScroll(2000);
    EXPECT_DOUBLE_EQ(host->scrollView()->bounds().minY(), 2052);
    EXPECT_EQ(lastScript(), "window.scroll(0,2000)");
    // A layout left disabled after a page scroll would strand the web view at the next native
    // scroll.
    EXPECT_FALSE(host->wkWebViewLayoutDisabled());
    // Page offset 0 maps to 52 and not to 0, because native offsets from 0 to 52 all show the top
    // of the page.
    host->webViewDidScroll(0);
    EXPECT_DOUBLE_EQ(host->scrollView()->bounds().minY(), 52);
    EXPECT_EQ(lastScript(), "window.scroll(0,0)");
}

TEST_F(ArticleViewerBaseTest, WheelEventsOverThePageScrollTheNativeViewVerticallyOnly) {
    const ui::Event wheel{.type = ui::EventType::scrollWheel,
                          .deltaX = -30,
                          .deltaY = -120,
                          .scrollingDeltaX = -30,
                          .scrollingDeltaY = -120,
                          .hasPreciseScrollingDeltas = true};
    EXPECT_TRUE(page->wheel(wheel)); // the page never scrolls itself
    EXPECT_DOUBLE_EQ(host->scrollView()->bounds().minX(), 0);
    EXPECT_GT(host->scrollView()->bounds().minY(), 0);
    // Compared with the offset actually reached, since the distance one wheel event covers is up
    // to the scroll view; the maximum covers an offset still inside the inset.
    EXPECT_DOUBLE_EQ(host->wkWebView()->frame().minY(),
                     std::max(0.0, host->scrollView()->bounds().minY() - ArticleViewerBase::kArticleWebViewInset));
}

// A host that refuses paging, as the reading pane does at an article's end.
class RefusingHost final : public ArticleViewerBase {
public:
    static std::shared_ptr<RefusingHost> create(std::shared_ptr<platform::WebPage> page) {
        // The constructor is private, so make_shared cannot be used, and setUpHost runs only once
        // a shared_ptr owns the host.
        auto host = std::shared_ptr<RefusingHost>(new RefusingHost);
        host->setUpHost(std::move(page));
        return host;
    }
    bool shouldSpacebarScroll(int direction) override {
        asked.push_back(direction);
        return false;
    }
    std::vector<int> asked;

private:
    RefusingHost() : ArticleViewerBase(ui::Rect{0, 0, 800, 600}) {}
};

TEST_F(ArticleViewerBaseTest, SpacePagesDownAndShiftSpaceUpUnlessTheHostRefuses) {
    const ui::Event space{.type = ui::EventType::keyDown, .characters = U" ", .charactersIgnoringModifiers = U" "};
    auto shiftSpace = space;
    shiftSpace.modifierFlags = ui::modifierFlags::shift;
    auto controlSpace = space;
    controlSpace.modifierFlags = ui::modifierFlags::control;

    // Paging animates: the scroll view's target tells where it goes.
    EXPECT_TRUE(page->press(space));
    const double paged = host->scrollView()->targetY();
    // A loose floor: 300 is more than half of the 496-high view, so a step of a line or two would
    // not pass.
    EXPECT_GT(paged, 300);
    EXPECT_TRUE(page->press(shiftSpace));
    EXPECT_LT(host->scrollView()->targetY(), paged);
    EXPECT_FALSE(host->wkWebView()->performKeyEquivalent(controlSpace));

    auto refusing = RefusingHost::create(std::make_shared<platform::FakePage>());
    refusing->scrollView()->setContentSize(ui::Size{800, 5000});
    auto& refusingPage = static_cast<platform::FakePage&>(*refusing->page());
    // A refused key is still taken from the page, so press returns true, but the scroll target
    // stays at 0. The host is asked with 1 for down and -1 for up.
    EXPECT_TRUE(refusingPage.press(space));
    EXPECT_TRUE(refusingPage.press(shiftSpace));
    EXPECT_EQ(refusing->asked, (std::vector<int>{1, -1}));
    EXPECT_DOUBLE_EQ(refusing->scrollView()->targetY(), 0);
}

TEST_F(ArticleViewerBaseTest, EveryKeyIsKeptFromThePageAndTabMovesTheKeyView) {
    auto window = ui::Window::create(ui::Rect{0, 0, 800, 600});
    auto content = corekit::CoreKitView::create(ui::Rect{0, 0, 800, 600});
    content->addSubview(host);
    window->setContentView(content);
    const ui::Event letter{.type = ui::EventType::keyDown, .characters = U"a", .charactersIgnoringModifiers = U"a"};
    EXPECT_TRUE(page->press(letter));

    int menuKeys = 0;
    ArticleViewerBase::setMainMenuKeyEquivalents([&](const ui::Event& event) {
        ++menuKeys;
        return event.characters == U"a";
    });
    const ui::Event space{.type = ui::EventType::keyDown, .characters = U" ", .charactersIgnoringModifiers = U" "};
    EXPECT_TRUE(page->press(letter));
    EXPECT_TRUE(page->press(space)); // the menu does not take it: it still pages
    // The first letter was pressed before the handler was set, so only the second letter and the
    // space are counted.
    EXPECT_EQ(menuKeys, 2);
    EXPECT_GT(host->scrollView()->targetY(), 0);
    // The handler is static and refers to the local menuKeys, so it has to be cleared before this
    // test returns.
    ArticleViewerBase::setMainMenuKeyEquivalents(nullptr);

    const ui::Event tab{.type = ui::EventType::keyDown, .characters = U"\t", .charactersIgnoringModifiers = U"\t"};
    EXPECT_TRUE(page->press(tab));
}

} // namespace
} // namespace tarvel
