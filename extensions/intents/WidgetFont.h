#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tarvel::intents {

// One font a widget's text can take.
struct WidgetFont {
    std::string identifier;
    std::string displayString;

    nlohmann::ordered_json toJSON() const;
    bool operator==(const WidgetFont&) const = default;
};

} // namespace tarvel::intents
