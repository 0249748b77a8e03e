#include "platform/cloud/ServerCheck.h"

#include <memory>
#include <optional>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "platform/http/URLSession.h"
#include "platform/support/Handle.h"

namespace tarvel::cloud {

namespace {

using json = nlohmann::json;
using Completion = std::function<void(Result<std::string>)>;

constexpr const char* kBadAddressMessage =
    "Enter the server's address, starting with https:// or http://, with no user name, query or fragment in it.";

Error checkError(std::string message, std::string detail = {}) {
    return Error{"cloud", 0, std::move(message), std::move(detail)};
}

// The address was checked as a whole; one that takes no path is refused with the same words.
std::optional<platform::URLRequest> request(const ServerAccount& account, const std::string& password,
                                            const std::string& path) {
    auto url = platform::URL::make(account.server + path);
    if (!url)
        return std::nullopt;
    platform::URLRequest request(std::move(*url));
    request.followsRedirects = false; // a moved server is the user's to confirm
    request.handlesCookies = false;
    request.timeoutInterval = std::chrono::seconds(20);
    request.setValue("application/json", "Accept");
    const std::string pair = account.user + ':' + password;
    platform::Handle<gchar, g_free> encoded(g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size()));
    request.setValue(std::string("Basic ") + encoded.get(), "Authorization");
    return request;
}

// The transport's failure or the refusal, when the answer is not a 200 the caller can read.
std::optional<Error> answerError(const std::optional<platform::HTTPURLResponse>& response,
                                 const std::optional<Error>& error) {
    if (error || !response)
        return checkError("Could not reach the server.", error ? error->detail : std::string("no answer"));
    if (response->statusCode == 401 || response->statusCode == 403)
        return checkError(kServerRefusedMessage, "HTTP " + std::to_string(response->statusCode));
    if (response->statusCode != 200)
        return checkError("The server answered with an error (HTTP " + std::to_string(response->statusCode) + ").");
    return std::nullopt;
}

json objectOf(const std::optional<std::string>& data) {
    json document = json::parse(data.value_or(std::string()), nullptr, false);
    return document.is_discarded() || !document.is_object() ? json::object() : document;
}

void checkSession(const ServerAccount& account, const std::string& password, std::string version,
                  Completion completion) {
    auto asked = request(account, password, "/_session");
    if (!asked) {
        completion(fail(checkError(kBadAddressMessage)));
        return;
    }
    platform::URLSession::shared().dataTask(
        std::move(*asked), [user = account.user, version = std::move(version), completion = std::move(completion)](
                               std::optional<std::string> data, std::optional<platform::HTTPURLResponse> response,
                               std::optional<Error> error) {
            if (auto problem = answerError(response, error)) {
                completion(fail(std::move(*problem)));
                return;
            }
            const json session = objectOf(data);
            const json* name = nullptr;
            if (auto context = session.find("userCtx"); context != session.end() && context->is_object())
                if (auto found = context->find("name"); found != context->end())
                    name = &*found;
            if (!name || !name->is_string() || name->get<std::string>() != user) {
                completion(fail(checkError(kServerRefusedMessage, "not signed in as " + user)));
                return;
            }
            completion(version);
        });
}

} // namespace

void checkServer(const ServerAccount& account, const std::string& password, Completion completion) {
    switch (account.address()) {
    case ServerAccount::Address::invalid:
        completion(fail(checkError(kBadAddressMessage)));
        return;
    case ServerAccount::Address::needsConfirmation:
        completion(fail(checkError("Sending the password unencrypted to this address was not confirmed.")));
        return;
    default:
        break;
    }
    if (account.user.empty()) {
        completion(fail(checkError("Enter the user name.")));
        return;
    }
    auto asked = request(account, password, "/");
    if (!asked) {
        completion(fail(checkError(kBadAddressMessage)));
        return;
    }
    platform::URLSession::shared().dataTask(
        std::move(*asked),
        [account, password, completion](std::optional<std::string> data,
                                        std::optional<platform::HTTPURLResponse> response, std::optional<Error> error) {
            if (auto problem = answerError(response, error)) {
                completion(fail(std::move(*problem)));
                return;
            }
            const json welcome = objectOf(data);
            const auto version = welcome.find("version");
            if (version == welcome.end() || !version->is_string()) {
                completion(fail(checkError("This address does not answer as a CouchDB-protocol sync server.")));
                return;
            }
            // The root answers anyone; the session says whether the password is taken.
            checkSession(account, password, version->get<std::string>(), completion);
        });
}

} // namespace tarvel::cloud
