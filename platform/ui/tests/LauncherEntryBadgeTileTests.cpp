#include <memory>

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/testsupport/LauncherEntryListener.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/LauncherEntryBadgeTile.h"
#include "platform/ui/View.h"

namespace tarvel::ui {
namespace {

using Update = test::LauncherEntryListener::Update;

// A content view with a badge of its own: red all over.
class RedBadgeView final : public View, public LauncherBadgeTile::CountedContent {
public:
    std::int64_t count = 5;
    std::int64_t badgeCount() const override { return count; }
    void draw(GraphicsContext& context, Rect) override {
        context.setFillColor(Color::sRGB(1, 0, 0));
        context.fillRect(bounds());
    }
};

class LauncherEntryBadgeTileTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_listener.isListening());
        m_observation = platform::NotificationCenter::defaultCenter().addObserver(
            std::string(kLauncherBadgeTileDidChangeNotification), [this](const platform::Notification& notification) {
                EXPECT_EQ(notification.object.as<LauncherEntryBadgeTile>(), m_tile);
                ++m_told;
            });
    }

    Update update(std::int64_t count, bool visible) const {
        return {"application://com.tarvelapp.Tarvel.desktop", count, visible, true};
    }

    test::LauncherEntryListener m_listener;
    std::shared_ptr<LauncherEntryBadgeTile> m_tile = LauncherEntryBadgeTile::create();
    platform::NotificationCenter::Observation m_observation;
    int m_told = 0;
};

TEST_F(LauncherEntryBadgeTileTest, TheLabelGoesOutAsTheLaunchersCount) {
    m_tile->setBadgeLabel(LauncherBadgeTile::BadgeLabel{"1,234", 1234});
    ASSERT_TRUE(m_listener.waitFor(update(1234, true)));
    EXPECT_EQ(m_told, 1);

    m_tile->setBadgeLabel(LauncherBadgeTile::BadgeLabel{"1,234", 1234});
    EXPECT_EQ(m_told, 1) << "the same label tells nobody";
    m_tile->setBadgeLabel(std::nullopt);
    ASSERT_TRUE(m_listener.waitFor(update(0, false)));
    EXPECT_EQ(m_told, 2);
    EXPECT_EQ(m_listener.updates().size(), 2u) << "one signal per change";
}

TEST_F(LauncherEntryBadgeTileTest, ADrawnContentIsKeptAsAnImageAndPublishedAsItsCount) {
    auto view = std::make_shared<RedBadgeView>();
    m_tile->setContentView(view);
    EXPECT_EQ(view->frame(), Rect(0, 0, 128, 128)) << "the tile's size";
    EXPECT_EQ(m_tile->image(), nullptr) << "not drawn before display";
    ASSERT_TRUE(m_listener.waitFor(update(0, false))) << "the first state is always sent";

    m_tile->display();
    ASSERT_NE(m_tile->image(), nullptr);
    EXPECT_EQ(m_tile->image()->size(), Size(128, 128));
    EXPECT_EQ(m_tile->image()->bitmap().pixel(64, 64), 0xffff0000u) << "the content's red";
    ASSERT_TRUE(m_listener.waitFor(update(5, true)));

    const int told = m_told;
    view->count = 0;
    m_tile->display();
    ASSERT_TRUE(m_listener.waitFor(update(0, false))) << "a drawn count of 0 hides the launcher's badge";
    EXPECT_EQ(m_told, told + 1) << "the image was drawn again";

    view->count = 3;
    m_tile->display();
    ASSERT_TRUE(m_listener.waitFor(update(3, true)));
    m_tile->setContentView(nullptr);
    m_tile->setBadgeLabel(std::nullopt);
    EXPECT_EQ(m_tile->image(), nullptr) << "no content, no image";
    ASSERT_TRUE(m_listener.waitFor(update(0, false)));
}

TEST(LauncherEntryBadgeTile, OnlyDesktopsThatDrawTheCountShowIt) {
    const std::pair<std::string_view, bool> cases[] = {
        {"KDE", true},
        {"ubuntu:GNOME", true},
        {"Unity:Unity7:ubuntu", true},
        {"Pantheon", true},
        {"GNOME", false},
        {"XFCE", false},
        {"X-Cinnamon", false},
        {"", false},
        {"GNOME:KDE-ish", false},
        {":", false},
    };
    for (const auto& [desktops, shown] : cases)
        EXPECT_EQ(LauncherEntryBadgeTile::isShownByDesktop(desktops), shown) << desktops;
}

} // namespace
} // namespace tarvel::ui
