#pragma once

#include <cstdint>
#include <string_view>

#include "corekit/animation/Animator.h"

namespace tarvel::platform {
class UserDefaults;
}

namespace tarvel::corekit::anim {

inline constexpr std::string_view kAnimatorConfigurationKey = "corekit.animator.configuration";
inline constexpr std::string_view kAnimatorListLoadingKey = "corekit.animator.list-loading";
inline constexpr std::string_view kAnimatorTextContentKey = "corekit.animator.text-content";

// One spring setting, copied into an animator when an animation starts, so a change of the user's speed applies to
// the next animation. Thread: main.
struct Animator::Configuration {
    double stiffness = 0;
    double dampiness = 0;

    bool operator==(const Configuration&) const = default;

    struct Preset;
    struct Disabled;
    struct Default;
    struct Slow;
    struct Fast;
    static const Preset& disabledPreset();
    static const Preset& defaultPreset();
    static const Preset& slowPreset();
    static const Preset& fastPreset();

    static constexpr Configuration listLoadingOffSpring() { return {0, 0}; }
    static constexpr Configuration textContentOffSpring() { return {0, 0}; }

    // While set (opening an article on request), every caller takes the Disabled preset.
    static bool isForcedDisabled();
    static void setForcedDisabled(bool disabled);

    // The stored choice: 0 Default, 1 Slow, 2 Fast; any other value Default.
    static unsigned current();
    static unsigned current(const platform::UserDefaults& defaults);
    // Disabled while forced, else the user's choice.
    static const Preset& preset();
    static const Preset& preset(const platform::UserDefaults& defaults);
    // Absent keys mean true.
    static bool listLoading();
    static bool listLoading(const platform::UserDefaults& defaults);
    static bool textContent();
    static bool textContent(const platform::UserDefaults& defaults);
};

// The four settings of one speed, named after the motions that use them.
struct Animator::Configuration::Preset {
    Configuration interface;
    Configuration content;
    Configuration navigation;
    Configuration navigationAlternate;
};

struct Animator::Configuration::Disabled {
    static constexpr Configuration interface { 0, 0 };
    static constexpr Configuration content{0, 0};
    static constexpr Configuration navigation{0, 0};
    static constexpr Configuration navigationAlternate{0, 0};
};

// The first two at 0.8 of critical damping (2√k × 0.8), the navigation pair critical (2√k).
struct Animator::Configuration::Slow {
    static constexpr Configuration interface { 150, 19.595917942265427 };
    static constexpr Configuration content{100, 16};
    static constexpr Configuration navigation{200, 28.284271247461902};
    static constexpr Configuration navigationAlternate{300, 34.64101615137755};
};

struct Animator::Configuration::Default {
    static constexpr Configuration interface { 250, 25.298221281347036 };
    static constexpr Configuration content{200, 22.627416997969522};
    static constexpr Configuration navigation{250, 31.622776601683793};
    static constexpr Configuration navigationAlternate{350, 37.416573867739416};
};

struct Animator::Configuration::Fast {
    static constexpr Configuration interface { 400, 32 };
    static constexpr Configuration content{350, 29.933259094191534};
    static constexpr Configuration navigation{350, 37.416573867739416};
    static constexpr Configuration navigationAlternate{450, 42.42640687119285};
};

} // namespace tarvel::corekit::anim
