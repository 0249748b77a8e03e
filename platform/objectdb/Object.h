#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/objectdb/NotificationToken.h"
#include "platform/objectdb/ObjectSchema.h"

namespace tarvel::platform {

class Database;
template <typename T> class List;
template <typename T> class Backlinks;

// The base of every model type. An object is either unmanaged (values held in memory, built before an add) or
// managed: a reference to one row, read and written through its connection, so it always shows the row's current
// values. Within a write transaction a connection hands out one instance per row, so in-memory members of a model
// class survive between two look-ups in the same block. Setters on a managed object need a write transaction.
// Thread: the thread of its connection (any thread while unmanaged, but only one at a time).
class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const ObjectSchema& objectSchema() const { return *m_schema; }
    bool isManaged() const { return m_database != nullptr; }
    // The connection a managed object was read from, which its own lookups use; null while unmanaged.
    Database* database() const { return m_database.get(); }
    bool isInvalidated() const;                   // the row was deleted, or its connection closed
    bool isSameObject(const Object& other) const; // the same row (managed) or the same instance (unmanaged)
    // Reports every commit that changes a column or a list of this managed object's row, then its deletion; the first
    // delivery waits for the registering block to return, and reports nothing. Thread: one with a GMainContext as
    // its thread default (main, a RunLoopThread), where the callbacks run.
    [[nodiscard]] NotificationToken observe(std::function<void(const ObjectChange&)> callback);

protected:
    explicit Object(const ObjectSchema& schema);

    // The accessors take a model's declared name (`string(Tag::Properties::altId)`), never text, so that a misspelt
    // name fails to compile; its hash was worked out when it was declared.
    std::string string(PropertyName property) const;
    std::optional<std::string> optionalString(PropertyName property) const;
    std::int64_t integer(PropertyName property) const;
    double real(PropertyName property) const;
    bool boolean(PropertyName property) const;
    std::optional<double> optionalReal(PropertyName property) const;
    template <typename T> std::shared_ptr<T> link(PropertyName property) const {
        return std::static_pointer_cast<T>(linkedObject(indexOf(property)));
    }
    template <typename T> List<T> list(PropertyName property) const {
        return List<T>(std::const_pointer_cast<Object>(shared_from_this()), indexOf(property));
    }
    template <typename T> Backlinks<T> backlinks(PropertyName property) const {
        return Backlinks<T>(std::const_pointer_cast<Object>(shared_from_this()), indexOf(property));
    }

    void setString(PropertyName property, std::string_view value);
    void setOptionalString(PropertyName property, std::optional<std::string_view> value);
    void setInteger(PropertyName property, std::int64_t value);
    void setReal(PropertyName property, double value);
    void setBoolean(PropertyName property, bool value);
    void setOptionalReal(PropertyName property, std::optional<double> value);
    void setLink(PropertyName property, const std::shared_ptr<Object>& target);

private:
    friend class Database;
    friend class ListCore;
    friend class BacklinksCore;
    friend struct Adder;
    friend struct Operand;
    friend class ResultsCore;
    friend struct ObjectObservation;

    Value value(int index) const;
    void setValue(int index, Value value);
    int indexOf(PropertyName property) const { return m_schema->indexOf(property); }
    std::shared_ptr<Object> linkedObject(int index) const;

    // Kept until the object is added; the database reads them when it inserts the row.
    struct Unmanaged {
        std::vector<Value> values;
        std::vector<std::shared_ptr<Object>> links;
        std::vector<std::vector<std::shared_ptr<Object>>> lists;
    };

    const ObjectSchema* m_schema;
    std::shared_ptr<Database> m_database;
    std::int64_t m_key = 0;
    bool m_deleted = false;
    std::uint64_t m_pinnedIn = 0; // the write transaction whose instances hold this one
    std::unique_ptr<Unmanaged> m_unmanaged;
};

} // namespace tarvel::platform

#include "platform/objectdb/Backlinks.h"
#include "platform/objectdb/List.h"
#include "platform/objectdb/Results.h"
