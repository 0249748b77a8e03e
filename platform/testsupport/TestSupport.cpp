#include "platform/testsupport/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <glib.h>

namespace tarvel::test {

std::filesystem::path fixturePath(std::string_view name) {
    std::filesystem::path root;
    if (const char* source = std::getenv("TARVEL_SOURCE_DIR"))
        root = source;
    else
        root = std::filesystem::current_path();
    return root / ".." / "shared" / "testdata" / std::filesystem::path(name);
}

TempDir::TempDir() {
    GError* error = nullptr;
    char* made = g_dir_make_tmp("tarvel-test-XXXXXX", &error);
    if (!made) {
        std::fprintf(stderr, "cannot make a temporary folder: %s\n", error ? error->message : "unknown error");
        std::abort();
    }
    m_path = made;
    g_free(made);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace tarvel::test
