#pragma once

namespace tarvel::corekit {

// The process's backing scale, 1 until the shell learns the screen's; drawing snaps small glyphs to its pixels.
// Thread: main.
double currentBackingScale();
void setCurrentBackingScale(double scale); // not above 0: 1
// round(v × scale) / scale, halves away from zero.
double pixelSnapped(double value);

} // namespace tarvel::corekit
