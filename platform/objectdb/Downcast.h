#pragma once

#include <memory>
#include <vector>

namespace tarvel::platform {

class Object;

// The typed face of what the untyped layer read: every element is known to be a T by its schema.
template <typename T> std::vector<std::shared_ptr<T>> downcast(std::vector<std::shared_ptr<Object>> objects) {
    std::vector<std::shared_ptr<T>> typed;
    typed.reserve(objects.size());
    for (auto& object : objects)
        typed.push_back(std::static_pointer_cast<T>(std::move(object)));
    return typed;
}

} // namespace tarvel::platform
