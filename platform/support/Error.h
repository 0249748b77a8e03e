#pragma once

#include <string>

namespace tarvel {

// An expected failure, reported as a value. `message` is what a user sees; `detail` is for the log.
struct Error {
    // The program's own domain; other layers name theirs ("HTTP", "curl", "SQLite", "XML").
    static constexpr const char* kDomain = "Tarvel";

    std::string domain = kDomain;
    int code = 0;
    std::string message;
    std::string detail;

    bool operator==(const Error&) const = default;
};

} // namespace tarvel
