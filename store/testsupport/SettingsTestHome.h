#pragma once

#include <cstdlib>
#include <filesystem>

#include "platform/testsupport/TestSupport.h"

namespace tarvel::test {

// Points TARVEL_HOME at one temporary folder for the whole test program, before anything opens the standard
// settings (which stay open for the life of the process), so that no test reads or writes the user's settings.
inline const std::filesystem::path& settingsTestHome() {
    static const TempDir home;
    static const bool pointed = ::setenv("TARVEL_HOME", home.path().c_str(), 1) == 0;
    (void)pointed;
    return home.path();
}

} // namespace tarvel::test
