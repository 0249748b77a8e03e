#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/support/Error.h"
#include "platform/support/Result.h"

namespace tarvel {
class HTMLContent;
} // namespace tarvel

namespace tarvel::services::greader {

// "ReaderAPI.Decoding": an answer of the server that is no JSON, or a listed key of another type than the records
// say. The detail names the member, never a value.
inline constexpr const char* kDecodingErrorDomain = "ReaderAPI.Decoding";
Error decodingError(std::string detail);

// The whole answer as JSON, or the decoding error.
Result<nlohmann::json> parseAnswer(std::string_view data);

// The members of one object of an answer, read strictly: a required key missing, or any listed key of another JSON
// type, is the object's fault; null counts as absent, unlisted keys are ignored. After a fault every read gives a
// harmless default, and the first fault decides the whole answer. Thread: the caller's; one object each.
class JSONMembers final {
public:
    // The reader of one nested record: its value or its fault. `path` names it in the fault ("items[3].origin").
    template <typename T> using Reader = Result<T> (*)(const nlohmann::json& value, std::string path);

    JSONMembers(const nlohmann::json& object, std::string path) : m_object(object), m_path(std::move(path)) {}

    // An object, or the fault that it is none.
    static Result<> requireObject(const nlohmann::json& value, const std::string& path);

    const std::optional<Error>& fault() const { return m_fault; }

    std::string string(const char* key);
    std::optional<std::string> optionalString(const char* key);
    std::optional<double> optionalNumber(const char* key);
    std::optional<bool> optionalBoolean(const char* key);
    std::shared_ptr<const HTMLContent> optionalContent(const char* key);

    template <typename T> std::optional<T> optionalRecord(const char* key, Reader<T> read) {
        const nlohmann::json* value = find(key);
        if (!value || m_fault)
            return std::nullopt;
        auto record = read(*value, member(key));
        if (!record)
            return setFault(record.error()), std::nullopt;
        return std::move(*record);
    }
    // An array of records; one element that fails fails the object.
    template <typename T> std::optional<std::vector<T>> optionalArray(const char* key, Reader<T> read) {
        const nlohmann::json* value = find(key);
        if (!value || m_fault)
            return std::nullopt;
        if (!value->is_array())
            return wrongType(key, "an array"), std::nullopt;
        std::vector<T> records;
        records.reserve(value->size());
        for (std::size_t index = 0; index < value->size(); ++index) {
            auto record = read((*value)[index], member(key) + "[" + std::to_string(index) + "]");
            if (!record)
                return setFault(record.error()), std::nullopt;
            records.push_back(std::move(*record));
        }
        return records;
    }

private:
    const nlohmann::json* find(const char* key) const;
    void wrongType(const char* key, const char* type);
    void setFault(Error error);
    std::string member(const char* key) const { return m_path.empty() ? key : m_path + "." + key; }

    const nlohmann::json& m_object;
    std::string m_path;
    std::optional<Error> m_fault;
};

} // namespace tarvel::services::greader
