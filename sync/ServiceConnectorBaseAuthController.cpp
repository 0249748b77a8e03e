/*
 * Runs a user-name and password sign-in, from the typed values to a stored account. signIn() may
 * first ask about an unencrypted server, then startLogin() calls login(), whose outcome comes back
 * through loginDidFinish(). Success fills the account and keychain data, checks the account,
 * writes it and completes; failure either ends the screen or shows an alert and enables the form
 * for another try. The form is held weakly, so the steps that drive it do nothing, or fall back to
 * the base class, once it is gone.
 */
#include "sync/ServiceConnectorBaseAuthController.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/foundation/Localization.h"
#include "platform/http/URL.h"
#include "platform/http/URLError.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "sync/ServiceConnectorSignInPresenter.h"
#include "sync/ServiceError.h"

namespace tarvel {

using platform::localizedString;

// A key that was never set gives nullopt, while a field that was emptied gives an empty string;
// isValid() refuses both.
std::optional<std::string> ServiceConnectorBaseAuthController::formValue(std::string_view key) const {
    auto found = m_formValues.find(key);
    if (found == m_formValues.end())
        return std::nullopt;
    return found->second;
}

void ServiceConnectorBaseAuthController::setFormValue(std::string_view key, std::string value) {
    auto found = m_formValues.find(key);
    // An unchanged value stops here, so a form that writes the same value back while being told of
    // a change does not start a loop.
    if (found != m_formValues.end() && found->second == value)
        return;
    const auto& stored = m_formValues.insert_or_assign(std::string(key), std::move(value)).first->second;
    if (auto form = m_form.lock())
        form->formValueDidChange(key, stored);
}

void ServiceConnectorBaseAuthController::disable(std::string_view submitTitle) {
    if (auto form = m_form.lock())
        form->disable(submitTitle);
}

void ServiceConnectorBaseAuthController::enable(bool focus) {
    if (auto form = m_form.lock())
        form->enable(focus);
}

void ServiceConnectorBaseAuthController::close() {
    if (auto form = m_form.lock())
        form->close();
    else
        ServiceConnectorAuthenticating::close();
}

void ServiceConnectorBaseAuthController::navigateBackIfPinned() {
    if (auto form = m_form.lock())
        form->navigateBackIfPinned();
}

bool ServiceConnectorBaseAuthController::isPinned() const {
    auto form = m_form.lock();
    return form ? form->isPinned() : ServiceConnectorAuthenticating::isPinned();
}

// The name comes from the account's connector, not from the row, and is empty for a new account or
// one whose row is gone.
std::string ServiceConnectorBaseAuthController::prefilledUsername() const {
    if (!userid())
        return {};
    // The screen's own connection: sign-in screens live on main.
    auto account = Store::realm()->object<User>(*userid());
    if (!account)
        return {};
    return userConnector(*account)->keychainData().username.value_or(std::string());
}

std::vector<std::string>
ServiceConnectorBaseAuthController::navigationBarItemIdentifiers(bool isFirstController) const {
    return {isFirstController ? "close.*" : "navback.*", "title.auth-form", "dummy"};
}

ServiceConnectorBaseAuthController::TitleItem ServiceConnectorBaseAuthController::titleItem() const {
    TitleItem item;
    auto account = service();
    if (account)
        item.title = account->title();
    auto user = userid() ? Store::realm()->object<User>(*userid()) : nullptr; // main, like the screen
    if (user)
        item.caption = user->username();
    else if (account)
        item.caption = account->link();
    return item;
}

// Tests only for presence: a single space counts as filled in. The server is required only when
// the form has a row for it.
bool ServiceConnectorBaseAuthController::isValid() const {
    auto username = formValue(kUsernameKey);
    auto password = formValue(kPasswordKey);
    if (hasServerRow()) {
        auto server = formValue(kServerKey);
        if (!server || server->empty())
            return false;
    }
    return username && !username->empty() && password && !password->empty();
}

// For accounts with a server row, the external id doubles as the server address, so signing in
// again can show it without asking.
std::string ServiceConnectorBaseAuthController::prefilledServer() const {
    if (!hasServerRow() || !userid())
        return {};
    // The screen's own connection: sign-in screens live on main.
    auto account = Store::realm()->object<User>(*userid());
    return account ? account->extId() : std::string();
}

// Only the server field of an account being signed in again is locked, because that address
// identifies the account; its user name and password stay editable.
bool ServiceConnectorBaseAuthController::shouldEnable(std::string_view rowKey) const {
    return !(rowKey == kServerKey && hasServerRow() && userid());
}

std::string ServiceConnectorBaseAuthController::withScheme(std::string_view address) {
    const auto startsWithIgnoringCase = [&](std::string_view prefix) {
        // The length test comes first because std::equal would read past the end of a shorter
        // address. Only the typed character is lowered, so the prefixes passed in must be lower
        // case.
        return address.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), address.begin(), [](char wanted, char seen) {
                   return std::tolower(static_cast<unsigned char>(seen)) == wanted;
               });
    };
    if (startsWithIgnoringCase("http://") || startsWithIgnoringCase("https://"))
        return std::string(address);
    return "http://" + std::string(address);
}

std::string ServiceConnectorBaseAuthController::normalizedServer(std::string_view server) const {
    auto address = withScheme(server);
    if (!address.ends_with('/'))
        address += '/';
    return address;
}

std::optional<std::string> ServiceConnectorBaseAuthController::serverAddress() const {
    auto server = formValue(kServerKey);
    // Without a server row the stored value is returned as it stands, with no scheme or slash
    // added.
    if (!server || !hasServerRow())
        return server;
    return normalizedServer(*server);
}

bool ServiceConnectorBaseAuthController::adoptServerAddress() {
    auto server = formValue(kServerKey);
    if (!server)
        return false;
    // The normalized address is kept for the login and also written back, so the form shows the
    // address in use.
    m_serverUrl = normalizedServer(*server);
    setFormValue(kServerKey, *m_serverUrl);
    return true;
}

// True only for an address that parses, has the scheme "http" and names a host other than this
// machine. An unparsable address answers false, so signIn() goes on without a question.
bool ServiceConnectorBaseAuthController::sendsCredentialsInTheClear(std::string_view address) {
    auto url = platform::URL::lenient(address);
    if (!url || url->scheme() != "http")
        return false;
    auto host = url->host();
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    // An IPv6 host may come in brackets: "[::1]" becomes "::1" for the comparison below. The size
    // test keeps "[]" from turning into an empty host.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // 127.0.0.0/8 as a dotted address, not a name that merely begins so.
    const bool ipv4Loopback = host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos;
    const bool loopback = host == "localhost" || host == "::1" || ipv4Loopback;
    return !loopback;
}

void ServiceConnectorBaseAuthController::signIn() {
    // The form is disabled before the question is asked, so it cannot be submitted again while the
    // alert is open; declining enables it again.
    disable(localizedString("Signing in\u2026"));
    auto server = serverAddress();
    if (!server || !sendsCredentialsInTheClear(*server)) {
        startLogin();
        return;
    }
    // sendsCredentialsInTheClear() answers true only when this same address parsed, so the result
    // can be dereferenced without another test.
    auto host = platform::URL::lenient(*server)->host();
    ServiceConnectorSignInPresenter::queueAlert(
        {.message = localizedString("Unencrypted Connection"),
         .info = platform::fillingPlaceholder(
             localizedString("Your user name and password would be sent to %@ without encryption. Sign in anyway?"),
             host),
         .ok = localizedString("Sign In"),
         .cancel = localizedString("Cancel")},
        [weak = weak_from_this()](bool confirmed) {
            auto self = std::static_pointer_cast<ServiceConnectorBaseAuthController>(weak.lock());
            if (!self)
                return;
            if (confirmed)
                self->startLogin();
            else
                self->enable(true);
        });
}

void ServiceConnectorBaseAuthController::startLogin() {
    ++m_attempt;
    // Must be set before login() runs, since keepLoginRequest() drops tasks while no login is
    // marked as running.
    m_loggingIn = true;
    m_requests.clear();
    if (auto form = m_form.lock())
        form->setWaiting(true);
    login();
}

void ServiceConnectorBaseAuthController::stopWaiting() {
    m_requests.clear();
    // The form is told only when a login was really running, so calling this a second time is
    // harmless to its waiting state.
    if (!std::exchange(m_loggingIn, false))
        return;
    if (auto form = m_form.lock())
        form->setWaiting(false);
}

void ServiceConnectorBaseAuthController::keepLoginRequest(std::optional<platform::URLSession::TaskIdentifier> task) {
    // A login that ended before its task was handed over is no longer running, so that task is not
    // kept for a later cancel.
    if (task && m_loggingIn)
        m_requests.push_back(*task);
}

// Stops the running login but keeps the screen and its completion, so the person can try again;
// cancelOperation() ends the sign-in instead.
void ServiceConnectorBaseAuthController::cancelLogin() {
    if (!m_loggingIn)
        return;
    ++m_attempt; // the cancelled requests' answers, already on their way, find another login running
    // Taken out first because stopWaiting() clears m_requests, which would leave nothing to cancel
    // in the loop.
    const auto requests = std::exchange(m_requests, {});
    stopWaiting();
    for (const auto task : requests)
        platform::URLSession::shared().cancel(task);
    enable(true);
}

void ServiceConnectorBaseAuthController::loginDidFinish(bool success, std::optional<Error> error,
                                                        std::optional<std::string> data,
                                                        std::optional<platform::HTTPURLResponse> response) {
    // Closing may release the screen's last holder; it must outlive the steps after the handler.
    const auto keepAlive = weak_from_this().lock();
    stopWaiting();
    // Stored before the outcome is looked at, because loginDidFail() reads the response's status
    // to choose its message.
    m_data = std::move(data);
    m_response = std::move(response);
    if (!success) {
        loginDidFail(std::move(error));
        return;
    }
    keychainData().username = formValue(kUsernameKey);
    keychainData().password = formValue(kPasswordKey);
    // The user name serves as the external id and the service's title as the account title until
    // fillAccountData() has had its turn. Clearing extId there makes the login end as a failure.
    userData().extId = formValue(kUsernameKey);
    userData().username = formValue(kUsernameKey);
    auto account = service();
    userData().title = account ? std::optional(account->title()) : std::nullopt;
    fillAccountData();
    if (userData().extId) {
        // Checked before createAccount(), so a wrong or duplicate account leaves the keychain and
        // the database untouched.
        if (auto refused = checkAccount(*userData().extId)) {
            loginDidFail(std::move(refused));
            return;
        }
        if (createAccount()) {
            setAuthenticated(true);
            completeAuthentication(true, std::nullopt);
            return;
        }
        // A keyring failure replaces the error because its message tells the person what to do.
        // Other write failures keep the error passed in, and with none the general text is shown.
        if (credentialsFailure())
            error = credentialsFailure();
    }
    loginDidFail(std::move(error));
}

// Two endings: a cancelled sign-in or an existing account uses up the completion and steps back,
// while other errors leave the completion uncalled, so a later attempt can still report success.
void ServiceConnectorBaseAuthController::loginDidFail(std::optional<Error> error) {
    if (error && isServiceError(*error) && (error->code == 0 || error->code == 1)) {
        // Cancelled, or the account exists (its own alert said so): the screen goes back without another alert.
        completeAuthentication(false, std::move(error));
        navigateBackIfPinned();
        return;
    }
    std::string heading = localizedString("Login Failed");
    std::string message;
    if (!error) {
        message = m_response && m_response->statusCode == 404
                      ? localizedString(
                            "The requested page was not found on the server. Please verify the URL and try again.")
                      : localizedString("An error occurred while trying to log in.");
    } else if (isServiceError(*error) && error->code == 401) {
        message = localizedString("The username or password you entered is incorrect.");
    } else if (error->domain == platform::kURLErrorDomain) {
        // Offline or unreachable: worded as every other sign-in words it, with what to do.
        const auto account = service();
        heading = localizedString("Sign-In Failed");
        message = signInFailureText(error, account ? account->title() : localizedString("The service"));
    } else {
        message = error->message;
    }
    // The form stays disabled until the alert is answered. The weak pointer lets the screen go
    // away in the meantime without the alert holding it.
    ServiceConnectorSignInPresenter::queueAlert(
        {.message = std::move(heading), .info = std::move(message), .ok = localizedString("OK")},
        [weak = weak_from_this()](bool) {
            if (auto self = std::static_pointer_cast<ServiceConnectorBaseAuthController>(weak.lock()))
                self->enable(true);
        });
}

// Takes the ordinary failure path with the cancel error, so waiting ends, the completion hears of
// it and the screen steps back without an alert.
void ServiceConnectorBaseAuthController::cancelOperation() {
    loginDidFinish(false, userCancelledError(), std::nullopt, std::nullopt);
}

// The item is named by the user name in keychainData(), while credentialsItem() later looks it up
// by the row's user name. The two must therefore agree, or the saved password will not be found.
bool ServiceConnectorBaseAuthController::saveCredentials() {
    auto account = service();
    const auto& credentials = keychainData();
    if (!account || !credentials.username || !credentials.password)
        return false;
    return accountKeychainItem(account->id(), *credentials.username)
        .savePassword(*credentials.password, true)
        .has_value();
}

} // namespace tarvel
