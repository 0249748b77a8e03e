#pragma once

#include <functional>
#include <memory>
#include <string>

#include "corekit/base/CoreFace.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

namespace tarvel::lists {

// The site icons as the sidebar rows see them: the icon cache sits above the lists (it needs the web views' image
// decoding), so the program installs it here at launch. Without one the rows keep their drawn placeholders and the
// icon box is the body font's favicon side. Thread: main.
class SidebarIcons {
public:
    // The face the image was drawn for, the address asked for and the image (none when there is none).
    using Completion = std::function<void(const std::shared_ptr<corekit::CoreFace>& face, const std::string& urlString,
                                          const ui::ImageRef& image)>;

    virtual ~SidebarIcons() = default;
    virtual ui::Size faviconSize(const corekit::CoreFace& face) const = 0;
    // The completion may run before this returns (a cached icon) or later on main.
    virtual void favicon(const std::string& urlString, const std::shared_ptr<corekit::CoreFace>& face,
                         Completion completion) = 0;
    // Fetches the site's icon again even when one is cached; rows hear of the new icon as of any other.
    virtual void reloadFavicon(const std::string& /*urlString*/) {}

    static std::shared_ptr<SidebarIcons> installed();
    static void install(std::shared_ptr<SidebarIcons> icons);
};

// The sidebar's face: the streams face of the current appearance.
std::shared_ptr<corekit::CoreFace> sidebarFace();
// The favicon box of the face: the installed cache's, else 2 × ceil((body size + 6) / 2) square.
ui::Size sidebarFaviconSize(const corekit::CoreFace& face);
ui::Size sidebarFaviconSize();
// The key two icon addresses are compared by: without scheme and "www.", cut at the first "?"; none when empty.
std::optional<std::string> iconKey(const std::string& urlString);

} // namespace tarvel::lists
