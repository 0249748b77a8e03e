#include <cstdlib>

#include "platform/testsupport/TestSupport.h"

namespace tarvel::test {
namespace {

// The fetch queue follows the store's writer, which opens a database on first use: this program's goes into a
// throwaway folder, never the user's. Set before any test runs, so every thread sees the same home.
struct ThrowawayHome {
    TempDir folder;
    ThrowawayHome() { ::setenv("TARVEL_HOME", folder.path().c_str(), 1); }
};
const ThrowawayHome home;

} // namespace
} // namespace tarvel::test
