#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceConnectorSignInPresenter.h"

namespace tarvel::test {

// Stands in for the interface: keeps the alerts with their handlers for the test to answer, and holds the screens
// shown until they dismiss themselves. Installed while it lives.
class FakeSignInPresenter final : public ServiceConnectorSignInPresenter {
public:
    struct Shown {
        ServiceConnectorAlert alert;
        AlertHandler handler;
    };

    static std::shared_ptr<FakeSignInPresenter> install() {
        auto presenter = std::make_shared<FakeSignInPresenter>();
        ServiceConnectorSignInPresenter::install(presenter);
        return presenter;
    }
    ~FakeSignInPresenter() override = default;

    bool hasMainWindow = true;
    std::vector<Shown> alerts;
    std::vector<std::shared_ptr<ServiceConnectorAuthenticating>> screens; // shown and not dismissed
    int presented = 0;

    void runModal(const ServiceConnectorAlert& alert, AlertHandler handler) override {
        alerts.push_back({alert, std::move(handler)});
    }
    bool present(std::shared_ptr<ServiceConnectorAuthenticating> screen) override {
        if (!hasMainWindow)
            return false;
        ++presented;
        screens.push_back(std::move(screen));
        return true;
    }
    void dismiss(const ServiceConnectorAuthenticating& screen) override {
        std::erase_if(screens, [&](const auto& shown) { return shown.get() == &screen; });
    }
    bool isPresentingSignIn() const override { return !screens.empty(); }

    // Chooses a button of the alert at `index`.
    void answer(std::size_t index, bool firstButton) {
        auto handler = std::exchange(alerts.at(index).handler, nullptr);
        if (handler)
            handler(firstButton);
    }
    std::vector<std::pair<std::string, std::string>> texts() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& shown : alerts)
            out.emplace_back(shown.alert.message, shown.alert.info);
        return out;
    }
    template <typename T> std::shared_ptr<T> screen(std::size_t index = 0) const {
        return index < screens.size() ? std::dynamic_pointer_cast<T>(screens[index]) : nullptr;
    }
};

// Uninstalls the presenter when a test ends.
struct PresenterInstallation {
    std::shared_ptr<FakeSignInPresenter> presenter = FakeSignInPresenter::install();
    ~PresenterInstallation() { ServiceConnectorSignInPresenter::install(nullptr); }
};

} // namespace tarvel::test
