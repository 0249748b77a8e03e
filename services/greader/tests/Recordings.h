#pragma once

#include <string>
#include <string_view>

#include "services/common/testsupport/ServiceDocuments.h"

namespace tarvel::test {

// The body of one recorded answer of the FreshRSS server ("069-items-contents-mixed-ids.json"), as it was sent.
inline std::string recordedReaderBody(std::string_view name) {
    return recordedFreshRSSResponse("greader", name).body;
}

} // namespace tarvel::test
