#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/objectdb/Downcast.h"
#include "platform/objectdb/ObjectSchema.h"
#include "platform/support/Result.h"

namespace tarvel::platform {

class Object;
class ResultsCore;
template <typename T> class Results;

// One SQLite connection to the object database, confined to the thread that opened it: objects read through it
// are used on that thread only, and work crosses threads by primary key. The connection lives in a per-thread
// cache: forCurrentThread() keeps one per thread and file until closeAll(), and the store's executors hand each
// block that thread's connection, so a block and everything it calls on its thread share one connection and see
// its uncommitted writes. open() makes one outside the cache, owned by the caller alone. WAL journal, a busy time-out
// and foreign keys on. Failures of the database other than an open or a refused add stop the program with the
// database's error, since no caller could recover. Thread: the opening thread, except closeAll(),
// openConnectionCount(), statementCount() and commitCount().
class Database final : public std::enable_shared_from_this<Database> {
public:
    struct Configuration {
        std::filesystem::path path;
        std::int64_t schemaVersion = 1; // kept in PRAGMA user_version
        std::vector<const ObjectSchema*> types;
        // How long each call waits for another connection's write lock. A busy database past it is an error result
        // where the call returns one (open, compact) and fatal everywhere else, as any other failed call is.
        int busyTimeoutMilliseconds = 30000;
        // Asked with the file's total and used bytes when a process opens its first connection to the file.
        std::function<bool(std::uint64_t total, std::uint64_t used)> shouldCompactOnOpen;
    };

    static Result<std::shared_ptr<Database>> forCurrentThread(const Configuration& configuration);
    static Result<std::shared_ptr<Database>> open(const Configuration& configuration); // uncached
    // Closes every connection of the process so that the file can be moved; no thread may be using one. Each
    // thread's next forCurrentThread() opens a new connection.
    static void closeAll();
    static int openConnectionCount(const std::filesystem::path& path); // any thread: takes the registry lock
    // How many SQL statements every connection of the process has run (each trigger body counted too), so that a
    // benchmark can tell what a store step costs in statements. Any thread: a relaxed atomic.
    static std::uint64_t statementCount();
    // How many write transactions that changed rows every connection of the process has committed: each of them
    // waits for the disk. Any thread: a relaxed atomic.
    static std::uint64_t commitCount();

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // A write block inside an open write transaction joins it; it never begins a nested one.
    void write(const std::function<void()>& block);
    // A read block sees one consistent version of the file; inside any open transaction it joins that one.
    void read(const std::function<void()>& block);
    void beginWrite();
    void commitWrite(); // a failed commit is fatal
    // A commit whose failure (a full disk, an I/O error) the caller can take: the transaction is rolled back, as
    // cancelWrite() does, and the error returned.
    [[nodiscard]] Result<> tryCommitWrite();
    void cancelWrite();
    bool isInWriteTransaction() const;
    // Until the open write transaction ends, insertions into lists are written together: each list's new rows are
    // ranked in one pass and stored at the commit, or before a query, a removal from the list or a delete needs
    // them. The lists read the insertions at once, and observers see the same changes as from single insertions.
    // For a store step of many articles; inside a write transaction.
    void deferListInserts();
    bool defersListInserts() const;

    template <typename T> std::shared_ptr<T> object(std::string_view primaryKey) {
        return std::static_pointer_cast<T>(object(T::schema(), primaryKey));
    }
    std::shared_ptr<Object> object(const ObjectSchema& type, std::string_view primaryKey);
    // Looks up many primary keys of one type in a few statements, so that object() of each of them later in the same
    // write transaction costs none: a store step of many articles asks whether each exists once, together. Inside a
    // write transaction.
    template <typename T> void prefetch(const std::vector<std::string>& primaryKeys) {
        prefetch(T::schema(), primaryKeys);
    }
    void prefetch(const ObjectSchema& type, const std::vector<std::string>& primaryKeys);
    // Reads the named columns of many objects of one type in a few statements, inside a read or write transaction,
    // so that reading them from the objects later in the same transaction costs none: a list that makes rows of
    // thousands of articles reads each article's few columns together. Plain columns only (no packed texts, lists
    // or backlinks); long texts are kept too, within the cache's bound on bytes.
    template <typename T>
    void preload(const std::vector<std::shared_ptr<T>>& objects, const std::vector<PropertyName>& properties) {
        if (objects.empty())
            return;
        std::vector<std::int64_t> keys;
        keys.reserve(objects.size());
        for (const auto& object : objects)
            keys.push_back(object->m_key);
        preload(objects.front()->objectSchema(), keys, properties);
    }
    void preload(const ObjectSchema& type, const std::vector<std::int64_t>& keys,
                 const std::vector<PropertyName>& properties);
    // The one row of a singleton type, made with its table; null only if it was removed.
    template <typename T> std::shared_ptr<T> singleton() { return std::static_pointer_cast<T>(singleton(T::schema())); }
    std::shared_ptr<Object> singleton(const ObjectSchema& type);
    template <typename T> std::vector<std::shared_ptr<T>> objects() { return downcast<T>(objects(T::schema())); }
    std::vector<std::shared_ptr<Object>> objects(const ObjectSchema& type);
    // Every row of a type as a live query, to filter and sort; nothing is read until the results are.
    template <typename T> Results<T> query() { return Results<T>(query(T::schema())); }
    ResultsCore query(const ObjectSchema& type);

    // Adds an unmanaged object with the unmanaged objects it links to or holds in its lists. A primary key that
    // exists already refuses the whole add and leaves the database as it was.
    [[nodiscard]] Result<> add(const std::shared_ptr<Object>& object);
    // Adds, or overwrites the stored row with the same primary key (lists are replaced); applies to the linked
    // unmanaged objects the same way.
    void addOrUpdate(const std::shared_ptr<Object>& object);
    // Deleting takes the object out of every list and sets every link to it to null.
    void remove(const std::shared_ptr<Object>& object);
    template <typename T> void remove(const std::vector<std::shared_ptr<T>>& objects) {
        removeAll(std::vector<std::shared_ptr<Object>>(objects.begin(), objects.end()));
    }
    void removeAll(const std::vector<std::shared_ptr<Object>>& objects);

    // What this connection can see changes exactly when its stamp does: another connection's commit, a write of its
    // own (inside a transaction, each row it changed) or a rollback. Equal stamps of one Database, equal contents.
    struct ChangeStamp {
        std::int64_t dataVersion = 0;
        std::int64_t changes = 0;
        std::uint64_t rollbacks = 0;
        std::uint64_t deferredInserts = 0;
        bool operator==(const ChangeStamp&) const = default;
    };
    ChangeStamp changeStamp() const;

    std::uint64_t fileSize();
    std::uint64_t usedSize(); // the bytes of pages not on the free list
    // Rewrites the file without its free pages; refused (false) while another connection of the process is open.
    [[nodiscard]] Result<bool> compact();
    // Copies the write-ahead log into the file and empties it, outside a transaction: true when the log is empty
    // after it. A reader still on an older snapshot is waited for a moment only; what it holds stays in the log until
    // the next checkpoint.
    bool checkpoint();
    // Lets go of what the connection keeps between transactions (cached lists and rows, the entries of objects
    // gone, SQLite's pages): when a burst of work has ended, so that an idle program does not hold it. Later
    // reads load what they need again. Inside a transaction it does nothing.
    void releaseMemory();
    static void releaseThreadMemory();   // releaseMemory() of each connection the calling thread has open
    std::int64_t pageCacheBytes() const; // what SQLite's page cache of this connection holds
    const std::filesystem::path& path() const;
    bool isClosed() const; // any thread that may use it: closeAll() ended it

private:
    struct Connection; // the SQLite details stay in Database.cpp
    friend class Object;
    friend class ListCore;
    friend class BacklinksCore;
    friend struct Adder;
    friend class ResultsCore;
    friend class QueryCompiler;
    friend struct ObjectObservation;

    explicit Database(std::unique_ptr<Connection> connection);
    void didCommit();   // the bookkeeping after a COMMIT
    void didRollBack(); // the bookkeeping after a ROLLBACK
    void checkUsable() const;
    Connection& connection() const;

    std::unique_ptr<Connection> m_connection;
    std::thread::id m_thread;
};

} // namespace tarvel::platform
