#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/support/Result.h"
#include "store/ArticleListSourceObject.h"

namespace tarvel::lists {

// The candidate sizes of the row texts measured in the last run, kept in a file of the caches folder: a start lays
// out every row of the list it shows first, and without them that was a third of a restart's work. A text's sizes
// are found by its text and padding and only under the font they were measured with: the key names the font and
// carries its sizes of a sample text in a few scripts, so another font, size, weight or resolution measures
// everything again. Bounded: the file keeps the texts this run measured or found, up to the capacity, and nothing of
// the runs before. Thread: any; one mutex guards the maps, never held while measuring.
class MeasuredSizes final {
public:
    using TextSize = ArticleListSourceObject::TextSize;
    using Measure = std::function<std::vector<TextSize>()>;
    static constexpr std::size_t kDefaultCapacity = 10000;

    explicit MeasuredSizes(std::filesystem::path file, std::size_t capacity = kDefaultCapacity);

    // The program's one, on the caches folder's file, made on first use.
    static const std::shared_ptr<MeasuredSizes>& shared();

    // The sizes the last run measured for the text and padding under `fontKey`, else `measure`'s, kept for the next
    // run. The file is read on the first call; one of another key, or one that does not read, is left unused.
    std::vector<TextSize> sizes(std::string_view text, double padding, const std::string& fontKey,
                                const Measure& measure);
    // Writes what this run measured or found (at quit, main).
    [[nodiscard]] Result<> save() const;

private:
    using Sizes = std::vector<TextSize>;
    void loadLocked();
    void useKeyLocked(const std::string& fontKey);

    const std::filesystem::path m_file;
    const std::size_t m_capacity;
    mutable std::mutex m_lock;
    bool m_loaded = false;                              // m_lock
    std::string m_key;                                  // m_lock; the fonts the maps hold sizes for
    std::unordered_map<std::uint64_t, Sizes> m_earlier; // m_lock; read from the file, not used yet this run
    std::unordered_map<std::uint64_t, Sizes> m_used;    // m_lock; measured or found this run: what is saved
};

} // namespace tarvel::lists
