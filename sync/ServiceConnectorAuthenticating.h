#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/support/Error.h"
#include "sync/CoreKeychain_Item.h"
#include "sync/ServiceConnector.h"

namespace tarvel {

class Service;

// The keychain item of an account's secret: service "com.tarvelapp." followed by the Service id, in the access group
// (which only synchronizable items carry).
CoreKeychain::Item accountKeychainItem(std::string_view serviceId, std::string account);
// Whether a keychain read failed only because the keychain is locked, which is no reason to sign an account out.
bool isKeychainLocked(const Error& error);
// The keychain form of an OAuth credential: its JSON with the application's key and secret left as "", which are
// filled in again from the connector's own client when the item is read.
platform::KeychainBytes storedCredentialData(const platform::OAuthCredential& credential);

// What a sign-in screen collects for the account's User row.
struct ServiceConnectorAuthenticatingUserData {
    std::optional<std::string> extId; // the account's id at the service; the row's id is "<service id>/<extId>"
    std::optional<std::string> username;
    std::optional<std::string> title;
    std::optional<bool> sharingOnly;
};

// The base of every sign-in screen (the user-name and password form, the OAuth page): its account data, its
// completion and the steps both kinds share, which check the account, write it and report the end. The interface
// layer's screens close them and step back: the password form through its Form, which hosts the logic.
//
// The completion is called at most once: by completeAuthentication(), or, for a screen released before its sign-in
// ended, by the destructor with isAuthenticated() and, when that is false, "User cancelled.". Thread: main.
class ServiceConnectorAuthenticating : public std::enable_shared_from_this<ServiceConnectorAuthenticating> {
public:
    using Completion = ServiceConnectorSignInCompletion;

    ServiceConnectorAuthenticating(std::optional<std::string> userid, Completion handler);
    virtual ~ServiceConnectorAuthenticating();
    ServiceConnectorAuthenticating(const ServiceConnectorAuthenticating&) = delete;
    ServiceConnectorAuthenticating& operator=(const ServiceConnectorAuthenticating&) = delete;

    // The Service row of the screen's account type, read on the calling thread's connection; the base has none.
    virtual std::shared_ptr<Service> service() const { return nullptr; }
    // The account signed in again, none for a new one; the new account's id once it was written.
    const std::optional<std::string>& userid() const { return m_userid; }
    bool hasHandler() const { return static_cast<bool>(m_handler); }
    ServiceConnectorAuthenticatingUserData& userData() { return m_userData; }
    ServiceConnectorAuthenticatingKeychainData& keychainData() { return m_keychainData; }
    bool isAuthenticated() const { return m_isAuthenticated; }

    // Stores keychainData() in the account's keychain item; whether it was stored.
    virtual bool saveCredentials() = 0;

    // The account check: signing an account in again must sign in as that account ("Wrong Account"), and a new
    // account must not exist yet ("Account Already Exists"). The error it answers is the step's failure.
    std::optional<Error> checkAccount(std::string_view extId);
    // Stores the credentials, then creates or updates the User row from userData(); true only once that write
    // committed. An account signed in again keeps its title. Credentials that could not be stored write no row.
    bool createAccount();
    // Why the last createAccount() could not store the credentials, when the person can mend it (no keyring is
    // running); its message is the one to show. Logged when it is found.
    const std::optional<Error>& credentialsFailure() const { return m_credentialsFailure; }
    // Tells the handler, then closes the screen when the handler asks for it.
    void completeAuthentication(bool success, std::optional<Error> error);

    // The Service row of this id on the calling thread's connection.
    static std::shared_ptr<Service> serviceRow(std::string_view serviceId);

    // The screen's bar items ("close.*" when it is its column's first, "navback.*" otherwise, then its own) and
    // their actions: those two close the screen or step back while it is shown pinned; the rest are not the
    // screen's to answer.
    virtual std::vector<std::string> navigationBarItemIdentifiers(bool isFirstController) const = 0;
    bool performActionForItem(std::string_view identifier);

protected:
    void setAuthenticated(bool value) { m_isAuthenticated = value; }
    // The screen's panel window closes, or it is dismissed from its presenter. Base: the installed presenter's
    // dismiss().
    virtual void close();
    // Steps back one column when the screen is shown pinned in a navigation column. Base: nothing.
    virtual void navigateBackIfPinned() {}
    // Whether the screen is in its navigation column's current pin group. Base: it is.
    virtual bool isPinned() const { return true; }

private:
    std::optional<std::string> m_userid;
    Completion m_handler;
    ServiceConnectorAuthenticatingUserData m_userData;
    ServiceConnectorAuthenticatingKeychainData m_keychainData;
    std::optional<Error> m_credentialsFailure;
    bool m_isAuthenticated = false;
};

// The screen registered for the connector's class ("<class name>AuthController") when it is a Screen. One of another
// kind is dropped, and its release tells the completion the sign-in was cancelled.
template <typename Screen>
std::shared_ptr<ServiceConnectorAuthenticating> makeAuthControllerOfKind(const ServiceConnector& connector,
                                                                         std::optional<std::string> userid,
                                                                         ServiceConnectorSignInCompletion completion) {
    auto screen = ServiceConnector::makeRegisteredAuthController(connector.className() + "AuthController",
                                                                 std::move(userid), std::move(completion));
    return std::dynamic_pointer_cast<Screen>(screen) ? screen : nullptr;
}

} // namespace tarvel
