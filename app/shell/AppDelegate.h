#pragma once

#include <any>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/ApplicationId.h"

namespace tarvel::app {

// The program on a GtkApplication: one instance per settings home (a second start hands its links to the first
// over D-Bus), the launch on first activation, the links of "open" and of the command line through the router, the
// read-later activity action, the window's duties (backing scale, live resize, activation) and the application
// actions: about, preferences, help, feedback, main window, close, quit. Thread: main.
class AppDelegate final {
public:
    static constexpr std::string_view kApplicationId = platform::kApplicationId;

    AppDelegate() = delete;

    // The program's main: ends the process with its exit status once the application quit.
    static int run(int argc, char** argv);

    // platform::applicationId: kApplicationId, with a suffix from the folder when TARVEL_HOME names one.
    static std::string applicationId(const std::optional<std::filesystem::path>& home);

    // The activity's parameters as the action carries them (a{sv}), read into plain values: strings as
    // std::string, integers as std::int64_t, booleans as bool, doubles as double; other types are left out.
    static std::map<std::string, std::any> userInfoFromVariant(const void* variant);
};

} // namespace tarvel::app
