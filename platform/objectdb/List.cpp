#include "platform/objectdb/List.h"

#include <algorithm>
#include <utility>

#include "platform/objectdb/Database_Connection.h"
#include "platform/objectdb/Object.h"
#include "platform/objectdb/QueryCompiler.h"
#include "platform/support/Check.h"

namespace tarvel::platform {

ListCore::ListCore(std::shared_ptr<Object> owner, int property) : m_owner(std::move(owner)), m_property(property) {
    const ObjectSchema& type = m_owner->objectSchema();
    const Property& declared = type.property(property);
    TARVEL_CHECK(declared.type == PropertyType::list);
    m_reversed = !declared.mirrorOf.empty();
    m_stored = m_reversed ? type.indexOf(declared.mirrorOf) : property;
}

std::size_t ListCore::count() const {
    if (!m_owner->isManaged())
        return m_owner->m_unmanaged->lists[static_cast<std::size_t>(m_stored)].size();
    auto& c = m_owner->m_database->connection();
    return c.list(m_owner->objectSchema(), m_stored, m_owner->m_key).size();
}

std::size_t ListCore::storedIndex(std::size_t index) const {
    const std::size_t n = count();
    TARVEL_CHECK(index < n);
    return m_reversed ? n - 1 - index : index;
}

std::shared_ptr<Object> ListCore::at(std::size_t index) const {
    const std::size_t stored = storedIndex(index);
    if (!m_owner->isManaged())
        return m_owner->m_unmanaged->lists[static_cast<std::size_t>(m_stored)][stored];
    auto& c = m_owner->m_database->connection();
    const ObjectSchema& type = m_owner->objectSchema();
    const std::int64_t target = c.list(type, m_stored, m_owner->m_key).at(stored).target;
    return c.instance(m_owner->m_database, *c.table(type).targets[static_cast<std::size_t>(m_stored)], target);
}

Value ListCore::valueAt(std::size_t index, PropertyName property) const {
    const std::size_t stored = storedIndex(index);
    if (!m_owner->isManaged()) {
        const auto& element = m_owner->m_unmanaged->lists[static_cast<std::size_t>(m_stored)][stored];
        return element->value(element->objectSchema().indexOf(property));
    }
    auto& c = m_owner->m_database->connection();
    const ObjectSchema& type = m_owner->objectSchema();
    const ObjectSchema& targetType = *c.table(type).targets[static_cast<std::size_t>(m_stored)];
    const int column = targetType.indexOf(property);
    TARVEL_CHECK(column >= 0 && targetType.property(column).isColumn());
    return c.listValue(c.list(type, m_stored, m_owner->m_key), stored, targetType, column);
}

std::optional<std::size_t> ListCore::indexOf(const Object& object) const {
    std::optional<std::size_t> found;
    std::size_t position = 0;
    auto visit = [&](bool same) {
        // Reading backwards, the first match is the stored list's last one.
        if (same && (!found || m_reversed))
            found = position;
        ++position;
    };
    if (!m_owner->isManaged()) {
        for (const auto& element : m_owner->m_unmanaged->lists[static_cast<std::size_t>(m_stored)])
            visit(element.get() == &object);
    } else {
        if (!object.isManaged() || object.m_database != m_owner->m_database)
            return std::nullopt;
        auto& c = m_owner->m_database->connection();
        const ObjectSchema& type = m_owner->objectSchema();
        if (c.table(type).targets[static_cast<std::size_t>(m_stored)] != &object.objectSchema())
            return std::nullopt;
        c.list(type, m_stored, m_owner->m_key).forEach([&](const ListCache::Entry& entry) {
            visit(entry.target == object.m_key);
        });
    }
    if (found && m_reversed)
        return position - 1 - *found;
    return found;
}

std::vector<std::shared_ptr<Object>> ListCore::objects() const {
    std::vector<std::shared_ptr<Object>> all;
    if (!m_owner->isManaged()) {
        all = m_owner->m_unmanaged->lists[static_cast<std::size_t>(m_stored)];
    } else {
        auto& c = m_owner->m_database->connection();
        const ObjectSchema& type = m_owner->objectSchema();
        const ObjectSchema& target = *c.table(type).targets[static_cast<std::size_t>(m_stored)];
        std::vector<std::int64_t> keys;
        c.list(type, m_stored, m_owner->m_key).forEach([&](const ListCache::Entry& entry) {
            keys.push_back(entry.target);
        });
        all.reserve(keys.size());
        for (std::int64_t key : keys)
            all.push_back(c.instance(m_owner->m_database, target, key));
    }
    if (m_reversed)
        std::reverse(all.begin(), all.end());
    return all;
}

ResultsCore ListCore::results() const {
    TARVEL_CHECK(m_owner->isManaged());
    const ObjectSchema& type = m_owner->objectSchema();
    ResultsSource source;
    source.kind = ResultsSource::Kind::list;
    source.type = m_owner->m_database->connection().table(type).targets[static_cast<std::size_t>(m_stored)];
    source.owner = &type;
    source.property = m_property;
    source.ownerKey = m_owner->m_key;
    return ResultsCore(m_owner->m_database, source);
}

void ListCore::append(const std::shared_ptr<Object>& object) {
    insert(count(), object);
}

void ListCore::insert(std::size_t index, const std::shared_ptr<Object>& object) {
    TARVEL_CHECK(!m_reversed); // a mirror follows its stored list; change that one
    TARVEL_CHECK(object);
    const ObjectSchema& type = m_owner->objectSchema();
    TARVEL_CHECK(object->objectSchema().name() == type.property(m_stored).target);
    if (!m_owner->isManaged()) {
        auto& elements = m_owner->m_unmanaged->lists[static_cast<std::size_t>(m_stored)];
        TARVEL_CHECK(index <= elements.size());
        elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(index), object);
        return;
    }
    if (!object->isManaged()) {
        auto added = m_owner->m_database->add(object);
        TARVEL_CHECK(added.has_value()); // listing an object whose key is taken is a bug of the caller
    }
    TARVEL_CHECK(object->m_database == m_owner->m_database && !object->m_deleted);
    m_owner->m_database->connection().listInsert(type, m_stored, m_owner->m_key, index, object->m_key);
}

void ListCore::insertOrdered(const std::shared_ptr<Object>& object, PropertyName property) {
    TARVEL_CHECK(!m_reversed);
    TARVEL_CHECK(object);
    const ObjectSchema& type = m_owner->objectSchema();
    const ObjectSchema& targetType = object->objectSchema();
    TARVEL_CHECK(targetType.name() == type.property(m_stored).target);
    const int column = targetType.indexOf(property);
    TARVEL_CHECK(column >= 0 && targetType.property(column).isColumn());
    const Value value = object->value(column); // read before the add, from the object's own values
    if (!m_owner->isManaged()) {
        const double number = realValue(value).value_or(0);
        auto& elements = m_owner->m_unmanaged->lists[static_cast<std::size_t>(m_stored)];
        auto older = [&](const auto& element) { return realValue(element->value(column)).value_or(0) < number; };
        elements.insert(std::find_if(elements.begin(), elements.end(), older), object);
        return;
    }
    if (!object->isManaged()) {
        auto added = m_owner->m_database->add(object);
        TARVEL_CHECK(added.has_value());
    }
    TARVEL_CHECK(object->m_database == m_owner->m_database && !object->m_deleted);
    m_owner->m_database->connection().listInsertOrdered(type, m_stored, m_owner->m_key, object->m_key, column, value);
}

void ListCore::remove(std::size_t index) {
    TARVEL_CHECK(!m_reversed);
    if (!m_owner->isManaged()) {
        auto& elements = m_owner->m_unmanaged->lists[static_cast<std::size_t>(m_stored)];
        TARVEL_CHECK(index < elements.size());
        elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(index));
        return;
    }
    m_owner->m_database->connection().listRemove(m_owner->objectSchema(), m_stored, m_owner->m_key, index);
}

void ListCore::removeAll() {
    TARVEL_CHECK(!m_reversed);
    if (!m_owner->isManaged()) {
        m_owner->m_unmanaged->lists[static_cast<std::size_t>(m_stored)].clear();
        return;
    }
    m_owner->m_database->connection().listRemoveAll(m_owner->objectSchema(), m_stored, m_owner->m_key);
}

} // namespace tarvel::platform
