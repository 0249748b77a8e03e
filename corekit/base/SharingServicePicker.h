#pragma once

#include <memory>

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
    virtual ~SharingServicePicker() = default;

    // Rebuilds a native child's context menu from the items it brought and the program's sharing services, for the
    // view under the pointer (its CoreContextShareable context, when it has one) and the request's event.
    virtual void rebuildContextMenu(ui::ContextMenuRequest& request, ui::View& view) = 0;

    static std::shared_ptr<SharingServicePicker> shared();
    static void setShared(std::shared_ptr<SharingServicePicker> picker); // none removes it
};

} // namespace tarvel::corekit
