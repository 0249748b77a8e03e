/*
 * Checks how Settings reads, writes and announces values kept in the standard user defaults. Many
 * tests store a raw value under its literal key string and read it back through a typed accessor,
 * which pins both the key's spelling and the conversion. The defaults are shared by the tests of
 * the process, so the fixture clears the keys before each one. Notifications are collected in
 * local vectors, whose order shows the order of posting.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "store/Settings.h"
#include "store/testsupport/SettingsTestHome.h"

namespace tarvel {
namespace {

using platform::NotificationCenter;
using SettingKey = Settings::Key;

platform::UserDefaults& standard() {
    return *platform::UserDefaults::standard();
}

// Starts each test with no stored settings, so an accessor returns its fallback until the test
// stores something.
class SettingsTest : public testing::Test {
protected:
    void SetUp() override {
        test::settingsTestHome();
        // Walks the enumerators by number, which relies on readingAidOpacity being the last key
        // and on values without gaps. A key placed after it would keep its value from one test to
        // the next.
        for (int index = 0; index <= static_cast<int>(SettingKey::readingAidOpacity); ++index)
            standard().removeObject(Settings::rawValue(static_cast<SettingKey>(index)));
        // A flag left by an earlier test would stop the default toolbar service from joining the
        // set in the next one.
        standard().removeObject("toolbar.com.tarvelapp.internal.ReadLater");
    }
};

TEST_F(SettingsTest, KeysAreFoundByTheirExactRawValueOnly) {
    std::set<std::string_view> seen;
    for (int index = 0; index <= static_cast<int>(SettingKey::readingAidOpacity); ++index) {
        auto key = static_cast<SettingKey>(index);
        // The round trip fails if two keys share a raw value, because the lookup can return just
        // one of them.
        EXPECT_EQ(Settings::key(Settings::rawValue(key)), key);
        seen.insert(Settings::rawValue(key));
    }
    // The set drops repeated strings, so this counts distinct raw values. Adding or removing a key
    // in the range changes the number.
    EXPECT_EQ(seen.size(), 51u);
    EXPECT_EQ(Settings::key("article.any"), SettingKey::anyArticleSetting);
    EXPECT_EQ(Settings::rawValue(SettingKey::subscriptionsHideAllItemsCount), "subscriptions-hide-allitems-count");
    // Neither a different case nor a trailing space is forgiven.
    EXPECT_FALSE(Settings::key("Article.any"));
    EXPECT_FALSE(Settings::key("article.any "));
}

TEST_F(SettingsTest, RoundedReadersOfTheTypography) {
    // Nothing is stored yet, so these are the fallbacks.
    EXPECT_DOUBLE_EQ(Settings::articleLineHeight(), 1.5);
    EXPECT_DOUBLE_EQ(Settings::articleTitleFontSizeMultiple(), 2.0);
    struct Case {
        float stored;
        double read;
    };
    // Stored floats are rounded to one decimal as doubles. 1.2f widens to about 1.20000005, which
    // would not equal 1.2 without rounding. 2.25 is exact in binary and gives 2.3, so halves round
    // up and not to the even digit. A stored 0 stays 0 and does not bring back the fallback.
    const Case cases[] = {{1.45f, 1.5}, {1.2f, 1.2}, {1.04f, 1.0}, {2.25f, 2.3}, {0.0f, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        standard().set(c.stored, "article.line-height");
        standard().set(c.stored, "article.title.font-size-multiple");
        EXPECT_DOUBLE_EQ(Settings::articleLineHeight(), c.read);
        EXPECT_DOUBLE_EQ(Settings::articleTitleFontSizeMultiple(), c.read);
    }
}

TEST_F(SettingsTest, TheStoredFontSizeCountsOnlyWhenTheDefaultSizeIsOff) {
    standard().set(15.5f, "article.font-size");
    EXPECT_DOUBLE_EQ(Settings::articleFontSize(13), 13); // the default-size flag is absent
    standard().set(true, "article.uses-default-font-size");
    EXPECT_DOUBLE_EQ(Settings::articleFontSize(13), 13);
    standard().set(false, "article.uses-default-font-size");
    // With the flag stored as false the stored size counts, rounded to a whole number: 15.5 gives
    // 16.
    EXPECT_DOUBLE_EQ(Settings::articleFontSize(13), 16);
    // With the flag still off but no size stored, the caller's size is returned, not 0.
    standard().removeObject("article.font-size");
    EXPECT_DOUBLE_EQ(Settings::articleFontSize(13), 13);
}

TEST_F(SettingsTest, FontStyleStaysWithinItsFourValuesAndAnnouncesItsChange) {
    // 7 and -1 lie outside 0 to 3 and read as 0, while 3, the upper edge, is kept.
    for (auto [stored, read] : {std::pair{7, 0}, {-1, 0}, {3, 3}, {2, 2}}) {
        standard().set(stored, "app.appearance.font.style");
        EXPECT_EQ(Settings::fontStyle(), read);
    }
    std::vector<std::string> posted;
    // Declared after posted, so the observations are destroyed before the vector their callbacks
    // write to.
    std::vector<NotificationCenter::Observation> tokens;
    for (auto name : {std::string(kCoreFontDidChangeDefaultsNotification),
                      Settings::notificationName(SettingKey::appearanceFontStyle),
                      Settings::notificationName(SettingKey::anyArticleSetting)})
        tokens.push_back(NotificationCenter::defaultCenter().addObserver(
            name, [&](const platform::Notification& notification) { posted.push_back(notification.name); }));
    // The loop above left 2 stored, so this is a real change of value.
    Settings::setFontStyle(1);
    EXPECT_EQ(Settings::fontStyle(), 1);
    // Comparing the whole list checks that each notification comes once and in this order: the
    // font's, the key's own, then the one for any article setting.
    EXPECT_EQ(posted, (std::vector<std::string>{"CoreFontDidChangeDefaults",
                                                "Settings.DidChangeNotification.app.appearance.font.style",
                                                "Settings.DidChangeNotification.article.any"}));
}

TEST_F(SettingsTest, ADefaultToolbarServiceStaysUntilASetHoldingItIsSaved) {
    const std::set<std::string> readLater{"com.tarvelapp.internal.ReadLater"};
    // Nothing is stored, yet the default service is in the set.
    EXPECT_EQ(Settings::toolbarSharingServices(), readLater);

    // Saving a set that holds the default ends its automatic joining, so the next save without it
    // takes it out for good.
    Settings::setToolbarSharingServices({"com.tarvelapp.internal.ReadLater", "mail"});
    EXPECT_EQ(Settings::toolbarSharingServices(), (std::set<std::string>{"com.tarvelapp.internal.ReadLater", "mail"}));
    Settings::setToolbarSharingServices({"mail"});
    EXPECT_EQ(Settings::toolbarSharingServices(), std::set<std::string>{"mail"});

    // Without its flag, the default joins again; a stored value that is not a list counts as no list.
    standard().removeObject("toolbar.com.tarvelapp.internal.ReadLater");
    standard().set("mail", "app.toolbar-sharing-services"); // not a list: read as none
    EXPECT_EQ(Settings::toolbarSharingServices(), readLater);
}

TEST_F(SettingsTest, ADefaultToolbarServiceSwitchedOffBeforeAnyOtherSaveStaysOff) {
    Settings::setToolbarSharingServices({});
    // Saving the empty set also raises the flag. Without it, the reader would add the default
    // again and the user's choice would be lost.
    EXPECT_TRUE(standard().boolValue("toolbar.com.tarvelapp.internal.ReadLater"));
    EXPECT_EQ(Settings::toolbarSharingServices(), std::set<std::string>{});
    Settings::setToolbarSharingServices({"mail"});
    EXPECT_EQ(Settings::toolbarSharingServices(), std::set<std::string>{"mail"}) << "and on later saves";
}

TEST_F(SettingsTest, ResettingTheArticleSettingsRemovesExactlyTheTypography) {
    const std::vector<SettingKey> reset{SettingKey::articleAutohideToolbars,
                                        SettingKey::articleIncreaseContrast,
                                        SettingKey::articleFont,
                                        SettingKey::articleUsesDefaultFontSize,
                                        SettingKey::articleFontSize,
                                        SettingKey::articleLineHeight,
                                        SettingKey::articleTitleUsesSystemFont,
                                        SettingKey::articleTitleFontSizeMultiple,
                                        SettingKey::articleTitleUppercased,
                                        SettingKey::articleTitleWeight,
                                        SettingKey::articleTitleAlignment,
                                        SettingKey::articleMaxWidth};
    // Two of these are named as article settings as well, so a reset that cleared that whole group
    // would fail here.
    const std::vector<SettingKey> kept{SettingKey::articleUsesColor, SettingKey::articlePullToNextPrev,
                                       SettingKey::classic};
    // The number 1 stands in for each type of value, since the test asks just whether a value
    // exists.
    for (auto key : reset)
        standard().set(1, Settings::rawValue(key));
    for (auto key : kept)
        standard().set(true, Settings::rawValue(key));
    std::vector<SettingKey> posted;
    std::vector<NotificationCenter::Observation> tokens;
    // articleFont is observed although no notification is expected for it: the reset posts one for
    // articleAutohideToolbars and one for anyArticleSetting, not one for each removed key.
    for (auto key : {SettingKey::articleAutohideToolbars, SettingKey::anyArticleSetting, SettingKey::articleFont})
        tokens.push_back(Settings::addObserver(key, [&](const platform::Notification& notification) {
            // A failed assertion here leaves the callback, not the test, and nothing is appended
            // to posted.
            ASSERT_TRUE(notification.value<SettingKey>("key"));
            posted.push_back(*notification.value<SettingKey>("key"));
        }));

    Settings::resetArticleSettings();

    for (auto key : reset)
        EXPECT_FALSE(Settings::hasValue(key)) << Settings::rawValue(key);
    for (auto key : kept)
        EXPECT_TRUE(Settings::hasValue(key)) << Settings::rawValue(key);
    EXPECT_EQ(posted, (std::vector<SettingKey>{SettingKey::articleAutohideToolbars, SettingKey::anyArticleSetting}));
}

} // namespace
} // namespace tarvel
