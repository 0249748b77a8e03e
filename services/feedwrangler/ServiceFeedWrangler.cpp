#include "services/feedwrangler/ServiceFeedWrangler.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/foundation/Localization.h"
#include "platform/http/URLRequest.h"
#include "platform/support/Log.h"
#include "services/common/ServiceAddress.h"
#include "services/feedwrangler/ServiceFeedWranglerAuthController.h"
#include "sync/ServiceError.h"

namespace tarvel {

namespace {

bool isNotAuthorized(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered == "not authorized";
}

// The transport writes the whole address into its detail, "access_token" and all: that part never leaves here.
Error withoutAddress(Error error) {
    const auto address = error.detail.find("://");
    if (address != std::string::npos) {
        const auto open = error.detail.rfind(" (", address);
        error.detail.erase(open == std::string::npos ? 0 : open);
    }
    return error;
}

// Names the request by method and path: never the query, the form or the token.
void logFailure(std::string_view label, const Error& error) {
    if (isSilentFailure(error))
        return;
    logLine("FeedWrangler: " + std::string(label) +
            " failed: " + (error.detail.empty() ? error.message : error.detail));
}

ServiceFeedWrangler::ResponseCompletion checked(std::string label, ServiceFeedWrangler::ResponseCompletion completion) {
    return [label = std::move(label), completion = std::move(completion)](tarvel::Result<std::string> body) {
        if (!body)
            logFailure(label, body.error());
        completion(std::move(body));
    };
}

} // namespace

tarvel::Result<ServiceFeedWrangler::Result> ServiceFeedWrangler::Result::from_json(const services::JSON& value) {
    Result record;
    services::RecordDecoder members(value);
    members.set(record.error, services::optionalString(value, "error"))
        .set(record.result, services::optionalString(value, "result"));
    return members.finish(std::move(record));
}

void ServiceFeedWrangler::registerClass() {
    const auto className = std::string(kClassPrefix) + std::string(kServiceId);
    ServiceConnector::registerClass(className, [](const User& user) {
        return std::static_pointer_cast<ServiceConnector>(ServiceConnector::create<ServiceFeedWrangler>(user));
    });
    ServiceConnector::registerAuthController(
        className + "AuthController",
        [](std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) {
            return std::static_pointer_cast<ServiceConnectorAuthenticating>(
                std::make_shared<ServiceFeedWranglerAuthController>(std::move(userid), std::move(completion)));
        });
}

std::string ServiceFeedWrangler::apiBase() {
    return services::serviceAddressSetting(kAPIBaseKey, kDefaultAPIBase);
}

tarvel::Result<std::string> ServiceFeedWrangler::checkResponse(const Read::Outcome& outcome) {
    if (outcome.error)
        return fail(withoutAddress(*outcome.error));
    if (outcome.response && (outcome.response->statusCode == 401 || outcome.response->statusCode == 403))
        return fail(unableToSignInError());
    if (outcome.response && outcome.response->statusCode != 200)
        return fail(httpStatusError(outcome.response->statusCode));
    if (!outcome.response || !outcome.data || outcome.data->empty())
        return fail(silentFailure());
    auto envelope = services::decodeBody(*outcome.data, &Result::from_json);
    if (!envelope)
        return fail(envelope.error());
    if (envelope->result == "success")
        return *outcome.data;
    if (envelope->error && isNotAuthorized(*envelope->error))
        return fail(unableToSignInError());
    return fail(silentFailure());
}

void ServiceFeedWrangler::handleResponse(std::optional<std::string> data,
                                         std::optional<platform::HTTPURLResponse> response, std::optional<Error> error,
                                         const ResponseCompletion& completion) {
    completion(checkResponse({std::move(data), std::move(response), std::move(error)}));
}

ServiceFeedWrangler::ResponseCompletion ServiceFeedWrangler::requestCompletion(Completion completion) {
    return [completion = std::move(completion)](tarvel::Result<std::string> body) {
        if (!body)
            completion(fail(body.error()));
        else
            completion({});
    };
}

ServiceFeedWrangler::ServiceFeedWrangler(const User& user) : ServiceConnectorBaseAuth(user) {
}

std::optional<std::string> ServiceFeedWrangler::sectionTitle(std::string_view streamClass) const {
    if (streamClass == "SavedSearch")
        return platform::localizedString("Smart Streams");
    return ServiceConnectorBaseAuth::sectionTitle(streamClass);
}

Read::Parameters ServiceFeedWrangler::requestParameters(std::optional<Read::Parameters> parameters) const {
    auto out = std::move(parameters).value_or(Read::Parameters{});
    if (const auto& token = keychainData().password; token && !token->empty())
        out[std::string(kAccessTokenKey)] = *token;
    else
        out.erase(std::string(kAccessTokenKey)); // never an empty token, nor one a caller slipped in
    return out;
}

void ServiceFeedWrangler::get(std::string_view path, std::optional<Read::Parameters> parameters,
                              ResponseCompletion completion) {
    auto url = Read::url(apiBase() + std::string(path), requestParameters(std::move(parameters)));
    std::optional<platform::URLRequest> request;
    if (url)
        request.emplace(std::move(*url));
    Read::get(std::move(request), std::nullopt,
              [completion = checked("GET " + std::string(path), std::move(completion))](
                  std::optional<std::string> data, std::optional<platform::HTTPURLResponse> response,
                  std::optional<Error> error) {
                  handleResponse(std::move(data), std::move(response), std::move(error), completion);
              });
}

void ServiceFeedWrangler::post(std::string_view path, std::optional<Read::Parameters> parameters,
                               ResponseCompletion completion) {
    Write::Parameters form;
    for (auto& [key, value] : requestParameters(std::move(parameters)))
        form.emplace(key, Write::FormValue(std::move(value)));
    Write::send(apiBase() + std::string(path), "POST", form, std::nullopt,
                [completion = checked("POST " + std::string(path), std::move(completion))](
                    std::optional<std::string> data, std::optional<platform::HTTPURLResponse> response,
                    std::optional<Error> error) {
                    handleResponse(std::move(data), std::move(response), std::move(error), completion);
                });
}

std::weak_ptr<ServiceFeedWrangler> ServiceFeedWrangler::weakWrangler() {
    return std::static_pointer_cast<ServiceFeedWrangler>(shared_from_this());
}

} // namespace tarvel
