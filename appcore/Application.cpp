/*
 * Opens help and feedback pages, taking a web address from the settings first; only help has a
 * fallback, the shipped guide, while feedback without such an address does nothing.
 */
#include "appcore/Application.h"

#include <filesystem>
#include <system_error>

#include <glib.h>

#include "appcore/DefaultBrowser.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/support/Log.h"

namespace tarvel::app {

Application& Application::shared() {
    static auto* application = new Application;
    return *application;
}

std::optional<std::string> webAddressSetting(std::string_view key) {
    auto address = platform::UserDefaults::standard()->string(key);
    if (!address || !isWebAddress(*address))
        return std::nullopt;
    return address;
}

bool Application::showHelp() {
    // A configured address decides the result: if it cannot be opened, the guide is not tried.
    if (const auto address = webAddressSetting(kHelpAddressKey))
        return openWebAddress(*address);
    // Only this one file of the program's own: nothing a setting or a link names is opened as a file.
    const auto guide = platform::Paths::shippedFile(kUserGuideFile);
    // With an error code the file test does not throw; a failed lookup counts as a missing guide.
    std::error_code failed;
    if (!std::filesystem::is_regular_file(guide, failed)) {
        logLine("Help: the user guide is missing at " + guide.string());
        return false;
    }
    char* uri = g_filename_to_uri(guide.c_str(), nullptr, nullptr);
    if (!uri)
        return false;
    const bool opened = AppInfoProvider::current().launchDefault(uri);
    // GLib allocated the string, so it is freed here, after the launch has used it.
    g_free(uri);
    return opened;
}

void Application::showFeedback() {
    if (const auto address = webAddressSetting(kFeedbackAddressKey))
        openWebAddress(*address);
}

} // namespace tarvel::app
