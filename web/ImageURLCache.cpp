#include "web/ImageURLCache.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include <sqlite3.h>

#include "platform/support/Log.h"

namespace tarvel::web {
namespace {

constexpr std::string_view kCachePrefix = "tarvel-";
constexpr const char* kFileName = "entries.sqlite";

struct Statement {
    sqlite3_stmt* statement = nullptr;
    Statement(sqlite3* db, const char* sql) {
        if (db != nullptr && sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
            statement = nullptr;
    }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return statement != nullptr; }
    void bind(int index, std::string_view text) {
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, std::int64_t value) { sqlite3_bind_int64(statement, index, value); }
    void bindBlob(int index, std::string_view bytes) {
        sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    }
    bool step() { return sqlite3_step(statement) == SQLITE_ROW; }
    bool run() { return sqlite3_step(statement) == SQLITE_DONE; }
    std::string text(int column) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
        return bytes == nullptr ? std::string() : std::string(bytes, sqlite3_column_bytes(statement, column));
    }
    bool isNull(int column) { return sqlite3_column_type(statement, column) == SQLITE_NULL; }
    std::int64_t integer(int column) { return sqlite3_column_int64(statement, column); }
};

} // namespace

std::optional<std::string> mimeTypeOf(const platform::HTTPURLResponse& response) {
    auto type = response.value("Content-Type");
    if (!type)
        return std::nullopt;
    std::string mime = type->substr(0, type->find(';'));
    std::erase_if(mime, [](unsigned char c) { return std::isspace(c) != 0; });
    std::ranges::transform(mime, mime.begin(), [](unsigned char c) { return std::tolower(c); });
    if (mime.empty())
        return std::nullopt;
    return mime;
}

std::optional<std::string> ImageURLCache::Entry::mimeType() const {
    return mimeTypeOf(response);
}

std::string ImageURLCache::key(std::string_view address) {
    if (address.starts_with(kCachePrefix))
        address.remove_prefix(kCachePrefix.size());
    return std::string(address);
}

ImageURLCache::ImageURLCache(std::filesystem::path folder, std::size_t memoryCapacity, std::size_t diskCapacity)
    : m_folder(std::move(folder)), m_memoryCapacity(memoryCapacity), m_diskCapacity(diskCapacity) {
    const std::lock_guard lock(m_lock);
    openDatabaseLocked();
}

ImageURLCache::~ImageURLCache() {
    sqlite3_close(m_db);
}

void ImageURLCache::openDatabaseLocked() {
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    const auto path = m_folder / kFileName;
    // A cache may lose its latest writes in a crash, so commits need not wait for the disk.
    const char* schema = "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                         "CREATE TABLE IF NOT EXISTS entries (url TEXT PRIMARY KEY, content_type TEXT,"
                         " size INTEGER NOT NULL, last_access INTEGER NOT NULL, body BLOB NOT NULL);"
                         "CREATE INDEX IF NOT EXISTS entries_by_access ON entries (last_access);";
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) == SQLITE_OK &&
            sqlite3_exec(m_db, schema, nullptr, nullptr, nullptr) == SQLITE_OK) {
            Statement totals(m_db, "SELECT COALESCE(SUM(size), 0), COALESCE(MAX(last_access), 0) FROM entries");
            if (totals && totals.step()) {
                m_diskUsage = static_cast<std::size_t>(totals.integer(0));
                m_accessCounter = totals.integer(1);
                return;
            }
        }
        logLine("image cache: " + path.string() + " is unreadable (" +
                std::string(m_db != nullptr ? sqlite3_errmsg(m_db) : "no memory") + "); starting empty");
        sqlite3_close(m_db);
        m_db = nullptr;
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path.string() + suffix, error);
    }
}

ImageURLCache::Entry ImageURLCache::entryOf(const std::string& key, const Stored& stored) const {
    platform::ResponseHeaderFields fields;
    if (stored.contentType)
        fields.emplace_back("Content-Type", *stored.contentType);
    auto url = platform::URL::lenient(key);
    return Entry{.response = {.url = url ? *url : *platform::URL::lenient("http://invalid/"),
                              .statusCode = 200,
                              .headerFields = std::move(fields)},
                 .data = stored.data,
                 .decodes = stored.decodes};
}

void ImageURLCache::rememberLocked(const std::string& key, Stored stored) {
    forgetLocked(key);
    if (stored.data.size() > m_memoryCapacity)
        return;
    m_memoryUsage += stored.data.size();
    m_recent.push_front(key);
    m_memory.emplace(key, MemoryEntry{std::move(stored), m_recent.begin()});
    while (m_memoryUsage > m_memoryCapacity && !m_recent.empty())
        forgetLocked(m_recent.back());
}

void ImageURLCache::forgetLocked(const std::string& key) {
    const auto found = m_memory.find(key);
    if (found == m_memory.end())
        return;
    m_memoryUsage -= found->second.stored.data.size();
    m_recent.erase(found->second.position);
    m_memory.erase(found);
}

void ImageURLCache::store(std::string_view address, std::optional<std::string> contentType, std::string data) {
    if (data.size() > maximumEntrySize())
        return;
    const std::string entryKey = key(address);
    const std::lock_guard lock(m_lock);
    if (m_db != nullptr) {
        Statement previous(m_db, "SELECT size FROM entries WHERE url = ?");
        previous.bind(1, entryKey);
        const std::size_t replaced = previous && previous.step() ? static_cast<std::size_t>(previous.integer(0)) : 0;
        Statement insert(m_db, "INSERT OR REPLACE INTO entries (url, content_type, size, last_access, body)"
                               " VALUES (?, ?, ?, ?, ?)");
        insert.bind(1, entryKey);
        if (contentType)
            insert.bind(2, *contentType);
        insert.bind(3, static_cast<std::int64_t>(data.size()));
        insert.bind(4, ++m_accessCounter);
        insert.bindBlob(5, data);
        if (insert && insert.run()) {
            m_diskUsage = m_diskUsage - replaced + data.size();
            trimDiskLocked();
        } else {
            logLine("image cache: storing " + entryKey + " failed: " + sqlite3_errmsg(m_db));
        }
    }
    rememberLocked(entryKey, Stored{std::move(contentType), std::move(data)});
}

void ImageURLCache::trimDiskLocked() {
    while (m_diskUsage > m_diskCapacity) {
        Statement oldest(m_db, "SELECT url, size FROM entries ORDER BY last_access LIMIT 1");
        if (!oldest || !oldest.step())
            return;
        const std::string url = oldest.text(0);
        const auto size = static_cast<std::size_t>(oldest.integer(1));
        Statement erase(m_db, "DELETE FROM entries WHERE url = ?");
        erase.bind(1, url);
        if (!erase || !erase.run())
            return;
        m_diskUsage -= std::min(size, m_diskUsage);
        forgetLocked(url);
    }
}

std::optional<ImageURLCache::Entry> ImageURLCache::cachedResponse(std::string_view address) {
    const std::string entryKey = key(address);
    const std::lock_guard lock(m_lock);
    if (const auto found = m_memory.find(entryKey); found != m_memory.end()) {
        m_recent.splice(m_recent.begin(), m_recent, found->second.position);
        return entryOf(entryKey, found->second.stored);
    }
    if (m_db == nullptr)
        return std::nullopt;
    Statement select(m_db, "SELECT content_type, body FROM entries WHERE url = ?");
    select.bind(1, entryKey);
    if (!select || !select.step())
        return std::nullopt;
    Stored stored{select.isNull(0) ? std::nullopt : std::optional(select.text(0)), select.text(1)};
    Statement touch(m_db, "UPDATE entries SET last_access = ? WHERE url = ?");
    touch.bind(1, ++m_accessCounter);
    touch.bind(2, entryKey);
    if (touch)
        touch.run();
    Entry entry = entryOf(entryKey, stored);
    rememberLocked(entryKey, std::move(stored));
    return entry;
}

void ImageURLCache::markDecodes(std::string_view address) {
    const std::lock_guard lock(m_lock);
    if (const auto found = m_memory.find(key(address)); found != m_memory.end())
        found->second.stored.decodes = true;
}

void ImageURLCache::remove(std::string_view address) {
    const std::string entryKey = key(address);
    const std::lock_guard lock(m_lock);
    forgetLocked(entryKey);
    if (m_db == nullptr)
        return;
    Statement size(m_db, "SELECT size FROM entries WHERE url = ?");
    size.bind(1, entryKey);
    if (!size || !size.step())
        return;
    const auto removed = static_cast<std::size_t>(size.integer(0));
    Statement erase(m_db, "DELETE FROM entries WHERE url = ?");
    erase.bind(1, entryKey);
    if (erase && erase.run())
        m_diskUsage -= std::min(removed, m_diskUsage);
}

std::size_t ImageURLCache::diskUsage() const {
    const std::lock_guard lock(m_lock);
    return m_diskUsage;
}

} // namespace tarvel::web
