#include "services/readlater/pocket/ServicePocket.h"

#include "platform/text/TextScanner.h"
#include "services/common/ServiceAddress.h"
#include "sync/ServiceClientKeys.h"
#include "sync/ServiceError.h"

namespace tarvel::services::pocket {

std::string ServicePocket::webBase() {
    auto base = serviceAddressSetting(kWebBaseKey, kDefaultWebBase);
    if (base.empty() || base.back() != '/')
        base += '/';
    return base;
}

std::string ServicePocket::apiAddress(std::string_view method) {
    return webBase() + "v3/" + std::string(method);
}

Result<std::string> ServicePocket::consumerKey() {
    auto key = ServiceClientKeys::value(ServiceClientKeys::Key::pocketConsumerKey);
    if (platform::TextScanner::trimmingWhitespace(key).empty())
        return fail(missingConsumerKeyError());
    return key;
}

Error ServicePocket::missingConsumerKeyError() {
    return serviceError("Pocket cannot be used: no Pocket consumer key is set.", 6);
}

Result<> ServicePocket::validateResponse(const std::optional<platform::HTTPURLResponse>& response,
                                         const std::optional<Error>& error) {
    if (response && (response->statusCode == 401 || response->statusCode == 403))
        return fail(unableToSignInError());
    if (response && response->statusCode == 200)
        return {};
    return fail(error ? *error : silentFailure());
}

} // namespace tarvel::services::pocket
