#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvel::platform {
class UserDefaults;
}

// The application-group settings as the extension executables see them. The program keeps the same suite and keys
// in its own code (it is not linked here); the names and value forms bind both sides, and the tag list's merge rule
// is the one UserDefaults::mergeStrings both call. Thread: any (the suite locks its file).
namespace tarvel::ext {

inline constexpr std::string_view kGroupSuiteName = "Q7XW2KM9PZ.com.tarvelapp";
inline constexpr std::string_view kReadLaterTagsKey = "read-later.tags";
inline constexpr std::string_view kReadLaterChooseTagOnSavingKey = "read-later.choose-tag-on-saving";

// The suite shared across processes, opened once on first use (safe under concurrent first use).
platform::UserDefaults& sharedGroupDefaults();

// The stored tag list; empty when missing or not a list of strings.
std::vector<std::string> readLaterTags();
// Stores the names sorted by localizedCompare, replacing the old list.
void writeReadLaterTags(std::vector<std::string> tags);
// Adds the name in one change under the suite's file lock, so a tag the program or another extension stores at the
// same time stays: each name once, sorted by localizedCompare.
void addReadLaterTag(const std::string& tag);

} // namespace tarvel::ext
