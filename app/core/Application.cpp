#include "app/core/Application.h"

#include "app/core/DefaultBrowser.h"
#include "platform/foundation/UserDefaults.h"

namespace tarvel::app {

Application& Application::shared() {
    static auto* application = new Application;
    return *application;
}

void Application::showHelp() {
    if (auto address = platform::UserDefaults::standard()->string(kHelpAddressKey))
        openWebAddress(*address);
}

} // namespace tarvel::app
