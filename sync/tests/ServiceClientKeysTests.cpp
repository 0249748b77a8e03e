#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceClientKeys.h"

namespace tarvel {
namespace {

using Key = ServiceClientKeys::Key;

TEST(ServiceClientKeys, ASettingReplacesTheBuiltInValue) {
    auto settings = test::TempStore::programSettings();
    EXPECT_EQ(ServiceClientKeys::value(Key::pocketConsumerKey), "31958-a7c04e19b3f2d86e5a0c71b4");
    EXPECT_EQ(ServiceClientKeys::value(Key::instapaperConsumerSecret), "c4a08f3b6e92d17c5b03e8f4a92c61d7");
    EXPECT_EQ(ServiceClientKeys::value(Key::twitterConsumerKey), "") << "no built-in value";
    for (auto key : {Key::inoreaderAppId, Key::inoreaderAppKey}) {
        SCOPED_TRACE(std::string(ServiceClientKeys::settingsKey(key)));
        EXPECT_EQ(ServiceClientKeys::defaultValue(key), "") << "the registration comes from the setting";
        settings->set(platform::PropertyValue(std::string("registered")), ServiceClientKeys::settingsKey(key));
        EXPECT_EQ(ServiceClientKeys::value(key), "registered");
        settings->removeObject(ServiceClientKeys::settingsKey(key));
    }
    EXPECT_EQ(ServiceClientKeys::settingsKey(Key::inoreaderAppId), "service-keys.inoreader.app-id");
    EXPECT_EQ(ServiceClientKeys::settingsKey(Key::inoreaderAppKey), "service-keys.inoreader.app-key");

    const auto key = ServiceClientKeys::settingsKey(Key::feedlyClientSecret);
    EXPECT_EQ(key, "service-keys.feedly.client-secret");
    settings->set(platform::PropertyValue(std::string("configured")), key);
    EXPECT_EQ(ServiceClientKeys::value(Key::feedlyClientSecret), "configured");
    settings->set(platform::PropertyValue(std::string()), key);
    EXPECT_EQ(ServiceClientKeys::value(Key::feedlyClientSecret), "Pm3Xq_Lr8VbN2yTk-Wd5Hs9Jc4Ga7Ez1")
        << "an empty setting is no key";
    settings->removeObject(key);
}

TEST(ServiceClientKeys, AServiceWithoutItsKeysSaysWhichSettingsToFill) {
    auto settings = test::TempStore::programSettings();
    EXPECT_EQ(ServiceClientKeys::missingKeysMessage("NewsBlur"),
              "This build has no NewsBlur client key: set service-keys.newsblur.client-id and client-secret in "
              "standard.json");
    EXPECT_EQ(ServiceClientKeys::missingKeysMessage("Inoreader"),
              "This build has no Inoreader app key: set service-keys.inoreader.app-id and app-key in standard.json");
    EXPECT_EQ(ServiceClientKeys::missingKeysMessage("Pocket"), std::nullopt) << "the built-in key";
    EXPECT_EQ(ServiceClientKeys::missingKeysMessage("Feedbin"), std::nullopt) << "needs no key";
    // The sign-in's words: which service, where its keys go, and that signing in works then.
    EXPECT_EQ(ServiceClientKeys::missingKeysAdvice("Reddit"),
              "This build of Tarvel has no Reddit application key of its own. Register an application with the "
              "service, enter its keys as service-keys.reddit.client-id in standard.json in Tarvel's configuration "
              "folder (~/.config/tarvel), then sign in again.");
    EXPECT_NE(ServiceClientKeys::missingKeysAdvice("Twitter")->find(
                  "service-keys.twitter.consumer-key and service-keys.twitter.consumer-secret"),
              std::string::npos);
    EXPECT_EQ(ServiceClientKeys::missingKeysAdvice("Pocket"), std::nullopt);

    // Both keys are needed: one alone still leaves the service without.
    settings->set(platform::PropertyValue(std::string("id")), ServiceClientKeys::settingsKey(Key::newsBlurClientId));
    EXPECT_NE(ServiceClientKeys::missingKeysMessage("NewsBlur"), std::nullopt);
    settings->set(platform::PropertyValue(std::string("secret")),
                  ServiceClientKeys::settingsKey(Key::newsBlurClientSecret));
    EXPECT_EQ(ServiceClientKeys::missingKeysMessage("NewsBlur"), std::nullopt);
    settings->set(platform::PropertyValue(std::string()), ServiceClientKeys::settingsKey(Key::pocketConsumerKey));
    EXPECT_EQ(ServiceClientKeys::missingKeysMessage("Pocket"), std::nullopt) << "an empty setting keeps the built-in";
    settings->removeObject(ServiceClientKeys::settingsKey(Key::newsBlurClientId));
    settings->removeObject(ServiceClientKeys::settingsKey(Key::newsBlurClientSecret));
    settings->removeObject(ServiceClientKeys::settingsKey(Key::pocketConsumerKey));
}

} // namespace
} // namespace tarvel
