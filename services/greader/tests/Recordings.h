#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/testsupport/TestSupport.h"

namespace tarvel::test {

// The body of one recorded answer of the FreshRSS server ("069-items-contents-mixed-ids.json"), as it was sent.
inline std::string recordedReaderBody(std::string_view name) {
    std::ifstream file(fixturePath("servers/freshrss/greader/" + std::string(name)));
    EXPECT_TRUE(file.good()) << name;
    std::stringstream text;
    text << file.rdbuf();
    auto exchange = nlohmann::json::parse(text.str(), nullptr, false);
    if (exchange.is_discarded() || !exchange.contains("response"))
        return {};
    return exchange["response"].value("body", std::string());
}

} // namespace tarvel::test
