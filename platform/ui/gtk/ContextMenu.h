#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Event.h"

namespace tarvel::ui {

class Menu;
class View;

// Shows a menu as a GtkPopoverMenu at the event's location in the view's window: the delegate fills it and its items
// are validated before it shows, chosen items run their actions, and when the popover has closed the delegate
// hears menuDidClose and `onClosed` runs. False when the view's window has no host to show it in. Thread: main.
bool popUpContextMenu(std::shared_ptr<Menu> menu, const Event& event, View& view, std::function<void()> onClosed = {});

} // namespace tarvel::ui
