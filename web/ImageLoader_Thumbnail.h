#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/http/URL.h"
#include "platform/support/Error.h"
#include "platform/ui/Image.h"
#include "web/CoreSchemeTask.h"
#include "web/ImageLoader.h"

namespace tarvel::web {

// A list thumbnail's load through the image loader, answered like a web view's scheme task so that thumbnails share
// its queue, cache, coalescing and built-in sources. It checks the cache on the loader's queue, then waits `delay`
// on the main queue (Clock::current()) before the loader may download, so a row scrolled past and re-addressed
// within it starts nothing. The handler runs on the loader's threads with the decoded image (size-checked first) or
// the error. Thread: any; cancel on main.
class ImageLoader::Thumbnail final : public CoreSchemeTask, public std::enable_shared_from_this<Thumbnail> {
public:
    using Handler = std::function<void(ui::ImageRef image, std::optional<Error> error)>;
    static constexpr double kDefaultDelay = 0.1;
    static constexpr int kDecodeSideLimit = 4096; // larger pictures are decoded to this side for the viewer

    // None when the address (a "tarvel-" prefix dropped) makes no URL; the handler has then been called without an
    // image. With a box (in pixels), a larger picture is decoded straight to the smallest size that covers it.
    static std::shared_ptr<Thumbnail> start(std::shared_ptr<ImageLoader> loader, std::string urlString,
                                            std::optional<double> delay, Handler handler,
                                            std::optional<ui::Size> fill = std::nullopt);
    ~Thumbnail() override;

    // The bytes as a picture, its size checked from the header first; null when they are none.
    static ui::ImageRef decode(std::string_view bytes, std::optional<ui::Size> fill = std::nullopt);

    // Stops the steps that have not run and drops it from the loader, which then answers nothing more.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }
    const platform::URL& url() const { return m_url; }

    Kind kind() const override { return Kind::thumbnail; }
    const std::string& address() const override { return m_urlString; }
    const HeaderFields& headerFields() const override { return m_headerFields; }
    void sendResponse(const platform::HTTPURLResponse& response) override;
    void sendData(std::string_view data) override;
    void finish() override;
    void fail(const Error& error) override;

private:
    Thumbnail(std::weak_ptr<ImageLoader> loader, std::string urlString, platform::URL url, double delay,
              Handler handler, std::optional<ui::Size> fill);

    std::weak_ptr<ImageLoader> m_loader;
    const double m_delay;
    const std::optional<ui::Size> m_fill;
    std::atomic<bool> m_cancelled{false};
    const Handler m_handler;
    const std::string m_urlString;
    const platform::URL m_url;
    const HeaderFields m_headerFields;
    std::mutex m_lock;
    std::string m_data;                                  // m_lock
    std::optional<platform::HTTPURLResponse> m_response; // m_lock
};

} // namespace tarvel::web
