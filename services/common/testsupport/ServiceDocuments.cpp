/*
 * Loads recorded files for tests: documents from a service's own tests/data folder, and recorded
 * exchanges rebuilt as FakeServer answers. The two kinds fail differently: serviceDocumentText and
 * serviceDocument abort the program through missing, whereas recordedFreshRSSResponse marks the
 * test as failed and still returns an answer.
 */
#include "services/common/testsupport/ServiceDocuments.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/testsupport/TestSupport.h"

namespace tarvel::test {

namespace {

[[noreturn]] void missing(std::string_view name, std::string_view server) {
    // A string_view need not end in a null byte, which %s relies on, hence the std::string copies.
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
    // The false turns off parse exceptions; malformed text gives a discarded value, which ends in
    // missing just as an unreadable file does.
    auto json = nlohmann::json::parse(serviceDocumentText(service, name, server), nullptr, false);
    if (json.is_discarded())
        missing(name, server);
    return json;
}

FakeServer::Response recordedFreshRSSResponse(std::string_view folder, std::string_view name) {
    std::ifstream file(fixturePath("servers/freshrss/" + std::string(folder) + "/" + std::string(name)));
    // This records the failure and carries on: an unopened file reads as empty text, which parses
    // as discarded and so reaches the 599 below.
    EXPECT_TRUE(file.good()) << name;
    auto exchange = nlohmann::json::parse(
        std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()), nullptr, false);
    if (exchange.is_discarded() || !exchange.contains("response") || !exchange["response"].is_object()) {
        ADD_FAILURE() << "no recorded answer in " << name;
        return {.status = 599};
    }
    const auto& response = exchange["response"];
    FakeServer::Response replay{.status = response.value("status", 200), .body = response.value("body", "")};
    for (const auto& header : response.value("headers", nlohmann::json::array())) {
        if (!header.is_array() || header.size() != 2 || !header[0].is_string() || !header[1].is_string())
            continue;
        auto field = header[0].get<std::string>();
        // Lowercased so that "Content-type" and "Content-Type" both match; if several content
        // types were recorded, the last one wins.
        std::transform(field.begin(), field.end(), field.begin(), [](unsigned char c) { return std::tolower(c); });
        if (field == "content-type")
            replay.contentType = header[1].get<std::string>();
    }
    return replay;
}

} // namespace tarvel::test
