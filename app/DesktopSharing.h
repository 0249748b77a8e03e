#pragma once

#include <memory>

#include "appcore/ShareEnvironment.h"

namespace tarvel::app {

// The sharing entries' reach on the desktop: the read-later accounts the store knows, the display's clipboard, the
// image loader's saves and downloads, the three read-later services and the browsers launched by desktop id.
// Thread: main.
class DesktopShareEnvironment final : public ShareEnvironment {
public:
    bool hasReadLaterAccount() override;
    bool hasInstapaperAccount() override;
    bool hasPocketAccount() override;
    void copyText(const std::string& text) override;
    void copyImage(const ui::ImageRef& image) override;
    void downloadVideo(const std::string& url) override;
    void saveImage(const std::string& url) override;
    void saveToReadLater(const std::optional<std::string>& itemId, const std::string& url) override;
    void shareToInstapaper(const std::optional<std::string>& itemId, const std::string& url) override;
    void shareToPocket(const std::optional<std::string>& itemId, const std::string& url) override;
    void openInBrowser(const std::string& desktopId, const std::string& url, bool background) override;
    // An alert whose Copy Link puts the link on the clipboard of the environment current when it is answered.
    void mailUnavailable(const std::string& url) override;
};

// At launch: the desktop environment, the popover presenter, the program's system services, the shared picker for
// the web views and the question asked before a link of an unusual scheme leaves the program.
void installDesktopSharing();

} // namespace tarvel::app
