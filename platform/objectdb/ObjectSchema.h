#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvel::platform {

class Object;

// One stored value: null, an integer (booleans are 0 and 1), a double (dates are seconds since 1970) or a string.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
// A stored number as a double (SQLite may hand a whole real number back as an integer); none for other values.
std::optional<double> realValue(const Value& value);

enum class PropertyType { string, integer, real, boolean, date, link, list, backlinks };

// One property of a model type. Links and lists name their target type; backlinks name the source type and the
// source's link or list property. A list with `mirrorOf` set is that list read backwards and cannot be changed.
struct Property {
    std::string name;
    PropertyType type = PropertyType::string;
    bool optional = false;
    Value defaultValue;
    std::string target;
    std::string sourceProperty;
    std::string mirrorOf;

    static Property string(std::string name, std::string initial = {});
    static Property optionalString(std::string name);
    static Property integer(std::string name, std::int64_t initial = 0);
    static Property real(std::string name, double initial = 0);
    static Property boolean(std::string name, bool initial = false);
    static Property optionalDate(std::string name);
    static Property link(std::string name, std::string target);
    static Property list(std::string name, std::string target);
    static Property reversedList(std::string name, std::string mirrorOf);
    static Property backlinks(std::string name, std::string source, std::string sourceProperty);

    bool isColumn() const { return type != PropertyType::list && type != PropertyType::backlinks; }
};

// The one declaration of a model type: its table, primary key and properties. The database derives the DDL and
// every statement from it. A singleton type holds exactly one row, made together with its table, so that nobody
// has to create it lazily inside or outside a transaction. Thread: any (immutable once built).
class ObjectSchema final {
public:
    using Factory = std::shared_ptr<Object> (*)();

    // An index names its columns in order; declare one for each filter that runs on every list refresh.
    using Index = std::vector<std::string>;

    ObjectSchema(std::string name, std::string primaryKey, std::vector<Property> properties, Factory factory,
                 bool singleton = false, std::vector<Index> indexes = {});

    const std::string& name() const { return m_name; }
    const std::string& primaryKey() const { return m_primaryKey; } // empty when the type has none
    int primaryKeyIndex() const { return m_primaryKeyIndex; }
    bool isSingleton() const { return m_singleton; }
    const std::vector<Property>& properties() const { return m_properties; }
    const Property& property(int index) const { return m_properties[static_cast<std::size_t>(index)]; }
    int indexOf(std::string_view property) const; // aborts on a name the type does not declare
    std::shared_ptr<Object> make() const { return m_make(); }

    // Derived statements, built once; the database caches one prepared statement per text.
    const std::string& createSql() const { return m_createSql; }
    const std::string& insertSql() const { return m_insertSql; }
    const std::string& lookupSql() const { return m_lookupSql; }
    const std::string& existsSql() const { return m_existsSql; }
    const std::string& deleteSql() const { return m_deleteSql; }
    const std::string& allSql() const { return m_allSql; }
    const std::string& selectSql(int index) const { return m_selectSql[static_cast<std::size_t>(index)]; }
    const std::string& updateSql(int index) const { return m_updateSql[static_cast<std::size_t>(index)]; }
    const std::vector<int>& columns() const { return m_columns; } // property indexes in insert order

    // Statements of a stored list: rows (owner, rank, target) in a table of their own, ordered by a fractional
    // rank so that an insertion never renumbers the list.
    struct ListSql {
        std::string load, insert, remove, removeAll, rerank;
    };
    const ListSql& listSql(int index) const { return m_listSql[static_cast<std::size_t>(index)]; }

private:
    std::string m_name;
    std::string m_primaryKey;
    int m_primaryKeyIndex = -1;
    std::vector<Property> m_properties;
    Factory m_make;
    bool m_singleton;
    std::vector<int> m_columns;
    std::string m_createSql, m_insertSql, m_lookupSql, m_existsSql, m_deleteSql, m_allSql;
    std::vector<std::string> m_selectSql, m_updateSql;
    std::vector<ListSql> m_listSql;
};

// Quotes a name of our own schema for SQL; values never go through here, they are bound.
std::string sqlName(std::string_view name);

} // namespace tarvel::platform
