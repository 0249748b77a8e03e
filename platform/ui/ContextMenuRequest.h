#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Event.h"

namespace tarvel::ui {

class Menu;

// The tag of a web view's own Copy item (its stock action), which a menu over selected text holds.
inline constexpr int kContextMenuCopyTag = 14;

// A context menu a native child (a web view) is about to open, in the toolkit's terms: the menu as the child built
// it, which whoever receives the request may change before it shows; the event that opened it; what lay under the
// pointer; and the identifier the page gave the menu ("tarvel-context" for the program's own), empty for none.
struct ContextMenuRequest {
    std::shared_ptr<Menu> menu;
    Event event;
    std::optional<std::string> linkUri;
    std::optional<std::string> imageUri;
    std::optional<std::string> mediaUri;
    std::string identifier;

    bool hasAddress() const { return linkUri || imageUri || mediaUri; }
};

} // namespace tarvel::ui
