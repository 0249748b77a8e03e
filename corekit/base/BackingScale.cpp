/*
 * Holds one process-wide scale; at scale 2, pixelSnapped turns 3.3 into 3.5.
 */
#include "corekit/base/BackingScale.h"

#include <cmath>

namespace tarvel::corekit {
namespace {

double s_scale = 1; // main

} // namespace

double currentBackingScale() {
    return s_scale;
}

void setCurrentBackingScale(double scale) {
    // NaN fails this comparison too and gives 1.
    s_scale = scale > 0 ? scale : 1;
}

double pixelSnapped(double value) {
    return std::round(value * s_scale) / s_scale;
}

} // namespace tarvel::corekit
