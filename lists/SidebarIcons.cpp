#include "lists/SidebarIcons.h"

#include <cmath>

#include "corekit/base/Appearance.h"
#include "corekit/base/Fonts.h"
#include "platform/text/URLString.h"

namespace tarvel::lists {

namespace {

std::shared_ptr<SidebarIcons>& slot() {
    static std::shared_ptr<SidebarIcons> icons;
    return icons;
}

} // namespace

std::shared_ptr<SidebarIcons> SidebarIcons::installed() {
    return slot();
}

void SidebarIcons::install(std::shared_ptr<SidebarIcons> icons) {
    slot() = std::move(icons);
}

std::shared_ptr<corekit::CoreFace> sidebarFace() {
    const auto appearance = corekit::Appearance::current();
    return appearance ? appearance->streams : nullptr;
}

ui::Size sidebarFaviconSize(const corekit::CoreFace& face) {
    if (const auto& icons = slot())
        return icons->faviconSize(face);
    const double side = 2 * std::ceil((corekit::fonts::preferredFont("body")->pointSize() + 6) / 2);
    return ui::Size(side, side);
}

ui::Size sidebarFaviconSize() {
    if (const auto face = sidebarFace())
        return sidebarFaviconSize(*face);
    const double side = 2 * std::ceil((corekit::fonts::preferredFont("body")->pointSize() + 6) / 2);
    return ui::Size(side, side);
}

std::optional<std::string> iconKey(const std::string& urlString) {
    std::string key = tarvel::removingSchemeAndWWW(urlString);
    if (const auto query = key.find('?'); query != std::string::npos)
        key.erase(query);
    if (key.empty())
        return std::nullopt;
    return key;
}

} // namespace tarvel::lists
