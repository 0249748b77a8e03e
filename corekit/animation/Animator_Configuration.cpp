/*
 * Answers which spring settings a new animation should use and whether two optional animations are
 * on. A process-wide flag is consulted first, then the number kept in user defaults, and the
 * result is a reference to one of four constant presets. The overloads that take a store do the
 * work; those without one pass in the standard store. Nothing is cached here, so a changed choice
 * shows at the next call.
 */
#include "corekit/animation/Animator_Configuration.h"

#include <atomic>

#include "platform/foundation/UserDefaults.h"

namespace tarvel::corekit::anim {

namespace {
// A plain switch, not a count: one call with false ends the forcing, however many calls set it.
std::atomic<bool> s_forcedDisabled = false;

// The values are matched to the fields by position and share one type, so a swapped pair would
// still compile.
template <typename P> constexpr Animator::Configuration::Preset presetOf() {
    return {P::interface, P::content, P::navigation, P::navigationAlternate};
}

bool flag(const platform::UserDefaults& defaults, std::string_view key) {
    return defaults.hasValue(key) ? defaults.boolValue(key) : true;
}
} // namespace

const Animator::Configuration::Preset& Animator::Configuration::disabledPreset() {
    static constexpr Preset preset = presetOf<Disabled>();
    return preset;
}
const Animator::Configuration::Preset& Animator::Configuration::defaultPreset() {
    static constexpr Preset preset = presetOf<Default>();
    return preset;
}
const Animator::Configuration::Preset& Animator::Configuration::slowPreset() {
    static constexpr Preset preset = presetOf<Slow>();
    return preset;
}
const Animator::Configuration::Preset& Animator::Configuration::fastPreset() {
    static constexpr Preset preset = presetOf<Fast>();
    return preset;
}

bool Animator::Configuration::isForcedDisabled() {
    return s_forcedDisabled;
}
void Animator::Configuration::setForcedDisabled(bool disabled) {
    s_forcedDisabled = disabled;
}

unsigned Animator::Configuration::current(const platform::UserDefaults& defaults) {
    const std::int64_t stored = defaults.integer(kAnimatorConfigurationKey);
    // The range is checked before narrowing: 4294967297 cast first to a 32-bit unsigned would
    // become 1 and pass as Slow.
    return stored >= 0 && stored < 3 ? static_cast<unsigned>(stored) : 0;
}
unsigned Animator::Configuration::current() {
    return current(*platform::UserDefaults::standard());
}

const Animator::Configuration::Preset& Animator::Configuration::preset(const platform::UserDefaults& defaults) {
    // The stored choice is neither read nor changed here, so it applies again once the flag is
    // cleared.
    if (isForcedDisabled())
        return disabledPreset();
    switch (current(defaults)) {
    case 1:
        return slowPreset();
    case 2:
        return fastPreset();
    default:
        return defaultPreset();
    }
}
const Animator::Configuration::Preset& Animator::Configuration::preset() {
    return preset(*platform::UserDefaults::standard());
}

bool Animator::Configuration::listLoading(const platform::UserDefaults& defaults) {
    return flag(defaults, kAnimatorListLoadingKey);
}
bool Animator::Configuration::listLoading() {
    return listLoading(*platform::UserDefaults::standard());
}
bool Animator::Configuration::textContent(const platform::UserDefaults& defaults) {
    return flag(defaults, kAnimatorTextContentKey);
}
bool Animator::Configuration::textContent() {
    return textContent(*platform::UserDefaults::standard());
}

} // namespace tarvel::corekit::anim
