#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/dispatch/RunLoopThread.h"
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
    const int status = RUN_ALL_TESTS();
    // A test may leave a sync running on the store's threads: they end first, so that nothing writes into the home
    // as it goes and the static destructors free nothing those threads still read.
    const auto running = tarvel::platform::RunLoopThread::stopEvery(std::chrono::seconds(30));
    if (running.empty())
        return status;
    // Then the program ends as the real one does, without the static destructors; the exit's leak check runs here.
    for (const auto& name : running)
        std::fprintf(stderr, "test program: the thread %s still runs at the end\n", name.c_str());
    if (home)
        std::fprintf(stderr, "test program: its home is left in %s\n", home->path().c_str());
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    ::_exit(status);
}
