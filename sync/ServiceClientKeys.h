#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/support/Result.h"

namespace tarvel {

// The application's own keys and secrets at the services (OAuth client ids and secrets, consumer keys), the one
// place they are read from: a standard setting under each key ("service-keys.feedly.client-secret"), else the
// value the program was built with. A deployment replaces them without a new build. A person may also bring their
// own (store()): ids go to the setting, secrets to the keyring, never to a clear file. They are secrets: nothing
// logs, shows or stores them elsewhere (the stored OAuth credential leaves them ""). Thread: any.
class ServiceClientKeys final {
public:
    enum class Key {
        feedlyClientId,
        feedlyClientSecret,
        newsBlurClientId,
        newsBlurClientSecret,
        redditClientId,
        twitterConsumerKey,
        twitterConsumerSecret,
        pocketConsumerKey,
        instapaperConsumerKey,
        instapaperConsumerSecret,
        inoreaderAppId,        // the header "AppId" of every Inoreader request
        inoreaderAppKey,       // the header "AppKey"
        feedWranglerClientKey, // "client_key" of the Feed Wrangler sign-in
    };

    // The addresses an application registered at the service names for the end of its sign-in. Twitter's callback
    // page and NewsBlur's redirect are settings, not keys.
    static constexpr std::string_view kRedditRedirect = "tarvel5://oauth/reddit";
    static constexpr std::string_view kTwitterCallbackSetting = "service-hosts.twitter.callback-url";
    static constexpr std::string_view kNewsBlurRedirectSetting = "service-hosts.newsblur.redirect-url";
    static constexpr std::string_view kNewsBlurDefaultRedirect = "https://tarvelapp.com/oauth/newsblur";

    // One value the key screen asks for: a key of the table, or (no key) a plain setting such as the callback page.
    struct Field {
        std::optional<Key> key;
        std::string_view setting; // the settings key it is stored under (secrets: the keyring item's account)
        std::string label;        // localized
        bool secret = false;
    };
    // What a person fills in to bring their own application keys for a service: where to register the application
    // and which redirect address to give, and the fields.
    struct Registration {
        std::string serviceName;
        std::string explanation; // localized, one sentence
        std::vector<Field> fields;
    };

    ServiceClientKeys() = delete;

    // The setting when it holds non-empty text, else for a secret the one stored in the keyring, else the built-in
    // default ("" where there is none).
    static std::string value(Key key);
    static bool isSecret(Key key);
    // Keeps a value a person typed in, trimmed of the blanks a paste brings: a secret in the keyring (device only),
    // anything else in the standard settings. Empty text is refused; so is a secret when no keyring can hold it
    // (the error says so), and nothing is written then.
    static Result<> store(Key key, std::string_view value);
    // The key screen of a service that needs keys of a person's own (Reddit, Twitter, NewsBlur, Inoreader); none for
    // any other service.
    static std::optional<Registration> registration(std::string_view serviceId);
    // Whether the service's sign-in cannot start before the person brings keys: a key, or Twitter's callback page,
    // has no value.
    static bool needsRegistration(std::string_view serviceId);
    // The field's value as the sign-in will read it ("" when it has none).
    static std::string value(const Field& field);
    // store() for a field; a callback page that is no https address ending in "/oauth/twitter.php" is refused.
    // The error's message is localized, for the screen.
    static Result<> store(const Field& field, std::string_view value);
    static std::string_view settingsKey(Key key);
    static std::string_view defaultValue(Key key);
    // What the setup row of the service of this id says instead of signing in when a key it needs has no value
    // ("This build has no NewsBlur client key: set service-keys.newsblur.client-id and client-secret in
    // settings.json"); none when every key has one, or the service needs none.
    static std::optional<std::string> missingKeysMessage(std::string_view serviceId);
    // The same failure as a sign-in says it, with what to do: the service's name, where the keys go and that the
    // sign-in works once they are there. Localized.
    static std::optional<std::string> missingKeysAdvice(std::string_view serviceId);
};

} // namespace tarvel
