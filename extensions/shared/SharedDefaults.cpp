#include "extensions/shared/SharedDefaults.h"

#include <memory>

#include "platform/foundation/UserDefaults.h"
#include "platform/support/Check.h"
#include "platform/text/LocalizedCompare.h"

namespace tarvel::ext {

using platform::PropertyValue;

platform::UserDefaults& sharedGroupDefaults() {
    static const std::shared_ptr<platform::UserDefaults> suite = [] {
        auto opened = platform::UserDefaults::suite(kGroupSuiteName, platform::UserDefaults::Sharing::acrossProcesses);
        // The name is ours and fixed; only opening it elsewhere with the other sharing fails, which is a bug.
        TARVEL_CHECK(opened.has_value());
        return *opened;
    }();
    return *suite;
}

std::vector<std::string> readLaterTags() {
    return sharedGroupDefaults().stringArray(kReadLaterTagsKey).value_or(std::vector<std::string>{});
}

void writeReadLaterTags(std::vector<std::string> tags) {
    sortLocalized(tags);
    sharedGroupDefaults().set(PropertyValue(PropertyValue::Array(tags.begin(), tags.end())), kReadLaterTagsKey);
}

void addReadLaterTag(const std::string& tag) {
    sharedGroupDefaults().mergeStrings(kReadLaterTagsKey, {tag}, sortLocalized);
}

} // namespace tarvel::ext
