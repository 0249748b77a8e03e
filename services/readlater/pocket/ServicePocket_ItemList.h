#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/support/Error.h"
#include "platform/support/Result.h"
#include "services/common/JSONDecoding.h"
#include "services/readlater/pocket/ServicePocket.h"
#include "services/readlater/pocket/ServicePocket_Entry.h"

namespace tarvel::services::pocket {

// The answer of "get". Only a missing or non-integer "status", "complete" or "since" fails it. A "list" that is
// absent, null or an empty array is no entries; any other "list" that is not an object of entries (a non-empty
// array, one entry without a text "item_id" or "status") also gives no entries, but listError says so: a listing
// must not take such a page for its end, or one bad answer would delete every local item. Any thread.
struct ServicePocket::ItemList {
    std::int64_t status = 0;
    std::int64_t complete = 0;
    std::int64_t since = 0; // the server's time of the answer
    std::optional<std::map<std::string, Entry>> list;
    std::optional<Error> listError;

    static Result<ItemList> from_json(const JSON& value);

    // The entries of `list` that are valid, in the dictionary's order (the answer defines none).
    std::vector<Entry> validEntries() const;
};

} // namespace tarvel::services::pocket
