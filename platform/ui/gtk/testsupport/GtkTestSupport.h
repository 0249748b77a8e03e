#pragma once

namespace tarvel::test {

// Opens the display once per process (scripts/test runs the suite under xvfb-run). A test program that calls it
// also takes this library's leak rules: GTK, fontconfig and the GL driver keep process-lifetime caches that the
// leak checker would report, and their frames cannot be told apart once unwinding stops inside them.
void initGtk();

} // namespace tarvel::test
