#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Event.h"

namespace tarvel::ui {

class HostWidget;
class Window;

// Puts GTK's input controllers on a new host widget and turns what they report into the toolkit's events. Called
// once per host, when its window host has placed it in its GtkWindow. Thread: main.
void attachInput(HostWidget& host);

// The application's first look at a window's key presses, and at the pointer moves and pinches over its host, before
// GTK delivers them to the host or a native child: a capture-phase controller on every toplevel offers them. True
// takes the event, which then goes nowhere else; false lets it on as usual. One for the process, set by the shell.
// Thread: main.
using ApplicationEventHandler = std::function<bool(const Event& event, const std::shared_ptr<Window>& window)>;
void setApplicationEventHandler(ApplicationEventHandler handler);

} // namespace tarvel::ui
