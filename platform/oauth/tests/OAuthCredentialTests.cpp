#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/oauth/OAuthCredential.h"

namespace tarvel::platform {
namespace {

using Clock = OAuthCredential::Clock;

TEST(OAuthCredential, EncodesTheStoredKeysAndRoundTrips) {
    struct Case {
        const char* name;
        OAuthCredential credential;
        bool hasExpiry;
        std::optional<std::string> method;
    };
    const OAuthCredential oauth2{
        .consumerKey = "id", .consumerSecret = "secret", .oauthToken = "A1", .oauthRefreshToken = "R1"};
    auto expiring = oauth2;
    // 1000 s after 2001-01-01 00:00:00 UTC.
    expiring.oauthTokenExpiresAt = Clock::time_point(std::chrono::seconds(978307200 + 1000));
    const OAuthCredential oauth1{.consumerKey = "key",
                                 .oauthToken = "t",
                                 .oauthTokenSecret = "s",
                                 .oauthVerifier = "v",
                                 .version = OAuthCredential::Version::oauth1,
                                 .signatureMethod = OAuthSignatureMethod::plaintext};
    const Case cases[] = {
        {"OAuth 2.0 without expiry", oauth2, false, std::nullopt},
        {"OAuth 2.0 with expiry", expiring, true, std::nullopt},
        {"OAuth 1.0a", oauth1, false, "PLAINTEXT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = c.credential.toJSON();
        const auto json = nlohmann::json::parse(text);
        for (const char* key :
             {"consumerKey", "consumerSecret", "oauthToken", "oauthRefreshToken", "oauthTokenSecret", "oauthVerifier"})
            EXPECT_TRUE(json.at(key).is_string()) << key;
        EXPECT_EQ(json.at("version"), static_cast<int>(c.credential.version));
        EXPECT_EQ(json.contains("oauthTokenExpiresAt"), c.hasExpiry);
        if (c.hasExpiry) {
            EXPECT_DOUBLE_EQ(json.at("oauthTokenExpiresAt").get<double>(), 1000.0);
        }
        EXPECT_EQ(json.contains("signatureMethodRawValue"), c.method.has_value());
        if (c.method) {
            EXPECT_EQ(json.at("signatureMethodRawValue"), *c.method);
        }
        EXPECT_EQ(json.size(), 7u + c.hasExpiry + c.method.has_value()); // nothing beyond the stored keys

        const auto decoded = OAuthCredential::fromJSON(text);
        ASSERT_TRUE(decoded) << decoded.error().detail;
        EXPECT_EQ(*decoded, c.credential);
    }
}

TEST(OAuthCredential, ReadsAStoredItemAndRefusesBrokenOnes) {
    const auto stored = OAuthCredential::fromJSON(
        R"({"oauthVerifier":"","consumerSecret":"","oauthTokenSecret":"","oauthToken":"tok","consumerKey":"",)"
        R"("oauthRefreshToken":"ref","oauthTokenExpiresAt":700000000.5,"version":2})");
    ASSERT_TRUE(stored) << stored.error().detail;
    EXPECT_EQ(stored->oauthToken, "tok");
    EXPECT_EQ(stored->oauthRefreshToken, "ref");
    ASSERT_TRUE(stored->oauthTokenExpiresAt);
    const std::chrono::duration<double> since = stored->oauthTokenExpiresAt->time_since_epoch();
    EXPECT_NEAR(since.count(), 978307200.0 + 700000000.5, 1e-3);

    const char* broken[] = {
        "",
        "not json",
        "[]",
        R"({"consumerKey":"","consumerSecret":"","oauthRefreshToken":"","oauthTokenSecret":"","oauthVerifier":"",)"
        R"("version":2})",
        R"({"consumerKey":"","consumerSecret":"","oauthToken":7,"oauthRefreshToken":"","oauthTokenSecret":"",)"
        R"("oauthVerifier":"","version":2})",
        R"({"consumerKey":"","consumerSecret":"","oauthToken":"","oauthRefreshToken":"","oauthTokenSecret":"",)"
        R"("oauthVerifier":"","version":3})",
        R"({"consumerKey":"","consumerSecret":"","oauthToken":"","oauthRefreshToken":"","oauthTokenSecret":"",)"
        R"("oauthVerifier":"","version":1,"signatureMethodRawValue":"MD5"})",
        R"({"consumerKey":"","consumerSecret":"","oauthToken":"","oauthRefreshToken":"","oauthTokenSecret":"",)"
        R"("oauthVerifier":"","version":2,"oauthTokenExpiresAt":"soon"})",
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(OAuthCredential::fromJSON(text));
    }
}

TEST(OAuthCredential, FarExpiryIsClampedNotOverflowed) {
    const auto far = OAuthCredential::fromJSON(
        R"({"consumerKey":"","consumerSecret":"","oauthToken":"t","oauthRefreshToken":"","oauthTokenSecret":"",)"
        R"("oauthVerifier":"","version":2,"oauthTokenExpiresAt":1e300})");
    ASSERT_TRUE(far);
    EXPECT_FALSE(far->isTokenExpired());
}

} // namespace
} // namespace tarvel::platform
