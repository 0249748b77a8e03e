#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tarvel::ui {
struct ContextMenuRequest;
class View;
} // namespace tarvel::ui

namespace tarvel::corekit {

// The application's sharing picker as the views below the sharing services reach it: the services install the one
// shared picker at launch, and a view that opens a context menu asks it for the program's sharing entries. None is
// installed until then, and a view without one keeps its menu as it is. Thread: main.
class SharingServicePicker {
public:
    // What an article's page offers besides the address under the pointer: the article's own address, with its id
    // and title, shared when the menu is over no link, image or media. Empty for other pages.
    struct Article {
        std::optional<std::string> link;
        std::optional<std::string> itemId;
        std::optional<std::string> itemTitle;
    };

    virtual ~SharingServicePicker() = default;

    // Rebuilds a native child's context menu from the items it brought and the program's sharing services, for the
    // view under the pointer (its CoreContextShareable context, when it has one) and the request's event.
    virtual void rebuildContextMenu(ui::ContextMenuRequest& request, ui::View& view, const Article& article) = 0;

    static std::shared_ptr<SharingServicePicker> shared();
    static void setShared(std::shared_ptr<SharingServicePicker> picker); // none removes it
};

} // namespace tarvel::corekit
