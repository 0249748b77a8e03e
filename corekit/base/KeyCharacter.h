#pragma once

#include <string_view>

namespace tarvel::corekit::KeyCharacter {

// The characters a key event carries, as the keyboard tests compare them (the arrows are the platform's
// function-key characters, as in ui::functionKey).
inline constexpr std::u32string_view leftArrow = U"\uF702";
inline constexpr std::u32string_view rightArrow = U"\uF703";
inline constexpr std::u32string_view downArrow = U"\uF701";
inline constexpr std::u32string_view upArrow = U"\uF700";
inline constexpr std::u32string_view enter = U"\u0003"; // the keypad's enter key
inline constexpr std::u32string_view carriageReturn = U"\r";

} // namespace tarvel::corekit::KeyCharacter
