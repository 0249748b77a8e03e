#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appcore/SharingService.h"

namespace tarvel::ui {
class View;
}

namespace tarvel::app {

// The request a list is built for: the view it is anchored to (its sharing context, when it offers one), the
// article shared and the caller's own entries, which come first.
struct ShareRequest {
    std::weak_ptr<ui::View> view;
    std::optional<std::string> itemId;
    std::optional<std::string> itemTitle;
    std::optional<SharingServices> additionalServices;
};

// A browser the "Open in" entries may offer: the key it is stored under and the title of its entry.
struct ShareBrowser {
    std::string_view bundleId;
    std::string_view title;
};
// In the order of their entries.
const std::vector<ShareBrowser>& shareBrowsers();

// Builds the ordered entries of one share request: the caller's services; the actions (Copy Link, the video or
// image actions of the anchor's context, the read-later services the user has accounts of, Reading List); the
// system's proposed services, wrapped to carry the article's title as their subject; the installed browsers. Groups
// are kept apart by separators ("-"), which menus show and lists without lines drop. Built anew for every request
// from the accounts, browsers and services of the moment. Thread: main.
class ShareListBuilder final {
public:
    explicit ShareListBuilder(ShareRequest request) : m_request(std::move(request)) {}

    SharingServices sharingServices(const ShareItems& items, const SharingServices& proposed) const;

private:
    ShareRequest m_request;
};

// The list without its separators: what a popover list shows.
SharingServices withoutSeparators(const SharingServices& services);

} // namespace tarvel::app
