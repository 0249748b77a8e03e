/*
 * Keeps measured row text sizes between runs in one small binary file. The first lookup that names
 * a font reads that file into a map of earlier entries. An entry found there moves to the map of
 * used ones, and a text measured anew joins it, as long as the capacity allows. Saving writes the
 * used map alone, so a text that stops appearing drops out of the next file. Both maps belong to a
 * single font key, and a lookup under another key empties them.
 */
#include "lists/MeasuredSizes.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Paths.h"
#include "platform/support/Log.h"

namespace tarvel::lists {
namespace {

constexpr std::string_view kMagic = "tarvel-row-sizes 1\n";
// Far above what the capacity writes: a larger file is not ours to read.
constexpr std::uintmax_t kLargestFile = 16 * 1024 * 1024;
// A text's number of sizes is stored in one byte. Both ways into the used map check this limit, so
// the narrowing cast in save loses nothing.
constexpr std::size_t kMostSizes = 64;

// FNV-1a over the padding's bits and the text: stable between runs, unlike the standard library's hash.
std::uint64_t entryKey(std::string_view text, double padding) {
    std::uint64_t hash = 14695981039346656037ULL;
    const auto add = [&](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    };
    const auto bits = std::bit_cast<std::uint64_t>(padding);
    for (int shift = 0; shift < 64; shift += 8)
        add(static_cast<unsigned char>(bits >> shift));
    for (const char c : text)
        add(static_cast<unsigned char>(c));
    return hash;
}

// Copies the value in the machine's own byte order and exact width; take must read the same types
// in the same order.
template <typename T> void put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Reads from the front of `in`, false once it runs short.
template <typename T> bool take(std::string_view& in, T& value) {
    if (in.size() < sizeof(T))
        return false;
    std::memcpy(&value, in.data(), sizeof(T));
    in.remove_prefix(sizeof(T));
    return true;
}

struct Contents {
    std::string key;
    std::unordered_map<std::uint64_t, std::vector<ArticleListSourceObject::TextSize>> entries;
};

// Accepts the whole file or nothing: the magic line, key length, key, entry count, then for each
// entry its hash, its number of sizes and the width and height pairs. Bytes left over at the end
// also refuse it.
std::optional<Contents> parsed(std::string_view in) {
    if (!in.starts_with(kMagic))
        return std::nullopt;
    in.remove_prefix(kMagic.size());
    Contents contents;
    std::uint32_t keyLength = 0, count = 0;
    if (!take(in, keyLength) || keyLength > in.size())
        return std::nullopt;
    contents.key = std::string(in.substr(0, keyLength));
    in.remove_prefix(keyLength);
    if (!take(in, count))
        return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t key = 0;
        std::uint8_t sizes = 0;
        if (!take(in, key) || !take(in, sizes) || sizes == 0 || sizes > kMostSizes)
            return std::nullopt;
        std::vector<ArticleListSourceObject::TextSize> read(sizes);
        // Written as !(w > 0) because that refuses NaN as well as zero and negative values.
        for (auto& size : read)
            if (!take(in, size.w) || !take(in, size.h) || !(size.w > 0) || !(size.h > 0))
                return std::nullopt;
        contents.entries.emplace(key, std::move(read));
    }
    if (!in.empty())
        return std::nullopt;
    return contents;
}

} // namespace

MeasuredSizes::MeasuredSizes(std::filesystem::path file, std::size_t capacity)
    : m_file(std::move(file)), m_capacity(capacity) {
}

const std::shared_ptr<MeasuredSizes>& MeasuredSizes::shared() {
    static const auto* sizes = new std::shared_ptr<MeasuredSizes>(
        std::make_shared<MeasuredSizes>(platform::Paths::cachesDirectory() / "row-sizes"));
    return *sizes;
}

void MeasuredSizes::loadLocked() {
    // Set before anything can fail, so a missing or damaged file is tried once and not on each
    // lookup.
    m_loaded = true;
    std::error_code error;
    const auto size = std::filesystem::file_size(m_file, error);
    if (error)
        return; // none yet: the first run, or the caches were cleared
    std::string bytes;
    // A file over the limit leaves the bytes empty, and parsed then refuses it for its missing
    // magic line.
    if (size <= kLargestFile) {
        std::ifstream in(m_file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto contents = parsed(bytes);
    if (!contents) {
        logLine("row sizes: " + m_file.string() + " does not read; every row is measured again");
        return;
    }
    m_key = std::move(contents->key);
    m_earlier = std::move(contents->entries);
}

void MeasuredSizes::useKeyLocked(const std::string& fontKey) {
    if (fontKey == m_key)
        return;
    m_key = fontKey;
    m_earlier.clear();
    m_used.clear();
}

std::vector<MeasuredSizes::TextSize> MeasuredSizes::sizes(std::string_view text, double padding,
                                                          const std::string& fontKey, const Measure& measure) {
    if (fontKey.empty())
        return measure();
    const auto key = entryKey(text, padding);
    {
        std::lock_guard lock(m_lock);
        if (!m_loaded)
            loadLocked();
        useKeyLocked(fontKey);
        if (const auto found = m_used.find(key); found != m_used.end())
            return found->second;
        if (auto found = m_earlier.find(key); found != m_earlier.end()) {
            // With the used map full, the sizes are still returned but stay in neither map, and
            // the next request measures the text again.
            auto sizes = std::move(found->second);
            m_earlier.erase(found);
            if (m_used.size() < m_capacity)
                m_used.emplace(key, sizes);
            return sizes;
        }
    }
    // Runs without the lock, so two threads may measure the same text; emplace then keeps
    // whichever result came first.
    auto measured = measure();
    if (measured.empty() || measured.size() > kMostSizes)
        return measured;
    std::lock_guard lock(m_lock);
    // The font may have changed while measuring, and sizes of the old font must not enter the new
    // font's map.
    if (m_key == fontKey && m_used.size() < m_capacity)
        m_used.emplace(key, measured);
    return measured;
}

Result<> MeasuredSizes::save() const {
    std::string out(kMagic);
    {
        std::lock_guard lock(m_lock);
        if (m_used.empty())
            return {}; // nothing measured: the file of the last run still serves
        put(out, static_cast<std::uint32_t>(m_key.size()));
        out += m_key;
        put(out, static_cast<std::uint32_t>(m_used.size()));
        for (const auto& [key, sizes] : m_used) {
            put(out, key);
            put(out, static_cast<std::uint8_t>(sizes.size()));
            for (const auto& size : sizes) {
                put(out, size.w);
                put(out, size.h);
            }
        }
    }
    std::error_code error;
    std::filesystem::create_directories(m_file.parent_path(), error);
    return platform::writeFileAtomically(m_file, out, false, 0600);
}

} // namespace tarvel::lists
