#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/URL.h"
#include "platform/support/Result.h"
#include "web/ImageURLCache.h"

namespace tarvel::web {

class SiteIconCache;

// Image addresses answered without loading them, tried by the image loader before its cache: a Twitter profile
// address ("www." dropped, a path of one name) is the account's avatar, from "twitter.tiff" in its icon folder or
// else from the Twitter connector within 5 seconds; the host "sf.symbol" is a PNG of a bundled symbol at 100 points
// (an unknown name the transparent GIF); FeedBurner's feed host is a tracking pixel, the transparent GIF. Every
// answer carries the request's own address, status 200 and no header fields. Runs on the loader's threads and never
// waits for main. Thread: any.
class BuiltInImageSources final {
public:
    static constexpr double kTwitterWait = 5;
    static constexpr std::string_view kSymbolHost = "sf.symbol";
    static constexpr std::string_view kFeedBurnerHost = "feeds.feedburner.com";
    static constexpr double kSymbolPointSize = 100;
    static constexpr std::string_view kTransparentPixelGIF = "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";

    explicit BuiltInImageSources(std::shared_ptr<SiteIconCache> cache);

    // None when the address is none of the three; a failure when a Twitter avatar could not be had.
    std::optional<Result<ImageURLCache::Entry>> answer(const platform::URL& url, std::string_view address) const;

    static std::string transparentPixel(); // the 42 bytes
    // The PNG of a bundled symbol, none for a name that has none.
    static std::optional<std::string> symbolPNG(std::string_view name);

private:
    std::optional<std::string> avatar(const std::string& screenName, std::string_view address) const;

    std::shared_ptr<SiteIconCache> m_cache;
};

} // namespace tarvel::web
