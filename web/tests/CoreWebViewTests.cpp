#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appcore/DefaultBrowser.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/SharingServicePicker.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/webkit/FakePage.h"
#include "store/testsupport/TempStore.h"
#include "web/CoreWebView.h"

namespace tarvel {
namespace {

// The https handler the desktop names, nothing installed by id.
class FakeApps final : public app::AppInfoProvider {
public:
    std::optional<std::string> browser;
    std::optional<std::string> applicationName(std::string_view) override { return std::nullopt; }
    std::optional<std::string> defaultApplicationName(std::string_view scheme) override {
        return scheme == "https" ? browser : std::nullopt;
    }
    bool launch(std::string_view, std::string_view) override { return false; }
    bool launchDefault(std::string_view) override { return false; }
};

class RecordingPicker final : public corekit::SharingServicePicker {
public:
    std::vector<std::string> rebuilt; // the link of each request
    void rebuildContextMenu(ui::ContextMenuRequest& request, ui::View&, const Article&) override {
        rebuilt.push_back(request.linkUri.value_or(request.imageUri.value_or("")));
        request.menu->addItem(ui::MenuItem::create("Share"));
    }
};

class CoreWebViewTest : public testing::Test {
protected:
    void SetUp() override {
        test::TempStore::programSettings()->removeObject("app.default-browser");
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        page = std::make_shared<platform::FakePage>();
        view = CoreWebView::create(ui::Rect{0, 0, 400, 300}, page);
    }
    void TearDown() override {
        pressModifiers(0);
        corekit::CoreFace::setCurrent(nullptr);
        corekit::SharingServicePicker::setShared(nullptr);
    }
    static void pressModifiers(std::uint64_t flags) {
        ui::EventMonitor::runLocalMonitors(ui::Event{.type = ui::EventType::flagsChanged, .modifierFlags = flags});
    }
    void hover(const nlohmann::json& body) { ASSERT_TRUE(page->post("hover", body)); }
    std::string bubbleText() const {
        return view->hoverView() ? view->hoverView()->labelView()->text().value_or("") : "<no bubble>";
    }

    FakeApps apps;
    app::AppInfoProvider::Override installedApps{apps};
    std::shared_ptr<platform::FakePage> page;
    std::shared_ptr<CoreWebView> view;
};

TEST_F(CoreWebViewTest, InstallsTheScrollAndHoverScriptsAndRemovesThem) {
    ASSERT_EQ(page->scripts.size(), 2u) << "no user-agent probe: WebKit's settings give the agent";
    EXPECT_EQ(page->scripts[0].frames, platform::UserScript::Frames::top);
    EXPECT_EQ(page->scripts[1].frames, platform::UserScript::Frames::all);
    EXPECT_NE(page->scripts[1].source.find("WebElementLinkURL"), std::string::npos);
    EXPECT_TRUE(page->hasHandler("didScroll") && page->hasHandler("hover"));

    view->removeScripts();
    EXPECT_TRUE(page->scripts.empty());
    EXPECT_FALSE(page->hasHandler("didScroll") || page->hasHandler("hover"));
    EXPECT_EQ(CoreWebView::cachedUserAgent(), page->agent) << "taken from the first page's settings";
}

TEST_F(CoreWebViewTest, DidScrollTakesOnlyNumericXAndY) {
    for (const auto& body : {nlohmann::json{{"x", 5}}, nlohmann::json{{"x", 5}, {"y", "40"}},
                             nlohmann::json{{"x", nullptr}, {"y", 40}}, nlohmann::json("40"), nlohmann::json{5, 40}}) {
        ASSERT_TRUE(page->post("didScroll", body));
        EXPECT_EQ(view->contentOffset(), (ui::Point{0, 0})) << body.dump();
    }
    page->post("didScroll", {{"x", 3}, {"y", 40.5}});
    EXPECT_EQ(view->contentOffset(), (ui::Point{3, 40.5}));
}

TEST_F(CoreWebViewTest, HoverShowsTheLinkOfTheElementAndRemovesTheBubbleOffLinks) {
    hover({{"tagName", "span"}, {"WebElementLinkURL", "https://a.example/nested"}});
    EXPECT_EQ(bubbleText(), "https://a.example/nested") << "an element inside a link reports the link";
    EXPECT_EQ(view->hoverView()->superview().get(), view.get());

    hover({{"tagName", "p"}});
    EXPECT_EQ(view->hoverView(), nullptr);
    EXPECT_EQ(view->hoverUrl(), std::nullopt);

    hover({{"tagName", "a"}, {"WebElementLinkURL", "https://a.example/"}});
    hover({{"tagName", "a"}, {"WebElementLinkURL", {{"baseVal", "x"}}}}); // an SVG link's href is no string
    EXPECT_EQ(view->hoverView(), nullptr);
}

TEST_F(CoreWebViewTest, TheBubbleShowsAddressesDecodedWhenTheyDecodeAndStripped) {
    const struct {
        const char *address, *shown;
    } cases[] = {
        {"https://a.example/caf%C3%A9?q=a%20b", "https://a.example/café?q=a b"},
        {"https://a.example/%E9t%C3%A9", "https://a.example/%E9t%C3%A9"}, // not UTF-8: shown as it came
        {"https://a.example/100%", "https://a.example/100%"},
        {"https://a.example/a%0Ab%1B[2J", "https://a.example/ab[2J"}, // decoded controls never reach the label
    };
    for (const auto& c : cases) {
        hover({{"tagName", "a"}, {"WebElementLinkURL", c.address}});
        EXPECT_EQ(bubbleText(), c.shown) << c.address;
    }
}

TEST_F(CoreWebViewTest, CtrlOverALinkOffersTheDefaultBrowserWhenOneIsNamed) {
    const std::string address = "https://a.example/%@";
    hover({{"tagName", "a"}, {"WebElementLinkURL", address}});
    pressModifiers(ui::modifierFlags::command);
    EXPECT_EQ(bubbleText(), address) << "no default browser: the address, Ctrl or not";

    apps.browser = "Web";
    pressModifiers(ui::modifierFlags::command);
    EXPECT_EQ(bubbleText(), "Open \"https://a.example/%@\" in Web") << "the modifier change redraws at once";
    pressModifiers(ui::modifierFlags::shift);
    EXPECT_EQ(bubbleText(), address);
}

TEST_F(CoreWebViewTest, TheBubbleSitsAtTheBottomAndNeverExceedsTheViewLessEight) {
    view->setFrame(ui::Rect{0, 52, 400, 300}); // under a bar: the bubble stays in the view's own coordinates
    hover({{"tagName", "a"}, {"WebElementLinkURL", "https://a.example/"}});
    const ui::Rect shortFrame = view->hoverView()->frame();
    EXPECT_EQ(shortFrame.origin.x, 4);
    EXPECT_LT(shortFrame.width(), 200);
    EXPECT_EQ(shortFrame.maxY(), 300 - 4);

    hover({{"tagName", "a"}, {"WebElementLinkURL", "https://a.example/" + std::string(400, 'x') + "/end"}});
    const auto& bubble = *view->hoverView();
    EXPECT_EQ(bubble.frame().width(), 400 - 8);
    EXPECT_EQ(bubble.labelView()->frame(), (ui::Rect{4, 0, 400 - 16, bubble.frame().height()}));
    EXPECT_EQ(bubble.labelView()->truncation(), corekit::String::Truncation::middle);
}

// A column controller with a toolbar, as the browser column has.
class ToolbarController final : public ui::ViewController, public ui::SizeableViewController {
public:
    std::shared_ptr<ui::ViewController> toolbar = ui::ViewController::create();
    std::shared_ptr<ui::ViewController> navigationBarController() const override { return nullptr; }
    std::shared_ptr<ui::ViewController> toolbarController() const override { return toolbar; }
};

TEST_F(CoreWebViewTest, WithAToolbarTheBubbleCoversTheToolbar) {
    auto controller = std::make_shared<ToolbarController>();
    controller->toolbar->setView(ui::View::create(ui::Rect{0, 0, 400, 52}));
    controller->setView(view);
    hover({{"tagName", "a"}, {"WebElementLinkURL", "https://a.example/"}});
    ASSERT_EQ(view->hoverView()->superview(), controller->toolbar->view());
    EXPECT_EQ(view->hoverView()->frame(), (ui::Rect{8, 4, 392, 44}));
}

// The toolbar outlives the page: the bubble goes when the page leaves the window and when it is released.
TEST_F(CoreWebViewTest, TheBubbleInTheToolbarGoesWithThePage) {
    auto controller = std::make_shared<ToolbarController>();
    controller->toolbar->setView(ui::View::create(ui::Rect{0, 0, 400, 52}));
    controller->setView(view);
    auto window = ui::Window::create(ui::Rect{0, 0, 400, 400});
    window->contentView()->addSubview(controller->toolbar->view());
    window->contentView()->addSubview(view);
    const auto& bar = controller->toolbar->view();
    hover({{"tagName", "a"}, {"WebElementLinkURL", "https://a.example/"}});
    ASSERT_EQ(bar->subviews().size(), 1u);
    view->removeFromSuperview();
    EXPECT_TRUE(bar->subviews().empty()) << "the page left the window";
    EXPECT_FALSE(view->hoverView());

    hover({{"tagName", "a"}, {"WebElementLinkURL", "https://b.example/"}});
    ASSERT_EQ(bar->subviews().size(), 1u) << "a page out of any window still shows its bubble in the toolbar";
    controller->setView(nullptr);
    view.reset();
    EXPECT_TRUE(bar->subviews().empty()) << "the page was released";
}

class ColumnWindow final : public ui::Window {
public:
    using ui::Window::Window;
    std::vector<std::string> moves;
    bool moveLeft(ui::Responder*) override { return moves.push_back("left"), true; }
    bool moveRight(ui::Responder*) override { return moves.push_back("right"), true; }
};

ui::Event key(char32_t character) {
    return ui::Event{.type = ui::EventType::keyDown,
                     .characters = std::u32string(1, character),
                     .charactersIgnoringModifiers = std::u32string(1, character)};
}

TEST_F(CoreWebViewTest, ArrowsGoToTheWindowAndNeverToThePage) {
    EXPECT_TRUE(page->press(key(ui::functionKey::leftArrow))) << "without a window: taken, and nothing happens";
    EXPECT_FALSE(page->press(key(ui::functionKey::downArrow)));
    EXPECT_FALSE(page->press(key(U'a')));

    auto window = std::make_shared<ColumnWindow>(ui::Rect{0, 0, 400, 300}, 0);
    window->setContentView(view);
    window->makeFirstResponder(view);
    EXPECT_TRUE(page->press(key(ui::functionKey::leftArrow)));
    EXPECT_TRUE(page->press(key(ui::functionKey::rightArrow)));
    EXPECT_EQ(window->moves, (std::vector<std::string>{"left", "right"}));
}

TEST_F(CoreWebViewTest, TheContextMenuGetsSharingEntriesOverAnAddressOnly) {
    auto picker = std::make_shared<RecordingPicker>();
    const auto open = [&](ui::ContextMenuRequest request) {
        request.menu = ui::Menu::create();
        request.menu->addItem(ui::MenuItem::create("Reload"));
        page->onContextMenu(request);
        return request.menu->numberOfItems();
    };
    EXPECT_EQ(open({.linkUri = "https://a.example/"}), 1u) << "no picker installed yet: the menu as it came";

    corekit::SharingServicePicker::setShared(picker);
    EXPECT_EQ(open({.linkUri = "https://a.example/"}), 2u);
    EXPECT_EQ(open({.imageUri = "https://a.example/i.png"}), 2u);
    EXPECT_EQ(open({}), 1u) << "over plain text";
    EXPECT_EQ(open({.linkUri = "https://a.example/own", .identifier = "tarvel-context"}), 1u) << "our own menu";
    EXPECT_EQ(picker->rebuilt, (std::vector<std::string>{"https://a.example/", "https://a.example/i.png"}));
}

TEST_F(CoreWebViewTest, ToleratesTheInsetKeysOnly) {
    EXPECT_TRUE(view->setValueForKey("topContentInset", 52.0));
    EXPECT_TRUE(view->setValueForKey("automaticallyAdjustsContentInsets", false));
    EXPECT_FALSE(view->setValueForKey("magnification", 2.0));
}

} // namespace
} // namespace tarvel
