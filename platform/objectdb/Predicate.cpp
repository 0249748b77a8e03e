/*
 * Builds condition trees in memory and runs no SQL: each function fills one Node, sets its kind
 * and wraps it in a new Predicate. Combining conditions stores them as children that share their
 * nodes by pointer, so one condition can be used in several trees. Paths and values are only
 * recorded here; QueryCompiler resolves the paths when it turns the tree into SQL.
 */
#include "platform/objectdb/Predicate.h"

#include <utility>

#include "platform/objectdb/Object.h"
#include "platform/support/Check.h"

namespace tarvel::platform {

Operand::Operand(const Object& object) {
    TARVEL_CHECK(object.isManaged()); // an unmanaged object has no row to compare with
    value = object.m_key;
}

Predicate Predicate::constant(bool truth) {
    Node node;
    node.truth = truth;
    return Predicate(std::move(node));
}

Predicate operator&&(const Predicate& left, const Predicate& right) {
    Predicate::Node node;
    node.kind = Predicate::Kind::allOf;
    node.children = {left, right};
    return Predicate(std::move(node));
}

Predicate operator||(const Predicate& left, const Predicate& right) {
    Predicate::Node node;
    node.kind = Predicate::Kind::anyOf;
    node.children = {left, right};
    return Predicate(std::move(node));
}

Predicate operator!(const Predicate& predicate) {
    Predicate::Node node;
    node.kind = Predicate::Kind::negation;
    node.children = {predicate};
    return Predicate(std::move(node));
}

// The count flag makes the compiler compare a subquery that counts the collection, where it would
// otherwise read a column at the path.
Predicate CountField::compare(Predicate::Op op, std::int64_t count) const {
    Predicate::Node node;
    node.kind = Predicate::Kind::compare;
    node.path = m_path;
    node.count = true;
    node.op = op;
    node.values = {count};
    return Predicate(std::move(node));
}

Predicate Field::compare(Predicate::Op op, const Operand& operand) const {
    Predicate::Node node;
    node.kind = Predicate::Kind::compare;
    node.path = m_path;
    node.op = op;
    node.values = {operand.value};
    return Predicate(std::move(node));
}

// An empty list matches no row, and a null among the operands matches the rows whose column is
// null.
Predicate Field::in(const std::vector<Operand>& operands) const {
    Predicate::Node node;
    node.kind = Predicate::Kind::in;
    node.path = m_path;
    for (const auto& operand : operands)
        node.values.push_back(operand.value);
    return Predicate(std::move(node));
}

// The text is kept as given; its case is folded when the compiler binds it.
Predicate Field::containsText(std::string_view text) const {
    Predicate::Node node;
    node.kind = Predicate::Kind::containsText;
    node.path = m_path;
    node.values = {std::string(text)};
    return Predicate(std::move(node));
}

Predicate Field::contains(const Operand& object) const {
    Predicate::Node node;
    node.kind = Predicate::Kind::member;
    node.path = m_path;
    node.values = {object.value};
    return Predicate(std::move(node));
}

// The test is compiled in a scope of its own, so its paths can't name columns of the outer row.
Predicate Field::any(const Predicate& test) const {
    Predicate::Node node;
    node.kind = Predicate::Kind::any;
    node.path = m_path;
    node.children = {test};
    return Predicate(std::move(node));
}

} // namespace tarvel::platform
