#pragma once

#include <filesystem>
#include <string_view>

namespace tarvel::test {

// A file of the shared real-world test documents (shared/testdata beside the checkout), e.g. fixturePath("feeds/x.rss").
std::filesystem::path fixturePath(std::string_view name);

// A fresh folder under the system's temporary folder, removed with everything in it when the object goes.
class TempDir final {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace tarvel::test
