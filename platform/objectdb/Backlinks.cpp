/*
 * Reads which rows point to the owner with the select that the connection holds for this property,
 * and serves them as a number, as objects or as a live query. count() and objects() both run
 * keys() anew at every call, so neither keeps a result here. results() does not go through keys():
 * it only describes the query for ResultsCore.
 */
#include "platform/objectdb/Backlinks.h"

#include <utility>

#include "platform/objectdb/Database_Connection.h"
#include "platform/objectdb/Object.h"
#include "platform/objectdb/QueryCompiler.h"
#include "platform/support/Check.h"

namespace tarvel::platform {

BacklinksCore::BacklinksCore(std::shared_ptr<Object> owner, int property)
    : m_owner(std::move(owner)), m_property(property) {
    // Only a backlinks property gets a text in backlinkSql; with another type keys() would have no
    // select to run.
    TARVEL_CHECK(m_owner->objectSchema().property(property).type == PropertyType::backlinks);
}

std::vector<std::int64_t> BacklinksCore::keys() const {
    std::vector<std::int64_t> keys;
    if (!m_owner->isManaged() || m_owner->m_deleted)
        return keys; // nothing can point to an object that is not stored
    auto& c = m_owner->m_database->connection();
    sqlite3_stmt* select =
        c.statement(c.table(m_owner->objectSchema()).backlinkSql[static_cast<std::size_t>(m_property)]);
    sqlite3_bind_int64(select, 1, m_owner->m_key);
    // List entries whose inserts are still deferred in a write transaction go to their table
    // first; the select would miss them otherwise.
    c.flushListsNamedIn(select);
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW)
        keys.push_back(sqlite3_column_int64(select, 0));
    sqlite3_reset(select);
    if (rc != SQLITE_DONE)
        c.fatal("read backlinks of " + m_owner->objectSchema().name());
    return keys;
}

std::size_t BacklinksCore::count() const {
    return keys().size();
}

std::vector<std::shared_ptr<Object>> BacklinksCore::objects() const {
    std::vector<std::shared_ptr<Object>> objects;
    // A deleted owner passes here but gets no keys, so its result is empty as well.
    if (!m_owner->isManaged())
        return objects;
    auto& c = m_owner->m_database->connection();
    const ObjectSchema& source = *c.table(m_owner->objectSchema()).targets[static_cast<std::size_t>(m_property)];
    for (std::int64_t key : keys())
        objects.push_back(c.instance(m_owner->m_database, source, key));
    return objects;
}

} // namespace tarvel::platform

namespace tarvel::platform {

ResultsCore BacklinksCore::results() const {
    // A live query needs a database to run in, so an unmanaged owner is refused here, while
    // count() gives 0 for it.
    TARVEL_CHECK(m_owner->isManaged());
    const ObjectSchema& type = m_owner->objectSchema();
    ResultsSource source;
    source.kind = ResultsSource::Kind::backlinks;
    source.type = m_owner->m_database->connection().table(type).targets[static_cast<std::size_t>(m_property)];
    source.owner = &type;
    source.property = m_property;
    source.ownerKey = m_owner->m_key;
    return ResultsCore(m_owner->m_database, source);
}

} // namespace tarvel::platform
