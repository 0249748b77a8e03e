#include "platform/ui/DockTile.h"

#include "platform/ui/LauncherEntryDockTile.h"
#include "platform/ui/MainThread.h"

namespace tarvel::ui {

namespace {

std::shared_ptr<DockTile>& installed() {
    static std::shared_ptr<DockTile> tile; // main
    return tile;
}

} // namespace

std::shared_ptr<DockTile> DockTile::shared() {
    TARVEL_UI_ASSERT_MAIN();
    auto& tile = installed();
    if (!tile)
        tile = LauncherEntryDockTile::create();
    return tile;
}

void DockTile::setShared(std::shared_ptr<DockTile> tile) {
    TARVEL_UI_ASSERT_MAIN();
    installed() = std::move(tile);
}

} // namespace tarvel::ui
