/*
 * Holds the process's single badge tile, creating the launcher entry when it is first asked for.
 */
#include "platform/ui/LauncherBadgeTile.h"

#include "platform/ui/LauncherEntryBadgeTile.h"
#include "platform/ui/MainThread.h"

namespace tarvel::ui {

namespace {

std::shared_ptr<LauncherBadgeTile>& installed() {
    static std::shared_ptr<LauncherBadgeTile> tile; // main
    return tile;
}

} // namespace

std::shared_ptr<LauncherBadgeTile> LauncherBadgeTile::shared() {
    TARVEL_UI_ASSERT_MAIN();
    auto& tile = installed();
    if (!tile)
        tile = LauncherEntryBadgeTile::create();
    return tile;
}

void LauncherBadgeTile::setShared(std::shared_ptr<LauncherBadgeTile> tile) {
    TARVEL_UI_ASSERT_MAIN();
    // After a null is set, the next shared() creates a new launcher entry; callers still holding
    // the earlier tile keep that one.
    installed() = std::move(tile);
}

} // namespace tarvel::ui
