#pragma once

#include <string_view>

namespace tarvel::ext {

// What the read-later writer reports on failure, shown to the user as it stands; callers that answer with codes
// instead (the intents command) tell the outcomes apart by these texts.
inline constexpr std::string_view kNoValidURL = "No valid URL was provided.";
inline constexpr std::string_view kNoAccount = "Error: No Cloud Sync account.";
inline constexpr std::string_view kAccessDenied = "Access to Cloud Sync denied.";
inline constexpr std::string_view kNoInternet = "No Internet connection.";
inline constexpr std::string_view kNotEnoughStorage = "Not enough Cloud Sync storage.";
inline constexpr std::string_view kUnableToSave = "Unable to save item.";

} // namespace tarvel::ext
