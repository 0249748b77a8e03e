/*
 * Builds, sends and judges the calls to a Fever server, and registers the connector with its
 * sign-in controller. requestBody() takes the server address from the account and the credentials
 * from the keychain data, adds the key to the form and sends it through TransientRetry. The raw
 * answer then goes through checkedAnswer(), which yields either a body fit for decoding or the
 * error to report. The static helpers touch no connector state, so they work without an account;
 * the spark feed ids are shared between threads under their own lock.
 */
#include "services/fever/ServiceFever.h"

#include <memory>
#include <utility>

#include <glib.h>

#include "feeds/StringHelpers.h"
#include "platform/support/Log.h"
#include "services/fever/ServiceFeverAuthController.h"
#include "services/fever/ServiceFever_IntOrString.h"
#include "store/Service.h"
#include "store/User.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceConnector_Sync.h"
#include "sync/ServiceError.h"
#include "sync/TransientRetry.h"

namespace tarvel::services::fever {

namespace {

constexpr std::string_view kBlank = " \t\n\r\v\f";

// The bytes as UTF-8, each broken sequence one U+FFFD.
std::string validUTF8(std::string bytes) {
    if (isValidUTF8(bytes))
        return bytes;
    // GLib returns a newly allocated string, so it is copied into the result and then released
    // with g_free().
    gchar* repaired = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string out(repaired);
    g_free(repaired);
    return out;
}

} // namespace

void ServiceFever::registerClass() {
    // Both registered names derive from kServiceId, and so does the name in keychainItem().
    // Changing that constant would also stop passwords already stored from being found.
    const auto className = std::string(kClassPrefix) + std::string(kServiceId);
    ServiceConnector::registerClass(className, [](const User& user) {
        return std::static_pointer_cast<ServiceConnector>(ServiceConnector::create<ServiceFever>(user));
    });
    ServiceConnector::registerAuthController(
        className + "AuthController",
        [](std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) {
            return std::static_pointer_cast<ServiceConnectorAuthenticating>(
                std::make_shared<ServiceFeverAuthController>(std::move(userid), std::move(completion)));
        });
}

CoreKeychain::Item ServiceFever::keychainItem(std::string_view server, std::string email) {
    return accountKeychainItem(std::string(kServiceId) + " (" + std::string(server) + ")", std::move(email));
}

std::string ServiceFever::apiKey(std::string_view email, std::string_view password) {
    std::string text(email);
    text += ':';
    text += password;
    return md5(text);
}

// The verb is appended as it stands, without escaping, so its parts must already be fit for a
// query. "items&since_id=5" ends the address with "?api&items&since_id=5"; an empty verb counts as
// blank.
std::string ServiceFever::apiAddress(std::string_view server, std::string_view verb) {
    std::string address(server);
    if (verb.find_first_not_of(kBlank) == std::string_view::npos)
        return address + "?api";
    return address + "?api&" + std::string(verb);
}

// The result has one entry more than the text has commas: "3,,5" gives "3", "" and "5", and "3,"
// gives "3" and "". Callers must expect empty ids.
std::vector<std::string> ServiceFever::splitIds(std::string_view text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (auto comma = text.find(','); comma != std::string_view::npos; comma = text.find(',', from)) {
        out.emplace_back(text.substr(from, comma - from));
        from = comma + 1;
    }
    out.emplace_back(text.substr(from));
    return out;
}

// The order of the checks decides which error is reported: a transport error first, then a missing
// body, an undecodable body, and last a refused key. A status of 500 with "auth" 1 passes, while
// 200 with "auth" 0 fails.
Result<std::string> ServiceFever::checkedAnswer(std::optional<std::string> data, std::optional<Error> error,
                                                int status) {
    if (error)
        return fail(std::move(*error));
    // A failing status is said only when the body is no answer: servers answer 500 with a good body.
    const auto statusFailure = [status]() -> Error {
        if (status == 401 || status == 403)
            return unableToSignInError();
        // Only 0, which requestBody() passes when there was no HTTP response, and 200 count as not
        // failing. A 204 without a body is thus reported as httpStatusError(204).
        if (status != 0 && status != 200)
            return httpStatusError(status);
        return silentFailure();
    };
    if (!data)
        return fail(statusFailure());
    auto body = validUTF8(std::move(*data));
    auto auth = services::decodeBody(body, &Auth::from_json);
    if (!auth) {
        // An unreadable body under a failing status is most likely an error page, so the status
        // tells more than the decoding error would.
        if (status != 0 && status != 200)
            return fail(statusFailure());
        return fail(auth.error());
    }
    if (auth->auth.intValue == 0)
        return fail(unableToSignInError());
    return body;
}

ServiceFever::ServiceFever(const User& user) : ServiceConnectorBaseAuth(user) {
}

// Gives nothing once the account is gone or has no service. The address and user name must be the
// same text as when the password was stored, since both identify the item.
std::optional<CoreKeychain::Item> ServiceFever::credentialsItem() const {
    auto account = user();
    if (!account || !account->service())
        return std::nullopt;
    return keychainItem(account->extId(), account->username());
}

// Returns a copy, so the caller can go through it while a sync adds ids. For a single id,
// isSparkFeed() avoids copying the set.
std::set<std::string> ServiceFever::sparkFeedIds() const {
    std::lock_guard guard(m_sparkLock);
    return m_sparkFeedIds;
}

bool ServiceFever::isSparkFeed(const std::string& feedId) const {
    std::lock_guard guard(m_sparkLock);
    return m_sparkFeedIds.contains(feedId);
}

void ServiceFever::addSparkFeedIds(const std::set<std::string>& feedIds) {
    std::lock_guard guard(m_sparkLock);
    m_sparkFeedIds.insert(feedIds.begin(), feedIds.end());
}

void ServiceFever::requestBody(std::string_view verb, std::optional<Parameters> parameters,
                               RequestCompletion<std::string> completion) {
    // Naming StatusCompletion selects the overload below, which does the work; this one just drops
    // the status.
    requestBody(verb, std::move(parameters),
                StatusCompletion([completion = std::move(completion)](Result<std::string> body, int) {
                    completion(std::move(body));
                }));
}

void ServiceFever::requestBody(std::string_view verb, std::optional<Parameters> parameters,
                               StatusCompletion completion) {
    auto account = user();
    if (!account) {
        // A run stopped meanwhile hears nothing more; any other caller learns the account has gone.
        if (!syncer()->isStopped())
            completion(fail(silentFailure()), 0);
        return;
    }
    Parameters form = std::move(parameters).value_or(Parameters{});
    // Missing credentials count as empty text. The call is still sent, with the key of ":" if both
    // are missing, and the server's answer decides. insert_or_assign() makes this key win over an
    // "api_key" in the caller's parameters.
    const auto& credentials = keychainData();
    form.insert_or_assign(
        "api_key", apiKey(credentials.username.value_or(std::string()), credentials.password.value_or(std::string())));
    // The verb without its ids, for the log.
    const std::string label = verb.empty() ? std::string("api") : std::string(verb.substr(0, verb.find('&')));
    // The sender holds its own copies of address and form and does not move them out, so it can
    // run again with the same content and needs neither the account nor this connector alive.
    TransientRetry::send(
        [address = apiAddress(account->extId(), verb), form](TransientRetry::Completion answered) {
            Write::send(address, "POST", form, std::nullopt, std::move(answered));
        },
        [weak = weak_from_this(), label, completion = std::move(completion)](
            std::optional<std::string> data, std::optional<platform::HTTPURLResponse> response,
            std::optional<Error> error) {
            const int status = response ? response->statusCode : 0;
            // The lock is only a test that the connector still exists; nothing after it uses the
            // object, as checkedAnswer() is static and the label was captured. weak_from_this() is
            // empty for an object no shared_ptr owns, so a connector made without one would have
            // every answer end here.
            if (!weak.lock()) {
                completion(fail(userCancelledError()), status);
                return;
            }
            // The status counts only where the body is no answer: servers answer 500 with a good body.
            auto checked = checkedAnswer(std::move(data), std::move(error), status);
            if (!checked) {
                // By verb and status alone: the body went with the key in it.
                logLine("Fever: " + label + " failed (status " + std::to_string(status) + ")");
            }
            completion(std::move(checked), status);
        });
}

} // namespace tarvel::services::fever
