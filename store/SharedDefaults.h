#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

namespace platform {
class UserDefaults;
}

// The two settings suites beside the standard settings, each opened once per process on first use.
// Thread: any (the settings store locks).

inline constexpr std::string_view kFaviconsSuiteName = "com.tarvelapp.favicons";
inline constexpr std::string_view kSharedGroupSuiteName = "Q7XW2KM9PZ.com.tarvelapp";

// Keys of the application-group suite, which the extension executables read (and, for the tags, write) too.
inline constexpr std::string_view kReadLaterTagsKey = "read-later.tags";
inline constexpr std::string_view kReadLaterChooseTagOnSavingKey = "read-later.choose-tag-on-saving";
inline constexpr std::string_view kWidgetUsersKey = "widget-users";
inline constexpr std::string_view kWidgetStreamsKey = "widget-streams";
inline constexpr std::string_view kWidgetStreamItemsKey = "widget-stream-items";
inline constexpr std::string_view kWidgetUserKeyPrefix = "widget-user-"; // followed by an account id
// Written by the widget and intents executables, read by the application before each export: an array of
// {"kind": "WidgetConfigurationIntent", "account": {"identifier": id, "type": type}}, one per installed widget;
// absent while no widget is installed.
inline constexpr std::string_view kWidgetConfigurationsKey = "widget-configurations";
// Written by the application after each export with the time (seconds since 1970); the extension executables watch
// it and reload what they show.
inline constexpr std::string_view kWidgetTimelinesReloadedKey = "widget-timelines-reloaded";

// The favicon index, private to this process; null when it cannot be opened, and its users then skip it.
std::shared_ptr<platform::UserDefaults> faviconsDefaults();
// The application-group suite, shared with the extensions across processes: every read sees their latest write.
platform::UserDefaults& sharedGroupDefaults();

// The stored tag list as it is (sorted by its writer); empty when missing or not a list of strings.
std::vector<std::string> readLaterTags();
// Stores the names sorted by localizedCompare, stably, duplicates kept.
void saveReadLaterTags(std::vector<std::string> tags);
// Adds the names to the stored list in one change under the suite's file lock, so a name an extension saves at the
// same time stays: the result holds each name once (exact text: case matters), sorted by localizedCompare. A stored
// value that is not a list of strings counts as empty and is replaced whole; a list that has every name stays as it is.
void mergeReadLaterTags(const std::vector<std::string>& names);

} // namespace tarvel
