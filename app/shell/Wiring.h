#pragma once

#include <functional>
#include <memory>

namespace tarvel::ui {
class Menu;
} // namespace tarvel::ui

namespace tarvel::app {

class RootColumns;

// Connects the layers that meet only in the program: the account classes and their hooks into the store and the
// sync engine, the fetches, forms and alerts that lower layers reach through install points, and the lookups of
// the main window's root and main menu. Called once at start-up, on main, before the launch runs.
struct Wiring {
    std::function<std::shared_ptr<RootColumns>()> root;     // none before the launch made it
    std::function<std::shared_ptr<ui::Menu>()> mainMenu;    // none before the menus step
    std::function<void()> reapplyAppearance;                 // the stored appearance again

    void install() const;
};

} // namespace tarvel::app
