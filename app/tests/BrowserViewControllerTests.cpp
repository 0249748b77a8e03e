#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/BrowserViewController.h"
#include "app/tests/RootTestSupport.h"
#include "corekit/navigation/CoreNavigationViewController_BarViewController.h"
#include "platform/webkit/FakePage.h"
#include "sync/ServiceConnector.h"

namespace tarvel::app {
namespace {

using corekit::nav::CoreBarItem;

std::vector<std::string> shownServices(const std::vector<std::string>& identifiers) {
    std::vector<std::string> services;
    for (const auto& identifier : identifiers)
        if (identifier.starts_with("service."))
            services.push_back(identifier);
    return services;
}

TEST(BrowserBarIdentifiers, TheServicesFitTheColumnsWidth) {
    const BrowserBarServices services{
        .internal = {"service.rl1", "service.rl2"}, .browsers = {"service.b1", "service.b2"}, .others = {"service.o1"}};
    const struct {
        double width;
        bool readLaterAccount;
        std::vector<std::string> shown;
    } cases[] = {
        {480, false, {"service.o1", "service.rl1", "service.rl2", "service.b1", "service.b2"}},
        {432, false, {"service.rl1", "service.rl2", "service.b1", "service.b2"}},
        {480, true, {"service.rl1", "service.rl2", "service.b1", "service.b2"}},
        {336, false, {"service.rl1", "service.rl2"}},
        {288, false, {"service.rl2"}}, // the last of a list that does not fit
        {200, false, {}},              // narrower than any budget: the fixed items only
    };
    for (const auto& c : cases) {
        const auto identifiers = browserBarIdentifiers(c.width, c.readLaterAccount, services);
        EXPECT_EQ(shownServices(identifiers), c.shown) << c.width << (c.readLaterAccount ? " with read later" : "");
        ASSERT_GE(identifiers.size(), 6u);
        EXPECT_EQ(identifiers.front(), "close.*");
        EXPECT_EQ(identifiers[1], "title.browser") << "the page's title takes the free room";
        EXPECT_EQ(identifiers.back(), "share.browser");
    }
}

// A browser column with fake pages and the read-later item in its bar.
class TestBrowser final : public BrowserViewController {
public:
    std::vector<std::string> navigationBarItemIdentifiers() const override {
        auto identifiers = BrowserViewController::navigationBarItemIdentifiers();
        identifiers.insert(identifiers.end() - 1, std::string(kReadLaterItem));
        return identifiers;
    }
};

class BrowserViewControllerTest : public test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        factory->setMaker("browser", [this] {
            browser = std::make_shared<TestBrowser>();
            browser->setPageMaker([this](bool) {
                page = std::make_shared<platform::FakePage>();
                return page;
            });
            return browser;
        });
        show(1000, AppLayout::Single);
    }
    void pin(const std::string& id) {
        root->pin(root->viewController(id), nullptr, false);
        frames(120);
    }
    std::shared_ptr<CoreBarItem::Button> button(const std::string& identifier) {
        auto bar = std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController::BarViewController>(
            browser->navigationBarController());
        return bar ? std::dynamic_pointer_cast<CoreBarItem::Button>(CoreBarItem::item(identifier, bar, false))
                   : nullptr;
    }
    void showArticle(const std::string& link) {
        auto item = article("i1");
        item->setLink(link);
        column("article").shown = item;
    }

    std::shared_ptr<TestBrowser> browser;
    std::shared_ptr<platform::FakePage> page;
};

TEST_F(BrowserViewControllerTest, ShowingTheColumnOpensTheArticlesLinkAndHidingItDropsThePage) {
    showArticle("https://example.com/story");
    ASSERT_TRUE(browser);
    pin("browser");
    ASSERT_TRUE(browser->browserPageController());
    EXPECT_EQ(page->uri(), "https://example.com/story");
    EXPECT_EQ(browser->loadedArticleLink(), "https://example.com/story");

    pin("article");
    EXPECT_FALSE(browser->browserPageController()) << "off screen the page goes";
    EXPECT_FALSE(browser->loadedArticleLink());

    showArticle("https://example.com/next");
    pin("browser");
    EXPECT_EQ(page->uri(), "https://example.com/next") << "back on screen it opens the current article";
}

TEST_F(BrowserViewControllerTest, ANonWebPageDisablesShareAndReadLater) {
    showArticle("https://example.com/story");
    pin("browser");
    auto share = button("share.browser");
    auto readLater = button(std::string(web::CoreBrowserViewController::kReadLaterItem));
    ASSERT_TRUE(share && readLater);
    browser->validate();
    EXPECT_TRUE(share->button()->isEnabled());
    EXPECT_TRUE(readLater->button()->isEnabled());

    page->loadUri("about:blank"); // the page went there itself
    page->onLoadChanged(platform::LoadEvent::committed);
    EXPECT_FALSE(share->button()->isEnabled());
    EXPECT_FALSE(readLater->button()->isEnabled());
}

TEST_F(BrowserViewControllerTest, BackAndForwardFollowThePagesHistory) {
    showArticle("https://example.com/story");
    pin("browser");
    auto back = button("back.browser");
    auto reload = button("reload.browser");
    ASSERT_TRUE(back && reload);
    EXPECT_FALSE(back->button()->isEnabled());
    page->back = true;
    page->loading = true;
    ASSERT_TRUE(page->onLoadChanged);
    page->onLoadChanged(platform::LoadEvent::committed);
    EXPECT_TRUE(back->button()->isEnabled());
    EXPECT_TRUE(reload->button()->isSelected()) << "selected while loading";
}

TEST_F(BrowserViewControllerTest, TheSharedLinkNoticeNeedsThisPagesAddressAndAnItemInTheBar) {
    showArticle("https://example.com/story");
    pin("browser");
    auto readLater = button(std::string(web::CoreBrowserViewController::kReadLaterItem));
    ASSERT_TRUE(readLater);
    readLater->setNotificationText("Saved");
    const auto notify = [&](std::string service, std::string url) {
        browser->didShare(platform::Notification{.name = std::string(kDidShareNotification),
                                                 .object = std::make_shared<const std::string>(std::move(service)),
                                                 .userInfo = {{"url", std::move(url)}}});
    };
    // The flash adds a label over the bar; count the bar's subviews to see one.
    const auto labels = [&] {
        return readLater->view() && readLater->view()->superview() ? readLater->view()->superview()->subviews().size()
                                                                   : 0u;
    };
    const auto before = labels();
    notify("com.tarvelapp.internal.ReadLater", "https://example.com/other");
    notify("com.example.elsewhere", "https://example.com/story");
    EXPECT_EQ(labels(), before) << "another address or a service not in the bar";
    notify("com.tarvelapp.internal.ReadLater", "https://example.com/story");
    EXPECT_GT(labels(), before);
}

TEST_F(BrowserViewControllerTest, ASwipeGoesBackOnlyRightwardsFromThePagesLeftEdge) {
    auto pan = corekit::CorePanGestureRecognizer::create();
    const auto swipe = [&](double delta) {
        return browser->panShouldBegin(*pan, ui::Event{.type = ui::EventType::scrollWheel, .scrollingDeltaX = delta});
    };
    EXPECT_EQ(swipe(1), true) << "no page";
    EXPECT_EQ(swipe(0), false);
    EXPECT_EQ(swipe(-3), false);
    showArticle("https://example.com/story");
    pin("browser");
    ASSERT_TRUE(page->post("didScroll", {{"x", 12}, {"y", 0}}));
    EXPECT_EQ(swipe(2), false) << "the page is scrolled right";
    ASSERT_TRUE(page->post("didScroll", {{"x", 0}, {"y", 40}}));
    EXPECT_EQ(swipe(2), true);
    EXPECT_EQ(swipe(-2), false);
}

} // namespace
} // namespace tarvel::app
