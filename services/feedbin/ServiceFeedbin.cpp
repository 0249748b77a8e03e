/*
 * Connects an account to the Feedbin API with HTTP Basic authentication. The member functions read
 * and write take the credentials from the keychain for each request and report a sign-in error
 * when one is missing; read then goes through the static get, which retries by way of
 * TransientRetry, while write hands its JSON to Write::postJSON. Answers pass through judgedRead
 * or judgedWrite, which settle the outcome's error before it is logged and handed to the
 * completion. The body builders and entryId only convert values and send nothing.
 */
#include "services/feedbin/ServiceFeedbin.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <utility>

#include <glib.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/http/URL.h"
#include "platform/support/Log.h"
#include "services/common/ServiceAddress.h"
#include "services/feedbin/ServiceFeedbinAuthController.h"
#include "sync/ServiceError.h"
#include "sync/TransientRetry.h"
#include "sync/Write.h"

namespace tarvel {

namespace {

constexpr std::string_view kAuthorization = "Authorization";

// The length is passed because a string_view need not be null-terminated. With an explicit length,
// GLib also rejects text that contains a null byte.
bool isUTF8(std::string_view text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// GLib allocates the encoded text and the caller owns it, so it is copied into a std::string and
// then released with g_free.
std::string base64(std::string_view bytes) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string text(encoded);
    g_free(encoded);
    return text;
}

// Names the request in the log by method and path: never the query, the headers or the body.
void logFailure(std::string_view label, const Read::Outcome& outcome) {
    // A status takes precedence over an error, so an answered request is logged by its number even
    // when judgedRead has set an error for it.
    std::string reason;
    if (outcome.response)
        reason = "status " + std::to_string(outcome.response->statusCode);
    else if (outcome.error)
        reason = outcome.error->detail.empty() ? outcome.error->message : outcome.error->detail;
    else
        reason = "no answer";
    logLine("Feedbin: " + std::string(label) + " failed: " + reason);
}

// Only 200 counts as success for a read, so 204, 302 and 304 all become errors here. A 401
// replaces whatever error was there, while other statuses keep an existing one. Without a response
// the status is 0, which gives an error even if the transport reported none.
Read::Outcome judgedRead(Read::Outcome outcome) {
    const int status = outcome.response ? outcome.response->statusCode : 0;
    if (status == 401)
        outcome.error = unableToSignInError();
    else if (status != 200 && !outcome.error)
        outcome.error = httpStatusError(status, outcome.response ? outcome.response->url.absoluteString() : "");
    return outcome;
}

// Looser than judgedRead: a 404, say, gets no error here, so the completion of a write must look
// at the response's status itself.
Read::Outcome judgedWrite(Read::Outcome outcome) {
    if (outcome.response && outcome.response->statusCode == 401)
        outcome.error = unableToSignInError();
    return outcome;
}

} // namespace

void ServiceFeedbin::registerClass() {
    const auto className = std::string(kClassPrefix) + std::string(kServiceId);
    ServiceConnector::registerClass(className, [](const User& user) {
        return std::static_pointer_cast<ServiceConnector>(ServiceConnector::create<ServiceFeedbin>(user));
    });
    // The sign-in screen is registered under the connector's class name plus "AuthController", so
    // both names change together with kServiceId.
    ServiceConnector::registerAuthController(
        className + "AuthController",
        [](std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) {
            return std::static_pointer_cast<ServiceConnectorAuthenticating>(
                std::make_shared<ServiceFeedbinAuthController>(std::move(userid), std::move(completion)));
        });
}

std::string ServiceFeedbin::apiBase() {
    return services::serviceAddressSetting(kAPIBaseKey, kDefaultAPIBase);
}

platform::HeaderFields ServiceFeedbin::authorizationHeaders(std::optional<platform::HeaderFields> headers,
                                                            std::string_view username, std::string_view password) {
    auto fields = std::move(headers).value_or(platform::HeaderFields{});
    // The map tells names apart by case, the request does not: an "authorization" left in would win or clash.
    std::erase_if(fields, [](const auto& field) { return platform::headerNameEquals(field.first, kAuthorization); });
    // For username "a" and password "b" the value is "Basic YTpi". If either is not valid UTF-8,
    // the value stays empty, but the header is still set and the caller's own one is already gone.
    std::string value;
    if (isUTF8(username) && isUTF8(password))
        value = "Basic " + base64(std::string(username) + ":" + std::string(password));
    fields.emplace(std::string(kAuthorization), std::move(value));
    return fields;
}

void ServiceFeedbin::get(std::string_view path, const std::optional<Read::Parameters>& parameters,
                         std::optional<platform::HeaderFields> headers, std::string_view username,
                         std::string_view password, RequestCompletion completion) {
    auto url = Read::url(apiBase() + std::string(path), parameters);
    // If Read::url yields no address, the request stays empty and still takes the path below, so
    // the completion is not called from here.
    std::optional<platform::URLRequest> request;
    if (url) {
        request.emplace(std::move(*url));
        // With redirects off, a 302 is itself the answer, and judgedRead turns it into an error.
        request->followsRedirects = false;
    }
    // The sending lambda is not mutable and passes its captured request and headers on without
    // moving them, so they are intact for a further attempt.
    TransientRetry::send(
        [request = std::move(request), fields = authorizationHeaders(std::move(headers), username, password)](
            TransientRetry::Completion answered) { Read::get(request, fields, std::move(answered)); },
        [label = "GET " + std::string(path), completion = std::move(completion)](
            std::optional<std::string> data, std::optional<platform::HTTPURLResponse> response,
            std::optional<Error> error) {
            auto outcome = judgedRead({std::move(data), std::move(response), std::move(error)});
            // A 304 is the answer a conditional read asked for, whatever the caller makes of it.
            if (outcome.error && !(outcome.response && outcome.response->statusCode == 304))
                logFailure(label, outcome);
            completion(std::move(outcome));
        });
}

// The digit check comes first because from_chars would accept a minus sign. "42" gives 42 and
// "007" gives 7, while "-5", " 5" and 9223372036854775808, one above the int64 maximum, give none.
std::optional<std::int64_t> ServiceFeedbin::entryId(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt; // beyond int64
    return value;
}

nlohmann::json ServiceFeedbin::subscribeBody(std::string_view feedURL) {
    return {{"feed_url", feedURL}};
}

// The feed's id goes out as a JSON string, not a number: {"feed_id":"12","name":"News"}.
nlohmann::json ServiceFeedbin::taggingBody(std::string_view feedExtId, std::string_view name) {
    return {{"feed_id", feedExtId}, {"name", name}};
}

nlohmann::json ServiceFeedbin::renameBody(std::string_view title) {
    return {{"title", title}};
}

// The inner braces form a key and value pair, so the result is an object such as
// {"unread_entries":[1,2]}, not an array.
nlohmann::json ServiceFeedbin::entriesBody(EntryList list, const std::vector<std::int64_t>& ids) {
    return {{list == EntryList::unread ? "unread_entries" : "starred_entries", ids}};
}

// Pieces that are not valid ids are skipped and duplicates are kept: "12,,x,34" gives
// {"unread_entries":[12,34]}. A batch without one valid id gives none instead of a body with an
// empty list.
std::optional<nlohmann::json> ServiceFeedbin::readMarksBody(std::string_view batch) {
    std::vector<std::int64_t> ids;
    std::size_t start = 0;
    while (start <= batch.size()) {
        // Without a further comma, find returns npos, which min cuts to the batch's size. The last
        // piece then ends there, and start moves to size + 1, which ends the loop.
        const auto comma = std::min(batch.find(',', start), batch.size());
        if (auto id = entryId(batch.substr(start, comma - start)))
            ids.push_back(*id);
        start = comma + 1;
    }
    if (ids.empty())
        return std::nullopt;
    return entriesBody(EntryList::unread, ids);
}

ServiceFeedbin::ServiceFeedbin(const User& user) : ServiceConnectorBaseAuth(user) {
}

void ServiceFeedbin::read(std::string_view path, const std::optional<Read::Parameters>& parameters,
                          std::optional<platform::HeaderFields> headers, RequestCompletion completion) {
    const auto credentials = keychainData();
    if (!credentials.username || !credentials.password) {
        // Here the completion runs before read returns and no request is made, so callers must
        // cope with being answered at once.
        completion({.error = unableToSignInError()});
        return;
    }
    get(path, parameters, std::move(headers), *credentials.username, *credentials.password,
        [weak = weak_from_this(), completion = std::move(completion)](Read::Outcome outcome) {
            if (!weak.lock())
                return; // the account went meanwhile: nobody is left to hear of it
            completion(std::move(outcome));
        });
}

void ServiceFeedbin::write(std::string_view path, std::string_view method, const nlohmann::json& body,
                           RequestCompletion completion) {
    const auto credentials = keychainData();
    if (!credentials.username || !credentials.password) {
        completion({.error = unableToSignInError()});
        return;
    }
    Write::postJSON(
        apiBase() + std::string(path), method, body,
        authorizationHeaders(std::nullopt, *credentials.username, *credentials.password),
        [weak = weak_from_this(), label = std::string(method) + " " + std::string(path),
         completion = std::move(completion)](std::optional<std::string> data,
                                             std::optional<platform::HTTPURLResponse> response,
                                             std::optional<Error> error) {
            // As in read, the completion is dropped, not called with an error, once the connector
            // is gone, so no caller may depend on it to release something.
            if (!weak.lock())
                return;
            auto outcome = judgedWrite({std::move(data), std::move(response), std::move(error)});
            // Statuses that judgedWrite lets through without an error are not logged here either.
            if (outcome.error)
                logFailure(label, outcome);
            completion(std::move(outcome));
        },
        Write::Redirects::answer);
}

} // namespace tarvel
