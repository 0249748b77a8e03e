#include "web/BuiltInImageSources.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Localization.h"
#include "platform/support/Handle.h"
#include "platform/text/URLString.h"
#include "platform/ui/Image.h"
#include "web/SiteIconCache.h"
#include "web/SiteIconDrawing.h"

namespace tarvel::web {
namespace {

constexpr std::string_view kSymbols[] = {"timer", "person.2.fill"};

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}

ImageURLCache::Entry entryOf(const platform::URL& loading, std::string_view address, std::string bytes) {
    auto own = platform::URL::lenient(address);
    return ImageURLCache::Entry{.response = {.url = own ? *own : loading, .statusCode = 200, .headerFields = {}},
                                .data = std::move(bytes)};
}

// What the connector hands over, or nothing once the wait has ended; shared, since it may answer late.
struct AvatarWait {
    std::mutex lock;
    bool ended = false;               // lock
    std::optional<std::string> bytes; // lock
    platform::Semaphore arrived;
};

} // namespace

BuiltInImageSources::BuiltInImageSources(std::shared_ptr<SiteIconCache> cache) : m_cache(std::move(cache)) {
}

std::string BuiltInImageSources::transparentPixel() {
    gsize length = 0;
    guchar* decoded = g_base64_decode(std::string(kTransparentPixelGIF).c_str(), &length);
    std::string bytes(reinterpret_cast<const char*>(decoded), length);
    g_free(decoded);
    return bytes;
}

std::optional<std::string> BuiltInImageSources::symbolPNG(std::string_view name) {
    // Only the names of the bundle: the address never picks a file.
    if (std::find(std::begin(kSymbols), std::end(kSymbols), name) == std::end(kSymbols))
        return std::nullopt;
    const auto path = ui::Image::resourceDirectory() / "symbols" / (std::string(name) + ".svg");
    GError* error = nullptr;
    platform::Handle<GdkPixbuf, g_object_unref> pixbuf(gdk_pixbuf_new_from_file_at_scale(
        path.c_str(), static_cast<int>(kSymbolPointSize), static_cast<int>(kSymbolPointSize), true, &error));
    g_clear_error(&error);
    if (!pixbuf)
        return std::nullopt;
    gchar* buffer = nullptr;
    gsize size = 0;
    if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", &error, nullptr)) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

std::optional<Result<ImageURLCache::Entry>> BuiltInImageSources::answer(const platform::URL& url,
                                                                        std::string_view address) const {
    const std::string loading = url.absoluteString();
    if (url.host() == kSymbolHost) {
        const std::string path = urlPath(loading);
        const auto slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        return entryOf(url, address, symbolPNG(name).value_or(transparentPixel()));
    }
    if (url.host() == kFeedBurnerHost)
        return entryOf(url, address, transparentPixel());

    const auto& configuration = m_cache->configuration();
    if (urlHost(loading) != configuration.twitterHost)
        return std::nullopt;
    const std::string path = urlPath(loading);
    const auto parts = splitAt(path, '/');
    if (parts.size() != 2 || parts[1].empty())
        return std::nullopt;
    // The cached flag, not the database: this runs on the loader's thread and must not wait for main.
    if (!configuration.hasTwitterAccount || !configuration.hasTwitterAccount() || !configuration.twitterUser)
        return std::nullopt;
    if (auto bytes = avatar(std::string(parts[1]), loading))
        return entryOf(url, address, std::move(*bytes));
    return Result<ImageURLCache::Entry>(fail(Error{.code = 0, .message = platform::localizedString("No avatar.")}));
}

std::optional<std::string> BuiltInImageSources::avatar(const std::string& screenName, std::string_view address) const {
    const auto folder = m_cache->iconFolder(address);
    const auto avatarPath = folder ? std::optional(*folder / "twitter.tiff") : std::nullopt;
    if (avatarPath) {
        if (auto bytes = readFile(*avatarPath))
            return bytes;
    }
    auto wait = std::make_shared<AvatarWait>();
    m_cache->configuration().twitterUser(screenName, [wait](std::optional<std::string> data) {
        {
            const std::lock_guard lock(wait->lock);
            if (wait->ended)
                return; // too late: dropped
            wait->bytes = std::move(data);
        }
        wait->arrived.signal();
    });
    auto& clock = platform::Clock::current();
    clock.wait(wait->arrived, clock.now() + platform::Clock::seconds(kTwitterWait));
    std::optional<std::string> bytes;
    {
        const std::lock_guard lock(wait->lock);
        wait->ended = true;
        bytes = std::move(wait->bytes);
    }
    if (bytes && avatarPath) {
        if (auto image = BoundedImageDecoder().decode(*bytes)) {
            if (auto tiff = tiffRepresentation(**image)) {
                std::error_code error;
                std::filesystem::create_directories(avatarPath->parent_path(), error);
                (void)platform::writeFileAtomically(*avatarPath, *tiff, false, 0644);
            }
        }
    }
    return bytes;
}

} // namespace tarvel::web
