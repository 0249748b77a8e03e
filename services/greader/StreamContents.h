#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/support/Result.h"
#include "services/greader/Entry.h"

namespace tarvel::services::greader {

// The answer of "stream/items/contents". Absent "items" is none; one broken entry fails the whole answer, so that a
// batch is stored whole or not at all. Thread: the decoding thread.
struct StreamContents {
    std::vector<std::shared_ptr<Entry>> items;
    std::optional<std::string> continuation; // carried, not used by the item fetch

    static Result<StreamContents> decode(std::string_view data);
    // The connector's two options on every entry.
    void setOptions(bool convertsItemIdsFromHex, bool usesPublishedDate);
};

} // namespace tarvel::services::greader
