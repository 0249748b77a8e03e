#include <cstdint>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/readingaid/ReadingAidSettings.h"
#include "platform/testsupport/TestSupport.h"

namespace tarvel::platform {
namespace {

class ReadingAidSettingsTest : public testing::Test {
protected:
    // The standard settings open in a folder of the test's own, never the user's.
    static void SetUpTestSuite() {
        static test::TempDir home;
        ::setenv("TARVEL_HOME", home.path().c_str(), 1);
    }
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        for (auto key :
             {ReadingAidSettings::kFixationKey, ReadingAidSettings::kSaccadeKey, ReadingAidSettings::kOpacityKey})
            UserDefaults::standard()->removeObject(key);
    }
};

TEST_F(ReadingAidSettingsTest, DefaultsRangesAndTheChangeNotice) {
    auto& settings = ReadingAidSettings::shared();
    EXPECT_EQ(settings.fixation(), 1);
    EXPECT_EQ(settings.saccade(), 1);
    EXPECT_EQ(settings.opacity(), 100);

    int notices = 0;
    const auto observation = NotificationCenter::defaultCenter().addObserver(std::string(kReadingAidSettingsDidChange),
                                                                             [&](const Notification&) { ++notices; });
    settings.setFixation(9);
    settings.setSaccade(3);
    settings.setOpacity(50);
    EXPECT_EQ(notices, 3);
    EXPECT_EQ(UserDefaults::standard()->integer(ReadingAidSettings::kFixationKey), 5);
    EXPECT_EQ(settings.saccade(), 3);
    EXPECT_EQ(settings.opacity(), 80);

    // A value written by other code still reads within the range.
    UserDefaults::standard()->set(std::int64_t{0}, ReadingAidSettings::kSaccadeKey);
    UserDefaults::standard()->set(std::int64_t{140}, ReadingAidSettings::kOpacityKey);
    EXPECT_EQ(settings.options().saccade, 1);
    EXPECT_EQ(settings.options().opacity, 100);
}

} // namespace
} // namespace tarvel::platform
