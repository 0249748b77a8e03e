#pragma once

#include <memory>
#include <optional>

namespace tarvel::ui {

// Raw values as stored and compared elsewhere; any other raw value is no size class.
enum class CoreUserInterfaceSizeClass { unspecified = 0, compact = 1, regular = 2 };

inline std::optional<CoreUserInterfaceSizeClass> sizeClassFromRawValue(int raw) {
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<CoreUserInterfaceSizeClass>(raw);
}

// The size classes a window hands down to its controllers. It lives here rather than in the toolkit above because
// every window answers one. Shared: a window's answer is an object the caller may keep. Thread: main.
struct CoreTraitCollection {
    CoreUserInterfaceSizeClass horizontalSizeClass = CoreUserInterfaceSizeClass::regular;
    CoreUserInterfaceSizeClass verticalSizeClass = CoreUserInterfaceSizeClass::regular;
};

} // namespace tarvel::ui
