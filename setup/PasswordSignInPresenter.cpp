/*
 * Shows sign-in dialogs and sign-in screens over a host controller that is looked up anew at each
 * request. A shown screen sits in a modal navigation of its own, and a small list pairs that
 * navigation, held weakly, with the screen's address, so a later dismissal can find which
 * navigation to close. The list keeps nothing alive; entries of closed navigations linger until
 * the next screen is presented.
 */
#include "setup/PasswordSignInPresenter.h"

#include <algorithm>
#include <utility>

#include "corekit/forms/CoreAlert.h"
#include "corekit/navigation/CoreNavigationViewController_PushPop.h"
#include "corekit/windows/Presentation.h"
#include "setup/AccountSetupFormColumn.h"
#include "setup/PasswordSignInForm.h"
#include "setup/signin/OAuthSignInScreen.h"
#include "sync/ServiceConnectorBaseAuthController.h"

namespace tarvel::setup {

PasswordSignInPresenter::PasswordSignInPresenter(HostLookup host) : m_host(std::move(host)) {
}

void PasswordSignInPresenter::runModal(const ServiceConnectorAlert& alert, AlertHandler handler) {
    // An empty info text is passed as none.
    forms::CoreAlert::runModal(alert.message, alert.info.empty() ? std::nullopt : std::optional(alert.info), alert.ok,
                               alert.cancel, [handler = std::move(handler)](bool first) {
                                   if (handler)
                                       handler(first);
                               });
}

bool PasswordSignInPresenter::present(std::shared_ptr<ServiceConnectorAuthenticating> screen) {
    auto password = std::dynamic_pointer_cast<ServiceConnectorBaseAuthController>(screen);
    auto oauth = std::dynamic_pointer_cast<services::OAuthSignInScreen>(screen);
    auto host = m_host ? m_host() : nullptr;
    if ((!password && !oauth) || !host)
        return false;
    // The address of a destroyed screen can be reused by a new one, so stale entries go before the
    // new one is added; dismiss would otherwise stop at the stale entry.
    std::erase_if(m_shown, [](const Shown& shown) { return shown.navigation.expired(); });
    auto navigation = corekit::nav::CoreNavigationViewController::ModalCancellablePushPop::create();
    navigation->setPreferredContentSize({480, 420});
    if (oauth)
        navigation->setViewControllers({oauth->makePage()});
    else
        navigation->setViewControllers({AccountSetupFormColumn::create(PasswordSignInForm::create(password))});
    navigation->layout();
    m_shown.push_back({navigation, screen.get()});
    corekit::present(*host, navigation, true);
    return true;
}

void PasswordSignInPresenter::dismiss(const ServiceConnectorAuthenticating& screen) {
    auto found =
        std::find_if(m_shown.begin(), m_shown.end(), [&](const Shown& shown) { return shown.screen == &screen; });
    if (found == m_shown.end())
        return;
    // The navigation is locked before the entry is erased, since erasing invalidates found.
    auto navigation = found->navigation.lock();
    m_shown.erase(found);
    if (navigation)
        corekit::dismissFromPresenter(*navigation);
}

bool PasswordSignInPresenter::isPresentingSignIn() const {
    return std::any_of(m_shown.begin(), m_shown.end(), [](const Shown& shown) {
        auto navigation = shown.navigation.lock();
        // A navigation still alive but no longer presented does not count.
        return navigation && navigation->presentingViewController();
    });
}

} // namespace tarvel::setup
