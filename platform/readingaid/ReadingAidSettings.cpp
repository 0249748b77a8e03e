#include "platform/readingaid/ReadingAidSettings.h"

#include <algorithm>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvel::platform {

namespace {

int read(std::string_view key, int low, int high, int fallback) {
    const auto defaults = UserDefaults::standard();
    if (!defaults->hasValue(key))
        return fallback;
    return static_cast<int>(std::clamp<std::int64_t>(defaults->integer(key), low, high));
}

} // namespace

ReadingAidSettings& ReadingAidSettings::shared() {
    static ReadingAidSettings* settings = new ReadingAidSettings(); // never destroyed: read up to the program's end
    return *settings;
}

int ReadingAidSettings::fixation() const {
    return read(kFixationKey, 1, 5, 1);
}

int ReadingAidSettings::saccade() const {
    return read(kSaccadeKey, 1, 5, 1);
}

int ReadingAidSettings::opacity() const {
    return read(kOpacityKey, 80, 100, 100);
}

void ReadingAidSettings::setFixation(int value) {
    store(kFixationKey, std::clamp(value, 1, 5));
}

void ReadingAidSettings::setSaccade(int value) {
    store(kSaccadeKey, std::clamp(value, 1, 5));
}

void ReadingAidSettings::setOpacity(int value) {
    store(kOpacityKey, std::clamp(value, 80, 100));
}

void ReadingAidSettings::store(std::string_view key, int value) {
    UserDefaults::standard()->set(std::int64_t{value}, key);
    NotificationCenter::defaultCenter().post(std::string(kReadingAidSettingsDidChange));
}

} // namespace tarvel::platform
