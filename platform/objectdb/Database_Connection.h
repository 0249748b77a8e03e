#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

#include "platform/objectdb/Database.h"
#include "platform/objectdb/ListCache.h"
#include "platform/objectdb/Observation.h"
#include "platform/support/Handle.h"

namespace tarvel::platform {

using SqliteConnection = Handle<sqlite3, sqlite3_close_v2>;
using SqliteStatement = Handle<sqlite3_stmt, sqlite3_finalize>;

// What one connection keeps beside its SQLite handle: prepared statements, the identity map of live objects, the
// caches of stored lists and the resolved links between the types. Private to this folder.
struct Database::Connection {
    struct Table {
        std::vector<const ObjectSchema*> targets;   // per property: the target type of a link or list
        std::vector<std::string> backlinkSql;       // per backlinks property
        std::vector<const ObjectSchema*> referrers; // types with a list or link to this type
        // For the lists whose elements are this type: which columns they keep values of, and a count that moves
        // whenever a row's kept column may have changed, which makes every list read those values again.
        std::vector<bool> keyColumns;
        std::uint64_t keyEpoch = 0;
    };
    struct RowKey {
        const ObjectSchema* type;
        std::int64_t key;
        bool operator==(const RowKey&) const = default;
    };
    struct RowKeyHash {
        std::size_t operator()(const RowKey& row) const {
            return std::hash<const void*>()(row.type) ^ (std::hash<std::int64_t>()(row.key) * 0x9E3779B97F4A7C15ULL);
        }
    };
    using ListKey = std::tuple<const ObjectSchema*, int, std::int64_t>; // owner type, stored property, owner key
    // Column values of one row read inside a transaction, by property index.
    using CachedRow = std::vector<std::pair<int, Value>>;

    Configuration configuration;
    SqliteConnection db;
    std::unordered_map<const std::string*, SqliteStatement> statements;
    std::unordered_map<std::string, std::shared_ptr<SqliteStatement>> queries;
    std::unordered_map<const ObjectSchema*, Table> tables;
    std::unordered_map<RowKey, std::weak_ptr<Object>, RowKeyHash> instances;
    std::size_t instancesAtLastSweep = 0;
    std::vector<std::shared_ptr<Object>> pinned; // the instances handed out in the open write transaction
    std::uint64_t transaction = 0;               // counts the write transactions begun
    std::map<ListKey, ListCache> lists;
    // Values read inside transactions, so a binary search over a list or a key read again costs no statement. Only
    // this connection's own statements can change a row while it is in a transaction, and each one it runs reports
    // the row through rowChanged, which drops it; another connection's commit clears the whole table when the next
    // transaction begins (validateCaches), and so does a rollback.
    std::unordered_map<RowKey, CachedRow, RowKeyHash> columns;
    // What `columns` has taken since it was last emptied, in bytes, removals not counted: the bound is on memory,
    // and a refresh of thousands of feeds reads rows of every size.
    std::size_t cachedBytes = 0;
    void clearCachedRows() {
        columns.clear();
        cachedBytes = 0;
    }
    // Room for a row or a value of `bytes` more: the whole cache goes when the bound would be passed.
    void makeCacheRoom(std::size_t bytes);
    // Keeps a value read inside a transaction, unless the row has one for the column already or it is a long text
    // (kept too with anyLength, for values asked for right after; the bound on bytes still holds).
    void rememberRead(const ObjectSchema& type, std::int64_t key, int property, Value value, bool anyLength = false);
    // The rows that primary keys named inside the open write transaction (0: no row), and each singleton's row, so a
    // store step that asks for the same account, feed or article again costs no statement. Only this connection
    // writes while the transaction is open: an insert records its key, a delete of any row of the type (cascades
    // included, through rowChanged), a write of the key column and a rollback drop the type's entries, and the
    // transaction's end drops them all.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    using KeysByText = std::unordered_map<std::string, std::int64_t, TextHash, std::equal_to<>>;
    std::unordered_map<const ObjectSchema*, KeysByText> primaryKeys;
    std::unordered_map<const ObjectSchema*, std::int64_t> singletons;
    std::vector<RowKey> added; // the rows rememberInserted kept in the open write transaction
    std::map<std::string, const ObjectSchema*, std::less<>> typesByTable;
    std::int64_t dataVersion = -1;
    bool inWrite = false;
    bool inRead = false;
    bool closed = false;
    // The column writeColumn is writing, so that rowChanged knows which column of the row its update changed.
    const ObjectSchema* writingType = nullptr;
    int writingColumn = -1;
    // The table rowChanged saw last, by SQLite's pointer to its name, and what it resolved to.
    const char* changedTableName = nullptr;
    const ObjectSchema* changedTableType = nullptr;
    ChangeSet::Rows* changedTableRows = nullptr; // in `changes`; null whenever `changes` is emptied
    ChangeSet changes;               // what the open write transaction changed, for the observers after the commit
    std::uint64_t rollbacks = 0;     // a rollback takes back changes that total_changes still counts
    std::int64_t changesAtBegin = 0; // total_changes when the open write transaction began
    // While deferListInserts holds, an insertion takes its place in the cached list at once, unranked and without a
    // row, and the list's new rows are ranked and written together (flushList): at the commit, and before a
    // statement that names the list's table, a removal from the list or a delete runs.
    bool deferringListInserts = false;
    std::set<ListKey> pendingLists;
    std::uint64_t deferredInserts = 0; // in the stamp: a deferred insertion changes what the list's queries read

    // What a connection can see changes exactly when this does: another connection's commit, a write of its own, or
    // a rollback. Results keep what they read only while it stays the same.
    struct Stamp {
        std::int64_t dataVersion;
        std::int64_t changes;
        std::uint64_t rollbacks;
        std::uint64_t deferredInserts;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stamp();

    // Each statement is reset after every use, so one text needs one prepared statement.
    sqlite3_stmt* statement(const std::string& sql);
    // A query's statement by its text, shared by every result of that text: each use steps it to its end before the
    // next. A result keeps its own reference, so dropping the table when it grows large strands nobody.
    std::shared_ptr<SqliteStatement> queryStatement(const std::string& sql);
    [[noreturn]] void fatal(const std::string& what) const;
    void exec(const std::string& sql);
    void step(sqlite3_stmt* statement); // a statement that returns no rows; fatal on failure
    std::int64_t pragmaInteger(const char* sql);

    const Table& table(const ObjectSchema& type) const;
    Table& table(const ObjectSchema& type);
    // The value of an element's column, kept in the list's cache when it is a number or null.
    Value listValue(ListCache& cache, std::size_t index, const ObjectSchema& targetType, int column);
    std::shared_ptr<Object> instance(const std::shared_ptr<Database>& database, const ObjectSchema& type,
                                     std::int64_t key);
    void pin(const std::shared_ptr<Object>& object); // keeps the one instance of a row alive until the commit
    void forget(const ObjectSchema& type, std::int64_t key);
    Value readColumn(const ObjectSchema& type, std::int64_t key, int property);
    Value readStoredColumn(const ObjectSchema& type, std::int64_t key, int property); // past the cache
    void writeColumn(const ObjectSchema& type, std::int64_t key, int property, const Value& value);
    bool rowExists(const ObjectSchema& type, std::int64_t key);
    // The row a primary key named earlier in this write transaction: nullopt when not known, 0 when there is none.
    std::optional<std::int64_t> knownKey(const ObjectSchema& type, std::string_view primaryKey) const;
    void rememberKey(const ObjectSchema& type, std::string_view primaryKey, std::int64_t key);
    void forgetKeys(const ObjectSchema& type);
    // What a row was inserted with, as reading it back would give it; the linked columns as bound.
    void rememberInserted(const ObjectSchema& type, std::int64_t key, CachedRow values);
    // At the commit: the texts of the rows remembered from their insert are dropped, their numbers kept, so a session
    // that stores many articles holds what a later binary search over a list reads, not every article's texts.
    void trimAdded();

    // Drops every cached list when another connection committed since this one last looked.
    void validateCaches();
    void clearCaches();
    // The automatic checkpoint's interval in pages of the file's size (32 MB of log).
    void setCheckpointInterval();
    ListCache& list(const ObjectSchema& type, int property, std::int64_t owner); // with its waiting targets merged
    ListCache& loadedList(const ObjectSchema& type, int property, std::int64_t owner); // as cached
    void listInsert(const ObjectSchema& type, int property, std::int64_t owner, std::size_t index, std::int64_t target);
    // Inserts after the elements whose `column` is not smaller than the target's, in a list kept in descending order
    // of that column; while insertions are deferred the target waits in the cache and the list's waiting targets
    // are merged together when it is next read (list(), flushList).
    void listInsertOrdered(const ObjectSchema& type, int property, std::int64_t owner, std::int64_t target, int column,
                           const Value& value);
    void mergeOrdered(ListCache& cache, const ObjectSchema& targetType);
    // The first index from `from` whose element's `column` is smaller than `value`, by halving.
    std::size_t orderedIndex(ListCache& cache, std::size_t from, const ObjectSchema& targetType, int column,
                             double value);
    void listRemove(const ObjectSchema& type, int property, std::int64_t owner, std::size_t index);
    void listRemoveAll(const ObjectSchema& type, int property, std::int64_t owner);
    void respace(const ObjectSchema& type, int property, ListCache& cache, std::size_t gap);
    void flushLists();
    void flushListsNamedIn(sqlite3_stmt* statement); // the pending lists whose table the statement reads or writes
    void flushList(ListKey key);                     // by value: the key may be the pending set's own
    void rankRun(const ObjectSchema& type, int property, ListCache& cache, std::size_t first, std::size_t end);
    // Deletes rows of one type by key (each list row and link to them goes with them) and invalidates their objects.
    void removeRows(const ObjectSchema& type, const std::vector<std::int64_t>& keys);
    // The cached lists after rows of a type were deleted: lists they owned go, their entries leave other lists.
    void forgetDeleted(const ObjectSchema& type, const std::vector<std::int64_t>& keys);

    void endTransaction(const char* sql);
    // SQLite's report of every row a statement changed, cascades included.
    static void rowChanged(void* connection, int operation, const char* database, const char* table, sqlite3_int64 row);
    void listChanged(const ObjectSchema& type, std::int64_t owner); // the owner counts as written
    // True when it packed an older file's texts: their rows now leave most of their pages empty.
    Result<bool> createSchema();
};

// A text is copied unless the caller keeps the value alive until the statement has been stepped and reset.
void bindValue(sqlite3_stmt* statement, int index, const Value& value, bool outlivesStep = false);
// A value written to a property's column: a packed property's long text goes in packed.
void bindColumnValue(sqlite3_stmt* statement, int index, const Property& property, const Value& value,
                     bool outlivesStep = false);
Value columnValue(sqlite3_stmt* statement, int column); // a packed text reads as its text

} // namespace tarvel::platform
