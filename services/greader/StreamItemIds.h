#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/support/Result.h"

namespace tarvel::services::greader {

// One id of an id list, used exactly as the server writes it.
struct StreamItem {
    std::string id;

    static Result<StreamItem> read(const nlohmann::json& value, std::string path);
};

// One page of "stream/items/ids": absent "itemRefs" is an empty page, absent "continuation" the last one.
struct StreamItemIds {
    std::vector<StreamItem> itemRefs;
    std::optional<std::string> continuation;

    static Result<StreamItemIds> decode(std::string_view data);
};

} // namespace tarvel::services::greader
