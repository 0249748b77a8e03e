#include "web/SiteIconRenderer.h"

#include <cmath>

#include <pthread.h>

#include "appcore/Flags.h"
#include "corekit/base/ColorUtilities.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/PixelFilters.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/support/Monitor.h"
#include "web/SiteIconCache.h"

namespace tarvel::web {
namespace {

constexpr std::string_view kGrayscaleFaviconsKey = "app.grayscale-favicons";
// "Tarvel.Image.Precomposing", cut to the 15 characters a thread name holds.
constexpr const char* kRenderThreadName = "Tarvel.Image.Pr";

std::string faceName(const corekit::CoreFace& face) {
    return std::string(corekit::CoreFace::rawValue(face.name));
}

} // namespace

ui::ImageRef SiteIconRenderer::RenderedIcons::find(const std::string& key) {
    const std::lock_guard lock(m_lock);
    const auto found = m_index.find(key);
    if (found == m_index.end())
        return nullptr;
    m_entries.splice(m_entries.begin(), m_entries, found->second);
    return found->second->second;
}

void SiteIconRenderer::RenderedIcons::insert(const std::string& key, ui::ImageRef image) {
    const std::lock_guard lock(m_lock);
    if (const auto found = m_index.find(key); found != m_index.end()) {
        found->second->second = std::move(image);
        m_entries.splice(m_entries.begin(), m_entries, found->second);
        return;
    }
    m_entries.emplace_front(key, std::move(image));
    m_index.emplace(key, m_entries.begin());
    if (m_entries.size() > m_capacity) {
        m_index.erase(m_entries.back().first);
        m_entries.pop_back();
    }
}

void SiteIconRenderer::RenderedIcons::removeEndingWith(const std::string& suffix) {
    const std::lock_guard lock(m_lock);
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        if (entry->first.ends_with(suffix)) {
            m_index.erase(entry->first);
            entry = m_entries.erase(entry);
        } else {
            ++entry;
        }
    }
}

SiteIconRenderer::SiteIconRenderer(Configuration configuration)
    : m_configuration(std::move(configuration)), m_rendered(m_configuration.capacity) {
    if (!m_configuration.backingScale)
        m_configuration.backingScale = [] { return app::currentBackingScale(); };
    if (!m_configuration.bodyPointSize)
        m_configuration.bodyPointSize = [] { return corekit::fonts::preferredFont("body")->pointSize(); };
    if (!m_configuration.grayscale)
        m_configuration.grayscale = [] { return platform::UserDefaults::standard()->boolValue(kGrayscaleFaviconsKey); };
}

SiteIconRenderer::~SiteIconRenderer() {
    m_renderQueue.cancelAll();
    m_renderQueue.waitUntilAllFinished();
}

std::shared_ptr<SiteIconRenderer> SiteIconRenderer::create(Configuration configuration) {
    std::shared_ptr<SiteIconRenderer> renderer(new SiteIconRenderer(std::move(configuration)));
    renderer->m_configuration.cache->addAnnouncementHook(
        [weak = std::weak_ptr<SiteIconRenderer>(renderer)](const std::string& urlString) {
            if (auto self = weak.lock())
                self->m_rendered.removeEndingWith("-" + urlString);
        });
    return renderer;
}

SiteIconRenderer& SiteIconRenderer::shared() {
    return *sharedPointer();
}

std::shared_ptr<SiteIconRenderer> SiteIconRenderer::sharedPointer() {
    static auto* renderer = new std::shared_ptr<SiteIconRenderer>(
        create({.cache = SiteIconCache::sharedPointer()})); // never destroyed: renders may outlive main
    return *renderer;
}

double SiteIconRenderer::baseFaviconSide() const {
    return 2 * std::ceil((m_configuration.bodyPointSize() + 6) / 2);
}

bool SiteIconRenderer::isGrayscale() const {
    return m_configuration.grayscale();
}

ui::Size SiteIconRenderer::faviconSize(const corekit::CoreFace& face) const {
    double side = baseFaviconSide();
    if (corekit::brightness(face.background.color) < 0.5 && !isGrayscale())
        side += 2;
    return ui::Size(side, side);
}

std::string SiteIconRenderer::scaleText() const {
    return corekit::shortestWithFraction(m_configuration.backingScale());
}

std::string SiteIconRenderer::faviconKey(const std::string& urlString, const corekit::CoreFace& face) const {
    return "favicon-" + faceName(face) + "-" + (isGrayscale() ? "true" : "false") + "-" + scaleText() + "-" +
           corekit::shortestWithFraction(baseFaviconSide()) + "-" + urlString;
}

std::string SiteIconRenderer::touchIconKey(const std::string& path, const corekit::CoreFace& face) const {
    return "touchicon-" + faceName(face) + "-" + scaleText() + "-" + path;
}

std::string SiteIconRenderer::placeholderKey(const corekit::CoreFace& face) const {
    return "touchicon-" + faceName(face) + "-" + scaleText() + "-placeholder";
}

ui::ImageRef SiteIconRenderer::renderedIcon(const std::string& key) {
    return m_rendered.find(key);
}

bool SiteIconRenderer::enqueue(const std::string& key, const std::shared_ptr<corekit::CoreFace>& face,
                               const std::string& urlString, const Completion& completion) {
    if (auto image = m_rendered.find(key)) {
        completion(face, urlString, image);
        return false;
    }
    return synchronized(*m_pending, [&] {
        auto [entry, isNew] = m_pending->data().try_emplace(key);
        entry->second.push_back(completion);
        return isNew;
    });
}

void SiteIconRenderer::deliver(const std::string& key, const std::shared_ptr<corekit::CoreFace>& face,
                               const std::string& urlString, const ui::ImageRef& image) {
    std::vector<Completion> completions;
    synchronized(*m_pending, [&] {
        if (auto found = m_pending->data().find(key); found != m_pending->data().end()) {
            completions = std::move(found->second);
            m_pending->data().erase(found);
        }
    });
    for (const auto& completion : completions)
        completion(face, urlString, image);
}

void SiteIconRenderer::dropPending(const std::string& key) {
    synchronized(*m_pending, [&] { m_pending->data().erase(key); });
}

ui::ImageRef SiteIconRenderer::drawFaviconImage(const std::string& urlString, const IconFaceColors& colors,
                                                ui::Size box, const siteicons::FaviconInputs& inputs) const {
    auto icon = m_configuration.cache->storedIcon(urlString);
    if (!icon || icon->isEmpty())
        return nullptr;
    IconCanvas canvas(box, inputs.scale);
    siteicons::drawFavicon(canvas.context(), canvas.bounds(), colors, icon, inputs);
    auto image = canvas.image();
    return image->isEmpty() ? nullptr : image;
}

void SiteIconRenderer::favicon(const std::string& urlString, const std::shared_ptr<corekit::CoreFace>& face,
                               Completion completion) {
    const std::string key = faviconKey(urlString, *face);
    if (!enqueue(key, face, urlString, completion))
        return;
    // Everything the drawing reads is taken here, on main, and is the same as went into the key.
    const siteicons::FaviconInputs inputs{
        .baseSide = baseFaviconSide(), .scale = m_configuration.backingScale(), .grayscale = isGrayscale()};
    const ui::Size box = faviconSize(*face);
    m_renderQueue.add([weak = weak_from_this(), key, face, urlString, colors = IconFaceColors::of(*face), box, inputs] {
        pthread_setname_np(pthread_self(), kRenderThreadName);
        auto self = weak.lock();
        if (!self)
            return;
        ++self->m_renderCount;
        auto image = self->drawFaviconImage(urlString, colors, box, inputs);
        if (!image) {
            // Nothing cached, so the next request renders again; the waiting rows keep what they show.
            platform::MainQueue::async([weak, key] {
                if (auto renderer = weak.lock())
                    renderer->dropPending(key);
            });
            return;
        }
        self->m_rendered.insert(key, image);
        platform::MainQueue::async([weak, key, face, urlString, image] {
            if (auto renderer = weak.lock())
                renderer->deliver(key, face, urlString, image);
        });
    });
}

void SiteIconRenderer::touchIcon(const std::optional<std::string>& path, const std::shared_ptr<corekit::CoreFace>& face,
                                 Completion completion) {
    if (!path || *path == kPlaceholderPath)
        return placeholderIcon(face, std::move(completion));
    const std::string key = touchIconKey(*path, *face);
    if (!enqueue(key, face, *path, completion))
        return;
    const double scale = m_configuration.backingScale();
    m_renderQueue.add([weak = weak_from_this(), key, face, path = *path, colors = IconFaceColors::of(*face),
                       baseSide = baseFaviconSide(), scale] {
        pthread_setname_np(pthread_self(), kRenderThreadName);
        auto self = weak.lock();
        if (!self)
            return;
        ++self->m_renderCount;
        SiteIconCache& cache = *self->m_configuration.cache;
        ui::ImageRef icon;
        const auto& hasTwitter = cache.configuration().hasTwitterAccount;
        if (cache.isInsideIconFolders(path)) { // nothing outside the icon folders is ever read
            if (hasTwitter && hasTwitter() && cache.twitterName(path))
                icon = cache.twitterAvatar(path, false);
            else
                icon = cache.readIconFile(path);
        }
        if (!icon || icon->isEmpty()) {
            // Cached only under the placeholder's own key, so the file is tried again next time.
            self->requestPlaceholder(face, colors, scale,
                                     [weak, key](const std::shared_ptr<corekit::CoreFace>& placeholderFace,
                                                 const std::string&, const ui::ImageRef& placeholder) {
                                         platform::MainQueue::async([weak, key, placeholderFace, placeholder] {
                                             if (auto renderer = weak.lock())
                                                 renderer->deliver(key, placeholderFace, std::string(kPlaceholderPath),
                                                                   placeholder);
                                         });
                                     });
            return;
        }
        auto mono = corekit::monochromeIcon(icon, colors.cellImage, false);
        IconCanvas canvas(ui::Size(siteicons::kTileSide, siteicons::kTileSide), scale);
        siteicons::drawTouchIcon(canvas.context(), canvas.bounds(), colors, *mono, baseSide, scale);
        auto image = canvas.image();
        self->m_rendered.insert(key, image);
        platform::MainQueue::async([weak, key, face, path, image] {
            if (auto renderer = weak.lock())
                renderer->deliver(key, face, path, image);
        });
    });
}

void SiteIconRenderer::placeholderIcon(const std::shared_ptr<corekit::CoreFace>& face, Completion completion) {
    requestPlaceholder(face, IconFaceColors::of(*face), m_configuration.backingScale(), std::move(completion));
}

void SiteIconRenderer::requestPlaceholder(const std::shared_ptr<corekit::CoreFace>& face, const IconFaceColors& colors,
                                          double scale, Completion completion) {
    const std::string key =
        "touchicon-" + faceName(*face) + "-" + corekit::shortestWithFraction(scale) + "-placeholder";
    if (!enqueue(key, face, std::string(kPlaceholderPath), completion))
        return;
    m_renderQueue.add([weak = weak_from_this(), key, face, colors, scale] {
        pthread_setname_np(pthread_self(), kRenderThreadName);
        auto self = weak.lock();
        if (!self)
            return;
        ++self->m_renderCount;
        const double side = siteicons::kTileSide * scale;
        IconCanvas canvas(ui::Size(side, side), 1);
        siteicons::drawPlaceholder(canvas.context(), canvas.bounds(), colors);
        auto image = canvas.image();
        self->m_rendered.insert(key, image);
        platform::MainQueue::async([weak, key, face, image] {
            if (auto renderer = weak.lock())
                renderer->deliver(key, face, std::string(kPlaceholderPath), image);
        });
    });
}

} // namespace tarvel::web
