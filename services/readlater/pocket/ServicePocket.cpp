#include "services/readlater/pocket/ServicePocket.h"

#include <utility>

#include "platform/foundation/Localization.h"
#include "platform/objectdb/Database.h"
#include "platform/support/Log.h"
#include "platform/support/Monitor.h"
#include "platform/text/TextScanner.h"
#include "services/common/ServiceAddress.h"
#include "services/readlater/pocket/ServicePocketAuthController.h"
#include "store/Edit.h"
#include "store/Service.h"
#include "store/User.h"
#include "sync/ServiceClientKeys.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceConnector_Sync.h"
#include "sync/ServiceError.h"

namespace tarvel::services::pocket {

namespace {

std::string withSlash(std::string base) {
    if (base.empty() || base.back() != '/')
        base += '/';
    return base;
}

} // namespace

std::atomic<bool> ServicePocket::forceResync{false};

void ServicePocket::registerClass() {
    const auto className = std::string(kClassPrefix) + std::string(kServiceId);
    ServiceConnector::registerClass(className, [](const User& user) {
        return std::static_pointer_cast<ServiceConnector>(ServiceConnector::create<ServicePocket>(user));
    });
    ServiceConnector::registerAuthController(
        className + "AuthController",
        [](std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) {
            return std::static_pointer_cast<ServiceConnectorAuthenticating>(
                ServiceConnectorOAuthControllerBase::create<ServicePocketAuthController>(std::move(userid),
                                                                                         std::move(completion)));
        });
}

std::string ServicePocket::webBase() {
    return withSlash(serviceAddressSetting(kWebBaseKey, kDefaultWebBase));
}

std::string ServicePocket::apiAddress(std::string_view method) {
    return webBase() + "v3/" + std::string(method);
}

std::string ServicePocket::textAddress() {
    return withSlash(serviceAddressSetting(kTextBaseKey, kDefaultTextBase)) + "v3/text";
}

Result<std::string> ServicePocket::consumerKey() {
    auto key = ServiceClientKeys::value(ServiceClientKeys::Key::pocketConsumerKey);
    if (platform::TextScanner::trimmingWhitespace(key).empty())
        return fail(missingConsumerKeyError());
    return key;
}

Error ServicePocket::missingConsumerKeyError() {
    return serviceError(platform::localizedString("Pocket cannot be used: no Pocket consumer key is set."), 6);
}

Result<> ServicePocket::validateResponse(const std::optional<platform::HTTPURLResponse>& response,
                                         const std::optional<Error>& error) {
    if (response && (response->statusCode == 401 || response->statusCode == 403))
        return fail(unableToSignInError());
    if (response && response->statusCode == 200)
        return {};
    if (error)
        return fail(*error);
    if (response)
        return fail(httpStatusError(response->statusCode, response->url.absoluteString()));
    return fail(silentFailure());
}

ServicePocket::ServicePocket(const User& user) : ServiceConnectorBaseAuth(user) {
}

std::weak_ptr<ServicePocket> ServicePocket::weakPocket() {
    return std::static_pointer_cast<ServicePocket>(shared_from_this());
}

std::optional<std::string> ServicePocket::sectionTitle(std::string_view streamClass) const {
    if (streamClass == "Feed")
        return platform::localizedString("Sites");
    if (streamClass == "SavedSearch")
        return platform::localizedString("Filters");
    if (streamClass == "Folder")
        return platform::localizedString("Folders");
    if (streamClass == "Tag")
        return platform::localizedString("Tags");
    return std::nullopt;
}

std::shared_ptr<ServiceConnectorAuthenticating>
ServicePocket::makeAuthController(std::optional<std::string> userid, ServiceConnectorSignInCompletion completion) {
    return makeAuthControllerOfKind<ServicePocketAuthController>(*this, std::move(userid), std::move(completion));
}

void ServicePocket::post(std::string_view method, nlohmann::json parameters, AnswerCompletion completion) {
    auto key = consumerKey();
    if (!key) {
        completion(fail(key.error()), 0);
        return;
    }
    parameters["consumer_key"] = *key;
    if (const auto& token = keychainData().password; token && !token->empty())
        parameters["access_token"] = *token;
    else
        parameters.erase("access_token"); // never an empty token, nor one a caller slipped in
    Write::postJSON(apiAddress(method), "POST", parameters, std::nullopt,
                    [label = std::string(method), completion = std::move(completion)](
                        std::optional<std::string> data, std::optional<platform::HTTPURLResponse> response,
                        std::optional<Error> error) {
                        const int status = response ? response->statusCode : 0;
                        auto valid = validateResponse(response, error);
                        if (!valid) {
                            // The method and the status: the body carried the token, the error's detail the address.
                            logLine("Pocket: " + label + " failed with status " + std::to_string(status));
                            completion(fail(valid.error()), status);
                            return;
                        }
                        completion(std::move(data).value_or(std::string()), status);
                    });
}

void ServicePocket::share(std::string_view url, platform::Database& database) {
    auto service = database.object<Service>(kServiceId);
    if (!service)
        return;
    for (const auto& user : service->users()) {
        if (user->deleted())
            continue;
        auto connector = synchronized(ServiceConnector::lock(), [&] { return ServiceConnector::connector(*user); });
        if (auto pocket = std::dynamic_pointer_cast<ServicePocket>(connector))
            pocket->add(url, database);
        return;
    }
}

void ServicePocket::add(std::string_view url, platform::Database& database) {
    if (platform::TextScanner::trimmingWhitespace(url).empty())
        return;
    auto user = database.object<User>(userid());
    if (!user)
        return;
    Edit::record(database, user, Edit::Action::itemAdded, url);
    syncer()->start(false);
    postDidShare(sharingServiceIdentifier(), {{"url", std::string(url)}});
}

} // namespace tarvel::services::pocket
