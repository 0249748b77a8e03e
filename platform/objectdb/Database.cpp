#include "platform/objectdb/Database.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>

#include "platform/objectdb/CaseFolding.h"
#include "platform/objectdb/Database_Connection.h"
#include "platform/objectdb/Object.h"
#include "platform/objectdb/Observation.h"
#include "platform/objectdb/PackedText.h"
#include "platform/objectdb/QueryCompiler.h"
#include "platform/support/Check.h"
#include "platform/support/Log.h"

namespace tarvel::platform {

namespace {

constexpr const char* kDomain = "SQLite";
// How much of the file a connection maps (see open()), and the pragma that sets it.
constexpr const char* kMapSize = "PRAGMA mmap_size=16777216";
// The page size of a new file, and the one a compaction gives an older file (see open()).
constexpr std::int64_t kPageBytes = 8192;
constexpr const char* kPageSize = "PRAGMA page_size=8192";
// How long a checkpoint waits for readers on older snapshots before it leaves the rest of the log to the next one.
constexpr int kCheckpointWaitMilliseconds = 200;

// Never destroyed: a thread still running at exit closes its connections from its thread-local list after the
// exit handlers have run, and must find the registry and its lock still there.
std::mutex& s_registryLock = *new std::mutex;
std::vector<Database*>& s_registry = *new std::vector<Database*>; // s_registryLock: every open connection

thread_local std::vector<std::shared_ptr<Database>> t_connections;

std::atomic<std::uint64_t> s_statements = 0;
std::atomic<std::uint64_t> s_commits = 0;

// SQLite's memory statistics take a process-wide mutex on every allocation and free, tens per stored article, and
// nothing here reads them. Set before main, while no thread can be using SQLite; refused harmlessly should SQLite
// be running already.
[[maybe_unused]] const int s_sqliteConfigured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

int countStatement(unsigned, void*, void*, void*) {
    s_statements.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

Error sqliteError(sqlite3* db, int code, std::string message) {
    return Error{kDomain, code, std::move(message), db ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
}

} // namespace

// The work that an add shares between its phases: which unmanaged objects it reaches and which keys they got.
struct Adder {
    Database& database;
    Database::Connection& c;
    bool update;
    std::vector<std::shared_ptr<Object>> graph;
    std::vector<std::int64_t> keys; // by graph position: most adds are one row, which a map would cost allocations
    // The graph's positions by object, made once a graph grows past what a scan finds quickly.
    std::unordered_map<const Object*, std::size_t> positions;
    static constexpr std::size_t kScannedAtMost = 16;
    struct Inserted {
        const ObjectSchema* type;
        std::int64_t key;
        const Object* object;
    };
    std::vector<Inserted> inserted; // the rows insertRows made, in order

    // Once every row is in and linked: the connection knows the new rows' keys and what they hold, so reading them
    // back in the same transaction costs no statement. Before linkRows's writes nothing may be remembered, since a
    // row that links to another new one is written again. The values move: manage() drops them next.
    void remember() {
        for (const auto& row : inserted) {
            const ObjectSchema& type = *row.type;
            auto& unmanaged = *row.object->m_unmanaged; // dropped by manage(), so its values move
            Database::Connection::CachedRow values;
            values.reserve(type.columns().size());
            bool relinked = false;
            for (int column : type.columns()) {
                if (type.property(column).type == PropertyType::link) {
                    const auto& target = unmanaged.links[static_cast<std::size_t>(column)];
                    if (target && !target->isManaged())
                        relinked = true; // written again by linkRows, which dropped the row's cache
                    else if (target)
                        values.emplace_back(column, target->m_key);
                    else
                        values.emplace_back(column, std::monostate{});
                } else if (column != type.primaryKeyIndex()) {
                    values.emplace_back(column, std::move(unmanaged.values[static_cast<std::size_t>(column)]));
                } else {
                    values.emplace_back(column, unmanaged.values[static_cast<std::size_t>(column)]);
                }
            }
            if (!relinked)
                c.rememberInserted(type, row.key, std::move(values));
            if (type.primaryKeyIndex() >= 0) {
                if (const auto* id =
                        std::get_if<std::string>(&unmanaged.values[static_cast<std::size_t>(type.primaryKeyIndex())]))
                    c.rememberKey(type, *id, row.key);
            }
        }
    }

    std::optional<std::size_t> positionOf(const Object* object) const {
        if (!positions.empty()) {
            auto found = positions.find(object);
            return found != positions.end() ? std::optional(found->second) : std::nullopt;
        }
        for (std::size_t i = 0; i < graph.size(); ++i)
            if (graph[i].get() == object)
                return i;
        return std::nullopt;
    }

    void collect(const std::shared_ptr<Object>& object) {
        if (!object || object->isManaged() || positionOf(object.get()))
            return;
        graph.push_back(object);
        keys.push_back(0);
        if (!positions.empty())
            positions.emplace(object.get(), graph.size() - 1);
        else if (graph.size() > kScannedAtMost)
            for (std::size_t i = 0; i < graph.size(); ++i)
                positions.emplace(graph[i].get(), i);
        for (const auto& target : object->m_unmanaged->links)
            collect(target);
        for (const auto& list : object->m_unmanaged->lists)
            for (const auto& element : list)
                collect(element);
    }

    std::int64_t keyOf(const std::shared_ptr<Object>& object) const {
        if (object->isManaged())
            return object->m_key;
        const auto position = positionOf(object.get());
        TARVEL_CHECK(position.has_value());
        return keys[*position];
    }

    Result<> insertRows() {
        for (std::size_t position = 0; position < graph.size(); ++position) {
            const auto& object = graph[position];
            const ObjectSchema& type = object->objectSchema();
            const auto& values = object->m_unmanaged->values;
            if (update && type.primaryKeyIndex() >= 0) {
                sqlite3_stmt* lookup = c.statement(type.lookupSql());
                bindValue(lookup, 1, values[static_cast<std::size_t>(type.primaryKeyIndex())]);
                const int rc = sqlite3_step(lookup);
                const std::int64_t existing = rc == SQLITE_ROW ? sqlite3_column_int64(lookup, 0) : 0;
                sqlite3_reset(lookup);
                if (existing != 0) {
                    keys[position] = existing;
                    for (int column : type.columns())
                        if (type.property(column).type != PropertyType::link)
                            c.writeColumn(type, existing, column, values[static_cast<std::size_t>(column)]);
                    continue;
                }
            }
            sqlite3_stmt* insert = c.statement(type.insertSql());
            int slot = 1;
            for (int column : type.columns()) {
                const auto& target = object->m_unmanaged->links[static_cast<std::size_t>(column)];
                if (type.property(column).type == PropertyType::link)
                    bindValue(insert, slot++, target && target->isManaged() ? Value{target->m_key} : Value{});
                else
                    bindColumnValue(insert, slot++, type.property(column), values[static_cast<std::size_t>(column)],
                                    true);
            }
            const int rc = sqlite3_step(insert);
            sqlite3_reset(insert);
            if ((rc & 0xff) == SQLITE_CONSTRAINT) {
                return fail(Error{kDomain, rc,
                                  "An object of type " + type.name() + " with this primary key exists already.",
                                  sqlite3_errmsg(c.db.get())});
            }
            if (rc != SQLITE_DONE)
                c.fatal("insert into " + type.name());
            const std::int64_t key = sqlite3_last_insert_rowid(c.db.get());
            keys[position] = key;
            inserted.push_back({&type, key, object.get()});
        }
        return {};
    }

    void linkRows() {
        for (std::size_t position = 0; position < graph.size(); ++position) {
            const auto& object = graph[position];
            const ObjectSchema& type = object->objectSchema();
            const std::int64_t key = keys[position];
            for (int column : type.columns()) {
                if (type.property(column).type != PropertyType::link)
                    continue;
                const auto& target = object->m_unmanaged->links[static_cast<std::size_t>(column)];
                // Rows just inserted already hold their managed targets; an update rewrites every link.
                if (target && !target->isManaged())
                    c.writeColumn(type, key, column, Value{keyOf(target)});
                else if (update)
                    c.writeColumn(type, key, column, target ? Value{target->m_key} : Value{});
            }
            for (std::size_t p = 0; p < type.properties().size(); ++p) {
                const Property& property = type.property(static_cast<int>(p));
                if (property.type != PropertyType::list || !property.mirrorOf.empty())
                    continue;
                if (update)
                    c.listRemoveAll(type, static_cast<int>(p), key);
                const auto& elements = object->m_unmanaged->lists[p];
                for (std::size_t i = 0; i < elements.size(); ++i)
                    c.listInsert(type, static_cast<int>(p), key, i, keyOf(elements[i]));
            }
        }
    }

    void manage() {
        auto self = database.shared_from_this();
        for (std::size_t position = 0; position < graph.size(); ++position) {
            const auto& object = graph[position];
            object->m_database = self;
            object->m_key = keys[position];
            object->m_unmanaged.reset();
            auto& slot = c.instances[{&object->objectSchema(), object->m_key}];
            if (slot.expired())
                slot = object;
            c.pin(object);
        }
    }
};

Result<bool> Database::Connection::createSchema() {
    Connection& c = *this;
    sqlite3* raw = c.db.get();
    // A file at our version has its tables; checking first spares every later connection the write lock.
    if (c.pragmaInteger("PRAGMA user_version") == configuration.schemaVersion)
        return false;
    // Tables are created under the write lock, so two threads opening a fresh file at once make them once.
    if (sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(sqliteError(raw, sqlite3_errcode(raw), "The database could not be opened."));
    const std::int64_t version = c.pragmaInteger("PRAGMA user_version");
    if (version > configuration.schemaVersion) {
        sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
        return fail(Error{kDomain, SQLITE_ERROR, "The database was written by a newer version of the program.",
                          "schema version " + std::to_string(version)});
    }
    for (const ObjectSchema* type : configuration.types) {
        if (sqlite3_exec(raw, type->createSql().c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            Error error = sqliteError(raw, sqlite3_errcode(raw), "The database could not be opened.");
            sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
            return fail(error);
        }
        if (type->isSingleton()) {
            const std::string first = "SELECT 1 FROM " + sqlName(type->name()) + " LIMIT 1";
            sqlite3_stmt* any = c.statement(first);
            const bool empty = sqlite3_step(any) != SQLITE_ROW;
            sqlite3_reset(any);
            c.statements.erase(&first);
            if (empty)
                c.exec("INSERT INTO " + sqlName(type->name()) + " DEFAULT VALUES");
        }
    }
    bool packed = false;
    if (version != configuration.schemaVersion) {
        // A file of an older version may hold long texts of packed columns as text: they are packed now, and a
        // compaction gives the space back.
        for (const ObjectSchema* type : configuration.types) {
            for (const Property& property : type->properties()) {
                if (!property.packed)
                    continue;
                const std::string column = sqlName(property.name);
                const std::string against =
                    property.packedAgainst.empty() ? "" : ", tarvel_unpacked(" + sqlName(property.packedAgainst) + ")";
                const std::string pack = "UPDATE " + sqlName(type->name()) + " SET " + column + " = tarvel_packed(" +
                                         column + against + ") WHERE typeof(" + column + ") = 'text' AND length(CAST(" +
                                         column + " AS BLOB)) >= " + std::to_string(kShortestPackedText);
                if (sqlite3_exec(raw, pack.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
                    Error error = sqliteError(raw, sqlite3_errcode(raw), "The database could not be opened.");
                    sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
                    return fail(error);
                }
                packed = packed || sqlite3_changes(raw) > 0;
            }
        }
        c.exec("PRAGMA user_version = " + std::to_string(configuration.schemaVersion));
    }
    if (sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        c.fatal("create the schema");
    return packed;
}

Database::Database(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection)), m_thread(std::this_thread::get_id()) {
    std::lock_guard lock(s_registryLock);
    s_registry.push_back(this);
}

Database::~Database() {
    {
        std::lock_guard lock(s_registryLock);
        s_registry.erase(std::remove(s_registry.begin(), s_registry.end(), this), s_registry.end());
    }
    if (m_connection->inWrite || m_connection->inRead)
        sqlite3_exec(m_connection->db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    m_connection->pinned.clear();
    m_connection->statements.clear();
    m_connection->queries.clear();
}

Result<std::shared_ptr<Database>> Database::open(const Configuration& configuration) {
    auto c = std::make_unique<Connection>();
    c->configuration = configuration;
    std::error_code ignored;
    std::filesystem::create_directories(configuration.path.parent_path(), ignored);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(configuration.path.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    c->db.reset(raw);
    if (rc != SQLITE_OK)
        return fail(sqliteError(raw, rc, "The database could not be opened."));
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, configuration.busyTimeoutMilliseconds);
    // Mapping the file lets every connection share the system's page cache instead of reading pages into its own;
    // a list probe on a 100,000-row file then costs a tree walk, not system calls. 16 MB of it: every mapped page a
    // refresh touches stays resident in this process, so a map of the whole file grew the program by the store's
    // size; past the map, pages go through the 8 MB page cache.
    // The log is copied into the file every 32 MB instead of every 1,000 pages: an index page a refresh's commits
    // write again and again is copied once, not once per 4 MB, about a tenth fewer writes and half the syncs for
    // 250,000 new articles; the end of a sync empties it (checkpoint). A log that grew past 64 MB while readers kept
    // it from restarting shrinks back once it restarts.
    // A new file gets pages of 8 KB (set before anything is written): a page holds four or five articles' packed
    // rows of 1-2 KB, with less of it left over than of a 4 KB one, while each of the file's sixty tables and
    // indexes costs at least one page, so larger pages make a small store larger. A file made with other pages keeps
    // them until a compaction.
    for (const char* pragma : {kPageSize, "PRAGMA journal_mode=WAL", "PRAGMA foreign_keys=ON", kMapSize,
                               "PRAGMA cache_size=-8192", "PRAGMA journal_size_limit=67108864"}) {
        if (sqlite3_exec(raw, pragma, nullptr, nullptr, nullptr) != SQLITE_OK)
            return fail(sqliteError(raw, sqlite3_errcode(raw), "The database could not be opened."));
    }
    c->setCheckpointInterval();

    if (!registerCaseFolding(raw) || !registerPackedText(raw))
        return fail(sqliteError(raw, sqlite3_errcode(raw), "The database could not be opened."));
    sqlite3_update_hook(raw, &Connection::rowChanged, c.get());
    sqlite3_trace_v2(raw, SQLITE_TRACE_STMT, &countStatement, nullptr);

    // Resolve the names between the types once, so that no statement has to look them up.
    std::unordered_map<std::string, const ObjectSchema*> byName;
    for (const ObjectSchema* type : configuration.types)
        byName.emplace(type->name(), type);
    auto named = [&](const std::string& name) {
        auto found = byName.find(name);
        TARVEL_CHECK(found != byName.end());
        return found->second;
    };
    for (const ObjectSchema* type : configuration.types) {
        c->typesByTable.emplace(type->name(), type);
        Connection::Table& table = c->tables[type];
        table.targets.resize(type->properties().size(), nullptr);
        table.backlinkSql.resize(type->properties().size());
        for (std::size_t p = 0; p < type->properties().size(); ++p) {
            const Property& property = type->properties()[p];
            if (property.type == PropertyType::link || property.type == PropertyType::list) {
                table.targets[p] = named(property.target);
                c->tables[table.targets[p]].referrers.push_back(type);
            } else if (property.type == PropertyType::backlinks) {
                const ObjectSchema* source = named(property.target);
                const Property& sourceProperty = source->property(source->indexOf(property.sourceProperty));
                TARVEL_CHECK(sourceProperty.target == type->name() && sourceProperty.mirrorOf.empty());
                table.targets[p] = source;
                table.backlinkSql[p] = sourceProperty.type == PropertyType::link
                                           ? "SELECT \"_key\" FROM " + sqlName(source->name()) + " WHERE " +
                                                 sqlName(sourceProperty.name) + " = ? ORDER BY \"_key\""
                                           : "SELECT \"owner\" FROM " +
                                                 sqlName(source->name() + "." + sourceProperty.name) +
                                                 " WHERE \"target\" = ? ORDER BY rowid";
            }
        }
    }

    auto created = c->createSchema();
    if (!created)
        return fail(created.error());
    auto database = std::shared_ptr<Database>(new Database(std::move(c)));
    if (openConnectionCount(configuration.path) == 1 &&
        (*created || (configuration.shouldCompactOnOpen &&
                      configuration.shouldCompactOnOpen(database->fileSize(), database->usedSize())))) {
        auto compacted = database->compact();
        if (!compacted)
            logLine("Database: compaction failed: " + compacted.error().detail);
    }
    return database;
}

Result<std::shared_ptr<Database>> Database::forCurrentThread(const Configuration& configuration) {
    auto& cached = t_connections;
    cached.erase(std::remove_if(cached.begin(), cached.end(), [](const auto& d) { return d->m_connection->closed; }),
                 cached.end());
    for (const auto& database : cached)
        if (database->path() == configuration.path)
            return database;
    auto opened = open(configuration);
    if (opened)
        cached.push_back(*opened);
    return opened;
}

void Database::closeAll() {
    std::lock_guard lock(s_registryLock);
    for (Database* database : s_registry) {
        Connection& c = *database->m_connection;
        if (c.closed)
            continue;
        if (c.inWrite || c.inRead)
            sqlite3_exec(c.db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        c.inWrite = c.inRead = false;
        c.pinned.clear();
        c.lists.clear();
        c.statements.clear();
        c.queries.clear();
        c.db.reset();
        c.closed = true;
    }
}

std::uint64_t Database::statementCount() {
    return s_statements.load(std::memory_order_relaxed);
}

std::uint64_t Database::commitCount() {
    return s_commits.load(std::memory_order_relaxed);
}

int Database::openConnectionCount(const std::filesystem::path& path) {
    std::lock_guard lock(s_registryLock);
    return static_cast<int>(std::count_if(s_registry.begin(), s_registry.end(), [&](Database* d) {
        return !d->m_connection->closed && d->m_connection->configuration.path == path;
    }));
}

void Database::checkUsable() const {
    TARVEL_CHECK(std::this_thread::get_id() == m_thread); // connections never cross threads
    TARVEL_CHECK(!m_connection->closed);
}

Database::ChangeStamp Database::changeStamp() const {
    const auto stamp = connection().stamp();
    return {stamp.dataVersion, stamp.changes, stamp.rollbacks, stamp.deferredInserts};
}

Database::Connection& Database::connection() const {
    checkUsable();
    return *m_connection;
}

bool Database::isClosed() const {
    return m_connection->closed;
}

const std::filesystem::path& Database::path() const {
    return m_connection->configuration.path;
}

void Database::beginWrite() {
    Connection& c = connection();
    TARVEL_CHECK(!c.inWrite && !c.inRead); // a read block cannot turn into a write; see write()
    c.exec("BEGIN IMMEDIATE");
    c.inWrite = true;
    c.changesAtBegin = sqlite3_total_changes64(c.db.get());
    ++c.transaction;
    c.validateCaches();
}

void Database::commitWrite() {
    Connection& c = connection();
    TARVEL_CHECK(c.inWrite);
    c.flushLists();
    c.endTransaction("COMMIT");
    didCommit();
}

Result<> Database::tryCommitWrite() {
    Connection& c = connection();
    TARVEL_CHECK(c.inWrite);
    c.flushLists();
    if (sqlite3_exec(c.db.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
        didCommit();
        return {};
    }
    Error error{Error::kDomain, sqlite3_extended_errcode(c.db.get()), "The changes could not be saved.",
                std::string("commit: ") + sqlite3_errmsg(c.db.get())};
    // Most failed commits leave the transaction open (a busy file always does); some end it themselves.
    if (sqlite3_get_autocommit(c.db.get()))
        didRollBack();
    else
        cancelWrite();
    return fail(std::move(error));
}

void Database::didCommit() {
    Connection& c = connection();
    c.inWrite = false;
    if (sqlite3_total_changes64(c.db.get()) != c.changesAtBegin) // one that changed nothing writes nothing
        s_commits.fetch_add(1, std::memory_order_relaxed);
    c.deferringListInserts = false;
    c.pinned.clear();
    c.primaryKeys.clear();
    c.singletons.clear();
    c.trimAdded();
    c.changedTableRows = nullptr;
    if (!c.changes.isEmpty()) {
        ChangeSet committed = std::move(c.changes);
        c.changes = {};
        Observation::publish(path(), committed);
    }
}

void Database::cancelWrite() {
    Connection& c = connection();
    TARVEL_CHECK(c.inWrite);
    c.endTransaction("ROLLBACK");
    didRollBack();
}

void Database::didRollBack() {
    Connection& c = connection();
    c.inWrite = false;
    c.deferringListInserts = false;
    c.pendingLists.clear(); // their entries leave with the cached lists
    c.pinned.clear();
    c.changedTableRows = nullptr;
    c.changes = {};
    c.clearCaches();
    ++c.rollbacks;
    // Objects added in the transaction point at rows that no longer exist.
    for (auto it = c.instances.begin(); it != c.instances.end();) {
        auto object = it->second.lock();
        if (object && !c.rowExists(*it->first.type, it->first.key)) {
            object->m_deleted = true;
            it = c.instances.erase(it);
        } else {
            ++it;
        }
    }
}

void Database::deferListInserts() {
    Connection& c = connection();
    TARVEL_CHECK(c.inWrite);
    c.deferringListInserts = true;
}

bool Database::defersListInserts() const {
    return connection().deferringListInserts;
}

bool Database::isInWriteTransaction() const {
    return connection().inWrite;
}

void Database::write(const std::function<void()>& block) {
    if (connection().inWrite) {
        block();
        return;
    }
    beginWrite();
    block();
    commitWrite();
}

void Database::read(const std::function<void()>& block) {
    Connection& c = connection();
    if (c.inWrite || c.inRead) {
        block();
        return;
    }
    c.exec("BEGIN");
    c.inRead = true;
    c.validateCaches(); // its PRAGMA starts the read snapshot
    block();
    c.endTransaction("COMMIT");
    c.inRead = false;
}

std::shared_ptr<Object> Database::object(const ObjectSchema& type, std::string_view primaryKey) {
    Connection& c = connection();
    TARVEL_CHECK(type.primaryKeyIndex() >= 0);
    if (auto known = c.knownKey(type, primaryKey))
        return *known ? c.instance(shared_from_this(), type, *known) : nullptr;
    sqlite3_stmt* lookup = c.statement(type.lookupSql());
    sqlite3_bind_text(lookup, 1, primaryKey.data(), static_cast<int>(primaryKey.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(lookup);
    const std::int64_t key = rc == SQLITE_ROW ? sqlite3_column_int64(lookup, 0) : 0;
    sqlite3_reset(lookup);
    sqlite3_clear_bindings(lookup);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        c.fatal("look up " + type.name());
    c.rememberKey(type, primaryKey, key);
    return key ? c.instance(shared_from_this(), type, key) : nullptr;
}

void Database::prefetch(const ObjectSchema& type, const std::vector<std::string>& primaryKeys) {
    Connection& c = connection();
    TARVEL_CHECK(c.inWrite && type.primaryKeyIndex() >= 0);
    constexpr std::size_t kKeysPerStatement = 250; // well under SQLite's limit of bound values
    const std::string column = sqlName(type.property(type.primaryKeyIndex()).name);
    for (std::size_t first = 0; first < primaryKeys.size(); first += kKeysPerStatement) {
        const std::size_t count = std::min(kKeysPerStatement, primaryKeys.size() - first);
        std::string sql =
            "SELECT " + column + ", \"_key\" FROM " + sqlName(type.name()) + " WHERE " + column + " IN (?";
        for (std::size_t i = 1; i < count; ++i)
            sql += ", ?";
        sql += ")";
        auto statement = c.queryStatement(sql);
        sqlite3_stmt* raw = statement->get();
        for (std::size_t i = 0; i < count; ++i) {
            const auto& key = primaryKeys[first + i];
            sqlite3_bind_text(raw, static_cast<int>(i) + 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            c.rememberKey(type, key, 0); // until the statement says otherwise
        }
        int rc;
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
            const auto length = static_cast<std::size_t>(sqlite3_column_bytes(raw, 0));
            c.rememberKey(type, std::string_view(text ? text : "", length), sqlite3_column_int64(raw, 1));
        }
        sqlite3_reset(raw);
        sqlite3_clear_bindings(raw);
        if (rc != SQLITE_DONE)
            c.fatal("look up " + type.name());
    }
}

void Database::preload(const ObjectSchema& type, const std::vector<std::int64_t>& keys,
                       const std::vector<PropertyName>& properties) {
    Connection& c = connection();
    TARVEL_CHECK(c.inWrite || c.inRead);
    std::vector<int> indexes;
    std::string columns;
    for (const auto property : properties) {
        const int index = type.indexOf(property);
        TARVEL_CHECK(index >= 0);
        const Property& p = type.property(index);
        TARVEL_CHECK(!p.packed && p.type != PropertyType::list && p.type != PropertyType::backlinks);
        indexes.push_back(index);
        columns += ", " + sqlName(p.name);
    }
    constexpr std::size_t kKeysPerStatement = 250; // well under SQLite's limit of bound values
    for (std::size_t first = 0; first < keys.size(); first += kKeysPerStatement) {
        const std::size_t count = std::min(kKeysPerStatement, keys.size() - first);
        std::string sql = "SELECT \"_key\"" + columns + " FROM " + sqlName(type.name()) + " WHERE \"_key\" IN (?";
        for (std::size_t i = 1; i < count; ++i)
            sql += ", ?";
        sql += ")";
        auto statement = c.queryStatement(sql);
        sqlite3_stmt* raw = statement->get();
        for (std::size_t i = 0; i < count; ++i)
            sqlite3_bind_int64(raw, static_cast<int>(i) + 1, keys[first + i]);
        int rc;
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
            const std::int64_t key = sqlite3_column_int64(raw, 0);
            for (std::size_t k = 0; k < indexes.size(); ++k)
                c.rememberRead(type, key, indexes[k], columnValue(raw, static_cast<int>(k) + 1), true);
        }
        sqlite3_reset(raw);
        sqlite3_clear_bindings(raw);
        if (rc != SQLITE_DONE)
            c.fatal("read " + type.name());
    }
}

std::shared_ptr<Object> Database::singleton(const ObjectSchema& type) {
    Connection& c = connection();
    TARVEL_CHECK(type.isSingleton());
    if (c.inWrite) {
        auto known = c.singletons.find(&type);
        if (known != c.singletons.end())
            return c.instance(shared_from_this(), type, known->second);
    }
    auto first = c.queryStatement("SELECT \"_key\" FROM " + sqlName(type.name()) + " LIMIT 1");
    const int rc = sqlite3_step(first->get());
    const std::int64_t key = rc == SQLITE_ROW ? sqlite3_column_int64(first->get(), 0) : 0;
    sqlite3_reset(first->get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        c.fatal("look up " + type.name());
    if (key && c.inWrite)
        c.singletons[&type] = key;
    return key ? c.instance(shared_from_this(), type, key) : nullptr;
}

std::vector<std::shared_ptr<Object>> Database::objects(const ObjectSchema& type) {
    Connection& c = connection();
    sqlite3_stmt* all = c.statement(type.allSql());
    std::vector<std::int64_t> keys;
    int rc;
    while ((rc = sqlite3_step(all)) == SQLITE_ROW)
        keys.push_back(sqlite3_column_int64(all, 0));
    sqlite3_reset(all);
    if (rc != SQLITE_DONE)
        c.fatal("read " + type.name());
    std::vector<std::shared_ptr<Object>> objects;
    objects.reserve(keys.size());
    auto self = shared_from_this();
    for (std::int64_t key : keys)
        objects.push_back(c.instance(self, type, key));
    return objects;
}

ResultsCore Database::query(const ObjectSchema& type) {
    connection();
    ResultsSource source;
    source.type = &type;
    return ResultsCore(shared_from_this(), source);
}

Result<> Database::add(const std::shared_ptr<Object>& object) {
    Connection& c = connection();
    TARVEL_CHECK(c.inWrite);
    TARVEL_CHECK(object);
    if (object->isManaged()) {
        TARVEL_CHECK(object->m_database.get() == this);
        return {};
    }
    Adder adder{*this, c, false, {}, {}};
    adder.collect(object);
    // A single row fails or succeeds in its one statement; several need a savepoint to be refused as a whole.
    const bool several = adder.graph.size() > 1;
    if (several)
        c.exec("SAVEPOINT \"add\"");
    auto inserted = adder.insertRows();
    if (!inserted) {
        if (several) {
            c.exec("ROLLBACK TO \"add\"");
            // What was read back or inserted inside the savepoint is gone with it.
            c.clearCachedRows();
            c.primaryKeys.clear();
            c.singletons.clear();
        }
        if (several)
            c.exec("RELEASE \"add\"");
        return inserted;
    }
    adder.linkRows();
    if (several)
        c.exec("RELEASE \"add\"");
    adder.remember();
    adder.manage();
    return {};
}

void Database::addOrUpdate(const std::shared_ptr<Object>& object) {
    Connection& c = connection();
    TARVEL_CHECK(c.inWrite);
    if (object->isManaged())
        return;
    Adder adder{*this, c, true, {}, {}};
    adder.collect(object);
    auto inserted = adder.insertRows();
    if (!inserted) // only two unmanaged objects with one key in the same graph get here
        c.fatal("add or update " + object->objectSchema().name() + ": " + inserted.error().detail);
    adder.linkRows();
    adder.remember();
    adder.manage();
}

void Database::remove(const std::shared_ptr<Object>& object) {
    removeAll({object});
}

void Database::removeAll(const std::vector<std::shared_ptr<Object>>& objects) {
    Connection& c = connection();
    TARVEL_CHECK(c.inWrite);
    std::map<const ObjectSchema*, std::vector<std::int64_t>> deleted;
    for (const auto& object : objects) {
        TARVEL_CHECK(object && object->isManaged() && object->m_database.get() == this);
        if (object->m_deleted)
            continue;
        deleted[&object->objectSchema()].push_back(object->m_key);
        object->m_deleted = true;
    }
    for (const auto& [type, keys] : deleted)
        c.removeRows(*type, keys);
}

std::uint64_t Database::fileSize() {
    Connection& c = connection();
    return static_cast<std::uint64_t>(c.pragmaInteger("PRAGMA page_count") * c.pragmaInteger("PRAGMA page_size"));
}

std::uint64_t Database::usedSize() {
    Connection& c = connection();
    const std::int64_t pages = c.pragmaInteger("PRAGMA page_count") - c.pragmaInteger("PRAGMA freelist_count");
    return static_cast<std::uint64_t>(pages * c.pragmaInteger("PRAGMA page_size"));
}

bool Database::checkpoint() {
    Connection& c = connection();
    TARVEL_CHECK(!c.inWrite && !c.inRead);
    sqlite3_busy_timeout(c.db.get(), kCheckpointWaitMilliseconds);
    const int rc = sqlite3_wal_checkpoint_v2(c.db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(c.db.get(), c.configuration.busyTimeoutMilliseconds);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
        logLine("Database: checkpoint failed: " + std::string(sqlite3_errmsg(c.db.get())));
    return rc == SQLITE_OK;
}

void Database::releaseMemory() {
    Connection& c = connection();
    if (c.inWrite || c.inRead)
        return; // the open transaction's pinned objects and deferred list rows live in these caches
    c.clearCaches();
    std::erase_if(c.instances, [](const auto& entry) { return entry.second.expired(); });
    c.instancesAtLastSweep = c.instances.size();
    sqlite3_db_release_memory(c.db.get());
    // Every page of the map that a read touched stays resident in this process until the file is mapped anew; with
    // none set, the map goes now and comes back at the next read.
    sqlite3_exec(c.db.get(), "PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
    sqlite3_exec(c.db.get(), kMapSize, nullptr, nullptr, nullptr);
}

void Database::releaseThreadMemory() {
    for (const auto& database : t_connections)
        if (!database->m_connection->closed)
            database->releaseMemory();
}

std::int64_t Database::pageCacheBytes() const {
    int used = 0;
    int highest = 0;
    sqlite3_db_status(connection().db.get(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
    return used;
}

Result<bool> Database::compact() {
    Connection& c = connection();
    TARVEL_CHECK(!c.inWrite && !c.inRead);
    if (openConnectionCount(path()) > 1)
        return false;
    sqlite3* raw = c.db.get();
    // The log keeps a file's page size: an older file gets the new one while it is out of that mode.
    const bool resize = c.pragmaInteger("PRAGMA page_size") != kPageBytes &&
                        sqlite3_exec(raw, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK &&
                        sqlite3_exec(raw, kPageSize, nullptr, nullptr, nullptr) == SQLITE_OK;
    const bool vacuumed = sqlite3_exec(raw, "VACUUM", nullptr, nullptr, nullptr) == SQLITE_OK;
    Error error = vacuumed ? Error{} : sqliteError(raw, sqlite3_errcode(raw), "The database could not be compacted.");
    if (resize && sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK)
        c.fatal("return to the write-ahead log");
    c.setCheckpointInterval();
    if (!vacuumed)
        return fail(error);
    c.clearCaches(); // a vacuum may renumber the rows of the list tables
    return true;
}

} // namespace tarvel::platform
