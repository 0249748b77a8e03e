#pragma once

#include <string>

namespace tarvel::test {

// Opens the display once per process (scripts/test runs the suite under xvfb-run). A test program that calls it
// also takes this library's leak rules: GTK, fontconfig and the GL driver keep process-lifetime caches that the
// leak checker would report, and their frames cannot be told apart once unwinding stops inside them.
void initGtk();

// Gives the test's X server these keyboard layouts ("de", "ru,us") with setxkbmap; false when it failed.
[[nodiscard]] bool setKeyboardLayouts(const std::string& layouts);

} // namespace tarvel::test
