#include "services/common/testsupport/ServiceDocuments.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tarvel::test {

namespace {

[[noreturn]] void missing(std::string_view name, std::string_view server) {
    std::fprintf(stderr, "%s: cannot read the document %s\n", std::string(server).c_str(), std::string(name).c_str());
    std::abort();
}

} // namespace

std::string serviceDocumentText(std::string_view service, std::string_view name, std::string_view server) {
    std::filesystem::path root;
    if (const char* source = std::getenv("TARVEL_SOURCE_DIR"))
        root = source;
    else
        root = TARVEL_SOURCE_ROOT;
    std::ifstream file(root / "services" / std::string(service) / "tests" / "data" / std::string(name));
    if (!file)
        missing(name, server);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

nlohmann::json serviceDocument(std::string_view service, std::string_view name, std::string_view server) {
    auto json = nlohmann::json::parse(serviceDocumentText(service, name, server), nullptr, false);
    if (json.is_discarded())
        missing(name, server);
    return json;
}

} // namespace tarvel::test
