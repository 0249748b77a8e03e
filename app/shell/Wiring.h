#pragma once

namespace tarvel::app {

// Connects the layers that meet only in the program: the account classes and their hooks into the store and the
// sync engine, the fetches, forms, alerts, file panels, site icons and the read-later tag chooser that lower layers
// reach through install points. Called once at start-up, on main, before the launch runs; the launch's own steps
// (appearance, menus) install the root's and the menu's lookups.
struct Wiring {
    void install() const;
};

} // namespace tarvel::app
