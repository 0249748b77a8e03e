#include <filesystem>

#include <gtest/gtest.h>

#include "corekit/animation/Animator_Configuration.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvel::corekit::anim {
namespace {

using Configuration = Animator::Configuration;

class AnimatorConfigurationTests : public ::testing::Test {
protected:
    void TearDown() override {
        Configuration::setForcedDisabled(false);
        std::filesystem::remove_all(m_folder);
    }

    std::filesystem::path m_folder = [] {
        auto folder = std::filesystem::temp_directory_path() /
                      ("tarvel-anim-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        return folder;
    }();
    std::shared_ptr<platform::UserDefaults> defaults =
        platform::UserDefaults::open(m_folder / "defaults.json", platform::UserDefaults::Sharing::thisProcess);
};

TEST_F(AnimatorConfigurationTests, TheStoredSpeedSelectsThePreset) {
    struct Case {
        std::optional<std::int64_t> stored;
        Configuration interface;
    };
    const Case cases[] = {
        {std::nullopt, {250, 25.298221281347036}},
        {0, {250, 25.298221281347036}},
        {1, {150, 19.595917942265427}},
        {2, {400, 32}},
        {3, {250, 25.298221281347036}},
        {-1, {250, 25.298221281347036}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or(99));
        if (c.stored)
            defaults->set(platform::PropertyValue(*c.stored), kAnimatorConfigurationKey);
        else
            defaults->removeObject(kAnimatorConfigurationKey);
        EXPECT_EQ(Configuration::preset(*defaults).interface, c.interface);
    }
    defaults->set(platform::PropertyValue(std::int64_t{2}), kAnimatorConfigurationKey);
    EXPECT_EQ(Configuration::preset(*defaults).navigationAlternate, (Configuration{450, 42.42640687119285}));
}

TEST_F(AnimatorConfigurationTests, ForcedDisabledGivesZeroSpringsWhateverTheChoice) {
    defaults->set(platform::PropertyValue(std::int64_t{2}), kAnimatorConfigurationKey);
    Configuration::setForcedDisabled(true);
    const auto& preset = Configuration::preset(*defaults);
    for (const Configuration& setting :
         {preset.interface, preset.content, preset.navigation, preset.navigationAlternate})
        EXPECT_EQ(setting, (Configuration{0, 0}));
    Configuration::setForcedDisabled(false);
    EXPECT_EQ(Configuration::preset(*defaults).interface.stiffness, 400);
}

TEST_F(AnimatorConfigurationTests, TheTwoSwitchesAreOnUntilSetOff) {
    EXPECT_TRUE(Configuration::listLoading(*defaults));
    EXPECT_TRUE(Configuration::textContent(*defaults));
    defaults->set(platform::PropertyValue(false), kAnimatorListLoadingKey);
    EXPECT_FALSE(Configuration::listLoading(*defaults));
    EXPECT_TRUE(Configuration::textContent(*defaults));
    defaults->removeObject(kAnimatorListLoadingKey);
    EXPECT_TRUE(Configuration::listLoading(*defaults));
}

} // namespace
} // namespace tarvel::corekit::anim
