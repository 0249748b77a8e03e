#include "store/ObjectData.h"

namespace tarvel {

const platform::ObjectSchema& ObjectData::schema() {
    using platform::Property;
    // Never destroyed: a store thread may still make objects of it while the program exits.
    static const platform::ObjectSchema& s = *new platform::ObjectSchema(
        "ObjectData", std::nullopt, {Property::string(Properties::key), Property::optionalString(Properties::value)},
        [] { return std::shared_ptr<platform::Object>(std::make_shared<ObjectData>()); });
    return s;
}

ObjectData::ObjectData() : Object(schema()) {
}

} // namespace tarvel
