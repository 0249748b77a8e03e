#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/objectdb/ObjectSchema.h"

namespace tarvel::platform {

class Object;

// One side of a comparison: a stored value, or an object compared by its row (null for a missing object). A managed
// object only: an unmanaged one has no row to compare.
struct Operand {
    Operand(std::nullptr_t) {}
    Operand(bool flag) : value(std::int64_t{flag ? 1 : 0}) {}
    Operand(int number) : value(std::int64_t{number}) {}
    Operand(std::int64_t number) : value(number) {}
    Operand(double number) : value(number) {}
    Operand(const char* text) : value(std::string(text)) {}
    Operand(std::string_view text) : value(std::string(text)) {}
    Operand(const std::string& text) : value(text) {}
    Operand(const Object& object);
    template <typename T> Operand(const std::shared_ptr<T>& object) {
        if (object)
            *this = Operand(static_cast<const Object&>(*object));
    }

    Value value;
};

// A condition on the rows of one type, built in code (`Field(Item::Properties::unread) == 1 && Field(Item::Properties::
// user) == user`) and turned into SQL by the results that use it; every operand is bound, never spliced into the
// text. A row whose link is null fails every test through that link except a negated one:
// `!Field(User::Properties::service, Service::Properties::id).in({...})` keeps it. Thread: any (immutable once built).
class Predicate {
public:
    enum class Kind { constant, compare, in, containsText, member, any, allOf, anyOf, negation };
    enum class Op { equal, notEqual, less, greater, lessOrEqual, greaterOrEqual };
    struct Node {
        Kind kind = Kind::constant;
        bool truth = true;               // constant
        std::string path;                // the key path tested ("service.id", "tags")
        bool count = false;              // compare: the count of the collection at path
        Op op = Op::equal;               // compare
        std::vector<Value> values;       // compare and containsText: one; in: the list; member: the object's key
        std::vector<Predicate> children; // allOf, anyOf, negation; any: the element test
    };

    static Predicate always() { return constant(true); }
    static Predicate never() { return constant(false); }

    const Node& node() const { return *m_node; }

    friend Predicate operator&&(const Predicate& left, const Predicate& right);
    friend Predicate operator||(const Predicate& left, const Predicate& right);
    friend Predicate operator!(const Predicate& predicate);

private:
    friend class Field;
    friend class CountField;
    explicit Predicate(Node node) : m_node(std::make_shared<const Node>(std::move(node))) {}
    static Predicate constant(bool truth);

    std::shared_ptr<const Node> m_node;
};

// The count of a list or backlinks at a key path, for `Field(Item::Properties::tags).count() == 0`.
class CountField {
public:
    Predicate operator==(std::int64_t count) const { return compare(Predicate::Op::equal, count); }
    Predicate operator!=(std::int64_t count) const { return compare(Predicate::Op::notEqual, count); }
    Predicate operator<(std::int64_t count) const { return compare(Predicate::Op::less, count); }
    Predicate operator>(std::int64_t count) const { return compare(Predicate::Op::greater, count); }

private:
    friend class Field;
    explicit CountField(std::string path) : m_path(std::move(path)) {}
    Predicate compare(Predicate::Op op, std::int64_t count) const;
    std::string m_path;
};

// A key path of the queried type: a property, or properties reached through to-one links ("feed.id"), ending in a
// column for comparisons or in a list or backlinks for contains, count and any.
class Field {
public:
    // Declared names: `Field(Item::Properties::unread)`, `Field(Item::Properties::feed, Feed::Properties::id)`.
    template <typename... Rest> explicit Field(PropertyName first, Rest... rest) : m_path(keyPath(first, rest...)) {}

    Predicate operator==(const Operand& operand) const { return compare(Predicate::Op::equal, operand); }
    Predicate operator!=(const Operand& operand) const { return compare(Predicate::Op::notEqual, operand); }
    Predicate operator<(const Operand& operand) const { return compare(Predicate::Op::less, operand); }
    Predicate operator>(const Operand& operand) const { return compare(Predicate::Op::greater, operand); }
    Predicate operator<=(const Operand& operand) const { return compare(Predicate::Op::lessOrEqual, operand); }
    Predicate operator>=(const Operand& operand) const { return compare(Predicate::Op::greaterOrEqual, operand); }
    Predicate in(const std::vector<Operand>& operands) const;
    // A case-insensitive substring test with full Unicode case folding ("ÄPFEL" finds "äpfel").
    Predicate containsText(std::string_view text) const;
    // The collection at this path holds the object (`object IN feed.folders`).
    Predicate contains(const Operand& object) const;
    // Some element of the collection at this path passes the test, whose paths start at the element.
    Predicate any(const Predicate& test) const;
    CountField count() const { return CountField(m_path); }

private:
    Predicate compare(Predicate::Op op, const Operand& operand) const;
    std::string m_path;
};

// One key of a sort; strings sort by their bytes, which is the order code gets comparing std::string values.
struct SortDescriptor {
    std::string keyPath;
    bool ascending = true;
};

} // namespace tarvel::platform
