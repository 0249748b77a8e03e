#include "appcore/Application.h"

#include "appcore/DefaultBrowser.h"
#include "platform/foundation/UserDefaults.h"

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

void Application::showHelp() {
    if (const auto address = webAddressSetting(kHelpAddressKey))
        openWebAddress(*address);
}

void Application::showFeedback() {
    if (const auto address = webAddressSetting(kFeedbackAddressKey))
        openWebAddress(*address);
}

} // namespace tarvel::app
