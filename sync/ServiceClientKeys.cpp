#include "sync/ServiceClientKeys.h"

#include <optional>

#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvel {
namespace {

struct Entry {
    ServiceClientKeys::Key key;
    std::string_view settingsKey;
    std::string_view defaultValue;
};

// The services issue these to the application. Those without a value here get theirs from the setting alone.
constexpr Entry kEntries[] = {
    {ServiceClientKeys::Key::feedlyClientId, "service-keys.feedly.client-id", "cvormb6"},
    {ServiceClientKeys::Key::feedlyClientSecret, "service-keys.feedly.client-secret",
     "Pm3Xq_Lr8VbN2yTk-Wd5Hs9Jc4Ga7Ez1"},
    {ServiceClientKeys::Key::newsBlurClientId, "service-keys.newsblur.client-id", ""},
    {ServiceClientKeys::Key::newsBlurClientSecret, "service-keys.newsblur.client-secret", ""},
    {ServiceClientKeys::Key::redditClientId, "service-keys.reddit.client-id", ""},
    {ServiceClientKeys::Key::twitterConsumerKey, "service-keys.twitter.consumer-key", ""},
    {ServiceClientKeys::Key::twitterConsumerSecret, "service-keys.twitter.consumer-secret", ""},
    {ServiceClientKeys::Key::pocketConsumerKey, "service-keys.pocket.consumer-key", "31958-a7c04e19b3f2d86e5a0c71b4"},
    {ServiceClientKeys::Key::instapaperConsumerKey, "service-keys.instapaper.consumer-key",
     "7e02c9b4f15a83d6e0c74b29a1f86d50"},
    {ServiceClientKeys::Key::instapaperConsumerSecret, "service-keys.instapaper.consumer-secret",
     "c4a08f3b6e92d17c5b03e8f4a92c61d7"},
    {ServiceClientKeys::Key::inoreaderAppId, "service-keys.inoreader.app-id", ""},
    {ServiceClientKeys::Key::inoreaderAppKey, "service-keys.inoreader.app-key", ""},
    {ServiceClientKeys::Key::feedWranglerClientKey, "service-keys.feedwrangler.client-key",
     "b91c0e57a4d3f8260e1b7c94a5d20f3e"},
};

struct ServiceKeys {
    std::string_view serviceId;
    std::string_view name; // as the setup list shows it
    std::string_view kind; // "client key", "consumer key"…
    ServiceClientKeys::Key first;
    std::optional<ServiceClientKeys::Key> second;
};

constexpr ServiceKeys kServices[] = {
    {"Feedly", "Feedly", platform::localizable("client key"), ServiceClientKeys::Key::feedlyClientId,
     ServiceClientKeys::Key::feedlyClientSecret},
    {"NewsBlur", "NewsBlur", platform::localizable("client key"), ServiceClientKeys::Key::newsBlurClientId,
     ServiceClientKeys::Key::newsBlurClientSecret},
    {"Reddit", "Reddit", platform::localizable("client key"), ServiceClientKeys::Key::redditClientId, std::nullopt},
    {"Twitter", "Twitter", platform::localizable("consumer key"), ServiceClientKeys::Key::twitterConsumerKey,
     ServiceClientKeys::Key::twitterConsumerSecret},
    {"Pocket", "Pocket", platform::localizable("consumer key"), ServiceClientKeys::Key::pocketConsumerKey,
     std::nullopt},
    {"Instapaper", "Instapaper", platform::localizable("consumer key"), ServiceClientKeys::Key::instapaperConsumerKey,
     ServiceClientKeys::Key::instapaperConsumerSecret},
    {"Inoreader", "Inoreader", platform::localizable("app key"), ServiceClientKeys::Key::inoreaderAppId,
     ServiceClientKeys::Key::inoreaderAppKey},
    {"FeedWrangler", "Feed Wrangler", platform::localizable("client key"),
     ServiceClientKeys::Key::feedWranglerClientKey, std::nullopt},
};

const Entry& entry(ServiceClientKeys::Key key) {
    for (const auto& candidate : kEntries)
        if (candidate.key == key)
            return candidate;
    return kEntries[0]; // every enumerator has its row
}

} // namespace

std::string ServiceClientKeys::value(Key key) {
    const auto& row = entry(key);
    auto configured = platform::UserDefaults::standard()->string(row.settingsKey);
    if (configured && !configured->empty())
        return *configured;
    return std::string(row.defaultValue);
}

std::string_view ServiceClientKeys::settingsKey(Key key) {
    return entry(key).settingsKey;
}

std::string_view ServiceClientKeys::defaultValue(Key key) {
    return entry(key).defaultValue;
}

std::optional<std::string> ServiceClientKeys::missingKeysMessage(std::string_view serviceId) {
    for (const auto& service : kServices) {
        if (service.serviceId != serviceId)
            continue;
        if (!value(service.first).empty() && (!service.second || !value(*service.second).empty()))
            return std::nullopt;
        std::string keys(settingsKey(service.first));
        if (service.second) {
            // The second key shares the first's stem: "service-keys.newsblur.client-id and client-secret".
            const auto second = settingsKey(*service.second);
            // TRANSLATORS: "and" between the names of two settings.
            keys += " " + platform::localizedString("and") + " " + std::string(second.substr(second.rfind('.') + 1));
        }
        // TRANSLATORS: "This build has no Reddit client key: set service-keys.reddit.client-id in standard.json".
        return platform::fillingPlaceholders(platform::localizedString("This build has no %@: set %@ in standard.json"),
                                             std::string(service.name) + " " + platform::localizedString(service.kind),
                                             keys);
    }
    return std::nullopt;
}

std::optional<std::string> ServiceClientKeys::missingKeysAdvice(std::string_view serviceId) {
    const auto message = missingKeysMessage(serviceId);
    if (!message)
        return std::nullopt;
    for (const auto& service : kServices) {
        if (service.serviceId != serviceId)
            continue;
        std::string keys(settingsKey(service.first));
        if (service.second)
            keys += platform::localizedString(" and ") + std::string(settingsKey(*service.second));
        return platform::fillingPlaceholder(
                   platform::localizedString("This build of Tarvel has no %@ application key of its own. "),
                   service.name) +
               platform::fillingPlaceholder(
                   platform::localizedString("Register an application with the service, enter its keys as %@ in "
                                             "standard.json in Tarvel's configuration folder (~/.config/tarvel), "
                                             "then sign in again."),
                   keys);
    }
    return message;
}

} // namespace tarvel
