#pragma once

#include "platform/ui/Haptics.h"

namespace tarvel::test {

// Counts the haptic taps for as long as it lives.
class HapticTaps final {
public:
    HapticTaps() {
        m_previous = ui::Haptics::setPerformer([this](ui::Haptics::Pattern, ui::Haptics::PerformanceTime) { ++count; });
    }
    ~HapticTaps() { ui::Haptics::setPerformer(std::move(m_previous)); }
    HapticTaps(const HapticTaps&) = delete;
    HapticTaps& operator=(const HapticTaps&) = delete;
    int count = 0;

private:
    ui::Haptics::Performer m_previous;
};

} // namespace tarvel::test
