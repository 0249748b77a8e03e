#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/http/HTTPURLResponse.h"

struct sqlite3;

namespace tarvel::web {

// The image loader's own URL cache: a memory LRU in front of one SQLite file. Entries are evicted by size only, the
// least recently used first; their age is never looked at. A broken or unreadable file is replaced by an empty one:
// nothing in it is more than a cached download. Thread: any (m_lock).
// The Content-Type of an answer without its parameters, in lower case; none when absent or empty.
std::optional<std::string> mimeTypeOf(const platform::HTTPURLResponse& response);

class ImageURLCache final {
public:
    static constexpr std::size_t kMemoryCapacity = 10'485'760;
    static constexpr std::size_t kDiskCapacity = 536'870'912;

    // What an entry answers: status 200, "HTTP/1.1", only "Content-Type" (none when the server sent none).
    struct Entry {
        platform::HTTPURLResponse response;
        std::string data;
        bool decodes = false;                        // known to decode as an image, from an earlier markDecodes
        std::optional<std::string> mimeType() const; // the Content-Type without parameters, lower case
    };

    ImageURLCache(std::filesystem::path folder, std::size_t memoryCapacity = kMemoryCapacity,
                  std::size_t diskCapacity = kDiskCapacity);
    ~ImageURLCache();
    ImageURLCache(const ImageURLCache&) = delete;
    ImageURLCache& operator=(const ImageURLCache&) = delete;

    // Keys are web addresses; a leading "tarvel-" is dropped, so both spellings of an address meet. An entry larger
    // than a twentieth of the disk capacity is not stored: one image would push out too many others.
    void store(std::string_view address, std::optional<std::string> contentType, std::string data);
    std::optional<Entry> cachedResponse(std::string_view address);
    void remove(std::string_view address);
    // Spares the next readers of the entry in memory from decoding it again.
    void markDecodes(std::string_view address);

    std::size_t diskUsage() const;
    std::size_t maximumEntrySize() const { return m_diskCapacity / 20; }
    static std::string key(std::string_view address);

private:
    struct Stored {
        std::optional<std::string> contentType;
        std::string data;
        bool decodes = false;
    };
    void openDatabaseLocked();
    void trimDiskLocked();
    void rememberLocked(const std::string& key, Stored stored);
    void forgetLocked(const std::string& key);
    Entry entryOf(const std::string& key, const Stored& stored) const;

    mutable std::mutex m_lock;
    std::filesystem::path m_folder;
    std::size_t m_memoryCapacity;
    std::size_t m_diskCapacity;
    sqlite3* m_db = nullptr;
    std::size_t m_diskUsage = 0;
    std::int64_t m_accessCounter = 0; // an order of use, not a time
    std::size_t m_memoryUsage = 0;
    std::list<std::string> m_recent; // most recent first
    struct MemoryEntry {
        Stored stored;
        std::list<std::string>::iterator position;
    };
    std::unordered_map<std::string, MemoryEntry> m_memory;
};

} // namespace tarvel::web
