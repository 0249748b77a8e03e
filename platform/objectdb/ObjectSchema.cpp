/*
 * Turns a model's declared properties into a name lookup table, initial values and ready SQL text
 * for creating, reading and writing its rows and lists. The Property factories describe single
 * properties; the ObjectSchema constructor does the main work once, and later lookups only search
 * what it built. Its passes depend on their order: names are hashed first because the SQL passes
 * call indexOf(), and plain column statements must exist before packed columns rewrite them.
 * Per-property vectors are indexed by property position, while m_columns lists the positions that
 * are columns, in insertion order.
 */
#include "platform/objectdb/ObjectSchema.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/support/Check.h"

namespace tarvel::platform {

std::optional<double> realValue(const Value& value) {
    if (const auto* real = std::get_if<double>(&value))
        return *real;
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*integer);
    return std::nullopt;
}

namespace {

Property make(std::string_view name, PropertyType type, bool optional, Value initial) {
    Property property;
    property.name = std::string(name);
    property.type = type;
    property.optional = optional;
    property.defaultValue = std::move(initial);
    return property;
}

std::string sqlLiteral(const Value& value) {
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return std::to_string(*integer);
    if (const auto* real = std::get_if<double>(&value)) {
        // Our own defaults, in std::to_string's fixed form ("1.000000") but with a point in every locale: a decimal
        // comma made the schema SQL that a new store is created with a syntax error.
        char text[64];
        const auto written = std::to_chars(text, text + sizeof text, *real, std::chars_format::fixed, 6);
        return std::string(text, written.ptr);
    }

    if (const auto* text = std::get_if<std::string>(&value)) {
        std::string literal = "'";
        for (char c : *text) {
            literal += c;
            // SQL doubles a quote inside a literal: it's becomes 'it''s'.
            if (c == '\'')
                literal += '\'';
        }
        return literal + "'";
    }
    return "NULL";
}

std::string columnDefinition(const Property& p) {
    std::string sql = sqlName(p.name);
    switch (p.type) {
    case PropertyType::string:
        sql += " TEXT";
        break;
    case PropertyType::integer:
    case PropertyType::boolean:
        sql += " INTEGER";
        break;
    case PropertyType::real:
    case PropertyType::date:
        sql += " REAL";
        break;
    case PropertyType::link:
        // Returns before the NOT NULL part, since clearing a link when its target is deleted needs
        // a nullable column. The reference is to the integer _key, not to the model's declared
        // primary key.
        return sql + " INTEGER REFERENCES " + sqlName(p.target) + "(\"_key\") ON DELETE SET NULL";
    case PropertyType::list:
    case PropertyType::backlinks:
        TARVEL_CHECK(false);
    }
    if (p.optional)
        return sql;
    // Two pieces: optimised, the one literal is copied as 16 bytes and 2, and the package's spelling check reads the
    // first piece's end, "DEFAUL", as a misspelt word.
    return sql + " NOT NULL" + " DEFAULT " + sqlLiteral(p.defaultValue);
}

} // namespace

std::string sqlName(std::string_view name) {
    std::string sql = "\"";
    for (char c : name) {
        // A quote is refused, not escaped; other characters, such as the dots in composed table
        // and index names, pass through unchanged.
        TARVEL_CHECK(c != '"');
        sql += c;
    }
    return sql + "\"";
}

Property Property::string(PropertyName name, std::string initial) {
    return make(name, PropertyType::string, false, std::move(initial));
}
Property Property::optionalString(PropertyName name) {
    return make(name, PropertyType::string, true, {});
}
Property Property::packedString(PropertyName name, std::optional<PropertyName> against) {
    Property property = make(name, PropertyType::string, false, std::string());
    property.packed = true;
    // Empty means that the column is packed on its own; otherwise this names the property whose
    // text serves as its dictionary.
    property.packedAgainst = against ? std::string(*against) : std::string();
    return property;
}
Property Property::optionalPackedString(PropertyName name, std::optional<PropertyName> against) {
    Property property = make(name, PropertyType::string, true, {});
    property.packed = true;
    property.packedAgainst = against ? std::string(*against) : std::string();
    return property;
}
Property Property::integer(PropertyName name, std::int64_t initial) {
    return make(name, PropertyType::integer, false, initial);
}
Property Property::real(PropertyName name, double initial) {
    return make(name, PropertyType::real, false, initial);
}
Property Property::boolean(PropertyName name, bool initial) {
    return make(name, PropertyType::boolean, false, std::int64_t{initial ? 1 : 0});
}
Property Property::optionalDate(PropertyName name) {
    return make(name, PropertyType::date, true, {});
}
Property Property::link(PropertyName name, std::string target) {
    Property property = make(name, PropertyType::link, true, {});
    property.target = std::move(target);
    return property;
}
Property Property::list(PropertyName name, std::string target) {
    Property property = make(name, PropertyType::list, false, {});
    property.target = std::move(target);
    return property;
}
Property Property::reversedList(PropertyName name, PropertyName mirrorOf) {
    Property property = make(name, PropertyType::list, false, {});
    property.mirrorOf = std::string(mirrorOf);
    return property;
}
Property Property::backlinks(PropertyName name, std::string source, PropertyName sourceProperty) {
    Property property = make(name, PropertyType::backlinks, false, {});
    property.target = std::move(source);
    property.sourceProperty = std::string(sourceProperty);
    return property;
}

ObjectSchema::ObjectSchema(std::string name, std::optional<PropertyName> primaryKey, std::vector<Property> properties,
                           Factory factory, bool singleton, std::vector<Index> declaredIndexes)
    : m_name(std::move(name)), m_primaryKey(primaryKey ? std::string(primaryKey->text()) : std::string()),
      m_properties(std::move(properties)), m_make(factory), m_singleton(singleton) {
    // A power of two lets a mask cut the hash to a slot, and having at least twice as many slots
    // as properties keeps some free, so that probing ends. Five properties need 10, so 8 doubles
    // to 16.
    std::size_t slots = 8;
    while (slots < 2 * m_properties.size())
        slots *= 2;
    // Positions are stored as int16_t with -1 for a free slot, so the count must fit that type.
    TARVEL_CHECK(m_properties.size() < 0x7fff);
    m_slots.assign(slots, -1);
    m_initialValues.reserve(m_properties.size());
    for (const Property& property : m_properties) {
        m_initialValues.push_back(property.isColumn() ? property.defaultValue : Value{});
        m_hasLists = m_hasLists || property.type == PropertyType::list;
    }
    for (std::size_t i = 0; i < m_properties.size(); ++i) {
        std::size_t slot = PropertyName::hashOf(m_properties[i].name) & (slots - 1);
        // Linear probing: a taken slot passes the name on to the next one, wrapping at the end (15
        // of 16 goes to 0). Meeting an equal name on the way means that the property was declared
        // twice.
        while (m_slots[slot] >= 0) {
            TARVEL_CHECK(m_properties[static_cast<std::size_t>(m_slots[slot])].name != m_properties[i].name);
            slot = (slot + 1) & (slots - 1);
        }
        m_slots[slot] = static_cast<std::int16_t>(i);
    }
    const std::string table = sqlName(m_name);
    std::string columnList;
    std::vector<std::string> placeholders; // numbered: a packed column's names its dictionary's
    // AUTOINCREMENT keeps SQLite from giving a deleted row's key to a later row, so an object
    // still holding the old key cannot come to show another row's data.
    m_createSql = "CREATE TABLE IF NOT EXISTS " + table + " (\"_key\" INTEGER PRIMARY KEY AUTOINCREMENT";
    std::string indexes;
    m_selectSql.resize(m_properties.size());
    m_updateSql.resize(m_properties.size());
    m_listSql.resize(m_properties.size());
    for (std::size_t i = 0; i < m_properties.size(); ++i) {
        Property& p = m_properties[i];
        const std::string where = " WHERE \"_key\" = ?";
        if (p.type == PropertyType::list) {
            if (!p.mirrorOf.empty()) {
                // A mirror gets no table, and its m_listSql entry stays empty. It may be declared
                // before or after the stored list, whose target is already set when this loop
                // starts; that would not hold for a mirror of a mirror, which is refused.
                const Property& stored = property(indexOf(p.mirrorOf));
                TARVEL_CHECK(stored.type == PropertyType::list && stored.mirrorOf.empty());
                p.target = stored.target;
                continue;
            }
            const std::string listTable = sqlName(m_name + "." + p.name);
            // SQLite accepts a reference to a table that does not exist yet, so models may refer
            // to each other whichever is created first. With foreign keys enforced, the cascades
            // drop an entry when its owner or its target is deleted.
            indexes += "CREATE TABLE IF NOT EXISTS " + listTable + " (\"owner\" INTEGER NOT NULL REFERENCES " + table +
                       "(\"_key\") ON DELETE CASCADE, \"rank\" REAL NOT NULL, \"target\" INTEGER NOT NULL REFERENCES " +
                       sqlName(p.target) + "(\"_key\") ON DELETE CASCADE);\n";
            indexes += "CREATE INDEX IF NOT EXISTS " + sqlName(m_name + "." + p.name + ".order") + " ON " + listTable +
                       " (\"owner\", \"rank\");\n";
            indexes += "CREATE INDEX IF NOT EXISTS " + sqlName(m_name + "." + p.name + ".target") + " ON " + listTable +
                       " (\"target\");\n";
            ListSql& sql = m_listSql[i];
            sql.table = listTable;
            // Nothing makes owner and target unique, so a target may appear twice in one list;
            // rowid tells such entries apart for remove and rerank, and settles the order of equal
            // ranks.
            sql.load = "SELECT \"rank\", \"target\", rowid FROM " + listTable +
                       " WHERE \"owner\" = ? ORDER BY \"rank\", rowid";
            sql.insert = "INSERT INTO " + listTable + " (\"owner\", \"rank\", \"target\") VALUES (?, ?, ?)";
            sql.remove = "DELETE FROM " + listTable + " WHERE rowid = ?";
            sql.removeAll = "DELETE FROM " + listTable + " WHERE \"owner\" = ?";
            sql.rerank = "UPDATE " + listTable + " SET \"rank\" = ? WHERE rowid = ?";
            sql.lastRow = "SELECT coalesce(max(rowid), 0) FROM " + listTable;
            continue;
        }
        if (!p.isColumn())
            continue;
        m_columns.push_back(static_cast<int>(i));
        m_createSql += ", " + columnDefinition(p);
        // The declared primary key is separate from _key: a required string, whose UNIQUE also
        // gives m_lookupSql an index to use.
        if (p.name == m_primaryKey) {
            TARVEL_CHECK(p.type == PropertyType::string && !p.optional);
            m_primaryKeyIndex = static_cast<int>(i);
            m_createSql += " UNIQUE";
        }
        // An index on (a, b) can serve a search by a but not one by b alone, so only a link in the
        // leading place goes without its own index.
        const bool leadsAnIndex = std::any_of(declaredIndexes.begin(), declaredIndexes.end(), [&](const Index& index) {
            return !index.empty() && index.front().text() == p.name;
        });
        if (p.type == PropertyType::link && !leadsAnIndex)
            // Deleting a target looks up its referrers; without an index that is a scan of this whole table.
            indexes += "CREATE INDEX IF NOT EXISTS " + sqlName(m_name + "." + p.name) + " ON " + table + " (" +
                       sqlName(p.name) + ");\n";
        columnList += (columnList.empty() ? "" : ", ") + sqlName(p.name);
        // The number is the column's place in m_columns counted from 1, so an insertion binds its
        // values in that order.
        placeholders.push_back("?" + std::to_string(m_columns.size()));
        m_selectSql[i] = "SELECT " + sqlName(p.name) + " FROM " + table + where;
        // IS NOT compares NULL like a value, unlike <>, so going from null to text counts as a
        // change, while writing the same value again updates no row.
        m_updateSql[i] = "UPDATE " + table + " SET " + sqlName(p.name) + " = ?1 WHERE \"_key\" = ?2 AND " +
                         sqlName(p.name) + " IS NOT ?1";
    }
    TARVEL_CHECK(m_primaryKey.empty() || m_primaryKeyIndex >= 0);
    // A column packed against another is packed and unpacked by the statements, with the other column's text as it
    // stands in the row (or as the same insertion writes it). A write of the other column packs it again against
    // the new text: every expression of an UPDATE reads the row as it was.
    for (std::size_t slot = 0; slot < m_columns.size(); ++slot) {
        const auto i = static_cast<std::size_t>(m_columns[slot]);
        const Property& p = m_properties[i];
        if (p.packedAgainst.empty())
            continue;
        const int against = indexOf(p.packedAgainst);
        const Property& dictionary = property(against);
        // The dictionary may not itself be packed against another column, so unpacking it once,
        // with no further text, is enough.
        TARVEL_CHECK(dictionary.packed && dictionary.packedAgainst.empty());
        const auto dictionarySlot =
            static_cast<std::size_t>(std::find(m_columns.begin(), m_columns.end(), against) - m_columns.begin());
        const std::string column = sqlName(p.name);
        const std::string other = sqlName(dictionary.name);
        const std::string stored = "tarvel_unpacked(" + column + ", tarvel_unpacked(" + other + "))";
        m_selectSql[i] = "SELECT " + stored + " FROM " + table + " WHERE \"_key\" = ?";
        m_updateSql[i] = "UPDATE " + table + " SET " + column + " = tarvel_packed(?1, tarvel_unpacked(" + other +
                         ")) WHERE \"_key\" = ?2 AND " + stored + " IS NOT ?1";
        // The dictionary's ?1 arrives already packed, hence the unpacking. For a column body
        // packed against base, base's update gains: "body" = tarvel_packed(tarvel_unpacked("body",
        // tarvel_unpacked("base")), tarvel_unpacked(?1)). Inserting before WHERE lets several
        // columns share one dictionary, each adding its own assignment.
        auto& write = m_updateSql[static_cast<std::size_t>(against)];
        write.insert(write.find(" WHERE "), ", " + column + " = tarvel_packed(" + stored + ", tarvel_unpacked(?1))");
        // With the dictionary as second column and this one third, ?3 becomes tarvel_packed(?3,
        // tarvel_unpacked(?2)). A dictionary's own placeholder is never rewritten, so either may
        // be declared first.
        placeholders[slot] =
            "tarvel_packed(" + placeholders[slot] + ", tarvel_unpacked(" + placeholders[dictionarySlot] + "))";
    }
    for (const Index& index : declaredIndexes) {
        std::string indexName = m_name + ".by";
        std::string columns;
        std::vector<std::string> names;
        for (PropertyName column : index) {
            TARVEL_CHECK(property(indexOf(column)).isColumn());
            indexName += '.';
            indexName += column;
            columns += (columns.empty() ? "" : ", ") + sqlName(column);
            names.emplace_back(column.text());
        }
        indexes += "CREATE INDEX IF NOT EXISTS " + sqlName(indexName) + " ON " + table + " (" + columns + ");\n";
        m_indexes.emplace_back(std::move(names), sqlName(indexName));
    }
    // The bracket closes the row table before the list tables and indexes that refer to it are
    // created.
    m_createSql += ");\n" + indexes;
    std::string values;
    for (const auto& placeholder : placeholders)
        values += (values.empty() ? "" : ", ") + placeholder;
    // SQL has no empty column list, so a model without columns is inserted with DEFAULT VALUES and
    // still gets its _key.
    m_insertSql = columnList.empty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                                     : "INSERT INTO " + table + " (" + columnList + ") VALUES (" + values + ")";
    if (m_primaryKeyIndex >= 0)
        m_lookupSql = "SELECT \"_key\" FROM " + table + " WHERE " + sqlName(m_primaryKey) + " = ?";
    m_existsSql = "SELECT 1 FROM " + table + " WHERE \"_key\" = ?";
    m_deleteSql = "DELETE FROM " + table + " WHERE \"_key\" = ?";
    m_allSql = "SELECT \"_key\" FROM " + table + " ORDER BY \"_key\"";
}

const std::string& ObjectSchema::indexSql(const Index& columns) const {
    // std::equal with both ends given also compares lengths, so the same columns in the same order
    // are needed: an index on (a, b) is not found for (a) alone.
    const auto found = std::find_if(m_indexes.begin(), m_indexes.end(), [&](const auto& index) {
        return std::equal(index.first.begin(), index.first.end(), columns.begin(), columns.end(),
                          [](const std::string& name, PropertyName column) { return name == column.text(); });
    });
    TARVEL_CHECK(found != m_indexes.end());
    return found->second;
}

int ObjectSchema::indexOf(std::string_view name, std::uint32_t hash) const {
    const std::size_t mask = m_slots.size() - 1;
    // Must probe exactly as the constructor does, with the hash that PropertyName::hashOf gives
    // for this name. Since free slots remain, an undeclared name reaches -1 and fails the check
    // instead of looping. The name itself is compared because different names can meet in one
    // slot.
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const int index = m_slots[slot];
        TARVEL_CHECK(index >= 0 && "the model type declares this property");
        if (m_properties[static_cast<std::size_t>(index)].name == name)
            return index;
    }
}

} // namespace tarvel::platform
