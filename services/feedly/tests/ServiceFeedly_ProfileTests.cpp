#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "services/feedly/ServiceFeedly_Profile.h"
#include "services/feedly/testsupport/FeedlyServer.h"

namespace tarvel {
namespace {

TEST(ServiceFeedlyProfile, TheDisplayNameFallsBackInOrder) {
    struct ProfileNameCase {
        const char* name;
        nlohmann::json json;
        std::string displayName;
    };
    const ProfileNameCase cases[] = {
        {"email first",
         {{"id", "u"}, {"email", "a@b.example"}, {"givenName", "G"}, {"familyName", "F"}},
         "a@b.example"},
        {"an empty email is still the email", {{"id", "u"}, {"email", ""}, {"fullName", "Full"}}, ""},
        {"a null email is none", {{"id", "u"}, {"email", nullptr}, {"givenName", "G"}, {"familyName", "F"}}, "G F"},
        {"given without family takes the full name", {{"id", "u"}, {"givenName", "G"}, {"fullName", "Full"}}, "Full"},
        {"given alone takes the id", {{"id", "u"}, {"givenName", "G"}}, "u"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile = ServiceFeedly::Profile::from_json(c.json);
        ASSERT_TRUE(profile) << profile.error().detail;
        EXPECT_EQ(profile->displayName(), c.displayName);
    }
    auto recorded = ServiceFeedly::Profile::from_json(test::FeedlyServer::document("profile.json"));
    ASSERT_TRUE(recorded) << recorded.error().detail;
    EXPECT_EQ(recorded->displayName(), "jim.smith@example.com");
}

TEST(ServiceFeedlyProfile, RefusesAMissingIdAndWrongTypes) {
    EXPECT_FALSE(ServiceFeedly::Profile::from_json({{"email", "a@b.example"}}));
    EXPECT_FALSE(ServiceFeedly::Profile::from_json({{"id", nullptr}}));
    EXPECT_FALSE(ServiceFeedly::Profile::from_json({{"id", 7}}));
    EXPECT_FALSE(ServiceFeedly::Profile::from_json({{"id", "u"}, {"email", false}}));
    EXPECT_FALSE(ServiceFeedly::Profile::from_json(nlohmann::json::array()));
}

} // namespace
} // namespace tarvel
