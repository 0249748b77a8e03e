/*
 * Opens the two side suites on first use, each through a function-local static whose opener runs
 * once even when threads race, and builds the read-later tag functions on top of
 * sharedGroupDefaults().
 */
#include "store/SharedDefaults.h"

#include <utility>

#include "platform/foundation/UserDefaults.h"
#include "platform/support/Check.h"
#include "platform/support/Log.h"
#include "platform/text/LocalizedCompare.h"

namespace tarvel {

using platform::PropertyValue;

std::shared_ptr<platform::UserDefaults> faviconsDefaults() {
    // The result is kept even when it is null: a failed opening is logged once and not tried again
    // in this process.
    static const std::shared_ptr<platform::UserDefaults> suite = [] {
        auto opened = platform::UserDefaults::suite(kFaviconsSuiteName);
        if (opened)
            return *opened;
        logLine("Settings: the favicon index is not available: " + opened.error().detail);
        return std::shared_ptr<platform::UserDefaults>();
    }();
    return suite;
}

platform::UserDefaults& sharedGroupDefaults() {
    static const std::shared_ptr<platform::UserDefaults> suite = [] {
        auto opened =
            platform::UserDefaults::suite(kSharedGroupSuiteName, platform::UserDefaults::Sharing::acrossProcesses);
        // The name is ours and fixed; only opening it elsewhere with the other sharing fails, which is a bug.
        TARVEL_CHECK(opened.has_value());
        return *opened;
    }();
    return *suite;
}

std::vector<std::string> readLaterTags() {
    return sharedGroupDefaults().stringArray(kReadLaterTagsKey).value_or(std::vector<std::string>{});
}

// Replaces the whole list, so a name that another process added after the caller's read is
// dropped; mergeReadLaterTags() is the way to add names.
void saveReadLaterTags(std::vector<std::string> tags) {
    sortLocalized(tags);
    sharedGroupDefaults().set(PropertyValue(PropertyValue::Array(tags.begin(), tags.end())), kReadLaterTagsKey);
}

void mergeReadLaterTags(const std::vector<std::string>& names) {
    sharedGroupDefaults().mergeStrings(kReadLaterTagsKey, names, sortLocalized);
}

} // namespace tarvel
