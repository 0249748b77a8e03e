#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

// The application's own keys and secrets at the services (OAuth client ids and secrets, consumer keys), the one
// place they are read from: a standard setting under each key ("service-keys.feedly.client-secret"), else the
// value the program was built with. A deployment replaces them without a new build. They are secrets: nothing
// logs, shows or stores them (the stored OAuth credential leaves them ""). Thread: any.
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

    ServiceClientKeys() = delete;

    // The setting when it holds non-empty text, else the built-in default ("" where there is none).
    static std::string value(Key key);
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
