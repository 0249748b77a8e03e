#pragma once

namespace tarvel::app {

// Whether the desktop asks for a dark look (portal or GTK setting). Kept apart from the toolkit's headers, which
// name their own appearance type alike. Thread: main.
bool systemPrefersDark();

} // namespace tarvel::app
