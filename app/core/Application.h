#pragma once

#include <string_view>

#include "app/core/CoreApplication.h"

namespace tarvel::app {

// Standard settings key: the address the Help menu's help command opens; without one the command does nothing.
inline constexpr std::string_view kHelpAddressKey = "app.help-url";

// The program's application object, one for the process. Thread: main.
class Application final : public CoreApplication {
public:
    static Application& shared(); // made on first use, never destroyed

    // Opens the help and feedback page ("app.help-url") with the desktop's browser; nothing without an address, and
    // nothing but an http or https one.
    void showHelp();

private:
    Application() = default;
};

} // namespace tarvel::app
