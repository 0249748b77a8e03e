#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/objectdb/Database_Connection.h"
#include "platform/objectdb/Predicate.h"

namespace tarvel::platform {

// What a result set reads: every row of a type, the elements of one owner's list in list order (a mirror read
// backwards), or the rows whose link or list points to one owner.
struct ResultsSource {
    enum class Kind { table, list, backlinks };
    Kind kind = Kind::table;
    const ObjectSchema* type = nullptr;  // the type of the rows
    const ObjectSchema* owner = nullptr; // list and backlinks: the owner's type
    int property = -1;                   // list and backlinks: the owner's property
    std::int64_t ownerKey = 0;
};

// The SQL of one query: "FROM ... WHERE ..." and "ORDER BY ...", the values bound to its placeholders in text order,
// and the tables it reads, so that a change elsewhere need not re-run it.
struct CompiledQuery {
    std::string body;
    std::string order;
    std::vector<Value> bindings;
    std::set<std::string> tables;
    std::string column; // the selected expression of a column read, empty otherwise
};

// Turns a source, a predicate, sort keys and optionally one column path into SQL on our schema. Names come from the
// schema only; every value given by a caller becomes a bound parameter. Private to this folder.
class QueryCompiler {
public:
    // through: the quoted name of an index of the rows' type that the rows are found by before anything else.
    explicit QueryCompiler(const Database::Connection& connection, std::string_view through = {})
        : m_connection(connection), m_through(through) {}

    CompiledQuery compile(const ResultsSource& source, const std::optional<Predicate>& predicate,
                          const std::vector<SortDescriptor>& sorts, std::string_view column = {});

private:
    struct Scope {
        std::string alias;
        const ObjectSchema* type;
        std::vector<std::string> joins;
        std::map<std::pair<std::string, int>, std::string> joined; // (alias, link property) -> alias of the target
    };
    struct Resolved {
        std::string alias;        // the alias of the row that holds the last property
        const ObjectSchema* type; // and its type
        int property;
    };
    struct Collection {
        std::string rows;   // "FROM ... WHERE <owner condition>" with the element aliased as requested
        std::string count;  // a scalar subquery counting the elements
        std::string member; // a condition with one placeholder for the key of a candidate element
        const ObjectSchema* elementType;
    };

    Resolved resolve(Scope& scope, std::string_view path);
    // A packed column reads as text unless `stored` asks for its stored value (a blob for a long text).
    std::string column(Scope& scope, std::string_view path, bool stored = false);
    Collection collection(Scope& scope, std::string_view path, const std::string& elementAlias);
    std::string condition(Scope& scope, const Predicate& predicate);
    std::string bind(Value value);
    std::string newAlias(const char* prefix) {
        std::string alias(prefix); // appended, not prepended: g++ 12 -O3 warns falsely on "x" + std::string
        alias += std::to_string(m_aliases++);
        return alias;
    }

    const Database::Connection& m_connection;
    std::string_view m_through;
    CompiledQuery m_query;
    int m_aliases = 0;
};

} // namespace tarvel::platform
