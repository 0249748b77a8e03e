#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "corekit/base/String.h"

namespace tarvel::corekit {
class CoreShortcut;
}

namespace tarvel::forms {

// What a value row holds: a switch, a chosen option, a slider position, a text, the three text traits or a
// keyboard shortcut.
using FormValue = std::variant<bool, std::int64_t, double, std::string, corekit::String::Traits,
                               std::shared_ptr<corekit::CoreShortcut>>;
using FormValues = std::map<std::string, FormValue>;

} // namespace tarvel::forms
