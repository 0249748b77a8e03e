#pragma once

#include <string>

#include "platform/ui/Color.h"

// The colour operations the interface shares. A colour's components as (red, green, blue, alpha) are
// ui::Color::rgba() itself: a grey gives its white three times. Thread: any (pure), except as noted.
namespace tarvel::corekit {

// A grey's white, else the brightness of the colour's HSB form; callers read below 0.5 as dark.
double brightness(const ui::Color& color);

// "rgba(r,g,b,a)" for style sheets: each channel times 255 truncated towards zero, the alpha as the shortest text
// that reads back to the same double and always with a fraction ("1.0", "0.05").
std::string cssRGBA(const ui::Color& color);

// The shortest text that reads back as the same double, with a fraction when it has none ("2.0", "0.05"); cache
// keys and style sheets print numbers so.
std::string shortestWithFraction(double value);

// The control background of the dark system style, as a fixed colour: it never follows a later appearance change.
const ui::Color& darkControlBackground();

} // namespace tarvel::corekit
