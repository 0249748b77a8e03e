#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corekit/forms/FormView_MultiButtonCell.h"
#include "corekit/navigation/CoreSizeableViewController.h"
#include "preferences/PrefPaneViewController.h"

namespace tarvel {
class ServiceConnectorAuthenticating;
class User;
struct Error;
} // namespace tarvel

namespace tarvel::prefs {

// The Services pane: the Reddit and Twitter accounts, which the sections list leaves out. A row reads "Sign in…"
// without an account and opens the sign-in screen, else the user name and opens the account's settings page. The
// rows are read again whenever the column is pinned, so coming back from either page shows the current account.
// Thread: main.
class PrefServicesViewController final : public PrefPaneViewController {
public:
    // The column a sign-in screen is shown in; none: the screen is shown through the sign-in presenter instead.
    using SignInColumn = std::function<std::shared_ptr<corekit::nav::CoreSizeableViewController>(
        const std::shared_ptr<ServiceConnectorAuthenticating>& screen)>;
    static void setSignInColumn(SignInColumn maker);

    PrefServicesViewController();

    const std::shared_ptr<forms::FormView::MultiButtonCell>& reddit() const { return m_reddit; }
    const std::shared_ptr<forms::FormView::MultiButtonCell>& twitter() const { return m_twitter; }

    void updateAccountRows();
    // `typeName` is the connector's ("ServiceReddit"); `account` finds its account, if any.
    void openService(const std::string& typeName, std::shared_ptr<User> (*account)());
    void signIn(const std::string& typeName);
    // Answers whether the screen should close itself: only one shown through the presenter does.
    bool signInDidFinish(bool success, const std::optional<std::string>& userId, bool pushed);

    void columnWillPin() override { updateAccountRows(); }

protected:
    void addRows() override;

private:
    std::weak_ptr<PrefServicesViewController> weakSelf();
    std::shared_ptr<forms::FormView::MultiButtonCell> addServiceRow(std::string key, const std::string& typeName,
                                                                    std::shared_ptr<User> (*account)());

    std::shared_ptr<forms::FormView::MultiButtonCell> m_reddit;
    std::shared_ptr<forms::FormView::MultiButtonCell> m_twitter;
};

} // namespace tarvel::prefs
