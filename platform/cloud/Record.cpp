#include "platform/cloud/Record.h"

#include <algorithm>

namespace tarvel::cloud {

namespace {

template <typename T> std::optional<T> typed(const FieldValue* value) {
    if (!value)
        return std::nullopt;
    if (const auto* held = std::get_if<T>(value))
        return *held;
    return std::nullopt;
}

} // namespace

std::vector<Record::DirtyKey>::iterator Record::dirty(std::string_view key) {
    return std::lower_bound(m_dirty.begin(), m_dirty.end(), key,
                            [](const DirtyKey& held, std::string_view wanted) { return held.key < wanted; });
}

void Record::markDirty(std::string_view key, bool defaulted) {
    if (m_dirty.empty())
        m_dirty.reserve(8);
    // A record filled in key order, as large saves make theirs, adds each key at the end.
    if (m_dirty.empty() || m_dirty.back().key < key) {
        m_dirty.push_back(DirtyKey{std::string(key), defaulted});
        return;
    }
    auto at = dirty(key);
    if (at != m_dirty.end() && at->key == key)
        at->defaulted = defaulted;
    else
        m_dirty.insert(at, DirtyKey{std::string(key), defaulted});
}

void Record::put(std::string_view key, FieldValue value) {
    if (m_fields.empty() || m_fields.rbegin()->first < key)
        m_fields.emplace_hint(m_fields.end(), std::string(key), std::move(value));
    else
        m_fields.insert_or_assign(std::string(key), std::move(value));
}

void Record::set(std::string_view key, FieldValue value) {
    put(key, std::move(value));
    markDirty(key, false);
}

void Record::setDefault(std::string_view key, FieldValue value) {
    put(key, std::move(value));
    markDirty(key, true);
}

std::set<std::string, std::less<>> Record::changedKeys() const {
    std::set<std::string, std::less<>> keys;
    for (const auto& held : m_dirty)
        if (!held.defaulted)
            keys.emplace_hint(keys.end(), held.key);
    return keys;
}

void Record::mergeInto(std::map<std::string, FieldValue, std::less<>>& stored) const {
    // A new record (the common case of a large save) takes its keys in order, each at the end, with no lookups.
    if (stored.empty()) {
        auto field = m_fields.begin();
        for (const auto& held : m_dirty) {
            while (field != m_fields.end() && field->first < held.key)
                ++field;
            if (field != m_fields.end() && field->first == held.key)
                stored.emplace_hint(stored.end(), field->first, field->second);
        }
        return;
    }
    for (const auto& held : m_dirty)
        if (const FieldValue* value = this->value(held.key)) {
            if (held.defaulted)
                stored.try_emplace(held.key, *value);
            else
                stored.insert_or_assign(held.key, *value);
        }
}

void Record::remove(std::string_view key) {
    if (auto found = m_fields.find(key); found != m_fields.end())
        m_fields.erase(found);
    if (auto at = dirty(key); at != m_dirty.end() && at->key == key)
        m_dirty.erase(at);
}

const FieldValue* Record::value(std::string_view key) const {
    auto found = m_fields.find(key);
    return found == m_fields.end() ? nullptr : &found->second;
}

std::optional<std::string> Record::string(std::string_view key) const {
    return typed<std::string>(value(key));
}
std::optional<std::int64_t> Record::integer(std::string_view key) const {
    return typed<std::int64_t>(value(key));
}
std::optional<double> Record::number(std::string_view key) const {
    return typed<double>(value(key));
}
std::optional<std::vector<std::string>> Record::strings(std::string_view key) const {
    return typed<std::vector<std::string>>(value(key));
}

Record Record::stored(std::string type, RecordId id, std::string changeTag,
                      std::map<std::string, FieldValue, std::less<>> fields) {
    Record record(std::move(type), std::move(id));
    record.m_changeTag = std::move(changeTag);
    record.m_fields = std::move(fields);
    return record;
}

} // namespace tarvel::cloud
