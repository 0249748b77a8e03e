#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/cloud/Record.h"

namespace tarvel::cloud {

// A condition on records, built as a small typed tree (never parsed from text): always true, a field compared with
// a value, AND, "value IN list field" and the token search "self CONTAINS text". A field that is missing or of
// another type never matches; numbers compare with numbers (integer or double), texts with texts. Thread: any
// (immutable once built).
class Predicate {
public:
    enum class Kind { always, compare, allOf, inList, contains };
    enum class Comparison { equal, notEqual, lessOrEqual };
    using Operand = std::variant<std::string, std::int64_t, double>;
    struct Node {
        Kind kind = Kind::always;
        std::string field; // compare, inList
        Comparison comparison = Comparison::equal;
        Operand operand;                 // compare; inList and contains: the text
        std::vector<std::string> tokens; // contains: the folded words of the text
        std::vector<Predicate> children; // allOf
    };

    static Predicate always();
    static Predicate compare(std::string field, Comparison comparison, Operand operand);
    static Predicate allOf(std::vector<Predicate> children);
    static Predicate inList(std::string value, std::string listField); // "%@ IN tags", compared case-insensitively
    static Predicate contains(std::string_view text);                  // "self CONTAINS %@": every word of the text

    const Node& node() const { return *m_node; }
    // `searchIndex` is searchIndex(record), which a store may keep beside the record instead of building it here.
    bool matches(const Record& record, std::string_view searchIndex) const;
    // The folded words the top-level AND requires, which a store can look up before reading any record.
    std::vector<std::string> requiredTokens() const;
    bool readsFields() const; // false for the token search alone, which needs only the search index
    // The fields `matches` reads, so that a store can decode only those to test a record.
    std::vector<std::string> fieldsRead() const;

private:
    explicit Predicate(Node node) : m_node(std::make_shared<const Node>(std::move(node))) {}
    std::shared_ptr<const Node> m_node;
};

// The words of a text as the token search sees them: split on word boundaries, case-folded, punctuation and spaces
// dropped.
std::vector<std::string> searchTokens(std::string_view text);
// A record's words from its text and text-list fields, as " word word ... " (space-delimited, in field order), so
// that a search for one word is a substring test for " word ".
std::string searchIndex(const Record& record);

struct SortDescriptor {
    std::string field; // a double (or integer) field; records without it come last
    bool ascending = false;
};

// A record's key under the sort: its double (or integer) field, none without a sort or when the field is missing,
// not a number or of another type.
std::optional<double> sortKey(const Record& record, const std::optional<SortDescriptor>& sort);
// The query's order: by key (records without one last), then by name. Both back ends page by it.
bool comesBefore(const std::optional<double>& key, std::string_view name, const std::optional<double>& otherKey,
                 std::string_view otherName, bool ascending);

struct Query {
    std::string recordType;
    Predicate predicate = Predicate::always();
    std::optional<SortDescriptor> sort; // ties, and queries without a sort, go by record name
    std::size_t resultsLimit = 0;       // 0: the store's page size
    std::optional<std::vector<std::string>> desiredKeys;
};

// Where the next page of a query starts; `position` is the back end's own.
struct QueryCursor {
    ZoneId zone;
    Query query;
    std::string position;
};

} // namespace tarvel::cloud
