#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/foundation/PropertyValue.h"
#include "platform/support/Result.h"

namespace tarvel::setup {

// Reads a property list, XML or binary, into settings values. A property list comes from another program here (the
// previous version's settings), so the file is bounded in size and its nesting in depth; values that no settings
// value holds (data, dates, identifiers) are left out with their key. Thread: any.
class PropertyListReader final {
public:
    static constexpr std::uintmax_t kMaxFileSize = 8 * 1024 * 1024;
    static constexpr int kMaxDepth = 32;

    PropertyListReader() = delete;

    [[nodiscard]] static Result<platform::PropertyValue> parse(std::string_view bytes);
    [[nodiscard]] static Result<platform::PropertyValue> read(const std::filesystem::path& file,
                                                              std::uintmax_t maxSize = kMaxFileSize);
};

} // namespace tarvel::setup
