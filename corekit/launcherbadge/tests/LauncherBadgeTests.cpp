#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/launcherbadge/LauncherBadge.h"
#include "corekit/launcherbadge/LauncherBadge_CustomView.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/LauncherBadgeTile.h"
#include "store/Settings.h"
#include "store/Store_IO.h"
#include "store/User_Defaults.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel::corekit {
namespace {

// Writes down what the badge asks of the tile, in order.
class FakeLauncherBadgeTile final : public ui::LauncherBadgeTile {
public:
    std::vector<std::string> calls;

    ui::Size size() const override { return {128, 128}; }
    std::shared_ptr<ui::View> contentView() const override { return m_contentView; }
    void setContentView(std::shared_ptr<ui::View> view) override {
        calls.push_back(view ? "content: icon" : "content: none");
        m_contentView = std::move(view);
    }
    const std::optional<BadgeLabel>& badgeLabel() const override { return m_label; }
    void setBadgeLabel(std::optional<BadgeLabel> label) override {
        calls.push_back(label ? "label: " + label->text : "label: none");
        if (label) {
            EXPECT_EQ(label->text, std::to_string(label->count)) << "an English decimal";
        }
        m_label = std::move(label);
    }
    void display() override {
        const auto* counted = dynamic_cast<const CountedContent*>(m_contentView.get());
        calls.push_back("display: " + (counted ? std::to_string(counted->badgeCount()) : std::string("nothing")));
    }

private:
    std::shared_ptr<ui::View> m_contentView;
    std::optional<BadgeLabel> m_label;
};

using Calls = std::vector<std::string>;

class LauncherBadgeTest : public test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        settings().removeObject("app.icon-badge");
        User::Defaults::discardCacheForTesting();
        setBadge(m_user, true);
    }
    void TearDown() override {
        m_icon.reset(); // its query goes on the reader, before the store does
        settle();
        settings().removeObject("app.icon-badge");
        User::Defaults::discardCacheForTesting();
        ModelTest::TearDown();
    }

    // The account's settings start empty (another test's are removed), then hold the value given, if any.
    void setBadge(const std::shared_ptr<User>& user, std::optional<platform::PropertyValue> value) {
        settings().removeObject(user->id());
        User::Defaults::forUser(*user)->set(std::move(value), User::Defaults::Key::iconBadge);
    }
    std::shared_ptr<User> account(std::string_view service, std::string_view extId, std::int64_t unread,
                                  std::optional<platform::PropertyValue> badge = true) {
        auto user = addUser(service, extId);
        setUnread(user, unread);
        setBadge(user, std::move(badge));
        return user;
    }
    void setUnread(const std::shared_ptr<User>& user, std::int64_t unread) const {
        write([&] { user->setUnreadCount(unread); });
    }
    void start() {
        m_icon = LauncherBadge::create(m_tile);
        settle();
    }
    // Waits for the calls to reach the count, then for anything still on its way.
    Calls calls(std::size_t count) {
        EXPECT_TRUE(test::runMainUntil([&] { return m_tile->calls.size() >= count; }))
            << "calls so far: " << m_tile->calls.size();
        settle();
        Calls made = std::move(m_tile->calls);
        m_tile->calls.clear();
        return made;
    }
    // What the reader had to deliver has reached main and run there.
    static void settle() {
        for (int round = 0; round < 2; ++round) {
            Store::IO::reader()->performAndWait(false, [](platform::Database&) {});
            ASSERT_TRUE(test::drainMainQueue());
        }
    }
    static void setMode(std::optional<std::int64_t> value) {
        if (value)
            settings().set(*value, "app.icon-badge");
        else
            settings().removeObject("app.icon-badge");
        Settings::postDidChange(Settings::Key::iconBadge);
    }

    std::shared_ptr<FakeLauncherBadgeTile> m_tile = std::make_shared<FakeLauncherBadgeTile>();
    std::shared_ptr<LauncherBadge> m_icon;
};

TEST_F(LauncherBadgeTest, CountsOnlyTheActiveAccountsThatAskForIt) {
    setUnread(m_user, 3);
    account("Feedly", "off", 10, false);
    auto deleted = account("Feedly", "deleted", 100);
    auto sharing = account("Feedly", "sharing", 1000);
    write([&] {
        deleted->setDeleted(true);
        sharing->setSharingOnly(true);
    });
    account("Reddit", "unset", 10000, std::nullopt); // Reddit registers no badge default
    account("Feedly", "text", 100000, "yes");        // not a Bool
    start();
    EXPECT_EQ(calls(3), (Calls{"content: icon", "content: none", "label: 3"}));
}

TEST_F(LauncherBadgeTest, AChangedTotalAppliesOnceAndAnUnchangedOneOnlyWhenForced) {
    start();
    EXPECT_EQ(calls(1), (Calls{"content: icon"})) << "nothing to count at launch applies nothing";

    setUnread(m_user, 3);
    auto second = account("Feedly", "two", 4);
    EXPECT_EQ(calls(2).back(), "label: 7");
    setUnread(second, 5);
    EXPECT_EQ(calls(2), (Calls{"content: none", "label: 8"})) << "once for one changed count";

    write([&] { second->setTitle("Renamed"); });
    EXPECT_EQ(calls(0), Calls{}) << "the same total";

    auto quiet = account("Feedly", "quiet", 0, false);
    settle();
    m_tile->calls.clear();
    User::Defaults::forUser(*quiet)->set(true, User::Defaults::Key::iconBadge);
    EXPECT_EQ(calls(2), (Calls{"content: none", "label: 8"})) << "an account's setting forces the recount";
    Settings::postDidChange(Settings::Key::iconBadge);
    EXPECT_EQ(calls(2), (Calls{"content: none", "label: 8"})) << "so does the application's";

    setUnread(m_user, 0);
    setUnread(second, 0);
    EXPECT_EQ(calls(2).back(), "label: none") << "a total of 0 shows no label";
}

TEST_F(LauncherBadgeTest, EachModeCallsTheTileAsTheSettingSays) {
    setUnread(m_user, 5);
    start();
    calls(3);
    const Calls label{"content: none", "label: 5"};
    const Calls drawn{"label: none", "content: icon", "display: 5"};
    const Calls none{"content: none", "label: none"};
    const std::pair<std::optional<std::int64_t>, Calls> cases[] = {
        {2, none}, {std::nullopt, label}, {0, drawn}, {1, label}, {7, drawn}, {2, none},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value ? std::to_string(*value) : "absent");
        setMode(value);
        EXPECT_EQ(calls(expected.size()), expected);
        if (expected == drawn) {
            EXPECT_EQ(m_icon->iconView()->count(), 5);
        }
    }
    setMode(std::nullopt);
    EXPECT_EQ(LauncherBadge::badgeMode(), LauncherBadge::BadgeMode::label) << "absent reads as the label";
}

TEST_F(LauncherBadgeTest, AReleasedBadgeCountsNoMore) {
    setUnread(m_user, 2);
    start();
    calls(3);
    m_icon.reset();
    setUnread(m_user, 9);
    Settings::postDidChange(Settings::Key::iconBadge);
    EXPECT_EQ(calls(0), Calls{});
}

} // namespace
} // namespace tarvel::corekit
