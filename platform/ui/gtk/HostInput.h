#pragma once

namespace tarvel::ui {

class HostWidget;

// Puts GTK's input controllers on a new host widget and turns what they report into the toolkit's events. Called
// once per host, when its window host has placed it in its GtkWindow. Thread: main.
void attachInput(HostWidget& host);

} // namespace tarvel::ui
