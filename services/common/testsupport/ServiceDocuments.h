#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarvel::test {

// The recorded documents of a service's tests, services/<service>/tests/data/<name>, found through
// TARVEL_SOURCE_DIR or, without it (the benchmarks), the checkout the program was built from. A missing or
// unparsable document stops the program with a line naming `server` and the document: no test can run without it.
std::string serviceDocumentText(std::string_view service, std::string_view name, std::string_view server);
nlohmann::json serviceDocument(std::string_view service, std::string_view name, std::string_view server);

} // namespace tarvel::test
