#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/testsupport/FakeServer.h"

namespace tarvel::test {

// The recorded documents of a service's tests, services/<service>/tests/data/<name>, found through
// TARVEL_SOURCE_DIR or, without it (the benchmarks), the checkout the program was built from. A missing or
// unparsable document stops the program with a line naming `server` and the document: no test can run without it.
std::string serviceDocumentText(std::string_view service, std::string_view name, std::string_view server);
nlohmann::json serviceDocument(std::string_view service, std::string_view name, std::string_view server);

// One answer of the shared test data's FreshRSS recordings (servers/freshrss/<folder>/<name>, folder "greader" or
// "fever") as a loopback server sends it again: the status, the body and the content type as recorded (FreshRSS
// writes "Content-type" for some; the name's letter case does not survive, its value does). An unreadable
// recording fails the calling test and answers 599.
FakeServer::Response recordedFreshRSSResponse(std::string_view folder, std::string_view name);

} // namespace tarvel::test
