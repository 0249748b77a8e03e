#include "extensions/intents/ReadLaterItem.h"

namespace tarvel::intents {

nlohmann::ordered_json ReadLaterItem::toJSON() const {
    nlohmann::ordered_json object = {{"identifier", identifier}, {"displayString", displayString}};
    if (url)
        object["url"] = *url;
    if (title)
        object["title"] = *title;
    if (unread)
        object["unread"] = *unread;
    if (starred)
        object["starred"] = *starred;
    if (archived)
        object["archived"] = *archived;
    return object;
}

} // namespace tarvel::intents
