#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvel {

class ServiceConnectorAuthenticating;

// A modal alert of the sign-in steps: a title, an informative text and one or two buttons.
struct ServiceConnectorAlert {
    std::string message;
    std::string info;
    std::string ok;
    std::optional<std::string> cancel;

    bool operator==(const ServiceConnectorAlert&) const = default;
};

// What the sign-in steps show, supplied by the interface layer (its alerts, and a modal navigation column over the
// main window for the screens); tests install a double. Without one installed, alerts answer as if dismissed with
// their second button and no screen can be shown, so a sign-in ends as failed instead of waiting for ever.
// Thread: main.
class ServiceConnectorSignInPresenter {
public:
    using AlertHandler = std::function<void(bool firstButton)>;

    virtual ~ServiceConnectorSignInPresenter() = default;

    // Shows the alert and calls the handler once with the button chosen.
    virtual void runModal(const ServiceConnectorAlert& alert, AlertHandler handler) = 0;
    // Shows the screen, holding it until dismiss(); false when there is no main window to show it over.
    virtual bool present(std::shared_ptr<ServiceConnectorAuthenticating> screen) = 0;
    virtual void dismiss(const ServiceConnectorAuthenticating& screen) = 0;
    // Whether a sign-in screen is shown over the main window now.
    virtual bool isPresentingSignIn() const = 0;

    static std::shared_ptr<ServiceConnectorSignInPresenter> installed();
    static void install(std::shared_ptr<ServiceConnectorSignInPresenter> presenter); // nullptr: none
    // Queues the alert on main, after the current call returns. Any thread.
    static void queueAlert(ServiceConnectorAlert alert, AlertHandler handler = nullptr);
};

} // namespace tarvel
