#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "services/common/JSONDecoding.h"
#include "services/fever/ServiceFever.h"

namespace tarvel::services::fever {

// An id, flag or time as the Fever API sends it: a number, a Boolean or a string, depending on the server. It never
// fails to decode: an integer gives itself, true and "true" give 1, false and "false" 0, "" gives 0 with the empty
// text, another string keeps its text with the number it reads as (0 when it is none); null, a fraction, an array
// or an object give 0 and "0". Ids are compared and stored as stringValue, so 42 and "42" are the same id.
// A value; any thread.
struct ServiceFever::IntOrString {
    std::int64_t intValue = 0;
    std::string stringValue = "0";

    static IntOrString number(std::int64_t value);
    static IntOrString decode(const services::JSON& value);
    static Result<IntOrString> from_json(const services::JSON& value) { return decode(value); }

    bool operator==(const IntOrString&) const = default;
};

// The value of a key that must be there, in whatever form; only a missing key fails.
Result<ServiceFever::IntOrString> requireIntOrString(const services::JSON& object, std::string_view key);
// None when the key is missing or null.
Result<std::optional<ServiceFever::IntOrString>> optionalIntOrString(const services::JSON& object,
                                                                     std::string_view key);

// What every answer carries: whether the server took the API key ("auth" not 0).
struct ServiceFever::Auth {
    IntOrString auth;

    static Result<Auth> from_json(const services::JSON& value);
};

} // namespace tarvel::services::fever
