/*
 * Checks which layer answers for an article's unread and starred state: a pending value first,
 * then a shown one, then the stored column. The tests set values through static calls keyed by
 * article id, so some use ids such as "X/4/1" with no stored article behind them. They then drop
 * one layer and look at which value answers next. The last test covers the temporary generation
 * number, which is read from a setting.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "store/tests/ItemTestSupport.h"

namespace tarvel {
namespace {

class ItemStateTest : public test::ItemModelTest {
protected:
    // The setting is removed before the generation is discarded, so that the next read cannot pick
    // up a number this test left behind. The base teardown comes last, once the settings are no
    // longer needed.
    void TearDown() override {
        settings().removeObject(kItemTempGenerationKey);
        Item::discardTempGenerationForTesting();
        ItemModelTest::TearDown();
    }
};

TEST_F(ItemStateTest, ShowsThePendingThenTheShownThenTheStoredValue) {
    auto item = addItem("1", nullptr, 0, 1);
    EXPECT_EQ(Item::State::isUnread(*item), 0);
    EXPECT_EQ(Item::State::isStarred(*item), 1);

    std::vector<std::string> posted;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kItemStateDidChangeNotification), [&](const platform::Notification& notification) {
            if (auto ids = notification.object.as<const std::vector<std::string>>())
                posted.insert(posted.end(), ids->begin(), ids->end());
        });
    // Only one of these two calls passes true as its last argument, and the id is expected once in
    // posted, not twice. The check follows at once, so the observer must have run before the calls
    // return.
    Item::State::noteUnread(*item, 1, true);
    Item::State::noteStarred(*item, 0, false);
    EXPECT_EQ(posted, std::vector<std::string>{item->id()});
    EXPECT_EQ(Item::State::isUnread(*item), 1);
    EXPECT_EQ(Item::State::isStarred(*item), 0);

    // A successful edit phase drops the pending values; the shown ones still answer.
    Item::State::clearPrefix(m_user->id());
    EXPECT_EQ(Item::State::pendingUnread(item->id()), std::nullopt);
    EXPECT_EQ(Item::State::isUnread(*item), 1);

    // Marking as read replaces the shown 1 with 0 but posts nothing: posted still holds the single
    // id from above.
    Item::State::markRead({item->id()});
    EXPECT_EQ(Item::State::isUnread(*item), 0);
    EXPECT_EQ(posted.size(), 1u);
}

// Once the store has committed a value, the shown one that says the same goes; one that says otherwise stays.
TEST_F(ItemStateTest, ForgettingCommittedValuesDropsOnlyShownValuesThatStillSayThem) {
    auto same = addItem("1", nullptr, 1, 0);
    auto changed = addItem("2", nullptr, 1, 0);
    Item::State::setUnread(same->id(), 1);
    Item::State::setUnread(changed->id(), 1);
    Item::State::clearPrefix(m_user->id());
    Item::State::markRead({changed->id()}); // read since the write, not yet stored
    // The call says that 1 is now stored for both articles. The first shows 1, so its shown value
    // goes and the stored 1 answers. The second shows 0, which must stay, or the stored 1 would
    // make a read article unread again.
    Item::State::forgetCommittedUnread({same->id(), changed->id()}, 1, false);
    EXPECT_EQ(Item::State::shownUnread(same->id()), std::nullopt);
    EXPECT_EQ(Item::State::isUnread(*same), 1);
    EXPECT_EQ(Item::State::shownUnread(changed->id()), 0);
    EXPECT_EQ(Item::State::isUnread(*changed), 0);

    Item::State::setUnread(same->id(), 1);
    Item::State::forgetCommittedUnread({same->id(), changed->id()}, 1, false);
    EXPECT_EQ(Item::State::pendingUnread(same->id()), 1) << "pending values stay unless asked";
    // With true, pending values are compared by the same rule: the pending 1 equals the committed
    // 1 and goes, while the pending 0 that markRead recorded differs and stays.
    Item::State::forgetCommittedUnread({same->id(), changed->id()}, 1, true);
    EXPECT_EQ(Item::State::pendingUnread(same->id()), std::nullopt);
    EXPECT_EQ(Item::State::pendingUnread(changed->id()), 0);
}

TEST_F(ItemStateTest, ClearingAnAccountLeavesAnAccountWhoseIdItPrefixes) {
    Item::State::setUnread("X/4/1", 1);
    Item::State::setStarred("X/4/1", 1);
    Item::State::setUnread("X/42/1", 1);
    Item::State::setStarred("X/42/1", 1);
    // "X/42/1" also begins with the characters "X/4", so the match has to end where the account id
    // ends. Only pending values are cleared; the shown star of "X/4/1" survives.
    Item::State::clearPrefix("X/4");
    EXPECT_EQ(Item::State::pendingUnread("X/4/1"), std::nullopt);
    EXPECT_EQ(Item::State::pendingStarred("X/4/1"), std::nullopt);
    EXPECT_EQ(Item::State::shownStarred("X/4/1"), 1);
    EXPECT_EQ(Item::State::pendingUnread("X/42/1"), 1);
    EXPECT_EQ(Item::State::pendingStarred("X/42/1"), 1);
}

TEST_F(ItemStateTest, AChangeMadeWhileAnEditPhaseRunsKeepsItsProtection) {
    Item::State::setUnread("X/4/before", 0);
    // Marks the start of a phase. The next clearPrefix for the account drops what was recorded
    // before the mark and keeps what came after it.
    Item::State::beginEditPhase("X/4");
    Item::State::setUnread("X/4/during", 1);
    Item::State::setStarred("X/4/before", 1); // recorded again during the phase
    Item::State::clearPrefix("X/4");
    // Protection goes by value, not by article: the unread value of "X/4/before" predates the mark
    // and is dropped, while its starred value was set during the phase and stays.
    EXPECT_EQ(Item::State::pendingUnread("X/4/before"), std::nullopt);
    EXPECT_EQ(Item::State::pendingUnread("X/4/during"), 1);
    EXPECT_EQ(Item::State::pendingStarred("X/4/before"), 1);
    // The next success without a phase mark clears them all.
    Item::State::clearPrefix("X/4");
    EXPECT_EQ(Item::State::pendingUnread("X/4/during"), std::nullopt);
}

TEST_F(ItemStateTest, TheGenerationIsAtLeastTwoAndGrowsByOnePerNewGeneration) {
    struct Case {
        std::optional<std::int64_t> stored;
        std::int64_t generation;
    };
    // A stored 7 is used as it is; 1, 0 and a missing setting all give 2.
    const Case cases[] = {{7, 7}, {1, 2}, {0, 2}, {std::nullopt, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or(-1));
        if (c.stored)
            settings().set(*c.stored, kItemTempGenerationKey);
        else
            settings().removeObject(kItemTempGenerationKey);
        Item::discardTempGenerationForTesting();
        EXPECT_EQ(Item::tempGeneration(), c.generation);
    }
    settings().set(7, kItemTempGenerationKey);
    Item::discardTempGenerationForTesting();
    EXPECT_EQ(Item::startNewGeneration(), 8);
    EXPECT_EQ(settings().integer(kItemTempGenerationKey), 8);
    // Discarding once more shows that the 8 is read back from the setting.
    Item::discardTempGenerationForTesting();
    EXPECT_EQ(Item::tempGeneration(), 8);
}

} // namespace
} // namespace tarvel
