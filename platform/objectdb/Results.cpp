/*
 * Runs one query over a source and hands back its rows as keys, counts, column values or objects.
 * state() compiles the SQL and prepares the key and count statements on first use; the keys and
 * the count are then kept with the connection's stamp and read again once it differs. first and
 * prefix use kept keys while these are current and otherwise ask for just the rows they need.
 * filter, sorted and through build a new ResultsCore with its own state and leave this one as it
 * was. setValue and removeAll need an open write.
 */
#include "platform/objectdb/Results.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/objectdb/Database_Connection.h"
#include "platform/objectdb/Object.h"
#include "platform/objectdb/Observation.h"
#include "platform/objectdb/QueryCompiler.h"
#include "platform/support/Check.h"

namespace tarvel::platform {

// What the const methods fill in as they go: prepared statements and kept results. The statements
// are used again and again, so each run has to leave them reset.
struct ResultsCore::State {
    bool compiled = false;
    CompiledQuery rows;                                  // with the sort keys
    CompiledQuery counting;                              // without them, so a count joins no sort tables
    std::shared_ptr<SqliteStatement> keys, count, first; // first: made when first asked for
    std::shared_ptr<SqliteStatement> prefix;             // made when first asked for
    // The compiled query stays beside its statement because its values must be bound again for
    // each run.
    std::map<std::string, std::pair<CompiledQuery, std::shared_ptr<SqliteStatement>>, std::less<>> columns;

    bool haveKeys = false;
    Database::Connection::Stamp keysStamp{};
    // A refresh puts a new vector here and leaves the old one alone, so a caller that still holds
    // earlier keys can go on reading them.
    std::shared_ptr<const std::vector<std::int64_t>> lastKeys;
    bool haveCount = false;
    Database::Connection::Stamp countStamp{};
    std::size_t lastCount = 0;

    // SQLite numbers placeholders from 1; a larger first leaves room for parameters that stand
    // before the query's own.
    static void bindAll(sqlite3_stmt* statement, const std::vector<Value>& bindings, int first = 1) {
        for (std::size_t i = 0; i < bindings.size(); ++i)
            bindValue(statement, first + static_cast<int>(i), bindings[i]);
    }

    // Steps a bound statement to its end, handing each row to the visitor, and leaves it ready for the next use.
    template <typename Visit> static void run(Database::Connection& c, sqlite3_stmt* statement, Visit&& visit) {
        // Comes before the first step, so that the rows read include what the flush writes.
        c.flushListsNamedIn(statement);
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            visit(statement);
        // The result of the last step is already in rc, so the statement can be reset before the
        // check. A reset alone keeps the bound values; clearing them keeps old ones out of the
        // next run.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (rc != SQLITE_DONE)
            c.fatal(std::string("run ") + sqlite3_sql(statement));
    }
};

ResultsCore::ResultsCore(std::shared_ptr<Database> database, const ResultsSource& source)
    : ResultsCore(std::move(database), std::make_shared<const ResultsSource>(source), std::nullopt, {}, {}) {
}

// Nothing is compiled or read until a method asks for it. Derived queries share the source by
// pointer but get a fresh State, since their SQL differs.
ResultsCore::ResultsCore(std::shared_ptr<Database> database, std::shared_ptr<const ResultsSource> source,
                         std::optional<Predicate> predicate, std::vector<SortDescriptor> sorts, std::string through)
    : m_database(std::move(database)), m_source(std::move(source)), m_predicate(std::move(predicate)),
      m_sorts(std::move(sorts)), m_through(std::move(through)), m_state(std::make_shared<State>()) {
    TARVEL_CHECK(m_database && m_source->type);
}

const ObjectSchema& ResultsCore::type() const {
    return *m_source->type;
}

const std::shared_ptr<Database>& ResultsCore::database() const {
    return m_database;
}

ResultsCore::State& ResultsCore::state() const {
    State& s = *m_state;
    if (!s.compiled) {
        auto& c = m_database->connection();
        // One compiler serves both queries, as each compile starts with an empty result. Both read
        // the same source and predicate and differ only in the sorts, which can't change how many
        // rows there are.
        QueryCompiler compiler(c, m_through);
        s.rows = compiler.compile(*m_source, m_predicate, m_sorts);
        s.counting = compiler.compile(*m_source, m_predicate, {});
        s.keys = c.queryStatement("SELECT t0.\"_key\"" + s.rows.body + s.rows.order);
        s.count = c.queryStatement("SELECT count(*)" + s.counting.body);
        s.compiled = true;
    }
    return s;
}

std::shared_ptr<const std::vector<std::int64_t>> ResultsCore::sharedKeys() const {
    State& s = state();
    auto& c = m_database->connection();
    // Taken before the query runs: if the stamp moves meanwhile, the keys carry the older one and
    // the next call reads them again.
    const auto stamp = c.stamp();
    if (!s.haveKeys || s.keysStamp != stamp) {
        auto keys = std::make_shared<std::vector<std::int64_t>>();
        State::bindAll(s.keys->get(), s.rows.bindings);
        State::run(c, s.keys->get(), [&](sqlite3_stmt* row) { keys->push_back(sqlite3_column_int64(row, 0)); });
        s.lastKeys = std::move(keys);
        s.keysStamp = stamp;
        s.haveKeys = true;
    }
    return s.lastKeys;
}

std::vector<std::int64_t> ResultsCore::keys() const {
    return *sharedKeys();
}

// Current keys already give the count. Otherwise only a count is read, and the keys are not loaded
// for it.
std::size_t ResultsCore::count() const {
    State& s = state();
    auto& c = m_database->connection();
    const auto stamp = c.stamp();
    if (s.haveKeys && s.keysStamp == stamp)
        return s.lastKeys->size();
    if (!s.haveCount || s.countStamp != stamp) {
        State::bindAll(s.count->get(), s.counting.bindings);
        State::run(c, s.count->get(),
                   [&](sqlite3_stmt* row) { s.lastCount = static_cast<std::size_t>(sqlite3_column_int64(row, 0)); });
        s.countStamp = stamp;
        s.haveCount = true;
    }
    return s.lastCount;
}

std::shared_ptr<Object> ResultsCore::object(std::int64_t key) const {
    return m_database->connection().instance(m_database, *m_source->type, key);
}

std::shared_ptr<Object> ResultsCore::at(std::size_t index) const {
    // Held, not copied: a loop over at() would otherwise copy every key once per element.
    const auto keys = sharedKeys();
    // An index past the end fails the check; unlike first(), this has no null result for an empty
    // set.
    TARVEL_CHECK(index < keys->size());
    return object((*keys)[index]);
}

std::shared_ptr<Object> ResultsCore::first() const {
    State& s = state();
    auto& c = m_database->connection();
    if (s.haveKeys && s.keysStamp == c.stamp())
        return s.lastKeys->empty() ? nullptr : object(s.lastKeys->front());
    // One row, not every key: a lookup of the newest of many rows stays a single index probe.
    if (!s.first)
        s.first = c.queryStatement("SELECT t0.\"_key\"" + s.rows.body + s.rows.order + " LIMIT 1");
    // The key is copied out and the statement reset before the object is made, so object() never
    // runs in the middle of a step.
    std::optional<std::int64_t> key;
    State::bindAll(s.first->get(), s.rows.bindings);
    State::run(c, s.first->get(), [&](sqlite3_stmt* row) { key = sqlite3_column_int64(row, 0); });
    return key ? object(*key) : nullptr;
}

std::vector<std::shared_ptr<Object>> ResultsCore::prefix(std::size_t count) const {
    State& s = state();
    auto& c = m_database->connection();
    std::vector<std::int64_t> keys;
    if (s.haveKeys && s.keysStamp == c.stamp()) {
        keys.assign(s.lastKeys->begin(), s.lastKeys->begin() + std::min(count, s.lastKeys->size()));
    } else {
        // The limit lets the database stop after the first rows in order, instead of reading every key.
        const int limit = static_cast<int>(s.rows.bindings.size()) + 1;
        // The limit takes the position after the query's own values: an owner key and one compared
        // value make two, so it is ?3. The number depends only on the query, so the statement can
        // be kept and used with other counts.
        if (!s.prefix)
            s.prefix = c.queryStatement("SELECT t0.\"_key\"" + s.rows.body + s.rows.order + " LIMIT ?" +
                                        std::to_string(limit));
        State::bindAll(s.prefix->get(), s.rows.bindings);
        // A count too large for a signed 64-bit integer turns negative, which SQLite takes as no
        // limit, so all rows come back.
        sqlite3_bind_int64(s.prefix->get(), limit, static_cast<sqlite3_int64>(count));
        State::run(c, s.prefix->get(), [&](sqlite3_stmt* row) { keys.push_back(sqlite3_column_int64(row, 0)); });
    }
    std::vector<std::shared_ptr<Object>> found;
    found.reserve(keys.size());
    for (std::int64_t key : keys)
        found.push_back(object(key));
    return found;
}

std::vector<std::shared_ptr<Object>> ResultsCore::objects() const {
    std::vector<std::shared_ptr<Object>> all;
    // Holding the pointer keeps this set of keys alive and unchanged through the loop, even if
    // making an object leads to a refresh.
    const auto found = sharedKeys();
    all.reserve(found->size());
    for (std::int64_t key : *found)
        all.push_back(object(key));
    return all;
}

// Gives one value per row, nulls included, in the same order as keys(). The statement is kept for
// each path but the values are not, so every call reads them again.
std::vector<Value> ResultsCore::values(std::string_view path) const {
    State& s = state();
    auto& c = m_database->connection();
    auto found = s.columns.find(path);
    if (found == s.columns.end()) {
        CompiledQuery query = QueryCompiler(c, m_through).compile(*m_source, m_predicate, m_sorts, path);
        auto statement = c.queryStatement("SELECT " + query.column + query.body + query.order);
        found = s.columns.emplace(std::string(path), std::make_pair(std::move(query), std::move(statement))).first;
    }
    std::vector<Value> values;
    sqlite3_stmt* statement = found->second.second->get();
    State::bindAll(statement, found->second.first.bindings);
    State::run(c, statement, [&](sqlite3_stmt* row) { values.push_back(columnValue(row, 0)); });
    return values;
}

std::vector<std::pair<Value, std::size_t>> ResultsCore::countsBy(std::string_view path) const {
    auto& c = m_database->connection();
    // Compiled without the sorts: a grouped count needs no order, so it joins no sort tables.
    const CompiledQuery query = QueryCompiler(c, m_through).compile(*m_source, m_predicate, {}, path);
    // GROUP BY 1 groups by the selected expression. Rows with a null there form one group of their
    // own, and the order of the groups is not defined.
    auto statement = c.queryStatement("SELECT " + query.column + ", count(*)" + query.body + " GROUP BY 1");
    std::vector<std::pair<Value, std::size_t>> counts;
    State::bindAll(statement->get(), query.bindings);
    State::run(c, statement->get(), [&](sqlite3_stmt* row) {
        counts.emplace_back(columnValue(row, 0), static_cast<std::size_t>(sqlite3_column_int64(row, 1)));
    });
    return counts;
}

Value ResultsCore::maximum(std::string_view path) const {
    auto& c = m_database->connection();
    const CompiledQuery query = QueryCompiler(c, m_through).compile(*m_source, m_predicate, {}, path);
    // max skips nulls and still returns a row when nothing matches, so an empty result or one of
    // nulls only gives a null value.
    auto statement = c.queryStatement("SELECT max(" + query.column + ")" + query.body);
    Value greatest;
    State::bindAll(statement->get(), query.bindings);
    State::run(c, statement->get(), [&](sqlite3_stmt* row) { greatest = columnValue(row, 0); });
    return greatest;
}

// Narrows the result: the new condition is joined to the earlier one, so two filters in a row keep
// only the rows that pass both.
ResultsCore ResultsCore::filter(const Predicate& predicate) const {
    return ResultsCore(m_database, m_source, m_predicate ? *m_predicate && predicate : predicate, m_sorts, m_through);
}

// Replaces the earlier sort keys and does not add to them.
ResultsCore ResultsCore::sorted(std::vector<SortDescriptor> sorts) const {
    return ResultsCore(m_database, m_source, m_predicate, std::move(sorts), m_through);
}

// SQLite refuses to prepare a statement whose INDEXED BY index it can't use, so the index has to
// fit the source and the predicate.
ResultsCore ResultsCore::through(const ObjectSchema::Index& index) const {
    return ResultsCore(m_database, m_source, m_predicate, m_sorts, m_source->type->indexSql(index));
}

void ResultsCore::setValue(std::string_view property, const Operand& value) const {
    State& s = state();
    auto& c = m_database->connection();
    TARVEL_CHECK(c.inWrite);
    const ObjectSchema& type = *m_source->type;
    const int index = type.indexOf(property);
    const Property& declared = type.property(index);
    TARVEL_CHECK(declared.isColumn());
    // A packed column's statements read another column of the row, which this one statement does not.
    TARVEL_CHECK(declared.packedAgainst.empty() &&
                 std::none_of(type.properties().begin(), type.properties().end(),
                              [&](const Property& p) { return p.packedAgainst == declared.name; }));
    if (index == type.primaryKeyIndex())
        c.forgetKeys(type);
    // The new value is ?1 in both places, and the plain marks in the subquery then count on from
    // 2, which is why its values are bound from there. Rows that already hold the value are left
    // out of the update; IS NOT also catches those whose column is null.
    const std::string column = sqlName(declared.name);
    const std::string sql = "UPDATE " + sqlName(type.name()) + " SET " + column + " = ?1 WHERE " + column +
                            " IS NOT ?1 AND \"_key\" IN (SELECT t0.\"_key\"" + s.counting.body + ")";
    auto update = c.queryStatement(sql);
    bindColumnValue(update->get(), 1, declared, value.value);
    State::bindAll(update->get(), s.counting.bindings, 2);
    // This statement does not go through run, so it has to flush for itself before the step.
    c.flushListsNamedIn(update->get());
    c.step(update->get());
}

// Watches the tables of the sorted query, not of the count, so a change in a table used only for
// sorting is noticed too.
NotificationToken ResultsCore::observe(Observer callback, CollectionPacing pacing) const {
    auto observation =
        std::make_shared<CollectionObservation>(*this, state().rows.tables, std::move(callback), std::move(pacing));
    Observation::start(observation);
    return NotificationToken(observation);
}

void ResultsCore::removeAll() const {
    auto& c = m_database->connection();
    TARVEL_CHECK(c.inWrite);
    // keys() hands over a copy, so the set is fixed before the first row goes. For a list source
    // these are the keys of the elements themselves, not of the list's entries.
    c.removeRows(*m_source->type, keys());
}

} // namespace tarvel::platform
