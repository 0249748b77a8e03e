#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "appcore/CoreApplication.h"

namespace tarvel::app {

// Settings keys of the Help menu's addresses: the help pages and the feedback page. The project publishes no
// address of its own, so both are unset unless a packager or the user sets them; help then opens the user guide
// shipped with the program, and the menu offers feedback only while its address is an http or https one.
inline constexpr std::string_view kHelpAddressKey = "app.help-url";
inline constexpr std::string_view kFeedbackAddressKey = "app.feedback-url";

// The http or https address the setting `key` holds; none otherwise.
std::optional<std::string> webAddressSetting(std::string_view key);
// The user guide shipped with the program, relative to its data folder.
inline constexpr std::string_view kUserGuideFile = "help/index.html";

// The program's application object, one for the process. Thread: main.
class Application final : public CoreApplication {
public:
    static Application& shared(); // made on first use, never destroyed

    // Open the help pages ("app.help-url") or the feedback page ("app.feedback-url") with the desktop's browser;
    // without an http or https address, help opens the shipped user guide with the desktop's application for web
    // pages and feedback nothing. False when nothing could be opened (the guide missing, no application took it).
    bool showHelp();
    void showFeedback();

private:
    Application() = default;
};

} // namespace tarvel::app
