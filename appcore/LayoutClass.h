#pragma once

#include <cstdint>
#include <optional>

namespace tarvel::app {

// How many columns the main window shows together, decided from its width (or the user's layout choice). The raw
// values are the ones the columns and the settings compare.
enum class LayoutClass : int { Small = 0, Medium = 1, Large = 2, Larger = 3 };

// The user's layout choice, stored as the integer "app.layout".
enum class AppLayout : int { Automatic = 0, Single = 1, Compact = 2, Regular = 3, Full = 4 };

constexpr int rawValue(LayoutClass layoutClass) {
    return static_cast<int>(layoutClass);
}
constexpr int rawValue(AppLayout layout) {
    return static_cast<int>(layout);
}

// None outside 0 to 3.
constexpr std::optional<LayoutClass> layoutClassFromRaw(std::int64_t raw) {
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return static_cast<LayoutClass>(raw);
}

// A stored value outside 0 to 4 (a newer version's choice, a hand edit) reads as the automatic choice.
constexpr AppLayout appLayoutFromRaw(std::int64_t raw) {
    if (raw < 0 || raw > 4)
        return AppLayout::Automatic;
    return static_cast<AppLayout>(raw);
}

} // namespace tarvel::app
