/*
 * Accepts 0 as the one valid raw task id and hands out a single Background, created on first use
 * and never deleted.
 */
#include "appcore/CoreApplication_Background.h"

namespace tarvel::app {

std::optional<BackgroundTaskId> backgroundTaskId(int rawValue) {
    if (rawValue == static_cast<int>(BackgroundTaskId::any))
        return BackgroundTaskId::any;
    return std::nullopt;
}

CoreApplication::Background& CoreApplication::Background::shared() {
    static auto* background = new Background;
    return *background;
}

} // namespace tarvel::app
