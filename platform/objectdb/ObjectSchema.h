#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tarvel::platform {

class Object;

// One stored value: null, an integer (booleans are 0 and 1), a double (dates are seconds since 1970) or a string.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
// A stored number as a double (SQLite may hand a whole real number back as an integer); none for other values.
std::optional<double> realValue(const Value& value);

// The name of one property of a model type, declared once beside the model as a constant
// (`static constexpr platform::PropertyName altId{"altId"};` in the model's `Properties`) and used by its schema, its
// accessors and its queries, so that a misspelt name fails to compile instead of failing a check at run time. Only a
// constant expression makes one; its hash is worked out then, and the schema finds the property by it. Thread: any.
class PropertyName {
public:
    consteval explicit PropertyName(const char* text) : m_text(text), m_hash(hashOf(m_text)) {}

    constexpr std::string_view text() const { return m_text; }
    constexpr operator std::string_view() const { return m_text; }
    constexpr std::uint32_t hash() const { return m_hash; }

    // FNV-1a: names are short, and the schema's table compares the text after the hash anyway.
    static constexpr std::uint32_t hashOf(std::string_view text) {
        std::uint32_t hash = 2166136261u;
        for (char c : text)
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        return hash;
    }

private:
    std::string_view m_text;
    std::uint32_t m_hash;
};

// A key path through declared names: "feed.id" is keyPath(Item::Properties::feed, Feed::Properties::id).
template <typename... Rest> std::string keyPath(PropertyName first, Rest... rest) {
    static_assert((std::is_same_v<Rest, PropertyName> && ...), "a key path is made of declared names");
    std::string path(first.text());
    ((path += '.', path += rest.text()), ...);
    return path;
}

enum class PropertyType { string, integer, real, boolean, date, link, list, backlinks };

// One property of a model type. Links and lists name their target type; backlinks name the source type and the
// source's link or list property. A list with `mirrorOf` set is that list read backwards and cannot be changed.
struct Property {
    std::string name;
    PropertyType type = PropertyType::string;
    bool optional = false;
    bool packed = false;       // a string whose long values are stored compressed (platform/objectdb/PackedText.h)
    std::string packedAgainst; // packed with that column's text as its dictionary (the plain text of a page)
    Value defaultValue;
    std::string target;
    std::string sourceProperty;
    std::string mirrorOf;

    // Names come as the model's declared constants; targets and sources are type names.
    static Property string(PropertyName name, std::string initial = {});
    static Property optionalString(PropertyName name);
    // Long text read whole and rarely searched (an article's body): stored compressed. Queries compare and sort it as
    // text, at the cost of unpacking each row they test.
    // One packed `against` another packed column of the same type stores what it repeats of that column's text in a
    // few bytes: an article's plain text against its HTML. Its reads unpack the other column too.
    static Property packedString(PropertyName name, std::optional<PropertyName> against = std::nullopt);
    static Property optionalPackedString(PropertyName name, std::optional<PropertyName> against = std::nullopt);
    static Property integer(PropertyName name, std::int64_t initial = 0);
    static Property real(PropertyName name, double initial = 0);
    static Property boolean(PropertyName name, bool initial = false);
    static Property optionalDate(PropertyName name);
    static Property link(PropertyName name, std::string target);
    static Property list(PropertyName name, std::string target);
    static Property reversedList(PropertyName name, PropertyName mirrorOf);
    static Property backlinks(PropertyName name, std::string source, PropertyName sourceProperty);

    bool isColumn() const { return type != PropertyType::list && type != PropertyType::backlinks; }
};

// The one declaration of a model type: its table, primary key and properties. The database derives the DDL and
// every statement from it. A singleton type holds exactly one row, made together with its table, so that nobody
// has to create it lazily inside or outside a transaction. Thread: any (immutable once built).
class ObjectSchema final {
public:
    using Factory = std::shared_ptr<Object> (*)();

    // An index names its columns in order; declare one for each filter that runs on every list refresh. Read by the
    // constructor only.
    using Index = std::vector<PropertyName>;

    // A type without a primary key passes std::nullopt.
    ObjectSchema(std::string name, std::optional<PropertyName> primaryKey, std::vector<Property> properties,
                 Factory factory, bool singleton = false, std::vector<Index> indexes = {});

    const std::string& name() const { return m_name; }
    const std::string& primaryKey() const { return m_primaryKey; } // empty when the type has none
    int primaryKeyIndex() const { return m_primaryKeyIndex; }
    bool isSingleton() const { return m_singleton; }
    const std::vector<Property>& properties() const { return m_properties; }
    const Property& property(int index) const { return m_properties[static_cast<std::size_t>(index)]; }
    // Each aborts on a name the type does not declare; a declared name brings its hash along.
    int indexOf(PropertyName property) const { return indexOf(property.text(), property.hash()); }
    int indexOf(std::string_view property) const { return indexOf(property, PropertyName::hashOf(property)); }
    int indexOf(std::string_view property, std::uint32_t hash) const; // hash: PropertyName::hashOf(property)
    std::shared_ptr<Object> make() const { return m_make(); }
    // What a new unmanaged object holds: each column's default, nothing for the other properties.
    const std::vector<Value>& initialValues() const { return m_initialValues; }
    bool hasLists() const { return m_hasLists; }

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
    // The quoted name of a declared index on these columns in this order; aborts on one the type does not declare.
    const std::string& indexSql(const Index& columns) const;

    // Statements of a stored list: rows (owner, rank, target) in a table of their own, ordered by a fractional
    // rank so that an insertion never renumbers the list.
    struct ListSql {
        std::string table; // the list's table, quoted as the statements name it
        std::string load, insert, remove, removeAll, rerank, lastRow;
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
    std::vector<Value> m_initialValues;
    bool m_hasLists = false;
    std::vector<std::pair<std::vector<std::string>, std::string>> m_indexes; // declared: column names, quoted name
    std::string m_createSql, m_insertSql, m_lookupSql, m_existsSql, m_deleteSql, m_allSql;
    std::vector<std::string> m_selectSql, m_updateSql;
    std::vector<ListSql> m_listSql;
    // Open addressing over the names' hashes: a power of two of slots, at least twice the properties, each holding a
    // property index or -1; a lookup probes from hash & (size - 1) until it meets the name or an empty slot.
    std::vector<std::int16_t> m_slots;
};

// Quotes a name of our own schema for SQL; values never go through here, they are bound.
std::string sqlName(std::string_view name);

} // namespace tarvel::platform
