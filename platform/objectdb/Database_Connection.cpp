#include "platform/objectdb/Database_Connection.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_set>

#include "platform/objectdb/Object.h"
#include "platform/objectdb/PackedText.h"
#include "platform/support/Check.h"
#include "platform/support/Log.h"

namespace tarvel::platform {

namespace {

// The rank step between neighbours when a list is appended to or respaced.
constexpr double kSpacing = 1024;
// Long texts (an article's content) are read when asked for and never held.
constexpr std::size_t kLongestCachedText = 256;
constexpr std::size_t kCachedRowsAtMost = 100000;
// 16 MB per connection: a refresh of 2,000 feeds filled 95 MB of rows before the count bound was reached.
constexpr std::size_t kCachedBytesAtMost = 16u << 20;
// A row's map node with its key and value vector, and one cached value, as the allocator counts them.
constexpr std::size_t kCachedRowBytes = 96;
constexpr std::size_t kCachedValueBytes = sizeof(std::pair<int, tarvel::platform::Value>);

std::size_t cachedValueBytes(const tarvel::platform::Value& value) {
    const auto* text = std::get_if<std::string>(&value);
    return kCachedValueBytes + (text && text->size() >= 16 ? text->size() + 1 : 0);
}

// The rank of a deferred insertion until its list is written.
constexpr double kUnranked = std::numeric_limits<double>::quiet_NaN();
// List rows one deferred write puts in a statement: 4 values each, well under SQLite's limit of bound values.
constexpr std::size_t kRowsPerInsert = 64;

// The first rank and the step that number `slots` entries in order in place of the cache's entries [lo, hi), between
// the ranks beside them, in the first `share` of that gap; none when it leaves too little room.
std::optional<std::pair<double, double>> spreadRanks(ListCache& cache, std::size_t lo, std::size_t hi,
                                                     std::size_t slots, double share = 1) {
    const std::size_t n = cache.size();
    if (lo == 0 && hi == n)
        return std::make_pair(0.0, kSpacing);
    if (lo == 0)
        return std::make_pair(cache.at(hi).rank - static_cast<double>(slots) * kSpacing, kSpacing);
    if (hi == n)
        return std::make_pair(cache.at(lo - 1).rank + kSpacing, kSpacing);
    const double left = cache.at(lo - 1).rank;
    const double right = cache.at(hi).rank;
    const double spacing = (right - left) * share / static_cast<double>(slots + 1);
    // A step of 1e-13 of the ranks' size is still hundreds of doubles wide; a coarser floor made a long list that
    // fills batch by batch renumber its neighbours ever more often (each a statement per row) as it grew.
    if (spacing <= std::max({std::fabs(left), std::fabs(right), 1.0}) * 1e-13)
        return std::nullopt;
    return std::make_pair(left + spacing, spacing);
}

} // namespace

void bindValue(sqlite3_stmt* statement, int index, const Value& value, bool outlivesStep) {
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        sqlite3_bind_int64(statement, index, *integer);
    else if (const auto* real = std::get_if<double>(&value))
        sqlite3_bind_double(statement, index, *real);
    else if (const auto* text = std::get_if<std::string>(&value))
        sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                          outlivesStep ? SQLITE_STATIC : SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(statement, index);
}

void bindColumnValue(sqlite3_stmt* statement, int index, const Property& property, const Value& value,
                     bool outlivesStep) {
    // A column packed against another is packed by its statements, which read the other column.
    const bool packs = property.packed && property.packedAgainst.empty();
    if (const auto* text = packs ? std::get_if<std::string>(&value) : nullptr) {
        if (auto packed = packedText(*text)) {
            sqlite3_bind_blob64(statement, index, packed->data(), packed->size(), SQLITE_TRANSIENT);
            return;
        }
    }
    bindValue(statement, index, value, outlivesStep);
}

Value columnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(statement, column);
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(statement, column));
        return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
    }
    case SQLITE_BLOB: {
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(statement, column));
        return unpackedText({blob ? blob : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column))});
    }
    default:
        return {};
    }
}

sqlite3_stmt* Database::Connection::statement(const std::string& sql) {
    auto& slot = statements[&sql];
    if (!slot) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v3(db.get(), sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &raw,
                               nullptr) != SQLITE_OK)
            fatal("prepare " + sql);
        slot.reset(raw);
    }
    return slot.get();
}

std::shared_ptr<SqliteStatement> Database::Connection::queryStatement(const std::string& sql) {
    constexpr std::size_t kKeptQueries = 512; // query texts vary with the length of their "in" lists
    auto found = queries.find(sql);
    if (found != queries.end())
        return found->second;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v3(db.get(), sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &raw,
                           nullptr) != SQLITE_OK)
        fatal("prepare " + sql);
    auto statement = std::make_shared<SqliteStatement>(raw);
    if (queries.size() >= kKeptQueries)
        queries.clear();
    queries.emplace(sql, statement);
    return statement;
}

void Database::Connection::fatal(const std::string& what) const {
    logLine("Database: cannot " + what + ": " + (db ? sqlite3_errmsg(db.get()) : "no connection"));
    std::abort();
}

void Database::Connection::exec(const std::string& sql) {
    if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fatal("run " + sql);
}

void Database::Connection::step(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        fatal(std::string("run ") + sqlite3_sql(statement));
}

std::int64_t Database::Connection::pragmaInteger(const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql, -1, &raw, nullptr) != SQLITE_OK)
        fatal(sql);
    SqliteStatement statement(raw);
    if (sqlite3_step(raw) != SQLITE_ROW)
        fatal(sql);
    return sqlite3_column_int64(raw, 0);
}

void Database::Connection::endTransaction(const char* sql) {
    // A failed commit leaves the process with changes it believes stored; nobody could carry on from there.
    if (sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fatal(std::string("end a transaction with ") + sql);
}

const Database::Connection::Table& Database::Connection::table(const ObjectSchema& type) const {
    auto found = tables.find(&type);
    TARVEL_CHECK(found != tables.end()); // the type is part of the configuration
    return found->second;
}

Database::Connection::Table& Database::Connection::table(const ObjectSchema& type) {
    auto found = tables.find(&type);
    TARVEL_CHECK(found != tables.end());
    return found->second;
}

Value Database::Connection::listValue(ListCache& cache, std::size_t index, const ObjectSchema& targetType, int column) {
    Table& target = table(targetType);
    if (cache.keyProperty() != column || cache.keyEpoch() != target.keyEpoch) {
        if (target.keyColumns.empty())
            target.keyColumns.resize(targetType.properties().size());
        target.keyColumns[static_cast<std::size_t>(column)] = true;
        cache.resetKeys(column, target.keyEpoch);
    }
    ListCache::Entry& entry = cache.at(index);
    if (cache.hasKey(entry)) {
        switch (entry.key) {
        case ListCache::Entry::Key::null:
            return {};
        case ListCache::Entry::Key::integer:
            return entry.keyBits;
        case ListCache::Entry::Key::real:
            return std::bit_cast<double>(entry.keyBits);
        case ListCache::Entry::Key::unknown:
            break;
        }
    }
    Value value = readColumn(targetType, entry.target, column);
    if (std::holds_alternative<std::monostate>(value))
        cache.setKey(entry, ListCache::Entry::Key::null, 0);
    else if (const auto* integer = std::get_if<std::int64_t>(&value))
        cache.setKey(entry, ListCache::Entry::Key::integer, *integer);
    else if (const auto* real = std::get_if<double>(&value))
        cache.setKey(entry, ListCache::Entry::Key::real, std::bit_cast<std::int64_t>(*real));
    return value;
}

std::shared_ptr<Object> Database::Connection::instance(const std::shared_ptr<Database>& database,
                                                       const ObjectSchema& type, std::int64_t key) {
    auto& slot = instances[{&type, key}];
    auto object = slot.lock();
    if (!object) {
        object = type.make();
        object->m_unmanaged.reset();
        object->m_database = database;
        object->m_key = key;
        slot = object;
        // Sweep the entries of dead objects now and then, so the map tracks the live ones.
        if (instances.size() > 2 * instancesAtLastSweep + 1024) {
            std::erase_if(instances, [](const auto& entry) { return entry.second.expired(); });
            instancesAtLastSweep = instances.size();
        }
    }
    pin(object);
    return object;
}

void Database::Connection::pin(const std::shared_ptr<Object>& object) {
    if (inWrite && object->m_pinnedIn != transaction) {
        object->m_pinnedIn = transaction;
        pinned.push_back(object);
    }
}

void Database::Connection::forget(const ObjectSchema& type, std::int64_t key) {
    instances.erase({&type, key});
    columns.erase({&type, key});
}

Value Database::Connection::readColumn(const ObjectSchema& type, std::int64_t key, int property) {
    const bool caching = inWrite || inRead;
    CachedRow* cached = nullptr;
    if (caching) {
        auto found = columns.find({&type, key});
        if (found != columns.end()) {
            cached = &found->second;
            for (const auto& [index, value] : *cached) {
                if (index == property)
                    return value;
            }
        }
    }
    Value value = readStoredColumn(type, key, property);
    if (caching)
        rememberRead(type, key, property, value);
    return value;
}

void Database::Connection::rememberRead(const ObjectSchema& type, std::int64_t key, int property, Value value,
                                        bool anyLength) {
    if (const auto* text = std::get_if<std::string>(&value); text && text->size() > kLongestCachedText && !anyLength)
        return;
    auto found = columns.find({&type, key});
    if (found != columns.end())
        for (const auto& entry : found->second)
            if (entry.first == property)
                return;
    bool fresh = found == columns.end();
    const std::size_t bytes = cachedValueBytes(value);
    if (cachedBytes + bytes + (fresh ? kCachedRowBytes : 0) > kCachedBytesAtMost ||
        (fresh && columns.size() >= kCachedRowsAtMost)) {
        clearCachedRows();
        fresh = true;
    }
    CachedRow& row = fresh ? columns[{&type, key}] : found->second;
    row.emplace_back(property, std::move(value));
    cachedBytes += bytes + (fresh ? kCachedRowBytes : 0);
}

Value Database::Connection::readStoredColumn(const ObjectSchema& type, std::int64_t key, int property) {
    sqlite3_stmt* select = statement(type.selectSql(property));
    sqlite3_bind_int64(select, 1, key);
    const int rc = sqlite3_step(select);
    if (rc != SQLITE_ROW) {
        sqlite3_reset(select);
        if (rc == SQLITE_DONE)
            TARVEL_CHECK(!"an object whose row was deleted is not read");
        fatal("read " + type.name() + "." + type.property(property).name);
    }
    Value value = columnValue(select, 0);
    sqlite3_reset(select);
    return value;
}

void Database::Connection::writeColumn(const ObjectSchema& type, std::int64_t key, int property, const Value& value) {
    TARVEL_CHECK(inWrite); // setters of managed objects run inside a write transaction
    if (property == type.primaryKeyIndex())
        forgetKeys(type);
    // The statement leaves a row that holds the value already alone, so writing it again notifies nobody.
    sqlite3_stmt* update = statement(type.updateSql(property));
    bindColumnValue(update, 1, type.property(property), value, true);
    sqlite3_bind_int64(update, 2, key);
    writingType = &type;
    writingColumn = property;
    step(update);
    writingType = nullptr;
    writingColumn = -1;
}

void Database::Connection::rowChanged(void* connection, int operation, const char*, const char* table,
                                      sqlite3_int64 row) {
    auto& c = *static_cast<Connection*>(connection);
    if (!c.inWrite)
        return; // the schema's own rows, made while the file is set up
    // A statement reports its table by the same name pointer each time, so a run of rows costs one lookup.
    if (table != c.changedTableName || !c.changedTableRows) {
        auto type = c.typesByTable.find(std::string_view(table));
        c.changedTableName = table;
        c.changedTableType = type != c.typesByTable.end() ? type->second : nullptr;
        c.changedTableRows = &c.changes.tables[table];
    }
    if (const ObjectSchema* type = c.changedTableType) {
        if (!c.columns.empty())
            c.columns.erase({type, row});
        if (operation == SQLITE_DELETE && (!c.primaryKeys.empty() || !c.singletons.empty()))
            c.forgetKeys(*type);
        if (operation == SQLITE_UPDATE) {
            // Lists keep values of some columns of their elements: an update of one of them, or of columns nobody
            // named, makes them read again.
            Table& changed = c.table(*type);
            const bool known = c.writingType == type;
            if (!changed.keyColumns.empty() &&
                (!known || changed.keyColumns[static_cast<std::size_t>(c.writingColumn)]))
                ++changed.keyEpoch;
        }
    }
    // Observers read the rows of their types' tables only; any other table (a list's) counts by its name.
    if (!c.changedTableType)
        return;
    auto& rows = *c.changedTableRows;
    if (operation == SQLITE_DELETE)
        rows.deleted.insert(row);
    else
        rows.written.insert(row);
}

void Database::Connection::listChanged(const ObjectSchema& type, std::int64_t owner) {
    changes.tables[type.name()].written.insert(owner);
}

bool Database::Connection::rowExists(const ObjectSchema& type, std::int64_t key) {
    sqlite3_stmt* exists = statement(type.existsSql());
    sqlite3_bind_int64(exists, 1, key);
    const int rc = sqlite3_step(exists);
    sqlite3_reset(exists);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fatal("read " + type.name());
    return rc == SQLITE_ROW;
}

std::optional<std::int64_t> Database::Connection::knownKey(const ObjectSchema& type,
                                                           std::string_view primaryKey) const {
    if (!inWrite)
        return std::nullopt;
    auto keys = primaryKeys.find(&type);
    if (keys == primaryKeys.end())
        return std::nullopt;
    auto found = keys->second.find(primaryKey);
    if (found == keys->second.end())
        return std::nullopt;
    return found->second;
}

void Database::Connection::rememberKey(const ObjectSchema& type, std::string_view primaryKey, std::int64_t key) {
    if (!inWrite)
        return;
    auto& keys = primaryKeys[&type];
    auto found = keys.find(primaryKey);
    if (found != keys.end())
        found->second = key;
    else
        keys.emplace(std::string(primaryKey), key);
}

void Database::Connection::forgetKeys(const ObjectSchema& type) {
    primaryKeys.erase(&type);
    singletons.erase(&type);
}

void Database::Connection::rememberInserted(const ObjectSchema& type, std::int64_t key, CachedRow values) {
    // Only a value the column's affinity keeps as it is reads back the same; the others are read when asked.
    std::erase_if(values, [&](const std::pair<int, Value>& entry) {
        const Value& value = entry.second;
        if (std::holds_alternative<std::monostate>(value))
            return false;
        switch (type.property(entry.first).type) {
        case PropertyType::string:
            return !std::holds_alternative<std::string>(value) ||
                   std::get<std::string>(value).size() > kLongestCachedText;
        case PropertyType::integer:
        case PropertyType::boolean:
        case PropertyType::link:
            return !std::holds_alternative<std::int64_t>(value);
        case PropertyType::real:
        case PropertyType::date:
            return !std::holds_alternative<double>(value) || std::isnan(std::get<double>(value));
        default:
            return true;
        }
    });
    if (values.empty())
        return;
    std::size_t bytes = kCachedRowBytes;
    for (const auto& [index, value] : values)
        bytes += cachedValueBytes(value);
    makeCacheRoom(bytes);
    columns[{&type, key}] = std::move(values);
    cachedBytes += bytes;
    added.push_back({&type, key});
}

void Database::Connection::makeCacheRoom(std::size_t bytes) {
    if (columns.size() >= kCachedRowsAtMost || cachedBytes + bytes > kCachedBytesAtMost)
        clearCachedRows();
}

void Database::Connection::trimAdded() {
    for (const auto& row : added) {
        auto found = columns.find(row);
        if (found == columns.end())
            continue;
        std::erase_if(found->second,
                      [](const auto& entry) { return std::holds_alternative<std::string>(entry.second); });
        if (found->second.empty())
            columns.erase(found);
    }
    added.clear();
}

Database::Connection::Stamp Database::Connection::stamp() {
    static const std::string kDataVersion = "PRAGMA data_version";
    sqlite3_stmt* version = statement(kDataVersion);
    if (sqlite3_step(version) != SQLITE_ROW)
        fatal(kDataVersion);
    const std::int64_t seen = sqlite3_column_int64(version, 0);
    sqlite3_reset(version);
    return {seen, sqlite3_total_changes64(db.get()), rollbacks, deferredInserts};
}

void Database::Connection::removeRows(const ObjectSchema& type, const std::vector<std::int64_t>& keys) {
    TARVEL_CHECK(inWrite);
    flushLists(); // the deletes cascade into list rows
    sqlite3_stmt* remove = statement(type.deleteSql());
    for (std::int64_t key : keys) {
        sqlite3_bind_int64(remove, 1, key);
        step(remove);
        auto found = instances.find({&type, key});
        if (found != instances.end()) {
            if (auto object = found->second.lock())
                object->m_deleted = true;
            instances.erase(found);
        }
    }
    forgetDeleted(type, keys);
}

void Database::Connection::validateCaches() {
    const std::int64_t version = pragmaInteger("PRAGMA data_version");
    if (version != dataVersion) {
        lists.clear();
        clearCachedRows();
    }
    dataVersion = version;
}

void Database::Connection::setCheckpointInterval() {
    constexpr std::int64_t kCheckpointBytes = 32 << 20;
    const std::int64_t pageBytes = std::max<std::int64_t>(pragmaInteger("PRAGMA page_size"), 512);
    exec("PRAGMA wal_autocheckpoint=" + std::to_string(kCheckpointBytes / pageBytes));
}

void Database::Connection::clearCaches() {
    lists.clear();
    clearCachedRows();
    primaryKeys.clear();
    singletons.clear();
    added.clear();
    dataVersion = -1;
}

ListCache& Database::Connection::list(const ObjectSchema& type, int property, std::int64_t owner) {
    ListCache& cache = loadedList(type, property, owner);
    if (cache.hasOrdered())
        mergeOrdered(cache, *table(type).targets[static_cast<std::size_t>(property)]);
    return cache;
}

ListCache& Database::Connection::loadedList(const ObjectSchema& type, int property, std::int64_t owner) {
    // Outside a transaction every statement sees the newest commit, so the cache is checked on every use.
    if (!inWrite && !inRead)
        validateCaches();
    const ListKey listKey{&type, property, owner};
    auto found = lists.find(listKey);
    if (found != lists.end())
        return found->second;
    sqlite3_stmt* load = statement(type.listSql(property).load);
    sqlite3_bind_int64(load, 1, owner);
    std::vector<ListCache::Entry> entries;
    int rc;
    while ((rc = sqlite3_step(load)) == SQLITE_ROW)
        entries.push_back(
            {sqlite3_column_double(load, 0), sqlite3_column_int64(load, 1), sqlite3_column_int64(load, 2)});
    sqlite3_reset(load);
    if (rc != SQLITE_DONE)
        fatal("read the list " + type.name() + "." + type.property(property).name);
    ListCache& cache = lists[listKey];
    cache.assign(std::move(entries));
    return cache;
}

void Database::Connection::listInsert(const ObjectSchema& type, int property, std::int64_t owner, std::size_t index,
                                      std::int64_t target) {
    TARVEL_CHECK(inWrite);
    const ListKey key{&type, property, owner};
    ListCache& cache = list(type, property, owner);
    TARVEL_CHECK(index <= cache.size());
    if (deferringListInserts) {
        cache.insert(index, {kUnranked, target, 0});
        pendingLists.insert(key);
        ++deferredInserts;
        listChanged(type, owner);
        return;
    }
    if (pendingLists.count(key))
        flushList(key); // the neighbours' ranks
    auto rankAt = [&](std::size_t gap) -> std::optional<double> {
        const std::size_t n = cache.size();
        if (n == 0)
            return 0.0;
        if (gap == 0)
            return cache.at(0).rank - kSpacing;
        if (gap == n)
            return cache.at(n - 1).rank + kSpacing;
        const double below = cache.at(gap - 1).rank;
        const double above = cache.at(gap).rank;
        const double middle = below + (above - below) / 2;
        if (below < middle && middle < above)
            return middle;
        return std::nullopt;
    };
    auto rank = rankAt(index);
    if (!rank) {
        respace(type, property, cache, index);
        rank = rankAt(index);
        TARVEL_CHECK(rank.has_value());
    }
    sqlite3_stmt* insert = statement(type.listSql(property).insert);
    sqlite3_bind_int64(insert, 1, owner);
    sqlite3_bind_double(insert, 2, *rank);
    sqlite3_bind_int64(insert, 3, target);
    step(insert);
    listChanged(type, owner);
    cache.insert(index, {*rank, target, sqlite3_last_insert_rowid(db.get())});
}

void Database::Connection::listInsertOrdered(const ObjectSchema& type, int property, std::int64_t owner,
                                             std::int64_t target, int column, const Value& value) {
    TARVEL_CHECK(inWrite);
    ListCache& cache = loadedList(type, property, owner); // what waits stays waiting
    const double number = realValue(value).value_or(0);
    if (!deferringListInserts) {
        const auto& targetType = *table(type).targets[static_cast<std::size_t>(property)];
        if (cache.hasOrdered())
            mergeOrdered(cache, targetType);
        listInsert(type, property, owner, orderedIndex(cache, 0, targetType, column, number), target);
        return;
    }
    cache.addOrdered(column, {number, std::holds_alternative<double>(value), target});
    pendingLists.insert({&type, property, owner});
    ++deferredInserts;
    listChanged(type, owner);
}

void Database::Connection::mergeOrdered(ListCache& cache, const ObjectSchema& targetType) {
    const int column = cache.orderedColumn();
    auto waiting = cache.takeOrdered();
    // Sorted with their ties in the order they came, and each placed after the listed elements of its value: the
    // order single insertions one after another give, found with one search per element over the listed ones.
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const ListCache::Ordered& a, const ListCache::Ordered& b) { return a.value > b.value; });
    std::vector<std::size_t> places;
    places.reserve(waiting.size());
    std::size_t from = 0;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        // A tie with the element before goes where it went, after the listed elements of their value.
        if (i == 0 || !(waiting[i].value == waiting[i - 1].value))
            from = orderedIndex(cache, from, targetType, column, waiting[i].value);
        places.push_back(from);
    }
    // The searches left the cache keeping this column's values, so the new entries can keep theirs.
    const bool keepsValues = cache.size() > 0 && cache.keyProperty() == column;
    std::vector<ListCache::Entry> entries;
    entries.reserve(waiting.size());
    for (const auto& element : waiting) {
        ListCache::Entry& made = entries.emplace_back(ListCache::Entry{kUnranked, element.target, 0});
        if (keepsValues && element.isReal)
            cache.setKey(made, ListCache::Entry::Key::real, std::bit_cast<std::int64_t>(element.value));
    }
    cache.insertAt(places, std::move(entries));
}

std::size_t Database::Connection::orderedIndex(ListCache& cache, std::size_t from, const ObjectSchema& targetType,
                                               int column, double value) {
    std::size_t lo = from, hi = cache.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (realValue(listValue(cache, mid, targetType, column)).value_or(0) < value)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

void Database::Connection::flushLists() {
    while (!pendingLists.empty())
        flushList(*pendingLists.begin());
}

void Database::Connection::flushListsNamedIn(sqlite3_stmt* statement) {
    if (pendingLists.empty())
        return;
    const std::string_view sql = sqlite3_sql(statement);
    for (auto it = pendingLists.begin(); it != pendingLists.end();) {
        const auto& [type, property, owner] = *it;
        if (sql.find(type->listSql(property).table) == std::string_view::npos) {
            ++it;
            continue;
        }
        const ListKey key = *it++;
        flushList(key);
    }
}

void Database::Connection::flushList(ListKey key) {
    const auto& [type, property, owner] = key;
    pendingLists.erase(key);
    auto found = lists.find(key);
    if (found == lists.end())
        return;
    ListCache& cache = found->second;
    if (cache.hasOrdered())
        mergeOrdered(cache, *table(*type).targets[static_cast<std::size_t>(property)]);
    // One walk over the chunks holding new entries finds their runs of unranked ones.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    cache.forEachUnwrittenChunk([&](std::size_t index, const ListCache::Entry& entry) {
        if (!std::isnan(entry.rank))
            return;
        if (!runs.empty() && runs.back().second == index)
            ++runs.back().second;
        else
            runs.emplace_back(index, index + 1);
    });
    for (const auto& [first, end] : runs)
        if (std::isnan(cache.at(first).rank)) // a wider window of an earlier run may have ranked it
            rankRun(*type, property, cache, first, end);
    std::vector<ListCache::Entry*> unwritten;
    cache.forEachUnwrittenChunk([&](std::size_t, ListCache::Entry& entry) {
        if (entry.row == 0)
            unwritten.push_back(&entry);
    });
    cache.markWritten(); // the rows are written below
    if (unwritten.empty())
        return;
    // In list order, so the order index takes its new entries in one pass; with their rows numbered here, one
    // statement writes many of them and each entry still knows its row.
    const auto& sql = type->listSql(property);
    sqlite3_stmt* lastRow = statement(sql.lastRow);
    if (sqlite3_step(lastRow) != SQLITE_ROW)
        fatal(sql.lastRow);
    const std::int64_t last = sqlite3_column_int64(lastRow, 0);
    sqlite3_reset(lastRow);
    if (last > std::numeric_limits<std::int64_t>::max() - static_cast<std::int64_t>(unwritten.size())) {
        // SQLite picks free rows at random past the largest one.
        sqlite3_stmt* insert = statement(sql.insert);
        for (ListCache::Entry* entry : unwritten) {
            sqlite3_bind_int64(insert, 1, owner);
            sqlite3_bind_double(insert, 2, entry->rank);
            sqlite3_bind_int64(insert, 3, entry->target);
            step(insert);
            entry->row = sqlite3_last_insert_rowid(db.get());
        }
        return;
    }
    std::int64_t next = last + 1;
    for (std::size_t first = 0; first < unwritten.size(); first += kRowsPerInsert) {
        const std::size_t count = std::min(kRowsPerInsert, unwritten.size() - first);
        std::string rows = "INSERT INTO " + sql.table + " (rowid, \"owner\", \"rank\", \"target\") VALUES (?, ?, ?, ?)";
        for (std::size_t i = 1; i < count; ++i)
            rows += ", (?, ?, ?, ?)";
        auto insert = queryStatement(rows);
        int slot = 1;
        for (std::size_t i = first; i < first + count; ++i) {
            ListCache::Entry& entry = *unwritten[i];
            entry.row = next++;
            sqlite3_bind_int64(insert->get(), slot++, entry.row);
            sqlite3_bind_int64(insert->get(), slot++, owner);
            sqlite3_bind_double(insert->get(), slot++, entry.rank);
            sqlite3_bind_int64(insert->get(), slot++, entry.target);
        }
        step(insert->get());
    }
}

void Database::Connection::rankRun(const ObjectSchema& type, int property, ListCache& cache, std::size_t first,
                                   std::size_t end) {
    // The run takes the first half of the gap between its ranked neighbours: an ordered list's later entries of the
    // same value come right after it, so a list filled batch by batch at one place halves that gap each time rather
    // than leaving a run's share of it. Where the gap is too narrow, the fewest neighbours around it are renumbered
    // with it, a whole list only in the worst case. Unranked entries right of the window join it.
    const std::size_t n = cache.size();
    for (std::size_t half = 0;; half = half == 0 ? 8 : half * 4) {
        const std::size_t lo = first > half ? first - half : 0;
        std::size_t hi = std::min(n, end + half);
        while (hi < n && std::isnan(cache.at(hi).rank))
            ++hi;
        const auto spread = spreadRanks(cache, lo, hi, hi - lo, half == 0 ? 0.5 : 1.0);
        if (!spread)
            continue;
        const auto [start, spacing] = *spread;
        sqlite3_stmt* rerank = nullptr;
        for (std::size_t i = lo; i < hi; ++i) {
            ListCache::Entry& entry = cache.at(i);
            const double rank = start + static_cast<double>(i - lo) * spacing;
            if (entry.row != 0 && entry.rank != rank) {
                if (!rerank)
                    rerank = statement(type.listSql(property).rerank);
                sqlite3_bind_double(rerank, 1, rank);
                sqlite3_bind_int64(rerank, 2, entry.row);
                step(rerank);
            }
            entry.rank = rank;
        }
        return;
    }
}

void Database::Connection::respace(const ObjectSchema& type, int property, ListCache& cache, std::size_t gap) {
    // Renumber the fewest neighbours of the gap that leave room between them; a whole list only in the worst case.
    const std::size_t n = cache.size();
    for (std::size_t half = 8;; half *= 4) {
        const std::size_t lo = gap > half ? gap - half : 0;
        const std::size_t hi = std::min(n, gap + half);
        const auto spread = spreadRanks(cache, lo, hi, hi - lo + 1); // the renumbered entries and the gap itself
        if (!spread)
            continue;
        const auto [start, spacing] = *spread;
        sqlite3_stmt* rerank = statement(type.listSql(property).rerank);
        for (std::size_t i = lo; i < hi; ++i) {
            const std::size_t slot = i - lo + (i >= gap ? 1 : 0);
            ListCache::Entry& entry = cache.at(i);
            entry.rank = start + static_cast<double>(slot) * spacing;
            sqlite3_bind_double(rerank, 1, entry.rank);
            sqlite3_bind_int64(rerank, 2, entry.row);
            step(rerank);
        }
        return;
    }
}

void Database::Connection::listRemove(const ObjectSchema& type, int property, std::int64_t owner, std::size_t index) {
    TARVEL_CHECK(inWrite);
    if (pendingLists.count({&type, property, owner}))
        flushList({&type, property, owner}); // the entry's row
    ListCache& cache = list(type, property, owner);
    TARVEL_CHECK(index < cache.size());
    sqlite3_stmt* remove = statement(type.listSql(property).remove);
    sqlite3_bind_int64(remove, 1, cache.at(index).row);
    step(remove);
    listChanged(type, owner);
    cache.erase(index);
}

void Database::Connection::listRemoveAll(const ObjectSchema& type, int property, std::int64_t owner) {
    TARVEL_CHECK(inWrite);
    pendingLists.erase({&type, property, owner}); // its unwritten entries go with the rest
    sqlite3_stmt* remove = statement(type.listSql(property).removeAll);
    sqlite3_bind_int64(remove, 1, owner);
    step(remove);
    if (sqlite3_changes(db.get()) > 0)
        listChanged(type, owner);
    lists[{&type, property, owner}].assign({});
}

void Database::Connection::forgetDeleted(const ObjectSchema& type, const std::vector<std::int64_t>& keys) {
    const std::unordered_set<std::int64_t> gone(keys.begin(), keys.end());
    for (auto it = lists.begin(); it != lists.end();) {
        const auto& [owner, property, ownerKey] = it->first;
        if (owner == &type && gone.count(ownerKey)) {
            it = lists.erase(it);
            continue;
        }
        if (table(*owner).targets[static_cast<std::size_t>(property)] == &type)
            it->second.eraseIf([&](const ListCache::Entry& entry) { return gone.count(entry.target) > 0; });
        ++it;
    }
}

} // namespace tarvel::platform
