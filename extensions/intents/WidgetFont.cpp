#include "extensions/intents/WidgetFont.h"

namespace tarvel::intents {

nlohmann::ordered_json WidgetFont::toJSON() const {
    return {{"identifier", identifier}, {"displayString", displayString}};
}

} // namespace tarvel::intents
