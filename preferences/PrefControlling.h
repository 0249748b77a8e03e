#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Image.h"

namespace tarvel::corekit::nav {
class CoreSizeableViewController;
}

namespace tarvel::prefs {

// One pane of the preferences window as the sidebar lists it: its title, its image and how a fresh one is made.
// A pane not built yet has no maker; its row is listed but shows nothing. Thread: main.
struct PrefControlling {
    using Maker = std::function<std::shared_ptr<corekit::nav::CoreSizeableViewController>()>;

    std::string_view titleKey;  // the English title, also the localisation key
    std::string_view imageName; // of resources/images
    Maker make;

    std::string title() const;
    // The named image, else an empty one.
    ui::ImageRef image() const;
};

// The nine panes in sidebar order.
const std::vector<PrefControlling>& prefPanes();
// The row of the pane of that title; none for a title no pane has.
std::optional<std::size_t> prefPaneIndex(std::string_view titleKey);

} // namespace tarvel::prefs
