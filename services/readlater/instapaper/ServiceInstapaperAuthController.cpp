#include "services/readlater/instapaper/ServiceInstapaperAuthController.h"

#include <utility>

#include <string.h>

#include "platform/http/URLError.h"
#include "services/common/JSONDecoding.h"
#include "services/readlater/instapaper/ServiceInstapaper.h"
#include "services/readlater/instapaper/ServiceInstapaper_Records.h"
#include "store/Service.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceError.h"

namespace tarvel::services::instapaper {

namespace {

// The bytes are overwritten before the string lets its buffer go, so no copy of a password lingers in freed memory.
void wipe(std::string& secret) {
    if (!secret.empty())
        explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

} // namespace

std::shared_ptr<Service> ServiceInstapaperAuthController::service() const {
    return serviceRow(ServiceInstapaper::kServiceId);
}

Error ServiceInstapaperAuthController::loginError(const platform::OAuthError& error) {
    using platform::OAuthErrorCode;
    const bool carriesStatus = error.code == OAuthErrorCode::requestError ||
                               (error.code == OAuthErrorCode::tokenExpired && error.underlying.has_value());
    const auto status = error.statusCode();
    if (carriesStatus && (status == 401 || status == 403))
        return wrongCredentialsError();
    if (error.code == OAuthErrorCode::missingToken)
        return unableToSignInError();
    // A transfer that failed is the transport's error, which the sign-in words with the service's name and what to do.
    if (error.code == OAuthErrorCode::requestError && error.underlying &&
        error.underlying->domain == platform::kURLErrorDomain)
        return *error.underlying;
    return error.error();
}

void ServiceInstapaperAuthController::login() {
    auto username = formValue(kUsernameKey);
    auto password = formValue(kPasswordKey);
    if (!username || !password) {
        loginDidFinish(false, std::nullopt, std::nullopt, std::nullopt);
        return;
    }
    auto configuration = ServiceInstapaper::consumerConfiguration();
    if (!configuration) {
        wipe(*password);
        loginDidFinish(false, std::move(configuration.error()), std::nullopt, std::nullopt);
        return;
    }
    // A fresh client for each attempt: a token of an earlier one must not sign this one in.
    m_userId.reset();
    m_oauth = platform::OAuth1::create(std::move(*configuration));
    auto weak = std::weak_ptr<ServiceInstapaperAuthController>(
        std::static_pointer_cast<ServiceInstapaperAuthController>(shared_from_this()));
    const auto attempt = loginAttempt();
    m_oauth->authorizeWithXAuth(std::move(*username), std::move(*password),
                                [weak, attempt](platform::OAuthResult<platform::OAuthAuthorization> outcome) {
                                    auto self = weak.lock();
                                    if (!self || !self->isCurrentLogin(attempt))
                                        return;
                                    if (!outcome) {
                                        self->loginDidFail(outcome.error());
                                        return;
                                    }
                                    self->verifyCredentials();
                                });
}

void ServiceInstapaperAuthController::verifyCredentials() {
    auto weak = std::weak_ptr<ServiceInstapaperAuthController>(
        std::static_pointer_cast<ServiceInstapaperAuthController>(shared_from_this()));
    const auto attempt = loginAttempt();
    m_oauth->client()->request(
        platform::OAuthClient::Request{.url = ServiceInstapaper::apiURL("account/verify_credentials")},
        [weak, attempt](platform::OAuthResult<platform::OAuthClient::Response> answer) {
            auto self = weak.lock();
            if (!self || !self->isCurrentLogin(attempt))
                return;
            if (!answer) {
                self->loginDidFail(answer.error());
                return;
            }
            auto users = decodeListBody(answer->data, &ServiceInstapaper::UserInfo::from_json);
            if (!users) {
                self->loginDidFinish(false, std::move(users.error()), std::nullopt, std::nullopt);
                return;
            }
            // An error array decodes too, without a user id: that is no sign-in.
            if (users->empty() || !users->front().user_id) {
                self->loginDidFinish(false, std::nullopt, std::nullopt, std::nullopt);
                return;
            }
            self->m_userId = std::to_string(*users->front().user_id);
            // Signed in: the token stands for the password from now on. A failed try keeps it in the form, to be
            // corrected or tried again.
            self->wipePassword();
            self->loginDidFinish(true, std::nullopt, std::nullopt, std::nullopt);
        });
}

void ServiceInstapaperAuthController::loginDidFail(const platform::OAuthError& error) {
    loginDidFinish(false, loginError(error), std::nullopt, std::nullopt);
}

void ServiceInstapaperAuthController::wipePassword() {
    // The form's own copy; the interface's text field clears itself when the screen goes.
    if (formValue(kPasswordKey))
        setFormValue(kPasswordKey, {});
}

void ServiceInstapaperAuthController::fillAccountData() {
    // The base copied the form's password here; the account keeps the token alone.
    if (keychainData().password)
        wipe(*keychainData().password);
    keychainData().password.reset();
    userData().extId = m_userId;
    keychainData().username = m_userId;
    keychainData().credential =
        m_oauth ? std::make_shared<platform::OAuthCredential>(m_oauth->client()->credential()) : nullptr;
}

bool ServiceInstapaperAuthController::saveCredentials() {
    auto account = service();
    const auto& credentials = keychainData();
    if (!account || !credentials.username || !credentials.credential)
        return false;
    // storedCredentialData() writes a copy with the consumer fields emptied; the client keeps its own.
    return accountKeychainItem(account->id(), *credentials.username)
        .saveData(storedCredentialData(*credentials.credential), false)
        .has_value();
}

} // namespace tarvel::services::instapaper
