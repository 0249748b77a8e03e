#pragma once

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "platform/objectdb/Database.h"
#include "platform/objectdb/Predicate.h"
#include "store/User.h"

namespace tarvel::services {

// A sync that stores a full list (feeds, folders, saved searches) starts from the ids of what the account holds,
// strikes each one the answer names, and hands the rest to the run's delete lists. Thread: the writer's, inside its
// transaction.

// The ids of the account's stored objects of this type, read as one column.
template <typename Model> std::vector<std::string> primaryKeys(const User& user, platform::Database& database) {
    std::vector<std::string> out;
    const auto ids =
        database.query<Model>().filter(platform::Field(Model::Properties::user) == user).values(Model::Properties::id);
    out.reserve(ids.size());
    for (const auto& id : ids)
        if (const auto* text = std::get_if<std::string>(&id))
            out.push_back(*text);
    return out;
}

// Strikes `key` from `keys`: its first occurrence, if any.
inline void removeFirst(std::vector<std::string>& keys, const std::string& key) {
    if (auto found = std::find(keys.begin(), keys.end(), key); found != keys.end())
        keys.erase(found);
}

} // namespace tarvel::services
