#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "sync/ServiceConnectorSignInPresenter.h"

namespace tarvel::ui {
class ViewController;
}

namespace tarvel::corekit::nav {
class CoreNavigationViewController;
}

namespace tarvel::setup {

// The interface's side of the sign-in steps: alerts as modal dialogs (CoreAlert), and a sign-in screen asked for by
// an account (signing in again) in a modal column of its own over the main window. A user-name and password screen
// is shown in its form, an OAuth sign-in in its page column; other kinds are refused. Thread: main.
class PasswordSignInPresenter final : public ServiceConnectorSignInPresenter {
public:
    // The controller the screens are presented from: the main window's root; none while there is none.
    using HostLookup = std::function<std::shared_ptr<ui::ViewController>()>;

    explicit PasswordSignInPresenter(HostLookup host);

    void runModal(const ServiceConnectorAlert& alert, AlertHandler handler) override;
    bool present(std::shared_ptr<ServiceConnectorAuthenticating> screen) override;
    void dismiss(const ServiceConnectorAuthenticating& screen) override;
    bool isPresentingSignIn() const override;

private:
    struct Shown {
        std::weak_ptr<corekit::nav::CoreNavigationViewController> navigation;
        const ServiceConnectorAuthenticating* screen; // only compared: the navigation owns it
    };

    HostLookup m_host;
    std::vector<Shown> m_shown;
};

} // namespace tarvel::setup
