// Writes a settings home as a user's program would leave it, for scripts/bench-program: one local account with 50
// feeds and the given number of articles. Not a benchmark itself (scripts/bench runs only the bench_ programs).
//
//     write_bench_home HOME ARTICLES

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/shell/testsupport/StartupFixture.h"
#include "store/Store_IO.h"

int main(int argc, char** argv) {
    int articles = -1;
    if (argc == 3)
        std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), articles);
    if (articles < 0) {
        std::fprintf(stderr, "usage: write_bench_home HOME ARTICLES\n");
        return 2;
    }
    const std::filesystem::path home(argv[1]);
    std::error_code error;
    if (std::filesystem::exists(home, error) && !std::filesystem::is_empty(home, error)) {
        std::fprintf(stderr, "write_bench_home: %s is not empty\n", argv[1]);
        return 1;
    }
    (void)tarvel::test::StartupFixture::write(home, articles);
    // The store's queued writes finish before the process ends without its static destructors.
    tarvel::Store::IO::writer()->performAndWait(false,
                                                [](tarvel::platform::Database& database) { database.checkpoint(); });
    std::fflush(nullptr);
    std::_Exit(0);
}
