#include "extensions/intents/WidgetUser.h"

namespace tarvel::intents {

nlohmann::ordered_json WidgetUser::toJSON() const {
    nlohmann::ordered_json object = {{"identifier", identifier}, {"displayString", displayString}};
    if (subtitle)
        object["subtitle"] = *subtitle;
    if (type)
        object["type"] = *type;
    return object;
}

} // namespace tarvel::intents
