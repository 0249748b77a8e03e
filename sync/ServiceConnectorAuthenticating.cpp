#include "sync/ServiceConnectorAuthenticating.h"

#include <utility>

#include "platform/foundation/Localization.h"
#include "platform/keychain/KeychainBackend.h"
#include "platform/oauth/OAuthCredential.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "sync/CoreKeychain.h"
#include "sync/ServiceConnectorSignInPresenter.h"
#include "sync/ServiceError.h"

namespace tarvel {

using platform::localizedString;

CoreKeychain::Item accountKeychainItem(std::string_view serviceId, std::string account) {
    return CoreKeychain::Item("com.tarvelapp." + std::string(serviceId), std::move(account),
                              CoreKeychain::accessGroup());
}

bool isKeychainLocked(const Error& error) {
    using KeychainError = CoreKeychain::Item::KeychainError;
    return KeychainError::from(error) == KeychainError{KeychainError::Case::locked};
}

platform::KeychainBytes storedCredentialData(const platform::OAuthCredential& credential) {
    auto stored = credential;
    stored.consumerKey.clear();
    stored.consumerSecret.clear();
    const auto json = stored.toJSON();
    return platform::KeychainBytes(json.begin(), json.end());
}

ServiceConnectorAuthenticating::ServiceConnectorAuthenticating(std::optional<std::string> userid, Completion handler)
    : m_userid(std::move(userid)), m_handler(std::move(handler)) {
}

ServiceConnectorAuthenticating::~ServiceConnectorAuthenticating() {
    // A screen closed without an answer: whoever waits learns that, instead of waiting for ever. Its answer cannot
    // keep a screen open that is already gone.
    if (auto handler = std::exchange(m_handler, nullptr))
        handler(m_isAuthenticated, m_userid,
                m_isAuthenticated ? std::nullopt : std::optional<Error>(userCancelledError()));
}

std::shared_ptr<Service> ServiceConnectorAuthenticating::serviceRow(std::string_view serviceId) {
    return Store::realm()->object<Service>(serviceId); // main's connection: the screens live there
}

std::optional<Error> ServiceConnectorAuthenticating::checkAccount(std::string_view extId) {
    auto account = service();
    if (!account)
        return std::nullopt;
    const auto id = User::identifier(account->id(), extId);
    if (m_userid) {
        if (*m_userid == id)
            return std::nullopt;
        auto expected = Store::realm()->object<User>(*m_userid); // main, like the screen
        ServiceConnectorSignInPresenter::queueAlert(
            {.message = localizedString("Wrong Account"),
             .info = platform::fillingPlaceholder(localizedString("Please log in as\n%@."),
                                                  expected ? expected->username() : std::string()),
             .ok = localizedString("OK")});
        return wrongUserError();
    }
    // A row flagged deleted but not yet purged still holds the id, so it counts.
    if (User::exists(*account, extId)) {
        ServiceConnectorSignInPresenter::queueAlert(
            {.message = localizedString("Account Already Exists"),
             .info = localizedString("This account has already been added to Tarvel."),
             .ok = localizedString("OK")});
        return accountAlreadyAddedError();
    }
    return std::nullopt;
}

namespace {

// Why a secret could not be stored, in words that say what to do. A lookup of an item nobody stores tells the cases
// apart: no Secret Service on the session bus, a locked keyring, or one that answers and still refused the write.
Error keyringFailureError() {
    using KeychainError = CoreKeychain::Item::KeychainError;
    const auto found = CoreKeychain::backend()->copyMatching({.service = "Tarvel keyring check", .account = "-"});
    const bool answered = found || found.error().domain != platform::kKeychainDomain;
    const auto status = answered ? platform::kKeychainFailed : found.error().code;
    const auto detail = answered ? std::string("the keyring answers") : found.error().detail;
    auto error = KeychainError{KeychainError::Case::unhandledError, status}.error(detail);
    if (status == platform::kKeychainNotAvailable) {
        logLine("sign-in: no keyring is running (" + detail + "); the account was not added");
        error.message = localizedString("No keyring is running: install and start gnome-keyring, or another Secret "
                                        "Service, to keep passwords.");
    } else if (status == platform::kKeychainInteractionNotAllowed) {
        logLine("sign-in: the keyring is locked (" + detail + "); the password was not saved, the account not added");
        error.message = localizedString("The password could not be saved because the keyring is locked. Unlock "
                                        "the keyring, then sign in again.");
    } else {
        logLine("sign-in: the keyring refused to save the password (" + detail + "); the account was not added");
        error.message = localizedString("The password could not be saved in the keyring. Check that the keyring "
                                        "is unlocked and accepts new passwords, then sign in again.");
    }
    return error;
}

} // namespace

bool ServiceConnectorAuthenticating::createAccount() {
    m_credentialsFailure.reset();
    auto account = service();
    if (!account || !m_userData.extId)
        return false;
    if (!saveCredentials()) {
        m_credentialsFailure = keyringFailureError();
        return false;
    }
    const auto id = User::identifier(account->id(), *m_userData.extId);
    // Main's own connection, the screen's thread, which writes here and waits for nothing.
    auto database = Store::realm();
    // Our own transaction, or nothing: joining one of a caller's would answer before anything committed.
    if (database->isInWriteTransaction())
        return false;
    bool written = false;
    database->write([&] {
        auto user = database->object<User>(id);
        const bool isNew = !user;
        if (isNew)
            user = std::make_shared<User>(account, *m_userData.extId);
        else
            user->setExtId(*m_userData.extId);
        if (m_userData.username)
            user->setUsername(*m_userData.username);
        // An account signed in again keeps its own title.
        if (!m_userid || isNew)
            user->setTitle(m_userData.title.value_or(account->title()));
        if (m_userData.sharingOnly)
            user->setSharingOnly(*m_userData.sharingOnly);
        if (!isNew)
            user->setService(account);
        written = !isNew || database->add(user).has_value();
    });
    // write() returns only after its commit; a failed commit stops the program, so nothing half-written is reported.
    if (!written)
        return false;
    m_userid = id;
    return true;
}

void ServiceConnectorAuthenticating::completeAuthentication(bool success, std::optional<Error> error) {
    auto handler = std::exchange(m_handler, nullptr);
    if (handler && handler(success, m_userid, std::move(error)))
        close();
}

bool ServiceConnectorAuthenticating::performActionForItem(std::string_view identifier) {
    if ((identifier != "close.*" && identifier != "navback.*") || !isPinned())
        return false;
    if (identifier == "close.*")
        close();
    else
        navigateBackIfPinned();
    return true;
}

void ServiceConnectorAuthenticating::close() {
    if (auto presenter = ServiceConnectorSignInPresenter::installed())
        presenter->dismiss(*this);
}

} // namespace tarvel
