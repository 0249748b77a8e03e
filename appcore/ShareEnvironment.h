#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Image.h"

namespace tarvel::app {

// What the built-in sharing entries reach outside the list: which read-later accounts exist, the clipboard, the
// image loader's downloads, the read-later services and the browsers. The shell installs the desktop's at launch;
// tests install fakes. Until then nothing is offered and nothing is done. Thread: main.
class ShareEnvironment {
public:
    virtual ~ShareEnvironment() = default;

    virtual bool hasReadLaterAccount() { return false; }
    virtual bool hasInstapaperAccount() { return false; }
    virtual bool hasPocketAccount() { return false; }

    virtual void copyText(const std::string& /*text*/) {}
    virtual void copyImage(const ui::ImageRef& /*image*/) {}
    // An http or https address; nothing else reaches it.
    virtual void downloadVideo(const std::string& /*url*/) {}
    virtual void saveImage(const std::string& /*url*/) {}
    // With an article id the article is saved, else the link.
    virtual void saveToReadLater(const std::optional<std::string>& /*itemId*/, const std::string& /*url*/) {}
    // With an article id, that article's stored link (none: nothing), else the link given.
    virtual void shareToInstapaper(const std::optional<std::string>& /*itemId*/, const std::string& /*url*/) {}
    virtual void shareToPocket(const std::optional<std::string>& /*itemId*/, const std::string& /*url*/) {}
    virtual void openInBrowser(const std::string& /*desktopId*/, const std::string& /*url*/, bool /*background*/) {}
    // Email Link found no program for mail: the person is told so and offered to copy the link instead.
    virtual void mailUnavailable(const std::string& /*url*/) {}

    static ShareEnvironment& current();
    static void install(std::shared_ptr<ShareEnvironment> environment); // none: the inert one again
};

} // namespace tarvel::app
