#pragma once

#include <optional>

#include "platform/ui/Color.h"

namespace tarvel::ui {

// The colour GTK's theme draws keyboard focus in (its accent, else its selection colour), as the theme in use
// defines it for the current light or dark variant; none before GTK is initialised or when the theme names neither.
// Thread: main.
std::optional<Color> themeFocusColor();

} // namespace tarvel::ui
