#pragma once

#include <memory>

namespace tarvel::platform {

// Points the link at the target unless it already points there, and tells whether it did: passes that link the
// same object again and again would otherwise pay two atomic reference counts each time.
template <typename T, typename U> bool relink(std::weak_ptr<T>& link, const std::shared_ptr<U>& target) {
    if (!link.owner_before(target) && !target.owner_before(link) && !(target && link.expired()))
        return false;
    link = target;
    return true;
}

} // namespace tarvel::platform
