#pragma once

#include <functional>
#include <memory>

#include "appcore/SharingPicker.h"

typedef struct _GtkWidget GtkWidget;

namespace tarvel::app {

// The share list as a GtkPopover pointing at the request's rectangle of its view: a header with the article's title
// and the address's host, a line, then one row per entry (its template image tinted in the text colour as it is
// drawn, or a browser's own icon, and its title). Choosing a row closes the popover and then performs the entry;
// Escape or a click elsewhere closes it with nothing performed. Thread: main.
class SharePopoverPresenter final : public SharingPicker::Presenter {
public:
    void showPopover(SharingPicker::Popover popover,
                     std::function<void(const std::shared_ptr<SharingService>&)> chosen) override;

    // The popover shown, a child of the view's window host until it closes; null when the view, its window or the
    // host is gone. What showPopover does, for the screenshot.
    static GtkWidget* present(const SharingPicker::Popover& popover,
                              std::function<void(const std::shared_ptr<SharingService>&)> chosen);
};

} // namespace tarvel::app
