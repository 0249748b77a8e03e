#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel::platform {

// The program's application id, its name on the session bus.
inline constexpr std::string_view kApplicationId = "com.tarvelapp.Tarvel";

// kApplicationId, with a suffix from the folder when a settings home is named, so that a copy with its own home
// never hands its links to the user's running program. The program and the extension executables compute it here
// alike, so that a request reaches the program of the same home. Thread: any.
std::string applicationId(const std::optional<std::filesystem::path>& home);
// The id for the home TARVEL_HOME names, read now.
std::string currentApplicationId();
// The object path an application of this id is exported at ("/com/tarvelapp/Tarvel").
std::string applicationObjectPath(std::string_view id);

} // namespace tarvel::platform
