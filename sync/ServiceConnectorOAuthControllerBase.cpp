/*
 * Carries an OAuth sign-in from the page shown in the browser to its end in
 * authorizationDidFinish(). A successful answer fills the account data, has the account checked
 * and created, and reports completion; the other paths report failure, some with an alert.
 * m_finished lets only the first ending through, which is why cancelling finishes the screen
 * before it stops the client. saveCredentials() takes what it writes from keychainData(), so that
 * must be filled beforehand.
 */
#include "sync/ServiceConnectorOAuthControllerBase.h"

#include <utility>

#include <glib.h>

#include "platform/foundation/Localization.h"
#include "platform/http/URLError.h"
#include "platform/oauth/OAuthBase.h"
#include "store/Service.h"
#include "sync/ServiceConnectorSignInPresenter.h"
#include "sync/ServiceError.h"

namespace tarvel {

void ServiceConnectorOAuthControllerBase::URLHandler::handle(const platform::URL& url) {
    if (auto controller = m_controller.lock())
        controller->openAuthorizationPage(url);
}

std::shared_ptr<platform::OAuthURLHandler> ServiceConnectorOAuthControllerBase::makeURLHandler() {
    // shared_from_this() needs a shared_ptr that already owns the screen, so this cannot be called
    // from a constructor; create() runs authorize() after make_shared for that reason.
    return std::make_shared<URLHandler>(
        std::static_pointer_cast<ServiceConnectorOAuthControllerBase>(shared_from_this()));
}

// Cancels on m_oauth directly: a call to the virtual stopRequests() from a destructor would not
// reach a subclass's override.
ServiceConnectorOAuthControllerBase::~ServiceConnectorOAuthControllerBase() {
    // Its pending answer holds this screen weakly and is dropped; the base then tells the handler, once.
    if (m_oauth)
        m_oauth->cancel();
}

void ServiceConnectorOAuthControllerBase::openAuthorizationPage(const platform::URL& url) {
    platform::ExternalBrowserURLHandler().handle(url);
}

void ServiceConnectorOAuthControllerBase::authorizationDidFinish(bool success, std::optional<Error> error,
                                                                 std::optional<platform::OAuthCredential> credential,
                                                                 std::optional<platform::HTTPURLResponse> response,
                                                                 nlohmann::json parameters) {
    if (m_finished)
        return;
    // Set before the steps below, so that a call back into this method from any of them returns at
    // once.
    m_finished = true;
    // Closing may release the screen's last holder; it must outlive the steps after the handler.
    const auto keepAlive = weak_from_this().lock();
    if (success) {
        // Cleared first, so that the extId tested below can only come from this flow's
        // fillAccountData() and not from an earlier value.
        keychainData().username = std::nullopt;
        keychainData().credential = credential ? std::make_shared<platform::OAuthCredential>(*credential) : nullptr;
        userData().extId = std::nullopt;
        userData().username = std::nullopt;
        auto account = service();
        userData().title = account ? std::optional(account->title()) : std::nullopt;
        // Moved only after keychainData() took its own copy, and before fillAccountData(), which
        // can read these three values through their accessors.
        m_credential = std::move(credential);
        m_response = std::move(response);
        m_parameters = std::move(parameters);
        fillAccountData();
        if (userData().extId) {
            if (auto refused = checkAccount(*userData().extId)) {
                error = std::move(refused);
            } else if (createAccount()) {
                setAuthenticated(true);
                completeAuthentication(true, std::nullopt);
                return;
            } else if (credentialsFailure()) {
                // Kept in error as well, so that the completion below gets the same reason the
                // alert shows.
                error = credentialsFailure();
                ServiceConnectorSignInPresenter::queueAlert({.message = platform::localizedString("Login Failed"),
                                                             .info = error->message,
                                                             .ok = platform::localizedString("OK")});
            }
        }
    }
    // A flow that ended in failure by itself (not the user's cancel, nor a refusal already alerted above) says so on
    // screen, with what to do; the log alone would leave the person waiting.
    const bool cancelled = error && (*error == userCancelledError() || isSilentFailure(*error) ||
                                     platform::isURLError(*error, platform::URLErrorCode::cancelled));
    // Tests success as it was passed in, not the outcome: after a refusal by checkAccount() or a
    // failed createAccount() it is still true, so no alert is queued here.
    if (!success && !cancelled) {
        auto account = service();
        ServiceConnectorSignInPresenter::queueAlert(
            {.message = platform::localizedString("Sign-In Failed"),
             .info = signInFailureText(error, account ? account->title() : platform::localizedString("The service")),
             .ok = platform::localizedString("OK")});
    }
    completeAuthentication(false, std::move(error));
    navigateBackIfPinned();
}

void ServiceConnectorOAuthControllerBase::stopRequests() {
    if (m_oauth)
        m_oauth->cancel();
}

void ServiceConnectorOAuthControllerBase::cancelOperation() {
    if (m_finished)
        return;
    // Ended first: the client's own end of the cancelled flow then finds the screen finished.
    const auto keepAlive = weak_from_this().lock();
    authorizationDidFinish(false, userCancelledError(), std::nullopt, std::nullopt, nlohmann::json::object());
    // By now keepAlive may be the screen's last holder.
    stopRequests();
}

std::vector<std::string>
ServiceConnectorOAuthControllerBase::navigationBarItemIdentifiers(bool isFirstController) const {
    // GLib allocates this string, so it is copied into space before g_free() releases it.
    gchar* uuid = g_uuid_string_random();
    std::string space = std::string("-flexible-space-") + uuid;
    g_free(uuid);
    return {isFirstController ? "close.*" : "navback.*", std::move(space), "back.browser", "forward.browser",
            "reload.browser"};
}

bool ServiceConnectorOAuthControllerBase::saveCredentials() {
    auto account = service();
    const auto& credentials = keychainData();
    if (!account || !credentials.username || !credentials.credential)
        return false;
    // loadCredentials() later looks the item up by the account's extId, so a username that differs
    // from it would leave the credential unfound and the account signed out at the next load.
    return accountKeychainItem(account->id(), *credentials.username)
        .saveData(storedCredentialData(*credentials.credential), false)
        .has_value();
}

} // namespace tarvel
