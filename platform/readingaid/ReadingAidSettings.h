#pragma once

#include <cstdint>
#include <string_view>

#include "platform/readingaid/ReadingAid.h"

namespace tarvel::platform {

// The reading aid's three settings in the standard settings: "bionic.fixation" and "bionic.saccade" (1 to 5,
// default 1) and "bionic.opacity" (80 to 100 percent, default 100). Stored values outside the ranges read clamped.
// Each change posts kReadingAidSettingsDidChange with no object. Thread: main.
class ReadingAidSettings final {
public:
    static constexpr std::string_view kFixationKey = "bionic.fixation";
    static constexpr std::string_view kSaccadeKey = "bionic.saccade";
    static constexpr std::string_view kOpacityKey = "bionic.opacity";

    static ReadingAidSettings& shared();

    int fixation() const;
    int saccade() const;
    int opacity() const;
    void setFixation(int value);
    void setSaccade(int value);
    void setOpacity(int value);
    // All three, as readingAidHTML takes them.
    ReadingAidOptions options() const { return {fixation(), saccade(), opacity()}; }

private:
    ReadingAidSettings() = default;
    void store(std::string_view key, int value);
};

inline constexpr std::string_view kReadingAidSettingsDidChange = "ReadingAidSettingsDidChange";

} // namespace tarvel::platform
