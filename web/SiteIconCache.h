#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dispatch/WorkQueue.h"
#include "platform/ui/Image.h"
#include "store/Item_Observer.h"
#include "web/BoundedImageDecoder.h"

namespace tarvel::platform {
class URLSession;
class UserDefaults;
} // namespace tarvel::platform

namespace tarvel::web {

inline constexpr std::string_view kSiteIconDidBecomeAvailable = "CoreWebImage.didBecomeAvailable";

// One requested look at a site: queued or running while it is in the cache's registry. Its state is read and
// written only under the cache's lock.
class SiteIconRun final {
public:
    enum class State { none, fetching, cached };

    explicit SiteIconRun(std::string urlString) : m_urlString(std::move(urlString)) {}
    const std::string& urlString() const { return m_urlString; } // the key as the caller gave it, untrimmed

private:
    friend class SiteIconCache;
    const std::string m_urlString;
    State m_state = State::none;
};

// One picture per site on disk, in "icons/<key without scheme and www.>/" of the base folder: "icon.tiff" (the
// site's touch icon, favicon or Open Graph image, square, the largest found up to the first of 96 pixels or more),
// "date" (when the site was last looked at; once a day unless forced) and, for a followed Twitter profile,
// "twitter.tiff". Runs download on the queue "CoreWebImage" (3 at a time), each blocking its thread on one request
// at a time; a stored picture is announced on main with kSiteIconDidBecomeAvailable and the key as object. Files are
// written to a temporary name and renamed, so readers never see half a file. Thread: any, except as noted.
class SiteIconCache final : public std::enable_shared_from_this<SiteIconCache> {
public:
    static constexpr int kMaxConcurrentOperations = 3;
    static constexpr double kRefreshInterval = 86400;
    static constexpr std::size_t kMaximumIconBodySize = 5 * 1024 * 1024;
    static constexpr int kGoodEnoughSide = 96; // a square picture this wide ends the search
    // A candidate address that gave no picture is not asked again this many seconds unless forced: the feeds of one
    // site all try the same root icons, and a refresh of many of them would ask each of those once per feed.
    static constexpr double kRefusedCandidateMemory = 600;
    static constexpr std::size_t kRefusedCandidatesKept = 4096;

    // Lets the Twitter connector fetch a profile picture; the completion gets the image bytes or nothing, on any
    // thread but the caller's.
    using TwitterUserLookup = std::function<void(const std::string& screenName,
                                                 std::function<void(std::optional<std::string> data)> completion)>;

    struct Configuration {
        std::filesystem::path baseFolder;              // "CoreWebImage" of the caches folder in shared()
        std::function<double()> now;                   // seconds since 1970; the wall clock when unset
        std::shared_ptr<platform::UserDefaults> hints; // icon addresses by key (the favicon suite)
        std::function<bool()> hasTwitterAccount;       // false when unset
        TwitterUserLookup twitterUser;                 // none: profiles get no picture
        std::string twitterHost = std::string(kTwitterWebHost);
        std::string youTubeHost = "youtube.com"; // as urlHost gives it, without "www."
        std::string nineGagFeedHost = "9gag-rss.com";
        std::string nineGagWebHost = "9gag.com";
    };

    static std::shared_ptr<SiteIconCache> create(Configuration configuration);
    // Made on first use over the caches folder, the favicon suite, the account flags and the installed Twitter
    // lookup; never destroyed.
    static SiteIconCache& shared();
    // The lookup of shared()'s Twitter profiles, which the program's start-up installs (the Twitter account's);
    // until then, and after nullptr, they get no picture. Thread: any.
    static void installTwitterUserLookup(TwitterUserLookup lookup);
    static bool hasTwitterUserLookup();
    static std::shared_ptr<SiteIconCache> sharedPointer();
    ~SiteIconCache(); // cancels queued runs and waits for running ones
    SiteIconCache(const SiteIconCache&) = delete;
    SiteIconCache& operator=(const SiteIconCache&) = delete;

    const std::filesystem::path& baseFolder() const { return m_configuration.baseFolder; }
    const Configuration& configuration() const { return m_configuration; }

    // Queues a run unless one for the same key is queued or running, or, without force, the site's icon exists.
    void fetch(std::string_view urlString, bool force);
    // The key's folder under the base; none for a key that leaves only white space. Components a remote key could
    // use to leave the folder (".", "..", empty, NUL, over 255 bytes) are encoded, so the result stays inside.
    std::optional<std::filesystem::path> iconFolder(std::string_view urlString) const;
    // Whether the path lies inside the icon folders (after "." and ".." are resolved).
    bool isInsideIconFolders(const std::filesystem::path& path) const;
    // The screen name of a Twitter profile address or of a file in its icon folder; "home" and status pages give none.
    std::optional<std::string> twitterName(std::string_view urlOrPath) const;

    // The stored picture of a key (for a Twitter profile with an account, its avatar); null when there is none.
    ui::ImageRef storedIcon(std::string_view urlString);
    // The stored avatar beside an icon path; missing or forced, it is asked for (once a process run unless forced)
    // and null is given.
    ui::ImageRef twitterAvatar(const std::filesystem::path& iconPath, bool force);
    // Main queue, later: runs the hooks (the renderer's purge) and posts kSiteIconDidBecomeAvailable.
    void announceAvailable(std::string urlString);
    // Called on main with each announced key before the notification goes out.
    void addAnnouncementHook(std::function<void(const std::string& urlString)> hook);

    // Decodes an icon file with the icon size limits; null when missing, too large or not an image.
    ui::ImageRef readIconFile(const std::filesystem::path& path) const;

    // For tests: whether a run for the key is queued or running, and waiting for the queue to empty.
    std::optional<SiteIconRun::State> registeredState(const std::string& urlString) const;
    void waitUntilIdle();

private:
    struct Answer;
    explicit SiteIconCache(Configuration configuration);
    void load(const std::shared_ptr<SiteIconRun>& run, bool force);
    std::vector<std::string> candidates(const std::string& key, const std::string& siteAddress,
                                        const Answer& page) const;
    ui::ImageRef tryCandidate(const std::string& candidate);
    // tryCandidate, or nothing at once for an address that refused within kRefusedCandidateMemory.
    ui::ImageRef candidateImage(const std::string& candidate, bool force);
    Answer send(const std::string& address, std::string method, std::size_t maximumBodySize);
    void endRun(const std::shared_ptr<SiteIconRun>& run);
    void requestAvatar(std::string name, std::filesystem::path avatarPath);

    Configuration m_configuration;
    BoundedImageDecoder m_decoder;
    std::shared_ptr<platform::URLSession> m_session;

    mutable std::recursive_mutex m_lock;                            // the registry and every run's state
    std::map<std::string, std::shared_ptr<SiteIconRun>> m_registry; // m_lock
    std::unordered_map<std::string, double> m_refusedCandidates;    // m_lock: address to when it gave no picture
    std::mutex m_hooksLock;
    std::vector<std::function<void(const std::string&)>> m_hooks; // m_hooksLock
    std::set<std::string> m_requestedTwitterNames;                // main

    platform::WorkQueue m_queue{kMaxConcurrentOperations}; // last: its runs end before the rest goes
};

// Every piece between the separators, empty ones included: "a//b" gives "a", "", "b".
std::vector<std::string_view> splitAt(std::string_view text, char separator);

// The number a file holds as its whole text (C locale), when it is above 0.
std::optional<double> readDouble(const std::filesystem::path& path);

} // namespace tarvel::web
