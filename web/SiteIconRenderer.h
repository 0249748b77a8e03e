#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dispatch/WorkQueue.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "store/CoreDictionary.h"
#include "web/SiteIconDrawing.h"

namespace tarvel::corekit {
class CoreFace;
}

namespace tarvel::web {

class SiteIconCache;

// The stored site icons drawn for the lists: favicons in a box sized from the body font, 32-point touch-icon tiles
// and the placeholder tile, each under a key holding every input of its drawing (face, grey setting, scale, size,
// address), so an appearance or text-size change needs no invalidation. One render per key at a time on the queue
// "Tarvel.Image.Precomposing" (3 at a time); later askers wait for it. A cached key answers synchronously, a render
// on the main queue. The rendered images are an LRU of `capacity` keys; an announced icon drops the keys ending in
// "-" and its address. Thread: main, except as noted.
class SiteIconRenderer final : public std::enable_shared_from_this<SiteIconRenderer> {
public:
    using Completion = std::function<void(const std::shared_ptr<corekit::CoreFace>& face, const std::string& urlString,
                                          const ui::ImageRef& image)>;
    static constexpr int kMaxConcurrentOperations = 3;
    static constexpr std::size_t kDefaultCapacity = 4000;
    static constexpr std::string_view kPlaceholderPath = "/placeholder";

    struct Configuration {
        std::shared_ptr<SiteIconCache> cache;
        std::function<double()> backingScale;  // the main screen's; app::currentBackingScale when unset
        std::function<double()> bodyPointSize; // the "body" text style's; the preferred font's when unset
        std::function<bool()> grayscale;       // "app.grayscale-favicons" when unset
        std::size_t capacity = kDefaultCapacity;
    };

    static std::shared_ptr<SiteIconRenderer> create(Configuration configuration);
    static SiteIconRenderer& shared(); // over SiteIconCache::shared(); never destroyed
    static std::shared_ptr<SiteIconRenderer> sharedPointer();
    const std::shared_ptr<SiteIconCache>& cache() const { return m_configuration.cache; }
    ~SiteIconRenderer();
    SiteIconRenderer(const SiteIconRenderer&) = delete;
    SiteIconRenderer& operator=(const SiteIconRenderer&) = delete;

    // 2 × ceil((body size + 6) / 2): 20 for 13 and 14 points, 22 for 15.
    double baseFaviconSide() const;
    // The base side, 2 points more on a dark face in colour, where the backdrop frames the icon.
    ui::Size faviconSize(const corekit::CoreFace& face) const;
    bool isGrayscale() const;

    void favicon(const std::string& urlString, const std::shared_ptr<corekit::CoreFace>& face, Completion completion);
    // No path or "/placeholder" is the placeholder; a file outside the icon folders is never read.
    void touchIcon(const std::optional<std::string>& path, const std::shared_ptr<corekit::CoreFace>& face,
                   Completion completion);
    void placeholderIcon(const std::shared_ptr<corekit::CoreFace>& face, Completion completion);

    std::string faviconKey(const std::string& urlString, const corekit::CoreFace& face) const;
    std::string touchIconKey(const std::string& path, const corekit::CoreFace& face) const;
    std::string placeholderKey(const corekit::CoreFace& face) const;

    // Any thread: one favicon drawn as a render draws it; null when the key has no stored icon.
    ui::ImageRef drawFaviconImage(const std::string& urlString, const IconFaceColors& colors, ui::Size box,
                                  const siteicons::FaviconInputs& inputs) const;
    // Any thread: the cached image of a key, if any.
    ui::ImageRef renderedIcon(const std::string& key);
    std::size_t renderCount() const { return m_renderCount.load(); } // renders started, for tests
    void waitUntilIdle() { m_renderQueue.waitUntilAllFinished(); }

private:
    // The rendered images by key, least recently used first out.
    class RenderedIcons final {
    public:
        explicit RenderedIcons(std::size_t capacity) : m_capacity(std::max<std::size_t>(1, capacity)) {}
        ui::ImageRef find(const std::string& key);
        void insert(const std::string& key, ui::ImageRef image);
        void removeEndingWith(const std::string& suffix);

    private:
        using Entries = std::list<std::pair<std::string, ui::ImageRef>>;
        std::mutex m_lock;
        const std::size_t m_capacity;
        Entries m_entries;                                          // m_lock; most recent first
        std::unordered_map<std::string, Entries::iterator> m_index; // m_lock
    };

    explicit SiteIconRenderer(Configuration configuration);
    // Steps 1 to 3 of every request: a hit answers at once; otherwise the completion joins the key's waiting list,
    // and only the first asker gets true, to start the render. One locked step, since the touch-icon render asks
    // for the placeholder from its own thread.
    bool enqueue(const std::string& key, const std::shared_ptr<corekit::CoreFace>& face, const std::string& urlString,
                 const Completion& completion);
    void requestPlaceholder(const std::shared_ptr<corekit::CoreFace>& face, const IconFaceColors& colors, double scale,
                            Completion completion);
    void deliver(const std::string& key, const std::shared_ptr<corekit::CoreFace>& face, const std::string& urlString,
                 const ui::ImageRef& image);
    void dropPending(const std::string& key);
    std::string scaleText() const;

    Configuration m_configuration;
    RenderedIcons m_rendered;
    std::shared_ptr<CoreDictionary<std::string, std::vector<Completion>>> m_pending =
        CoreDictionary<std::string, std::vector<Completion>>::create();
    std::atomic<std::size_t> m_renderCount{0};
    platform::WorkQueue m_renderQueue{kMaxConcurrentOperations}; // last: its renders end before the rest goes
};

} // namespace tarvel::web
