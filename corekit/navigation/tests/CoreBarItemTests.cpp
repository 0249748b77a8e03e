#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/CoreKitView.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/tests/BarItemTestSupport.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::nav {
namespace {

using test::ItemColumn;
using test::makeBarController;

// Each test has its own navigation controllers, so their uuids keep its cache keys apart from other tests'.
class BarItemFactory : public test::NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        attachBars(*navigation);
    }
    static void attachBars(CoreNavigationViewController& nav) {
        nav.view()->addSubview(nav.navigationBar());
        nav.view()->addSubview(nav.toolbar());
    }
    std::shared_ptr<test::FakeBarViewController> navigationBar(std::vector<std::shared_ptr<ItemColumn>> cols = {}) {
        return makeBarController(navigation->navigationBar(), cols.empty() ? columns : cols);
    }
    std::shared_ptr<test::FakeBarViewController> toolbar() { return makeBarController(navigation->toolbar(), columns); }

    std::vector<std::shared_ptr<ItemColumn>> columns = {ItemColumn::create("items"), ItemColumn::create("article")};
};

TEST_F(BarItemFactory, SpacersAreNewOnEveryRequestAndNeverCached) {
    const struct {
        std::string identifier;
        double width;
    } cases[] = {{"-space-", 48},
                 {"-space-x", 48},
                 {"-flexible-space-", CoreBarItem::kFlexibleWidth},
                 {"-flexible-space-a", CoreBarItem::kFlexibleWidth}};
    auto bar = navigationBar();
    columns[0]->makers["-space-"] = [](const std::string& id) { return std::make_shared<test::TraitItem>(id, 10); };
    for (const auto& c : cases) {
        auto first = CoreBarItem::item(c.identifier, bar, true);
        auto second = CoreBarItem::item(c.identifier, bar, true);
        ASSERT_TRUE(std::dynamic_pointer_cast<CoreBarItem::Space>(first)) << c.identifier;
        EXPECT_EQ(first->width(), c.width) << c.identifier;
        EXPECT_EQ(first->isFlexible(), c.width == CoreBarItem::kFlexibleWidth) << c.identifier;
        EXPECT_NE(first, second) << c.identifier;
        EXPECT_EQ(first->barViewController(), nullptr) << c.identifier;
        EXPECT_TRUE(CoreBarItem::item(c.identifier, bar, false)) << "a spacer needs no cache entry";
    }
    EXPECT_TRUE(columns[0]->asked.empty()) << "spacers are never offered to the controllers";
}

TEST_F(BarItemFactory, OneItemPerIdentifierNavigationControllerAndBar) {
    auto navBar = navigationBar();
    auto tools = toolbar();
    auto inNavBar = CoreBarItem::item("sync", navBar, true);
    auto inToolbar = CoreBarItem::item("sync", tools, true);
    EXPECT_NE(inNavBar, inToolbar);
    EXPECT_EQ(CoreBarItem::item("sync", navBar, true), inNavBar);

    auto other = std::make_shared<test::GroupedNavigation>();
    attachBars(*other);
    auto otherNavBar = makeBarController(other->navigationBar(), columns);
    auto otherToolbar = makeBarController(other->toolbar(), columns);
    auto third = CoreBarItem::item("sync", otherNavBar, true);
    auto fourth = CoreBarItem::item("sync", otherToolbar, true);
    for (const auto& seen : {inNavBar, inToolbar})
        for (const auto& made : {third, fourth})
            EXPECT_NE(seen, made);
    EXPECT_NE(third, fourth);

    // A segment rebuilt for the same columns takes over the item and becomes its bar view controller.
    auto rebuilt = navigationBar();
    EXPECT_EQ(CoreBarItem::item("sync", rebuilt, false), inNavBar);
    EXPECT_EQ(inNavBar->barViewController(), rebuilt);
}

TEST_F(BarItemFactory, TheControllersItemWinsOverTheGrammarAndIsAskedForOnce) {
    columns[1]->makers["dummy.general"] = [](const std::string& id) {
        return std::make_shared<test::TraitItem>(id, 120);
    };
    auto bar = navigationBar();
    auto item = CoreBarItem::item("dummy.general", bar, true);
    EXPECT_TRUE(std::dynamic_pointer_cast<test::TraitItem>(item));
    EXPECT_EQ(item->barViewController(), bar);
    EXPECT_EQ(CoreBarItem::item("dummy.general", bar, true), item);
    EXPECT_EQ(columns[0]->asked, std::vector<std::string>{"dummy.general"});
    EXPECT_EQ(columns[1]->asked, std::vector<std::string>{"dummy.general"}) << "asked in order, on the miss only";

    auto dummy = CoreBarItem::item("dummy1", bar, true);
    EXPECT_TRUE(std::dynamic_pointer_cast<CoreBarItem::Dummy>(dummy));
    EXPECT_EQ(dummy->width(), 48);
}

TEST_F(BarItemFactory, AnUnclaimedIdentifierIsABlankButtonWhoseClicksStillDispatch) {
    auto bar = navigationBar();
    auto item = std::dynamic_pointer_cast<CoreBarItem::View>(CoreBarItem::item("mystery.items", bar, true));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->width(), 48);
    EXPECT_FALSE(item->isFlexible());
    EXPECT_FALSE(item->visibleOnlyWhenPinned());
    auto button = std::dynamic_pointer_cast<CoreButton>(item->view());
    ASSERT_TRUE(button);
    button->sendActions(CoreControl::Event::touchUpInside);
    EXPECT_EQ(columns[0]->performed, std::vector<std::string>{"mystery.items"});

    EXPECT_TRUE(CoreBarItem::item("navback.*", bar, true)->visibleOnlyWhenPinned());
    EXPECT_FALSE(CoreBarItem::item("navbackward", bar, true)->visibleOnlyWhenPinned()) << "the dot belongs to it";
}

TEST_F(BarItemFactory, ItemsWhoseViewLeftTheWindowArePurgedAndMadeAgain) {
    show();
    auto bar = navigationBar();
    auto shown = std::dynamic_pointer_cast<CoreBarItem::View>(CoreBarItem::item("add.*", bar, true));
    auto dummy = CoreBarItem::item("dummy2", bar, true);
    ASSERT_TRUE(shown);
    navigation->navigationBar()->addSubview(shown->view());
    CoreBarItem::purgeDetachedItems();
    EXPECT_EQ(CoreBarItem::item("add.*", bar, false), shown) << "still in the window";

    shown->view()->removeFromSuperview();
    CoreBarItem::purgeDetachedItems();
    EXPECT_EQ(CoreBarItem::item("add.*", bar, false), nullptr);
    EXPECT_EQ(CoreBarItem::item("dummy2", bar, false), dummy) << "an item without a view never leaves";
    columns[0]->asked.clear();
    auto again = CoreBarItem::item("add.*", bar, true);
    EXPECT_TRUE(again);
    EXPECT_NE(again, shown);
    EXPECT_EQ(columns[0]->asked, std::vector<std::string>{"add.*"});
}

TEST_F(BarItemFactory, AControllerReachesTheItemsItsBarsShowWithoutMakingAny) {
    auto tools = toolbar();
    columns[0]->setToolbarController(tools);
    EXPECT_EQ(barItem(*columns[0], "search.items"), nullptr);
    auto item = CoreBarItem::item("search.items", tools, true);
    EXPECT_EQ(barItem(*columns[0], "search.items"), item);
}

TEST_F(BarItemFactory, WithoutABarViewControllerTheBareIdentifierIsTheKey) {
    auto bare = CoreBarItem::item("more.bare-key-test", nullptr, true);
    ASSERT_TRUE(bare);
    EXPECT_EQ(CoreBarItem::item("more.bare-key-test", nullptr, false), bare);
    EXPECT_NE(CoreBarItem::item("more.bare-key-test", navigationBar(), true), bare);
    EXPECT_EQ(CoreBarItem::item("never-made.bare-key-test", nullptr, false), nullptr);
}

TEST_F(BarItemFactory, ActionsPassBusyControllersExceptForClosingAndGoingBack) {
    const struct {
        std::string identifier;
        bool firstAnswers;
        std::vector<std::string> first, second;
    } cases[] = {
        {"close.*", true, {"close.*"}, {}},
        {"navback.*", true, {"navback.*"}, {}},
        {"share.browser", true, {}, {"share.browser"}},
        {"close.x", false, {"close.x"}, {"close.x"}}, // the first declines, so the second is asked
    };
    for (const auto& c : cases) {
        auto busy = ItemColumn::create("busy");
        auto idle = ItemColumn::create("idle");
        std::dynamic_pointer_cast<CoreKitView>(busy->view())->setIsUserInteractionEnabled(false);
        busy->answers = c.firstAnswers;
        auto bar = navigationBar({busy, idle});
        CoreBarItem::item(c.identifier, bar, true)->performAction({});
        EXPECT_EQ(busy->performed, c.first) << c.identifier;
        EXPECT_EQ(idle->performed, c.second) << c.identifier;
    }
}

TEST_F(BarItemFactory, DispatchWithAReleasedBarViewControllerDoesNothing) {
    auto bar = navigationBar();
    auto item = CoreBarItem::item("read-all.items", bar, true);
    bar.reset();
    item->performAction({});
    for (const auto& c : columns)
        EXPECT_TRUE(c->performed.empty());
}

// Counts the frames set, so a move that is skipped shows.
class CountingView final : public ui::View {
public:
    using ui::View::View;
    void setFrame(ui::Rect frame) override {
        ++frames;
        ui::View::setFrame(frame);
    }
    int frames = 0;
};

TEST(BarItemView, XIsSnappedToThePixelGridAndAnUnchangedPixelLeavesTheFrame) {
    CoreBarItem::View item("x.test");
    auto view = std::make_shared<CountingView>(ui::Rect(0, 9, 48, 34));
    view->setWantsLayer(true);
    view->layer()->setContentsScale(2);
    item.setView(view);
    item.setX(10.3);
    EXPECT_EQ(view->frame(), ui::Rect(10.5, 9, 48, 34));
    const int frames = view->frames;
    item.setX(10.4);
    EXPECT_EQ(view->frames, frames);
    EXPECT_EQ(item.x(), 10.4);
    item.setX(-0.25);
    EXPECT_EQ(view->frame().minX(), -0.5) << "halves away from zero";
}

TEST(BarItemView, AlphaZeroHidesAPositiveOneShowsUnlessHiddenAndANegativeOneDoesNeither) {
    CoreBarItem::View item("alpha.test");
    auto view = ui::View::create(ui::Rect(0, 0, 48, 34));
    item.setView(view);
    item.setAlpha(0);
    EXPECT_TRUE(view->isHidden());
    item.setAlpha(0.5);
    EXPECT_FALSE(view->isHidden());
    EXPECT_FLOAT_EQ(view->layer()->opacity(), 0.5);
    item.setAlpha(-1);
    EXPECT_FALSE(view->isHidden()) << "a negative alpha does not hide";
    EXPECT_FLOAT_EQ(view->layer()->opacity(), -1) << "kept as given; the renderer clamps";
    item.setAlpha(0);
    item.setAlpha(-1);
    EXPECT_TRUE(view->isHidden()) << "nor does it show";
    item.setHidden(true);
    item.setAlpha(0.5);
    EXPECT_TRUE(view->isHidden());
    item.setHidden(false);
    EXPECT_FALSE(view->isHidden());
}

TEST_F(BarItemFactory, AWidthTheViewDoesNotHaveAsksTheBarToPlaceItsItemsAgain) {
    auto bar = navigationBar();
    auto item = std::make_shared<CoreBarItem::View>("width.test");
    item->setBarViewController(bar);
    auto view = ui::View::create(ui::Rect(0, 0, 48, 34));
    navigation->navigationBar()->addSubview(view);
    item->setWidth(48);
    item->setView(view);
    EXPECT_EQ(bar->relayouts, 0) << "the view already has the width";
    item->setWidth(60);
    item->widthDidChange();
    EXPECT_EQ(bar->relayouts, 1);
    view->removeFromSuperview();
    item->widthDidChange();
    EXPECT_EQ(bar->relayouts, 1) << "a view outside the bar waits for its bar";
}

} // namespace
} // namespace tarvel::corekit::nav
