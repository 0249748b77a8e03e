#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvel::cloud {

// A record zone of the private database, by name ("ReadLater/default").
struct ZoneId {
    std::string name;

    auto operator<=>(const ZoneId&) const = default;
};

// A record by its name inside its zone.
struct RecordId {
    std::string name;
    ZoneId zone;

    auto operator<=>(const RecordId&) const = default;
};

// The value types a record field holds: text, integer, double and a list of texts.
using FieldValue = std::variant<std::string, std::int64_t, double, std::vector<std::string>>;

// One typed record: its type, id, the store's change tag and its fields. Keys set (or changed) since the record was
// made or fetched are its dirty keys, the only ones a save sends, so a save never clears what another writer stored
// in keys this one did not touch. A key set as a default is sent too but only fills a key the stored record lacks, so a
// late first upload never overwrites what another writer stored there since. Thread: a value; one thread at a time.
class Record final {
public:
    Record(std::string type, RecordId id) : m_type(std::move(type)), m_id(std::move(id)) {}

    const std::string& type() const { return m_type; }
    const RecordId& id() const { return m_id; }
    // Empty until the store has saved or fetched the record.
    const std::string& changeTag() const { return m_changeTag; }

    void set(std::string_view key, FieldValue value);
    // Sets the key for a save that stores it only where the stored record holds no value under it.
    void setDefault(std::string_view key, FieldValue value);
    // Drops the key here and from the dirty set: a save does not send it, so the stored value stays.
    void remove(std::string_view key);
    const FieldValue* value(std::string_view key) const;
    // Typed reads: a missing key and a value of another type are both absent.
    std::optional<std::string> string(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<std::vector<std::string>> strings(std::string_view key) const;

    const std::map<std::string, FieldValue, std::less<>>& fields() const { return m_fields; }
    std::set<std::string, std::less<>> changedKeys() const;
    // A save of this record onto the stored fields (none for a new record): the changed keys replace, the defaulted
    // ones fill only what is absent.
    void mergeInto(std::map<std::string, FieldValue, std::less<>>& stored) const;

    // For back ends: a record as stored, with no dirty keys.
    static Record stored(std::string type, RecordId id, std::string changeTag,
                         std::map<std::string, FieldValue, std::less<>> fields);

private:
    std::string m_type;
    RecordId m_id;
    std::string m_changeTag;
    // A key set since the record was made or fetched, and whether it was set as a default.
    struct DirtyKey {
        std::string key;
        bool defaulted = false;
    };
    std::vector<DirtyKey>::iterator dirty(std::string_view key);
    void put(std::string_view key, FieldValue value);
    void markDirty(std::string_view key, bool defaulted);

    std::map<std::string, FieldValue, std::less<>> m_fields;
    // In key order; a handful of keys, held in one block, since large saves make many records.
    std::vector<DirtyKey> m_dirty;
};

} // namespace tarvel::cloud
