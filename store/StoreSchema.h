#pragma once

#include <vector>

#include "platform/objectdb/ObjectSchema.h"

namespace tarvel {

// The file name and schema version of the store's database, kept from the files users already have.
inline constexpr const char* kDatabaseFileName = "default.realm";
inline constexpr int kSchemaVersion = 2; // 2: articles' long texts packed

// Every model type of the store, for the database configuration.
std::vector<const platform::ObjectSchema*> storeTypes();

} // namespace tarvel
