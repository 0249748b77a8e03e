#include "web/ImageLoader_Thumbnail.h"

#include <cmath>

#include "platform/dispatch/MainQueue.h"
#include "web/BoundedImageDecoder.h"

namespace tarvel::web {
namespace {

constexpr std::string_view kPrefix = "tarvel-";

} // namespace

ui::ImageRef ImageLoader::Thumbnail::decode(std::string_view bytes, std::optional<ui::Size> fill) {
    if (bytes.empty())
        return nullptr;
    const BoundedImageDecoder decoder{.downscaleAbove = ImageLoader::Thumbnail::kDecodeSideLimit,
                                      .refuseAbove = 32768,
                                      .fillWidth = fill ? static_cast<int>(std::ceil(fill->width)) : 0,
                                      .fillHeight = fill ? static_cast<int>(std::ceil(fill->height)) : 0};
    auto image = decoder.decode(bytes);
    return image ? *image : nullptr;
}

ImageLoader::Thumbnail::Thumbnail(std::weak_ptr<ImageLoader> loader, std::string urlString, platform::URL url,
                                  double delay, Handler handler, std::optional<ui::Size> fill)
    : m_loader(std::move(loader)), m_delay(delay), m_fill(fill), m_handler(std::move(handler)),
      m_urlString(std::move(urlString)), m_url(std::move(url)) {
}

ImageLoader::Thumbnail::~Thumbnail() {
    m_cancelled = true; // the loader holds an active task, so by now it has dropped this one
}

std::shared_ptr<ImageLoader::Thumbnail> ImageLoader::Thumbnail::start(std::shared_ptr<ImageLoader> loader,
                                                                      std::string urlString,
                                                                      std::optional<double> delay, Handler handler,
                                                                      std::optional<ui::Size> fill) {
    std::string_view loading = urlString;
    if (loading.starts_with(kPrefix))
        loading.remove_prefix(kPrefix.size());
    auto url = platform::URL::make(loading);
    if (!url) {
        handler(nullptr, std::nullopt);
        return nullptr;
    }
    std::shared_ptr<Thumbnail> fetch(new Thumbnail(loader, std::move(urlString), std::move(*url),
                                                   delay.value_or(kDefaultDelay), std::move(handler), fill));
    loader->queue().add([weak = std::weak_ptr<Thumbnail>(fetch)] {
        auto self = weak.lock();
        if (!self || self->isCancelled())
            return;
        if (auto owner = self->m_loader.lock()) {
            auto cached = owner->cachedResponse(self->m_urlString);
            // The loader's end waits for this queue, so its last reference is let go on main, never here.
            platform::MainQueue::async([owner = std::move(owner)] {});
            if (cached) {
                if (auto image = decode(cached->data, self->m_fill)) {
                    if (!self->isCancelled())
                        self->m_handler(std::move(image), std::nullopt);
                    return;
                }
            }
        }
        platform::MainQueue::asyncAfter(self->m_delay, [weak] {
            auto delayed = weak.lock();
            if (!delayed || delayed->isCancelled())
                return;
            if (auto owner = delayed->m_loader.lock())
                owner->startTask(delayed);
        });
    });
    return fetch;
}

void ImageLoader::Thumbnail::cancel() {
    m_cancelled = true;
    if (auto loader = m_loader.lock())
        loader->stopTask(shared_from_this());
}

void ImageLoader::Thumbnail::sendResponse(const platform::HTTPURLResponse& response) {
    const std::lock_guard lock(m_lock);
    m_response = response;
}

void ImageLoader::Thumbnail::sendData(std::string_view data) {
    const std::lock_guard lock(m_lock);
    m_data.append(data);
}

void ImageLoader::Thumbnail::finish() {
    std::string data;
    {
        const std::lock_guard lock(m_lock);
        data = std::move(m_data);
    }
    // A download ends on the session's thread, which answers its transfers one at a time: a screen of pictures
    // decoded there waited for each other. On the loader's queue they are decoded a few at a time.
    auto loader = m_loader.lock();
    if (!loader) {
        m_handler(decode(data, m_fill), std::nullopt);
        return;
    }
    loader->queue().add([weak = weak_from_this(), data = std::move(data)] {
        auto self = weak.lock();
        if (!self || self->isCancelled())
            return;
        self->m_handler(decode(data, self->m_fill), std::nullopt);
    });
    // Let go on main: a cached answer finishes on the queue, where the loader's end would wait for itself.
    platform::MainQueue::async([owner = std::move(loader)] {});
}

void ImageLoader::Thumbnail::fail(const Error& error) {
    m_handler(nullptr, error);
}

} // namespace tarvel::web
