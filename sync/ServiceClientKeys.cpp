#include "sync/ServiceClientKeys.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "sync/CoreKeychain_Item.h"

namespace tarvel {
namespace {

struct Entry {
    ServiceClientKeys::Key key;
    std::string_view settingsKey;
    std::string_view defaultValue;
    bool secret = false;
};

// The services issue these to the application. Those without a value here get theirs from the setting alone.
constexpr Entry kEntries[] = {
    {ServiceClientKeys::Key::feedlyClientId, "service-keys.feedly.client-id", "cvormb6"},
    {ServiceClientKeys::Key::feedlyClientSecret, "service-keys.feedly.client-secret",
     "Pm3Xq_Lr8VbN2yTk-Wd5Hs9Jc4Ga7Ez1", true},
    {ServiceClientKeys::Key::newsBlurClientId, "service-keys.newsblur.client-id", ""},
    {ServiceClientKeys::Key::newsBlurClientSecret, "service-keys.newsblur.client-secret", "", true},
    {ServiceClientKeys::Key::redditClientId, "service-keys.reddit.client-id", ""},
    {ServiceClientKeys::Key::twitterConsumerKey, "service-keys.twitter.consumer-key", ""},
    {ServiceClientKeys::Key::twitterConsumerSecret, "service-keys.twitter.consumer-secret", "", true},
    {ServiceClientKeys::Key::pocketConsumerKey, "service-keys.pocket.consumer-key", "31958-a7c04e19b3f2d86e5a0c71b4"},
    {ServiceClientKeys::Key::instapaperConsumerKey, "service-keys.instapaper.consumer-key",
     "7e02c9b4f15a83d6e0c74b29a1f86d50"},
    {ServiceClientKeys::Key::instapaperConsumerSecret, "service-keys.instapaper.consumer-secret",
     "c4a08f3b6e92d17c5b03e8f4a92c61d7", true},
    {ServiceClientKeys::Key::inoreaderAppId, "service-keys.inoreader.app-id", ""},
    {ServiceClientKeys::Key::inoreaderAppKey, "service-keys.inoreader.app-key", "", true},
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

// The keyring item of a secret a person brought: one per settings key, device only.
CoreKeychain::Item secretItem(std::string_view settingsKey) {
    return CoreKeychain::Item("com.tarvelapp.service-keys", std::string(settingsKey), std::nullopt);
}

// Secrets read from the keyring, so that a request does not ask the Secret Service each time. Kept for one
// backend: a test that installs another starts afresh.
struct SecretCache {
    struct Read {
        std::string value;                                               // "" for none
        std::optional<std::chrono::steady_clock::time_point> retryAfter; // a keyring that could not answer
    };
    std::mutex lock;
    std::weak_ptr<platform::KeychainBackend> backend; // lock; a freed one's address may be taken by the next
    std::map<std::string, Read, std::less<>> reads;   // lock
};

// A locked or absent keyring is asked again after this, not on every request or row drawn meanwhile.
constexpr auto kUnansweredRetry = std::chrono::seconds(10);

SecretCache& secretCache() {
    static SecretCache cache;
    return cache;
}

std::string storedSecret(std::string_view settingsKey) {
    auto& cache = secretCache();
    const auto backend = CoreKeychain::backend();
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard guard(cache.lock);
        if (cache.backend.lock() != backend) {
            cache.backend = backend;
            cache.reads.clear();
        }
        if (const auto found = cache.reads.find(settingsKey);
            found != cache.reads.end() && (!found->second.retryAfter || now < *found->second.retryAfter))
            return found->second.value;
    }
    auto read = secretItem(settingsKey).readPassword(false);
    SecretCache::Read answer;
    if (read) {
        answer.value = std::move(*read);
    } else {
        // "No item" is an answer to keep; a locked or missing keyring may answer later.
        const auto failure = CoreKeychain::Item::KeychainError::from(read.error());
        if (!failure || failure->kind != CoreKeychain::Item::KeychainError::Case::noPassword)
            answer.retryAfter = now + kUnansweredRetry;
    }
    std::lock_guard guard(cache.lock);
    if (cache.backend.lock() == backend)
        cache.reads[std::string(settingsKey)] = answer;
    return answer.value;
}

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

std::string ServiceClientKeys::value(Key key) {
    const auto& row = entry(key);
    auto configured = platform::UserDefaults::standard()->string(row.settingsKey);
    if (configured && !configured->empty())
        return *configured;
    if (row.secret && row.defaultValue.empty())
        return storedSecret(row.settingsKey);
    return std::string(row.defaultValue);
}

bool ServiceClientKeys::isSecret(Key key) {
    return entry(key).secret;
}

Result<> ServiceClientKeys::store(Key key, std::string_view value) {
    const auto& row = entry(key);
    const auto text = trimmed(value);
    if (text.empty())
        return fail(
            Error{.domain = "ServiceClientKeys", .code = 1, .message = platform::localizedString("The key is empty.")});
    if (!row.secret) {
        platform::UserDefaults::standard()->set(platform::PropertyValue(std::string(text)), row.settingsKey);
        return {};
    }
    const auto backend = CoreKeychain::backend();
    if (auto saved = secretItem(row.settingsKey).savePassword(text, false); !saved)
        return saved;
    auto& cache = secretCache();
    std::lock_guard guard(cache.lock);
    if (cache.backend.lock() != backend) {
        cache.backend = backend;
        cache.reads.clear();
    }
    cache.reads[std::string(row.settingsKey)] = SecretCache::Read{.value = std::string(text)};
    return {};
}

bool ServiceClientKeys::needsRegistration(std::string_view serviceId) {
    const auto form = registration(serviceId);
    if (!form)
        return false;
    for (const auto& field : form->fields)
        if (value(field).empty())
            return true;
    return false;
}

std::string ServiceClientKeys::value(const Field& field) {
    if (field.key)
        return value(*field.key);
    return platform::UserDefaults::standard()->string(field.setting).value_or("");
}

Result<> ServiceClientKeys::store(const Field& field, std::string_view value) {
    const auto text = trimmed(value);
    if (text.empty())
        return fail(
            Error{.domain = "ServiceClientKeys",
                  .code = 1,
                  .message = platform::fillingPlaceholder(platform::localizedString("%@ is empty."), field.label)});
    if (field.key) {
        auto stored = store(*field.key, text);
        if (!stored)
            return fail(
                Error{.domain = "ServiceClientKeys",
                      .code = 2,
                      .message = platform::localizedString(
                          "The keyring could not keep the secret. Start the desktop's keyring (its Secret Service), "
                          "then try again."),
                      .detail = stored.error().message});
        return stored;
    }
    if (field.setting == kTwitterCallbackSetting &&
        (!text.starts_with("https://") || !text.ends_with("/oauth/twitter.php")))
        return fail(Error{.domain = "ServiceClientKeys",
                          .code = 3,
                          .message = platform::localizedString(
                              "The callback page must be an https address ending in /oauth/twitter.php.")});
    platform::UserDefaults::standard()->set(platform::PropertyValue(std::string(text)), field.setting);
    return {};
}

std::optional<ServiceClientKeys::Registration> ServiceClientKeys::registration(std::string_view serviceId) {
    using platform::localizedString;
    const auto field = [](Key key, std::string label) {
        return Field{.key = key, .setting = settingsKey(key), .label = std::move(label), .secret = isSecret(key)};
    };
    if (serviceId == "Reddit")
        return Registration{
            .serviceName = "Reddit",
            .explanation = platform::fillingPlaceholder(
                localizedString("Sign in on Reddit's web site and open the apps section of your preferences there. "
                                "Create an application of the kind \"installed app\", give it the redirect address "
                                "%@, and paste its client ID here."),
                std::string(kRedditRedirect)),
            .fields = {field(Key::redditClientId, localizedString("Client ID"))}};
    if (serviceId == "Twitter")
        return Registration{
            .serviceName = "Twitter",
            .explanation = localizedString(
                "Create an application in Twitter's developer portal. As its callback page give an https address "
                "ending in /oauth/twitter.php on a host of yours: Tarvel catches Twitter's redirect to that page "
                "during the sign-in, so the page is never loaded and needs no content. Paste the application's API "
                "key, its secret and that address here."),
            .fields = {field(Key::twitterConsumerKey, localizedString("API Key")),
                       field(Key::twitterConsumerSecret, localizedString("API Key Secret")),
                       Field{.setting = kTwitterCallbackSetting, .label = localizedString("Callback Page")}}};
    if (serviceId == "NewsBlur") {
        const auto redirect = platform::UserDefaults::standard()->string(kNewsBlurRedirectSetting);
        return Registration{
            .serviceName = "NewsBlur",
            .explanation = platform::fillingPlaceholder(
                localizedString("Register an OAuth application in NewsBlur's developer settings with the redirect "
                                "address %@, and paste its client ID and secret here."),
                redirect && !redirect->empty() ? *redirect : std::string(kNewsBlurDefaultRedirect)),
            .fields = {field(Key::newsBlurClientId, localizedString("Client ID")),
                       field(Key::newsBlurClientSecret, localizedString("Client Secret"))}};
    }
    if (serviceId == "Inoreader")
        return Registration{.serviceName = "Inoreader",
                            .explanation =
                                localizedString("Register an application in the developer section of your Inoreader "
                                                "preferences, and paste its App ID and App Key here."),
                            .fields = {field(Key::inoreaderAppId, localizedString("App ID")),
                                       field(Key::inoreaderAppKey, localizedString("App Key"))}};
    return std::nullopt;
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
