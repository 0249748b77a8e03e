/*
 * Routes each property access by whether m_database is set: unmanaged objects use in-memory
 * vectors, managed ones go through the connection with their schema and row key. The typed
 * accessors turn a name into an index, convert to or from Value and share value() and setValue().
 * Links are kept apart, since in memory they are object pointers but in a row they are the
 * target's key.
 */
#include "platform/objectdb/Object.h"

#include <utility>

#include "platform/objectdb/Database.h"
#include "platform/objectdb/Database_Connection.h"
#include "platform/objectdb/Observation.h"
#include "platform/support/Check.h"

namespace tarvel::platform {

Object::Object(const ObjectSchema& schema) : m_schema(&schema), m_unmanaged(std::make_unique<Unmanaged>()) {
    // The vectors are indexed by the property's position in the schema, not by its place among the
    // columns, so some entries stay unused.
    const std::size_t count = schema.properties().size();
    m_unmanaged->values = schema.initialValues();
    m_unmanaged->links.resize(count);
    if (schema.hasLists()) // indexed only at list properties
        m_unmanaged->lists.resize(count);
}

Object::~Object() = default;

bool Object::isInvalidated() const {
    if (m_deleted)
        return true;
    if (!m_database)
        return false;
    // The in-memory answers come before the row query, so a closed connection is reported without
    // asking it for a row.
    if (m_database->m_connection->closed)
        return true;
    return !m_database->connection().rowExists(*m_schema, m_key);
}

bool Object::isSameObject(const Object& other) const {
    if (this == &other)
        return true;
    // Keys are unique only within one table, so database and schema must match too. Two distinct
    // unmanaged objects are never the same, whatever their values.
    return m_database && m_database == other.m_database && m_schema == other.m_schema && m_key == other.m_key;
}

NotificationToken Object::observe(std::function<void(const ObjectChange&)> callback) {
    TARVEL_CHECK(isManaged() && !m_deleted);
    m_database->checkUsable();
    // shared_from_this() requires that a shared_ptr already owns this object; otherwise it throws
    // std::bad_weak_ptr.
    auto observation = std::make_shared<ObjectObservation>(shared_from_this(), std::move(callback));
    Observation::start(observation);
    return NotificationToken(observation);
}

Value Object::value(int index) const {
    TARVEL_CHECK(m_schema->property(index).isColumn());
    if (!m_database)
        return m_unmanaged->values[static_cast<std::size_t>(index)];
    TARVEL_CHECK(!m_deleted); // a deleted object is not read
    return m_database->connection().readColumn(*m_schema, m_key, index);
}

void Object::setValue(int index, Value value) {
    // Links are refused because setLink() checks the target's type and database, and unmanaged
    // links live in another vector.
    TARVEL_CHECK(m_schema->property(index).isColumn() && m_schema->property(index).type != PropertyType::link);
    if (!m_database) {
        m_unmanaged->values[static_cast<std::size_t>(index)] = std::move(value);
        return;
    }
    TARVEL_CHECK(!m_deleted);
    m_database->connection().writeColumn(*m_schema, m_key, index, value);
}

std::shared_ptr<Object> Object::linkedObject(int index) const {
    TARVEL_CHECK(m_schema->property(index).type == PropertyType::link);
    if (!m_database)
        return m_unmanaged->links[static_cast<std::size_t>(index)];
    const Value key = value(index);
    // An unset link holds no integer and yields null.
    if (!std::holds_alternative<std::int64_t>(key))
        return nullptr;
    auto& c = m_database->connection();
    return c.instance(m_database, *c.table(*m_schema).targets[static_cast<std::size_t>(index)],
                      std::get<std::int64_t>(key));
}

std::string Object::string(PropertyName property) const {
    Value stored = value(indexOf(property));
    // Null or a non-text value becomes an empty string here; optionalString() keeps that case
    // apart.
    if (auto* text = std::get_if<std::string>(&stored))
        return std::move(*text);
    return {};
}

std::optional<std::string> Object::optionalString(PropertyName property) const {
    Value stored = value(indexOf(property));
    if (auto* text = std::get_if<std::string>(&stored))
        return std::move(*text);
    return std::nullopt;
}

std::int64_t Object::integer(PropertyName property) const {
    const Value stored = value(indexOf(property));
    if (const auto* integer = std::get_if<std::int64_t>(&stored))
        return *integer;
    // A stored real is cut toward zero: 2.9 gives 2 and -2.9 gives -2. Null and text fall through
    // to 0, which boolean() reads as false.
    if (const auto* real = std::get_if<double>(&stored))
        return static_cast<std::int64_t>(*real);
    return 0;
}

double Object::real(PropertyName property) const {
    return optionalReal(property).value_or(0);
}

bool Object::boolean(PropertyName property) const {
    return integer(property) != 0;
}

std::optional<double> Object::optionalReal(PropertyName property) const {
    return realValue(value(indexOf(property)));
}

void Object::setString(PropertyName property, std::string_view value) {
    setValue(indexOf(property), std::string(value));
}

void Object::setOptionalString(PropertyName property, std::optional<std::string_view> value) {
    setValue(indexOf(property), value ? Value{std::string(*value)} : Value{});
}

void Object::setInteger(PropertyName property, std::int64_t value) {
    setValue(indexOf(property), value);
}

void Object::setReal(PropertyName property, double value) {
    setValue(indexOf(property), value);
}

void Object::setBoolean(PropertyName property, bool value) {
    setValue(indexOf(property), std::int64_t{value ? 1 : 0});
}

void Object::setOptionalReal(PropertyName property, std::optional<double> value) {
    setValue(indexOf(property), value ? Value{*value} : Value{});
}

void Object::setLink(PropertyName property, const std::shared_ptr<Object>& target) {
    const int index = indexOf(property);
    TARVEL_CHECK(m_schema->property(index).type == PropertyType::link);
    TARVEL_CHECK(!target || target->objectSchema().name() == m_schema->property(index).target);
    if (!m_database) {
        m_unmanaged->links[static_cast<std::size_t>(index)] = target;
        return;
    }
    TARVEL_CHECK(!m_deleted);
    // A row stores the target's key, so an unmanaged target has to be added before its key can be
    // written. The check after this block then rejects a target that belongs to a different
    // database object.
    if (target && !target->isManaged()) {
        auto added = m_database->add(target);
        TARVEL_CHECK(added.has_value()); // linking an object whose key is taken is a bug of the caller
    }
    TARVEL_CHECK(!target || target->m_database == m_database);
    m_database->connection().writeColumn(*m_schema, m_key, index, target ? Value{target->m_key} : Value{});
}

} // namespace tarvel::platform
