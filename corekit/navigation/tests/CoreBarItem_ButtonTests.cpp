#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/CoreLabel.h"
#include "corekit/controls/tests/ManualFrames.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/tests/BarItemTestSupport.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::nav {
namespace {

using test::ItemColumn;
using Event = CoreControl::Event;

class BarButton : public test::NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        navigation->view()->addSubview(navigation->navigationBar());
        bar = test::makeBarController(navigation->navigationBar(), {column});
    }
    std::shared_ptr<CoreBarItem::Button> factoryButton(const std::string& identifier) {
        return std::dynamic_pointer_cast<CoreBarItem::Button>(CoreBarItem::item(identifier, bar, true));
    }
    std::shared_ptr<ItemColumn> column = ItemColumn::create("items");
    std::shared_ptr<test::FakeBarViewController> bar;
};

TEST_F(BarButton, BackButtonsLetTheTitleCoverThemAsTheyFade) {
    const struct {
        std::string identifier;
        double width;
        bool pinnedOnly;
        double alpha;
        double overlap;
        double placedAt100;
    } cases[] = {
        {"navback.compact", 34, true, 1, 20, 80},
        {"navback.compact", 34, true, 0, 48, 80},
        {"navback.*", 48, true, 0.5, 15 + 33 * 0.5, 100},
        {"navback.*", 48, true, 1, 15, 100},
        {"navback", 48, false, 0.5, 0, 100}, // without the dot it is no back button
        {"close.x", 48, false, 0, 0, 100},
    };
    for (const auto& c : cases) {
        auto item = factoryButton(c.identifier);
        ASSERT_TRUE(item) << c.identifier;
        EXPECT_EQ(item->width(), c.width) << c.identifier;
        EXPECT_EQ(item->button()->frame().width(), c.width) << c.identifier;
        EXPECT_EQ(item->visibleOnlyWhenPinned(), c.pinnedOnly) << c.identifier;
        item->setAlpha(c.alpha);
        EXPECT_DOUBLE_EQ(item->titleOverlap(), c.overlap) << c.identifier << " at alpha " << c.alpha;
        item->setX(100);
        EXPECT_EQ(item->x(), c.placedAt100) << c.identifier;
        EXPECT_EQ(item->button()->frame().minX(), c.placedAt100) << c.identifier;
    }
    auto unpinned = CoreBarItem::Button::create("navback.*");
    unpinned->setAlpha(0);
    EXPECT_EQ(unpinned->titleOverlap(), 15) << "only an item shown while pinned gives way as it fades";
}

TEST_F(BarButton, ClicksReachTheControllersOnlyWhileTheButtonIsNotFadingOut) {
    auto item = factoryButton("share.items");
    const struct {
        double alpha;
        bool dispatched;
    } cases[] = {{1, true}, {0.6, true}, {0.5, false}, {0.4, false}};
    for (const auto& c : cases) {
        column->performed.clear();
        item->setAlpha(c.alpha);
        item->button()->sendActions(Event::touchUpInside);
        EXPECT_EQ(column->performed.size(), c.dispatched ? 1u : 0u) << "alpha " << c.alpha;
    }
    const auto* sender = std::any_cast<CoreButton*>(&column->lastSender);
    ASSERT_TRUE(sender);
    EXPECT_EQ(*sender, item->button().get()) << "the controller hears of the button that was clicked";

    // A controller's own button may answer another event.
    auto pressed = CoreBarItem::Button::create("sync", {}, Event::touchDown);
    pressed->setBarViewController(bar);
    column->performed.clear();
    pressed->button()->sendActions(Event::touchUpInside);
    EXPECT_TRUE(column->performed.empty());
    pressed->button()->sendActions(Event::touchDown);
    EXPECT_EQ(column->performed, std::vector<std::string>{"sync"});
}

class OwnDrawnButton final : public CoreButton {};

TEST(BarButtonIcon, OnlyAPlainButtonTakesTheIconOfItsIdentifier) {
    auto plain = CoreBarItem::Button::create("close.x");
    EXPECT_TRUE(plain->button()->drawingHandler());
    EXPECT_EQ(plain->button()->drawingHandlerIdentifier, "close.x");
    EXPECT_TRUE(plain->button()->showsHoverState());

    auto own = CoreBarItem::Button::create("close.x", [] { return std::make_shared<OwnDrawnButton>(); });
    EXPECT_TRUE(std::dynamic_pointer_cast<OwnDrawnButton>(own->button()));
    EXPECT_FALSE(own->button()->drawingHandler());
    EXPECT_EQ(own->button()->drawingHandlerIdentifier, std::nullopt);
    EXPECT_TRUE(own->button()->showsHoverState());

    auto back = CoreBarItem::Button::Back::create("close");
    EXPECT_FALSE(back->button()->drawingHandler()) << "\"close\" without the dot has no icon";
}

TEST(BarButtonView, OnlyAButtonReplacesTheButtonAndTakesTheStoredPlace) {
    auto item = CoreBarItem::Button::create("navback.compact");
    item->setX(100);
    const auto original = item->button();
    item->setView(ui::View::create());
    item->setView(nullptr);
    EXPECT_EQ(item->view(), original);
    auto other = std::make_shared<OwnDrawnButton>();
    item->setView(other);
    EXPECT_EQ(item->button(), other);
    EXPECT_EQ(item->view(), other);
    EXPECT_EQ(item->x(), 80);
    EXPECT_EQ(other->frame().minX(), 80) << "the shift is applied once";
}

// A button at its place in a segment of a navigation bar or a toolbar.
template <typename Bar> struct FlashFixture {
    FlashFixture() {
        bar->addSubview(segment);
        item->setNotificationText("Read");
        item->button()->setFrame(ui::Rect(100, 9, 48, 34));
        segment->addSubview(item->button());
    }
    std::vector<std::shared_ptr<CoreLabel>> labels() const {
        std::vector<std::shared_ptr<CoreLabel>> found;
        for (const auto& view : segment->subviews())
            if (auto label = std::dynamic_pointer_cast<CoreLabel>(view))
                found.push_back(label);
        return found;
    }
    std::shared_ptr<Bar> bar = std::make_shared<Bar>(ui::Rect(0, 0, 400, 52));
    std::shared_ptr<test::TestBarSegment> segment = std::make_shared<test::TestBarSegment>(ui::Rect(0, 0, 400, 52));
    std::shared_ptr<CoreBarItem::Button> item = CoreBarItem::Button::create("toggle-unread.article");
};

TEST(BarButtonFlash, TheWordComesInFromTheBarsOuterEdgeAndLeavesAgain) {
    test::ManualFrames frames;
    FlashFixture<test::TestNavigationBar> fixture;
    const auto& button = fixture.item->button();
    fixture.item->showNotificationText();
    auto labels = fixture.labels();
    ASSERT_EQ(labels.size(), 1u);
    const auto label = labels[0];
    EXPECT_EQ(label->text(), "READ");
    EXPECT_EQ(label->frame(), ui::Rect(80, 9, 88, 34));
    EXPECT_EQ(label->textAlignment(), TextAlignment::center);
    EXPECT_EQ(label->transform3D(), ui::Transform3D::makeTranslation(0, -34, 0)) << "from above a navigation bar";
    EXPECT_EQ(label->alpha(), 0);

    frames.run(30);
    EXPECT_NEAR(label->transform3D().m42, 0, 0.5);
    EXPECT_NEAR(label->alpha(), 1, 0.02);
    EXPECT_NEAR(button->transform3D().m42, 34, 0.5) << "the button makes way downwards";

    fixture.item->showNotificationText();
    EXPECT_EQ(fixture.labels().size(), 2u) << "a second flash adds its own label";

    frames.settle();
    EXPECT_TRUE(fixture.labels().empty());
    EXPECT_EQ(label->superview(), nullptr);
    EXPECT_NEAR(button->transform3D().m42, 0, 1e-3);
}

TEST(BarButtonFlash, InAToolbarTheWordComesFromBelow) {
    test::ManualFrames frames;
    FlashFixture<test::TestToolbar> fixture;
    fixture.item->showNotificationText();
    ASSERT_EQ(fixture.labels().size(), 1u);
    EXPECT_EQ(fixture.labels()[0]->transform3D(), ui::Transform3D::makeTranslation(0, 34, 0));
}

TEST(BarButtonFlash, NothingFlashesWhenHiddenFadedWithoutTextOrOutsideABar) {
    test::ManualFrames frames;
    const std::vector<std::pair<std::string, std::function<void(FlashFixture<test::TestNavigationBar>&)>>> cases = {
        {"hidden", [](auto& f) { f.item->setHidden(true); }},
        {"nearly transparent", [](auto& f) { f.item->setAlpha(0.9); }},
        {"no text", [](auto& f) { f.item->setNotificationText(std::nullopt); }},
        {"segment outside a bar", [](auto& f) { f.segment->removeFromSuperview(); }},
        {"button outside a segment", [](auto& f) { f.bar->addSubview(f.item->button()); }},
    };
    for (const auto& [name, spoil] : cases) {
        FlashFixture<test::TestNavigationBar> fixture;
        spoil(fixture);
        fixture.item->showNotificationText();
        EXPECT_TRUE(fixture.labels().empty()) << name;
        const auto host = fixture.item->button()->superview();
        for (const auto& view : host->subviews())
            EXPECT_FALSE(std::dynamic_pointer_cast<CoreLabel>(view)) << name;
    }
}

} // namespace
} // namespace tarvel::corekit::nav
