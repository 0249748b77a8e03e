#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/forms/FormViewController.h"
#include "corekit/navigation/CoreBarItemDelegate.h"
#include "sync/ServiceClientKeys.h"

namespace tarvel::accounts {

// The screen where a person brings their own application keys for a service the program ships none for: one
// sentence on where to register the application and which redirect address to give, a field for each value that
// has none yet (secrets hidden), and Continue, which keeps them (ServiceClientKeys::store: secrets in the keyring)
// and hands over to the sign-in. A value that cannot be kept is said in an alert and the screen stays. Thread: main.
class ServiceKeysForm final : public forms::FormViewController, public corekit::nav::CoreBarItemDelegate {
public:
    static constexpr std::string_view kContinueKey = "continue";
    static constexpr std::string_view kExplanationKey = "explanation";

    // None for a service without a key screen. `stored` runs once every value is kept.
    static std::shared_ptr<ServiceKeysForm> create(std::string_view serviceId, std::function<void()> stored);
    ServiceKeysForm(ServiceClientKeys::Registration registration, std::function<void()> stored); // use create()

    const ServiceClientKeys::Registration& registration() const { return m_registration; }
    // The fields shown, in order; each row is keyed by its setting.
    const std::vector<ServiceClientKeys::Field>& fields() const { return m_fields; }
    // Keeps the values typed in; on success hands over to `stored`.
    void save();

    bool isValid() override;
    void viewDidLoad() override;

    std::vector<std::string> navigationBarItemIdentifiers() const override;
    void setNavigationBarItemIdentifiers(std::vector<std::string> /*identifiers*/) override {}
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;

private:
    std::string typed(std::string_view setting) const;

    ServiceClientKeys::Registration m_registration;
    std::vector<ServiceClientKeys::Field> m_fields;
    std::function<void()> m_stored;
};

} // namespace tarvel::accounts
