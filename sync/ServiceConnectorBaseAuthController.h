#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Localization.h"
#include "platform/http/HTTPURLResponse.h"
#include "platform/http/URLSession.h"
#include "sync/ServiceConnectorAuthenticating.h"

namespace tarvel {

// The logic of the user-name and password sign-in form: what the form holds, its validity, the start of a login,
// and its end, which creates the account or tells the user in a "Login Failed" alert why not. The service's form
// overrides login() (its request, ending in loginDidFinish()) and fillAccountData(); the interface layer's form
// (a Form, which hosts this logic) writes its text fields through setFormValue() and shows the busy and enabled
// states. Thread: main.
class ServiceConnectorBaseAuthController : public ServiceConnectorAuthenticating {
public:
    // The screen that shows the sign-in. The services' logic cannot derive from the interface layer, so the form
    // holds the logic and the logic reaches its form through this, weakly.
    class Form {
    public:
        virtual ~Form() = default;
        virtual void disable(std::string_view submitTitle) = 0;
        virtual void enable(bool focus) = 0;
        // A value the login rewrote, such as the normalised server address, for its row to show.
        virtual void formValueDidChange(std::string_view key, const std::string& value) = 0;
        // While a login waits on the server: the form shows that it waits, with a Cancel that runs cancelLogin().
        virtual void setWaiting(bool waiting) = 0;
        virtual void close() = 0;
        virtual void navigateBackIfPinned() = 0;
        virtual bool isPinned() const = 0;
    };

    static constexpr std::string_view kUsernameKey = "username";
    static constexpr std::string_view kPasswordKey = "password";
    static constexpr std::string_view kServerKey = "server"; // the address row of forms for user-entered servers

    using ServiceConnectorAuthenticating::ServiceConnectorAuthenticating;

    const std::string& userLabel() const { return m_userLabel; } // the user name field's placeholder
    void setUserLabel(std::string label) { m_userLabel = std::move(label); }
    const std::string& passwordLabel() const { return m_passwordLabel; }
    void setPasswordLabel(std::string label) { m_passwordLabel = std::move(label); }

    void setForm(std::weak_ptr<Form> form) { m_form = std::move(form); }

    // The text under a key of the form; none for a row it does not have.
    virtual std::optional<std::string> formValue(std::string_view key) const;
    // A changed value is shown by the form too.
    void setFormValue(std::string_view key, std::string value);
    // The user name the form starts with: that of the account signed in again, else empty.
    std::string prefilledUsername() const;
    // Both fields hold text, and the server row too when there is one; spaces count.
    virtual bool isValid() const;

    // What the form shows beyond the user name and password rows: a "server" row for a server the user names, its
    // text when an account signs in again (the account's extId), whether a row takes input once the form is no longer
    // busy (the server row is read-only when an account signs in again, so the account is found again by its extId),
    // and a note under the fields.
    virtual bool hasServerRow() const { return false; }
    virtual std::string prefilledServer() const;
    virtual bool shouldEnable(std::string_view rowKey) const;
    virtual std::optional<std::string> formNote() const { return std::nullopt; }
    // The server row's address as the login uses it. Base: "http://" in front unless it begins with "http://" or
    // "https://" in any letter case, and "/" behind unless it ends in "/". A normalised address comes back
    // unchanged, so a stored extId signs in again as it is.
    virtual std::string normalizedServer(std::string_view server) const;
    // The normalised address of the last sign-in attempt.
    const std::optional<std::string>& serverUrl() const { return m_serverUrl; }

    // "Sign in" or Return: the busy form, then login(). Credentials for a server the user typed that would travel
    // unencrypted (http to another machine) are sent only after the user agreed to it.
    void signIn();
    // The end of every login.
    void loginDidFinish(bool success, std::optional<Error> error, std::optional<std::string> data,
                        std::optional<platform::HTTPURLResponse> response);
    // Escape: the login ends as cancelled, without an alert.
    void cancelOperation();
    // Cancel while the login waits on the server: its request stops, whatever answer still comes is dropped, and
    // the form takes input again for another try. Nothing happens when no login waits.
    void cancelLogin();
    bool isLoggingIn() const { return m_loggingIn; }
    // The login running now: login() notes it, and an answer that arrives for another one (cancelled meanwhile)
    // ends nothing.
    std::uint64_t loginAttempt() const { return m_attempt; }
    bool isCurrentLogin(std::uint64_t attempt) const { return attempt == m_attempt; }

    // The password in the synchronizable item of the user name.
    bool saveCredentials() override;

    // The leading item, the title item "title.auth-form" and "dummy".
    std::vector<std::string> navigationBarItemIdentifiers(bool isFirstController) const override;
    // What "title.auth-form" shows: the service's title, and the account's user name when it is signed in again,
    // else the service's link.
    struct TitleItem {
        std::string title;
        std::string caption;
    };
    TitleItem titleItem() const;

    const std::optional<std::string>& data() const { return m_data; }
    const std::optional<platform::HTTPURLResponse>& response() const { return m_response; }

protected:
    virtual void login() {}
    // Copies what the login answer told into userData() and keychainData(), in particular the extId.
    virtual void fillAccountData() {}
    // The form's busy state with this submit title, and back to editable with focus on the first empty field.
    virtual void disable(std::string_view submitTitle);
    virtual void enable(bool focus);
    // The form's, when there is one; else the base's.
    void close() override;
    void navigateBackIfPinned() override;
    bool isPinned() const override;
    // The address the credentials go to when the user typed it, as login() will send to it (so that a bare host
    // name, which becomes "http://", is confirmed too); none for a service at fixed addresses.
    virtual std::optional<std::string> serverAddress() const;
    // The start of a login to a named server: the server row normalised into serverUrl() and shown so; false
    // without the row's text.
    bool adoptServerAddress();
    // "http://" in front unless the address begins with "http://" or "https://" in any letter case.
    static std::string withScheme(std::string_view address);
    // A request of the running login, stopped by cancelLogin().
    void keepLoginRequest(std::optional<platform::URLSession::TaskIdentifier> task);

private:
    void loginDidFail(std::optional<Error> error);
    void startLogin();
    void stopWaiting();
    static bool sendsCredentialsInTheClear(std::string_view address);

    std::string m_userLabel = platform::localizedString("Email");
    std::string m_passwordLabel = platform::localizedString("Password");
    std::weak_ptr<Form> m_form;
    std::map<std::string, std::string, std::less<>> m_formValues;
    std::optional<std::string> m_data;
    std::optional<platform::HTTPURLResponse> m_response;
    std::optional<std::string> m_serverUrl;
    std::uint64_t m_attempt = 0;
    bool m_loggingIn = false;
    std::vector<platform::URLSession::TaskIdentifier> m_requests;
};

} // namespace tarvel
