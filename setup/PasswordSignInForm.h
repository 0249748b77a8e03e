#pragma once

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corekit/forms/FormViewController.h"
#include "corekit/navigation/CoreBarItemDelegate.h"
#include "sync/ServiceConnectorBaseAuthController.h"

namespace tarvel::corekit {
class CoreWaitingView;
}

namespace tarvel::setup {

// The screen of every user-name and password sign-in: the rows the service's logic asks for (its server, the user
// name and the password, titled with its labels, and its note), kept in step with the logic's form values, its busy
// state while the login runs (the form covered by a spinner, what happens and a Cancel that gives the form back),
// and its close and back steps. The form holds the logic; the logic reaches the form
// weakly, so a form closed during a login drops the login's answer. Thread: main.
class PasswordSignInForm final : public forms::FormViewController,
                                 public corekit::nav::CoreBarItemDelegate,
                                 public ServiceConnectorBaseAuthController::Form {
public:
    static constexpr std::string_view kSignInKey = "signin";
    static constexpr std::string_view kNoteKey = "info";

    static std::shared_ptr<PasswordSignInForm> create(std::shared_ptr<ServiceConnectorBaseAuthController> signIn);
    explicit PasswordSignInForm(std::shared_ptr<ServiceConnectorBaseAuthController> signIn); // use create()

    const std::shared_ptr<ServiceConnectorBaseAuthController>& signIn() const { return m_signIn; }

    bool isValid() override;
    bool isCellEnabled(const forms::FormView::Cell& cell) override;

    // "close.*" as the first page of its column, else "navback.*"; then the title item and a placeholder.
    std::vector<std::string> navigationBarItemIdentifiers() const override;
    void setNavigationBarItemIdentifiers(std::vector<std::string> /*identifiers*/) override {}
    std::shared_ptr<corekit::nav::CoreBarItem> itemWithIdentifier(const std::string& identifier) override;
    bool performActionForItem(corekit::nav::CoreBarItem& item, const std::any& sender) override;

    void viewDidLoad() override;
    // Esc while the login waits cancels the login only; the form stays.
    bool cancelOperation(ui::Responder* sender) override;
    // None until the view loads.
    const std::shared_ptr<corekit::CoreWaitingView>& waitingView() const { return m_waitingView; }

    // The logic's side.
    void disable(std::string_view submitTitle) override;
    void enable(bool focus) override;
    void formValueDidChange(std::string_view key, const std::string& value) override;
    void setWaiting(bool waiting) override;
    void close() override;
    void navigateBackIfPinned() override;
    bool isPinned() const override;

private:
    void buildForm();
    void addField(std::string_view key, bool secure, const std::string& title, std::string value);

    std::shared_ptr<ServiceConnectorBaseAuthController> m_signIn;
    std::shared_ptr<corekit::CoreWaitingView> m_waitingView;
};

} // namespace tarvel::setup
