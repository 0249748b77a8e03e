/*
 * Finds a square picture for a site address, stores it as TIFF in a folder derived from that
 * address, and hands it out on request. fetch registers a run under m_lock and queues load, which
 * checks the date file, reads the site's page, tries candidate addresses in order, writes the best
 * picture, announces it on main and drops the run. storedIcon reads only the disk, except that a
 * missing avatar is asked for through the main queue, where the set of requested names lives. No
 * lock is held during a request.
 */
#include "web/SiteIconCache.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

#include <glib.h>
#include <pthread.h>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/URLSession.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/text/LinkElement.h"
#include "platform/text/MD5.h"
#include "platform/text/URLString.h"
#include "store/SharedDefaults.h"
#include "store/User_Accounts.h"
#include "web/SiteIconDrawing.h"

namespace tarvel::web {
namespace {

constexpr std::size_t kMaximumComponentBytes = 255;
constexpr std::string_view kIconFileName = "icon.tiff";
constexpr std::string_view kAvatarFileName = "twitter.tiff";
constexpr std::string_view kYouTubeFavicon = "/s/desktop/4122e69b/img/favicon_96x96.png";

bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return g_ascii_isspace(c); });
}

// A component that would not name a folder of its own under its parent is written so it does; every other one
// stays as the key has it, which the rows' icon paths rely on.
std::string safeComponent(std::string_view component) {
    // File systems commonly refuse names over 255 bytes, so a longer component becomes "%" and its
    // hash; the same key still leads to the same folder.
    if (component.size() > kMaximumComponentBytes)
        return "%" + md5(component);
    // An empty piece comes from a doubled slash: "a//b" is stored under "a/%/b", which keeps it
    // apart from "a/b".
    if (component.empty())
        return "%";
    // Dots alone, such as "." and "..", would be taken as steps in the path, so ".." is written as
    // "%2E%2E". Names that merely contain dots, such as "example.com", pass unchanged.
    if (std::all_of(component.begin(), component.end(), [](char c) { return c == '.'; })) {
        std::string encoded;
        for (std::size_t i = 0; i < component.size(); ++i)
            encoded += "%2E";
        return encoded;
    }
    // A NUL would end the name early once the path reaches the system as a C string.
    std::string encoded;
    for (char c : component) {
        if (c == '\0')
            encoded += "%00";
        else
            encoded += c;
    }
    return encoded;
}

std::string trimmedSlashes(std::string_view text) {
    const auto first = text.find_first_not_of('/');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of('/');
    return std::string(text.substr(first, last - first + 1));
}

// Compares whole components after resolving "." and "..", so "/c/icons2" is not under "/c/icons"
// although the text starts alike. The folder itself does not count as being under itself. The
// check is lexical and does not read the disk, so neither path has to exist.
bool isUnder(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto normal = path.lexically_normal();
    const auto base = folder.lexically_normal();
    auto [end, ignored] = std::mismatch(base.begin(), base.end(), normal.begin(), normal.end());
    return end == base.end() && normal != base;
}

// Seconds as the shortest fixed-point text that reads back as the same double, always with a fraction.
std::string dateText(double seconds) {
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // A whole number is printed without a point: 1700000000 becomes "1700000000.0", while
    // 1700000000.25 stays as it is.
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

// The Open Graph image of a page: the content of the first property="og:image" tag, cut at its query.
std::optional<std::string> openGraphImage(std::string_view page) {
    const auto start = page.find("property=\"og:image\"");
    if (start == std::string_view::npos)
        return std::nullopt;
    const auto close = page.find('>', start);
    if (close == std::string_view::npos)
        return std::nullopt;
    std::string_view tag = page.substr(start, close - start + 1);
    constexpr std::string_view kContent = "content=\"";
    if (const auto last = tag.rfind(kContent); last != std::string_view::npos)
        tag = tag.substr(last + kContent.size());
    tag = tag.substr(0, tag.find('"'));
    return std::string(tag.substr(0, tag.find('?')));
}

// The site's folder is made together with its first file. The error from making it is not looked
// at, because the write that follows then fails by itself.
void writeQuietly(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    (void)platform::writeFileAtomically(path, bytes, false, 0644); // a cache: a failed write is tried next time
}

} // namespace

// The pieces are views into `text` and must not outlive it. There is at least one piece: an empty
// text gives a single empty one, so callers may use back() without a test.
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// What one request brought back, passed from the session's completion to the waiting run. An
// address that cannot be parsed sets `failed` and leaves both optionals empty, so readers test
// those before using them.
struct SiteIconCache::Answer {
    std::optional<std::string> data;
    std::optional<platform::HTTPURLResponse> response;
    bool failed = false;
};

std::optional<double> readDouble(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (text.empty() || text.size() > 64 || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = g_ascii_strtod(text.c_str(), &end); // C locale whatever the user's
    // The number must be the whole text: "12.5" passes, but "12.5x" or a trailing newline does
    // not. `!(value > 0)` also refuses NaN, which `value <= 0` would let through.
    if (end != text.c_str() + text.size() || errno == ERANGE || !(value > 0))
        return std::nullopt;
    return value;
}

SiteIconCache::SiteIconCache(Configuration configuration) : m_configuration(std::move(configuration)) {
    // An unset clock is filled in once here, so the other methods call now() without testing it.
    if (!m_configuration.now)
        m_configuration.now = platform::secondsSince1970;
    m_decoder.downscaleAbove = 1024;
    m_decoder.refuseAbove = 16384;
    m_session = platform::URLSession::create({.handlesCookies = false});
}

// Queued runs capture a bare `this`, so the cache must not go before the last of them has ended.
// Cancelling first keeps the wait down to the runs already under way.
SiteIconCache::~SiteIconCache() {
    m_queue.cancelAll();
    m_queue.waitUntilAllFinished();
}

std::shared_ptr<SiteIconCache> SiteIconCache::create(Configuration configuration) {
    return std::shared_ptr<SiteIconCache>(new SiteIconCache(std::move(configuration)));
}

namespace {

struct InstalledLookup {
    std::mutex lock;
    SiteIconCache::TwitterUserLookup lookup; // lock
};

InstalledLookup& installedLookup() {
    static auto* installed = new InstalledLookup; // never destroyed: image threads may ask while the program exits
    return *installed;
}

} // namespace

void SiteIconCache::installTwitterUserLookup(TwitterUserLookup lookup) {
    auto& installed = installedLookup();
    std::lock_guard guard(installed.lock);
    installed.lookup = std::move(lookup);
}

bool SiteIconCache::hasTwitterUserLookup() {
    auto& installed = installedLookup();
    std::lock_guard guard(installed.lock);
    return static_cast<bool>(installed.lookup);
}

std::shared_ptr<SiteIconCache> SiteIconCache::sharedPointer() {
    // A function-local static: when several threads ask first, one runs the initialiser and the
    // others wait for it.
    static auto* cache = [] {
        Configuration configuration;
        configuration.baseFolder = platform::Paths::cachesDirectory() / "CoreWebImage";
        configuration.hints = faviconsDefaults();
        configuration.hasTwitterAccount = [] { return User::Accounts::hasTwitterAccount(); };
        configuration.twitterUser = [](const std::string& screenName, auto completion) {
            // The lookup is copied under the lock and called after it is released, so it may take
            // its time or install another lookup without locking the same mutex twice. Reading it
            // at each call also lets a lookup installed after the cache was made take effect.
            TwitterUserLookup lookup;
            {
                auto& installed = installedLookup();
                std::lock_guard guard(installed.lock);
                lookup = installed.lookup;
            }
            if (lookup)
                lookup(screenName, std::move(completion));
            else // never on the caller's thread, as every lookup answers
                platform::WorkQueue::background().add(
                    [completion = std::move(completion)] { completion(std::nullopt); });
        };
        return new std::shared_ptr<SiteIconCache>(create(std::move(configuration))); // never destroyed
    }();
    return *cache;
}

SiteIconCache& SiteIconCache::shared() {
    return *sharedPointer();
}

std::optional<std::filesystem::path> SiteIconCache::iconFolder(std::string_view urlString) const {
    const std::string key = removingSchemeAndWWW(urlString);
    if (isBlank(key))
        return std::nullopt;
    std::filesystem::path folder = m_configuration.baseFolder / "icons";
    // Held in a named string because splitAt returns views into it, which the loop below reads.
    const std::string trimmed = trimmedSlashes(key);
    if (trimmed.empty())
        return std::nullopt;
    for (const auto component : splitAt(trimmed, '/'))
        folder /= safeComponent(component);
    // A last check on the finished path, so the rule that icons stay below "icons" does not rest
    // on the encoding of single components alone.
    if (!isUnder(folder, m_configuration.baseFolder / "icons"))
        return std::nullopt;
    return folder;
}

bool SiteIconCache::isInsideIconFolders(const std::filesystem::path& path) const {
    return path.is_absolute() && isUnder(path, m_configuration.baseFolder / "icons");
}

std::optional<std::string> SiteIconCache::twitterName(std::string_view urlOrPath) const {
    auto parts = splitAt(urlOrPath, '/');
    if (parts.size() < 3)
        return std::nullopt;
    // A leading slash marks a file path such as ".../<host>/name/icon.tiff". Without its file name
    // it ends in host and name as an address does. At least three pieces were required above, so
    // two remain for the comparison below.
    if (urlOrPath.front() == '/')
        parts.pop_back(); // the file name
    std::string_view candidate = parts.back();
    candidate = candidate.substr(0, candidate.find('?'));
    if (parts[parts.size() - 2] != m_configuration.twitterHost || candidate == "home")
        return std::nullopt;
    return std::string(candidate);
}

void SiteIconCache::fetch(std::string_view urlString, bool force) {
    if (isBlank(urlString))
        return;
    const std::string key(urlString);
    if (!force) {
        std::error_code error;
        if (const auto folder = iconFolder(key); folder && std::filesystem::exists(*folder / kIconFileName, error))
            return;
    }
    std::shared_ptr<SiteIconRun> run;
    {
        // Test and insert as one step: sync threads asking for the same site at once make one run.
        const std::lock_guard lock(m_lock);
        // State `none` in the registry means a run that found nothing and has yet to reach endRun;
        // a new run may take its place. A run in state `cached` still blocks a new one until
        // endRun removes it.
        if (auto found = m_registry.find(key);
            found != m_registry.end() && found->second->m_state != SiteIconRun::State::none)
            return;
        run = std::make_shared<SiteIconRun>(key);
        run->m_state = SiteIconRun::State::fetching;
        m_registry[key] = run;
    }
    // The registry keeps the run alive while it waits in the queue; the task holds it weakly and
    // does nothing when it is gone. Once started, `entry` keeps it alive even if another run
    // replaces it in the registry.
    m_queue.add([this, weak = std::weak_ptr<SiteIconRun>(run), force] {
        pthread_setname_np(pthread_self(), "CoreWebImage");
        if (auto entry = weak.lock())
            load(entry, force);
    });
}

std::optional<SiteIconRun::State> SiteIconCache::registeredState(const std::string& urlString) const {
    const std::lock_guard lock(m_lock);
    const auto found = m_registry.find(urlString);
    if (found == m_registry.end())
        return std::nullopt;
    return found->second->m_state;
}

void SiteIconCache::waitUntilIdle() {
    m_queue.waitUntilAllFinished();
}

// Makes a blocking call out of the session's callback: the queue's thread waits on the future
// until the completion fills the promise. The completion must therefore come for every task, and
// from another thread, or the wait would never end.
SiteIconCache::Answer SiteIconCache::send(const std::string& address, std::string method, std::size_t maximumBodySize) {
    auto url = platform::URL::lenient(address);
    if (!url)
        return Answer{.failed = true};
    platform::URLRequest request(std::move(*url));
    request.method = std::move(method);
    request.handlesCookies = false;
    request.maximumBodySize = maximumBodySize;
    std::promise<Answer> promise;
    auto future = promise.get_future();
    m_session->dataTask(std::move(request),
                        [&promise](std::optional<std::string> data, std::optional<platform::HTTPURLResponse> response,
                                   std::optional<Error> error) {
                            promise.set_value(Answer{std::move(data), std::move(response), error.has_value()});
                        });
    return future.get();
}

// The order matters, since load stops at the first picture that is large enough: the stored hint,
// the Open Graph image for Reddit and YouTube, the icons the page links to, the usual names at the
// root, and last the fixed YouTube favicon.
std::vector<std::string> SiteIconCache::candidates(const std::string& key, const std::string& siteAddress,
                                                   const Answer& page) const {
    std::vector<std::string> list;
    if (m_configuration.hints) {
        if (auto hint = m_configuration.hints->string(key))
            list.push_back(std::move(*hint));
    }
    const bool isYouTube = urlHost(key) == m_configuration.youTubeHost;
    // The page is searched only when it came with status 200 and is valid UTF-8. Otherwise the
    // hint and the fixed addresses are still tried, so a site whose page fails can still get an
    // icon.
    if (!page.failed && page.response && page.response->statusCode == 200 && page.data && !page.data->empty() &&
        g_utf8_validate(page.data->data(), static_cast<gssize>(page.data->size()), nullptr)) {
        if (isRedditURL(key) || isYouTube) {
            if (auto image = openGraphImage(*page.data))
                list.push_back(std::move(*image));
        }
        for (auto& link : iconLinks(*page.data, siteAddress))
            list.push_back(std::move(link.href));
    }
    const std::string root = siteAddress.ends_with('/') ? siteAddress : siteAddress + "/";
    for (const char* name : {"favicon.ico", "apple-touch-icon.png", "apple-touch-icon-precomposed.png"})
        list.push_back(root + name);
    if (isYouTube)
        list.push_back("https://www." + m_configuration.youTubeHost + std::string(kYouTubeFavicon));
    return list;
}

ui::ImageRef SiteIconCache::candidateImage(const std::string& candidate, bool force) {
    const double now = m_configuration.now();
    if (!force) {
        const std::lock_guard lock(m_lock);
        // With a refusal at 1000, the address is skipped until just before 1600. The test `now >=
        // found->second` drops refusals that lie in the future, as happens when the clock is set
        // back; they would otherwise hold longer than intended.
        if (auto found = m_refusedCandidates.find(candidate);
            found != m_refusedCandidates.end() && now >= found->second && now < found->second + kRefusedCandidateMemory)
            return nullptr;
    }
    // Runs without m_lock, since it waits for the network and fetch needs the lock on its callers'
    // threads. Two runs may thus try the same address at once; the later result stands.
    auto image = tryCandidate(candidate);
    const std::lock_guard lock(m_lock);
    if (image) {
        m_refusedCandidates.erase(candidate);
    } else {
        // The bound on memory is kept by forgetting everything at once. The only cost is that some
        // addresses are asked again before their time is up.
        if (m_refusedCandidates.size() >= kRefusedCandidatesKept)
            m_refusedCandidates.clear();
        m_refusedCandidates[candidate] = now;
    }
    return image;
}

ui::ImageRef SiteIconCache::tryCandidate(const std::string& candidate) {
    if (candidate.ends_with(".svg")) // case-sensitive: ".SVG" is tried
        return nullptr;
    // HEAD spares the download when the address holds nothing. Status 405 means that the server
    // does not allow the method, which says nothing about the picture, so GET is tried as well.
    const Answer head = send(candidate, "HEAD", kMaximumIconBodySize);
    if (head.failed || !head.response || (head.response->statusCode != 200 && head.response->statusCode != 405))
        return nullptr;
    const Answer get = send(candidate, "GET", kMaximumIconBodySize);
    if (get.failed || !get.response || !get.data)
        return nullptr;
    auto image = m_decoder.decode(*get.data);
    // Only square pictures are taken. A wide logo counts as no picture and is remembered as a
    // refusal like any other.
    if (!image || (*image)->pixelWidth() != (*image)->pixelHeight())
        return nullptr;
    return *image;
}

// Runs on a thread of m_queue and blocks it for the whole search. Each way out goes through
// endRun; a return without it would leave the key registered as fetching, and later fetches for it
// would do nothing.
void SiteIconCache::load(const std::shared_ptr<SiteIconRun>& run, bool force) {
    const std::string& key = run->urlString();
    const auto folder = iconFolder(key);
    if (!folder)
        return endRun(run);
    const auto iconPath = *folder / kIconFileName;
    const auto datePath = *folder / "date";
    const double now = m_configuration.now();
    // A missing or unreadable date counts as 0, so the site is due at once. With a date of 1000000
    // the next unforced look comes at 1086400.
    const double date = readDouble(datePath).value_or(0);
    if (!force && now < date + kRefreshInterval)
        return endRun(run);
    // Before anything is fetched, so a site without any picture is tried again only after a day.
    writeQuietly(datePath, dateText(now));

    std::string siteAddress = urlSchemeAndHost(key);
    if (const std::string feedEnd = "://" + m_configuration.nineGagFeedHost; siteAddress.ends_with(feedEnd))
        siteAddress =
            siteAddress.substr(0, siteAddress.size() - feedEnd.size()) + "://" + m_configuration.nineGagWebHost;
    // A key with "rss" anywhere in it is taken for a feed, and the site's front page is read in
    // its place, since icon links are found in HTML pages.
    const std::string pageAddress = key.find("rss") != std::string::npos ? siteAddress : key;
    const Answer page = send(pageAddress, "GET", platform::URLRequest::kDefaultMaximumBodySize);

    ui::ImageRef best;
    for (const auto& candidate : candidates(key, siteAddress, page)) {
        auto image = candidateImage(candidate, force);
        if (!image)
            continue;
        // At equal size the later candidate wins. Sides of 32, 16, 64 and 128 make 32, then 64,
        // then 128 the best, and the search ends there because 128 reaches kGoodEnoughSide. If
        // none is that large, the whole list is tried.
        if (!best || (image->pixelWidth() >= best->pixelWidth() && image->pixelHeight() >= best->pixelHeight()))
            best = image;
        if (image->pixelWidth() >= kGoodEnoughSide)
            break;
    }
    if (best) {
        {
            const std::lock_guard lock(m_lock);
            run->m_state = SiteIconRun::State::cached;
        }
        // At scale 1 a point is a pixel, so the file gets exactly the picture's pixel size
        // whatever scale the image carries.
        IconCanvas canvas(ui::Size(best->pixelWidth(), best->pixelHeight()), 1);
        canvas.context().drawImage(*best, canvas.bounds());
        if (auto tiff = tiffRepresentation(*canvas.image()))
            writeQuietly(iconPath, *tiff);
        announceAvailable(key);
    } else {
        const std::lock_guard lock(m_lock);
        run->m_state = SiteIconRun::State::none;
    }
    endRun(run);
}

// Compares the run itself and not just the key, because fetch may have replaced a run in state
// `none` before it got here; erasing by key alone would drop the newer run and let a second one
// start beside it.
void SiteIconCache::endRun(const std::shared_ptr<SiteIconRun>& run) {
    const std::lock_guard lock(m_lock);
    // Only this run's own entry: a later run for the key may have taken its place.
    if (auto found = m_registry.find(run->urlString()); found != m_registry.end() && found->second == run)
        m_registry.erase(found);
}

ui::ImageRef SiteIconCache::readIconFile(const std::filesystem::path& path) const {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // The size is checked before the file is read into memory. A missing file shows up as an error
    // from file_size.
    if (error || size == 0 || size > kMaximumIconBodySize || !std::filesystem::is_regular_file(path, error))
        return nullptr;
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto image = m_decoder.decode(bytes);
    return image ? *image : nullptr;
}

ui::ImageRef SiteIconCache::storedIcon(std::string_view urlString) {
    const auto folder = iconFolder(urlString);
    if (!folder)
        return nullptr;
    const auto iconPath = *folder / kIconFileName;
    // Once an account exists, a profile's own "icon.tiff" is no longer looked at: the avatar is
    // returned, or null while it is being asked for.
    if (m_configuration.hasTwitterAccount && m_configuration.hasTwitterAccount() && twitterName(iconPath.string()))
        return twitterAvatar(iconPath, false);
    return readIconFile(iconPath);
}

ui::ImageRef SiteIconCache::twitterAvatar(const std::filesystem::path& iconPath, bool force) {
    if (!m_configuration.hasTwitterAccount || !m_configuration.hasTwitterAccount())
        return nullptr;
    auto name = twitterName(iconPath.string());
    if (!name)
        return nullptr;
    const auto avatarPath = iconPath.parent_path() / kAvatarFileName;
    if (force) {
        // m_requestedTwitterNames belongs to the main queue, so the work goes there from whatever
        // thread called. Removing the name first is what makes a forced request go out again;
        // requestAvatar stops at names it already knows.
        platform::MainQueue::async([weak = weak_from_this(), name = *name, avatarPath] {
            if (auto self = weak.lock()) {
                self->m_requestedTwitterNames.erase(name);
                self->requestAvatar(name, avatarPath);
            }
        });
        return nullptr;
    }
    if (auto image = readIconFile(avatarPath))
        return image;
    platform::MainQueue::async([weak = weak_from_this(), name = *name, avatarPath] {
        if (auto self = weak.lock())
            self->requestAvatar(name, avatarPath);
    });
    return nullptr;
}

void SiteIconCache::requestAvatar(std::string name, std::filesystem::path avatarPath) {
    // The name is entered before the answer is known, so a failed lookup is not repeated each time
    // a row asks for the picture. Only a forced request clears it.
    if (!m_requestedTwitterNames.insert(name).second)
        return;
    std::string profile = "https://" + m_configuration.twitterHost + "/" + name;
    if (!iconFolder(profile) || !m_configuration.twitterUser)
        return;
    m_configuration.twitterUser(name, [weak = weak_from_this(), profile, avatarPath](std::optional<std::string> data) {
        // The answer may come on another thread and after the cache is gone. It uses the decoder,
        // the disk and announceAvailable, but not the set of names, which is for main alone.
        auto self = weak.lock();
        if (!self || !data)
            return;
        if (auto image = self->m_decoder.decode(*data)) {
            if (auto tiff = tiffRepresentation(**image))
                writeQuietly(avatarPath, *tiff);
        }
        self->announceAvailable(profile);
    });
}

void SiteIconCache::addAnnouncementHook(std::function<void(const std::string&)> hook) {
    const std::lock_guard lock(m_hooksLock);
    m_hooks.push_back(std::move(hook));
}

void SiteIconCache::announceAvailable(std::string urlString) {
    platform::MainQueue::async([weak = weak_from_this(), urlString = std::move(urlString)] {
        auto self = weak.lock();
        if (!self)
            return;
        // The hooks are copied under the lock and called after it is released, so a hook may add
        // another one without locking m_hooksLock twice. One added meanwhile is first called for
        // the next announcement.
        std::vector<std::function<void(const std::string&)>> hooks;
        {
            const std::lock_guard lock(self->m_hooksLock);
            hooks = self->m_hooks;
        }
        for (const auto& hook : hooks)
            hook(urlString);
        platform::NotificationCenter::defaultCenter().post(std::string(kSiteIconDidBecomeAvailable),
                                                           std::make_shared<const std::string>(urlString));
    });
}

} // namespace tarvel::web
