#include "platform/cloud/Record.h"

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

void Record::set(std::string_view key, FieldValue value) {
    m_fields.insert_or_assign(std::string(key), std::move(value));
    m_changed.emplace(key);
    if (auto found = m_defaulted.find(key); found != m_defaulted.end())
        m_defaulted.erase(found);
}

void Record::setDefault(std::string_view key, FieldValue value) {
    m_fields.insert_or_assign(std::string(key), std::move(value));
    if (auto found = m_changed.find(key); found != m_changed.end())
        m_changed.erase(found);
    m_defaulted.emplace(key);
}

void Record::mergeInto(std::map<std::string, FieldValue, std::less<>>& stored) const {
    for (const auto& key : m_changed)
        if (const FieldValue* held = value(key))
            stored.insert_or_assign(key, *held);
    for (const auto& key : m_defaulted)
        if (const FieldValue* held = value(key))
            stored.try_emplace(key, *held);
}

void Record::remove(std::string_view key) {
    if (auto found = m_fields.find(key); found != m_fields.end())
        m_fields.erase(found);
    if (auto found = m_changed.find(key); found != m_changed.end())
        m_changed.erase(found);
    if (auto found = m_defaulted.find(key); found != m_defaulted.end())
        m_defaulted.erase(found);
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
