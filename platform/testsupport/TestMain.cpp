#include <cstdlib>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/testsupport/TestSupport.h"

// Every test program starts here. Tests never touch the user's own settings, data or caches: unless the program
// chose a home of its own before main, all of it goes into a throwaway folder removed at the end.
int main(int argc, char** argv) {
    std::optional<tarvel::test::TempDir> home;
    const char* chosen = std::getenv("TARVEL_HOME");
    if (!chosen || !*chosen) {
        home.emplace();
        ::setenv("TARVEL_HOME", home->path().c_str(), 1);
    }
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
