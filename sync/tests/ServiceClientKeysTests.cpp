/*
 * Checks where the client keys of the services come from: a built-in value, a setting that
 * replaces it, or a secret in the keyring. The tests write through the program settings or through
 * store and read back with value, which has to see each change at once. They also check the texts
 * that tell the user which keys are missing. Settings written by a test are removed again by it,
 * and the keyring test takes its backend away at the end.
 */
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "store/testsupport/TempStore.h"
#include "sync/CoreKeychain.h"
#include "sync/ServiceClientKeys.h"

namespace tarvel {
namespace {

using Key = ServiceClientKeys::Key;

TEST(ServiceClientKeys, ASettingReplacesTheBuiltInValue) {
    auto settings = test::TempStore::programSettings();
    EXPECT_EQ(ServiceClientKeys::value(Key::pocketConsumerKey), "31958-a7c04e19b3f2d86e5a0c71b4");
    EXPECT_EQ(ServiceClientKeys::value(Key::instapaperConsumerSecret), "c487f97bb0c21112b923d8ca1ce5b47e");
    EXPECT_EQ(ServiceClientKeys::value(Key::twitterConsumerKey), "") << "no built-in value";
    // With no built-in value for either key, the setting is the only thing that can make value
    // return something here.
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
    // An empty string is stored, so the setting exists but does not count. Without this rule a
    // cleared entry would hide the built-in value and the service could no longer sign in.
    settings->set(platform::PropertyValue(std::string()), key);
    EXPECT_EQ(ServiceClientKeys::value(Key::feedlyClientSecret), "Pm3Xq_Lr8VbN2yTk-Wd5Hs9Jc4Ga7Ez1")
        << "an empty setting is no key";
    settings->removeObject(key);
}

TEST(ServiceClientKeys, AServiceWithoutItsKeysSaysWhichSettingsToFill) {
    auto settings = test::TempStore::programSettings();
    // The message gives the first setting in full and the second only by its last part, as both
    // share the same prefix.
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
    // The advice writes out both names, unlike the short message, because the user has to enter
    // them in the file as they stand.
    EXPECT_NE(ServiceClientKeys::missingKeysAdvice("Twitter")->find(
                  "service-keys.twitter.consumer-key and service-keys.twitter.consumer-secret"),
              std::string::npos);
    EXPECT_EQ(ServiceClientKeys::missingKeysAdvice("Pocket"), std::nullopt);

    // Both keys are needed: one alone still leaves the service without.
    settings->set(platform::PropertyValue(std::string("id")), ServiceClientKeys::settingsKey(Key::newsBlurClientId));
    // The id alone is set at this point. Only when the secret follows does the message go away.
    EXPECT_NE(ServiceClientKeys::missingKeysMessage("NewsBlur"), std::nullopt);
    settings->set(platform::PropertyValue(std::string("secret")),
                  ServiceClientKeys::settingsKey(Key::newsBlurClientSecret));
    EXPECT_EQ(ServiceClientKeys::missingKeysMessage("NewsBlur"), std::nullopt);
    // Pocket stays usable through its built-in key, so an empty setting must not bring up the
    // message either.
    settings->set(platform::PropertyValue(std::string()), ServiceClientKeys::settingsKey(Key::pocketConsumerKey));
    EXPECT_EQ(ServiceClientKeys::missingKeysMessage("Pocket"), std::nullopt) << "an empty setting keeps the built-in";
    settings->removeObject(ServiceClientKeys::settingsKey(Key::newsBlurClientId));
    settings->removeObject(ServiceClientKeys::settingsKey(Key::newsBlurClientSecret));
    settings->removeObject(ServiceClientKeys::settingsKey(Key::pocketConsumerKey));
}

// Keys a person brings: an id lands in the settings the table reads, a secret in the keyring and never in the
// settings file, trimmed of what a paste brings; what cannot be kept is refused with nothing written.
TEST(ServiceClientKeys, BroughtKeysGoToTheSettingsAndSecretsToTheKeyring) {
    auto settings = test::TempStore::programSettings();
    // The test keeps its own pointer to the keychain so that it can look at the stored items
    // directly, past the code that wrote them.
    auto keychain = std::make_shared<platform::MemoryKeychain>();
    CoreKeychain::setBackend(keychain);
    // Flushes before reading. Otherwise the file could lag behind the settings in memory, and a
    // search for a secret would find nothing for the wrong reason.
    const auto fileText = [&] {
        EXPECT_TRUE(settings->flush());
        std::ifstream file(settings->file());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    };
    EXPECT_TRUE(ServiceClientKeys::needsRegistration("Twitter"));
    EXPECT_FALSE(ServiceClientKeys::needsRegistration("Pocket")) << "the built-in key";
    EXPECT_FALSE(ServiceClientKeys::needsRegistration("Feedbin")) << "needs no key";
    const auto twitter = ServiceClientKeys::registration("Twitter");
    ASSERT_TRUE(twitter);
    ASSERT_EQ(twitter->fields.size(), 3u) << "key, secret and callback page";
    EXPECT_NE(twitter->explanation.find("never loaded and needs no content"), std::string::npos)
        << "what the callback page must do: " << twitter->explanation;
    // These names refer to the fields inside twitter and copy nothing, so twitter has to outlive
    // them and the table of cases that points to them.
    const auto& [key, secret, callback] = std::tie(twitter->fields[0], twitter->fields[1], twitter->fields[2]);
    EXPECT_FALSE(key.secret);
    EXPECT_TRUE(secret.secret);
    // The callback page has no Key, so its value can be read only through the field, as the loop
    // below does for all three.
    EXPECT_FALSE(callback.key);

    struct Case {
        const ServiceClientKeys::Field* field;
        std::string typed;
        bool kept;
        std::string value; // as the sign-in reads it afterwards
    };
    // For each field the refused inputs come before the one that is kept, so the empty value
    // expected after a refusal shows that nothing was written. The typed " ck-123\n" is kept as
    // "ck-123". The refused callback addresses differ from the kept one in one point each: the
    // first in its scheme, the second in its path.
    const Case cases[] = {
        {&key, "   ", false, ""},
        {&key, " ck-123\n", true, "ck-123"},
        {&secret, "", false, ""},
        {&secret, "\tcs-Secret-456 ", true, "cs-Secret-456"},
        {&callback, "http://reader.example.org/oauth/twitter.php", false, ""},
        {&callback, "https://reader.example.org/callback", false, ""},
        {&callback, "https://reader.example.org/oauth/twitter.php", true,
         "https://reader.example.org/oauth/twitter.php"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field->setting) + " = \"" + c.typed + "\"");
        const auto stored = ServiceClientKeys::store(*c.field, c.typed);
        EXPECT_EQ(stored.has_value(), c.kept);
        if (!stored) {
            // A refusal has to carry a text, since the user needs to learn why the input was not
            // taken.
            EXPECT_FALSE(stored.error().message.empty());
        }
        EXPECT_EQ(ServiceClientKeys::value(*c.field), c.value);
    }
    EXPECT_FALSE(ServiceClientKeys::needsRegistration("Twitter"));
    // Looking up by Key finds a secret in the keyring just as it finds an id in the settings, so
    // the sign-in code need not know where a key is kept.
    EXPECT_EQ(ServiceClientKeys::value(Key::twitterConsumerSecret), "cs-Secret-456");
    EXPECT_EQ(settings->string(ServiceClientKeys::settingsKey(Key::twitterConsumerKey)), "ck-123");
    EXPECT_FALSE(settings->hasValue(ServiceClientKeys::settingsKey(Key::twitterConsumerSecret)));
    EXPECT_EQ(fileText().find("cs-Secret-456"), std::string::npos) << "no secret in a clear file";
    const auto items = keychain->items();
    // One item: the key and the callback address went to the settings, and only the secret came
    // here.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(std::string(items[0].data.begin(), items[0].data.end()), "cs-Secret-456");

    // Read back from the keyring, as the next start of the program does (another backend drops what was read).
    auto restarted = std::make_shared<platform::MemoryKeychain>();
    CoreKeychain::setBackend(restarted);
    EXPECT_EQ(ServiceClientKeys::value(Key::twitterConsumerSecret), "") << "not in this keyring";
    // The item is added directly and not through store, which fixes the layout in the keyring:
    // this service name, with the name of the setting as the account. Changing either would make
    // keys that users have already stored impossible to find.
    ASSERT_TRUE(restarted->add({.service = "com.tarvelapp.service-keys",
                                .account = std::string(ServiceClientKeys::settingsKey(Key::inoreaderAppKey))},
                               {'k', 'e', 'y'}));
    EXPECT_EQ(ServiceClientKeys::value(Key::inoreaderAppKey), "key");

    // No keyring: the secret is refused, saying what to do, and goes nowhere else.
    restarted->setAvailable(false);
    const auto refused = ServiceClientKeys::store(secret, "cs-Secret-789");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("keyring"), std::string::npos) << refused.error().message;
    // The settings file must not serve as a fallback when the keyring is away.
    EXPECT_EQ(fileText().find("cs-Secret-789"), std::string::npos);

    // Takes the test's keychain away. The loop then removes the two fields that went to the
    // settings; the secret needs no removal there because it was never written to them.
    CoreKeychain::setBackend(nullptr);
    for (const auto* field : {&key, &callback})
        settings->removeObject(field->setting);
}

} // namespace
} // namespace tarvel
